#pragma once

// A log's decode pushed in pieces as they arrive, for a front end that is
// handed the bytes rather than a file (a browser's stream): what DecodeLog
// does, on the same engine, the other way round.

#include <cstdint>
#include <span>

#include "RSALib.h"
#include "codepage.h"
#include "byte_stream.h"

namespace logivorn {

class LogDecoder {
public:
    // Writes the byte-order mark to output at once, then the text in UTF-8
    // as it is deciphered.
    explicit LogDecoder(protect::ByteStream& output);
    // The next bytes of the log, any number, decoded in place: they are
    // overwritten. Returns whether more are wanted: not once its first line
    // has ended, nor once the text has failed (a character that is not
    // hexadecimal), when the rest need not be read.
    bool Push(std::span<std::uint8_t> bytes);
    bool LineEnded() const { return lineEnded_; }
    // The end of the log: raises "Wykryto błąd integralności" when it failed
    // to decipher or verify; returns whether the text was verified, as
    // DecodeLog does.
    bool Finish();

private:
    protect::AnsiToUtf8Stream utf8_;
    protect::CountingStream payload_{utf8_};
    protect::ProtectedTextReader reader_;
    bool lineEnded_ = false;
    bool failed_ = false;
};

}  // namespace logivorn
