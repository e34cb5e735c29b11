#pragma once

// A log's decode, pushed in pieces as they arrive (a browser's stream) or
// framed around a read loop (DecodeLog): one framing, one engine.

#include <cstdint>
#include <span>

#include "RSALib.h"
#include "codepage.h"
#include "byte_stream.h"

namespace logivorn {

// How a log's text is framed, whatever reads the log: the UTF-8 byte-order
// mark, then the payload turned from the code page into UTF-8, and at the
// end the verdict.
class LogFraming {
public:
    // Writes the byte-order mark to output at once.
    explicit LogFraming(protect::ByteStream& output);
    // Where the payload goes, as it is deciphered.
    protect::ByteStream& Payload() { return payload_; }
    // The end of the log, as the engine ended it: raises "Wykryto błąd
    // integralności" when it failed to decipher or verify; returns whether
    // the text was verified (tagged, or empty with nothing to check).
    bool Verdict(bool read, bool tagged) const;

private:
    protect::AnsiToUtf8Stream utf8_;
    protect::CountingStream payload_{utf8_};
};

// A log's decode pushed in pieces as they arrive.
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
    // The end of the log: raises "Wykryto błąd integralności" when it failed
    // to decipher or verify; returns whether the text was verified, as
    // DecodeLog does.
    bool Finish();

private:
    LogFraming framing_;
    protect::ProtectedTextReader reader_;
    bool lineEnded_ = false;
    bool failed_ = false;
};

}  // namespace logivorn
