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

// A log's decode pushed in pieces as they arrive, in two halves that may
// run in two processes (the page's two workers), each pushed in turn: the
// first deciphers the log, the second checks what it gives and makes the
// text. Together they decode as DecodeLog does.
class LogDeciphering {
public:
    // header is given the text's deciphered header, once: before any
    // payload reaches payload, or else at Finish.
    LogDeciphering(protect::ByteStream& header, protect::ByteStream& payload);
    // The next bytes of the log, any number, deciphered in place: they are
    // overwritten. Returns whether more are wanted: not once its first line
    // has ended, nor once the text has failed (a character that is not
    // hexadecimal), when the rest need not be read.
    bool Push(std::span<std::uint8_t> bytes);
    // The end of the log: whether it deciphered.
    bool Finish();

private:
    class HeaderFirst final : public protect::ByteStream {
    public:
        HeaderFirst(const protect::ProtectedTextReader& reader, protect::ByteStream& header,
                    protect::ByteStream& payload)
            : reader_(reader), header_(header), payload_(payload)
        {
        }
        void WriteBuffer(const void* buffer, std::size_t count) override;
        void GiveHeader();

    private:
        const protect::ProtectedTextReader& reader_;
        protect::ByteStream& header_;
        protect::ByteStream& payload_;
        bool given_ = false;
    };

    protect::ProtectedTextReader reader_;
    HeaderFirst payload_;
    bool lineEnded_ = false;
    bool failed_ = false;
};

class LogChecking {
public:
    // Writes the byte-order mark to output at once, then the text in UTF-8
    // as the payload comes.
    explicit LogChecking(protect::ByteStream& output);
    // What the first half gave, each in its turn.
    void Header(std::span<const std::uint8_t> header);
    void Push(std::span<const std::uint8_t> payload);
    // The end of the log, deciphered or not by the first half: raises
    // "Wykryto błąd integralności" when it failed to decipher or verify;
    // returns whether the text was verified, as DecodeLog does.
    bool Finish(bool deciphered);

private:
    LogFraming framing_;
    protect::ProtectedTextReader reader_;
};

}  // namespace logivorn
