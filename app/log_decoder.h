#pragma once

// A log's decode, read from a stream (DecodeLog, log_reading.h) or pushed
// in pieces as they arrive (a browser's stream, in two workers): one
// framing around the engine's two stages.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "byte_stream.h"
#include "codepage.h"
#include "errors.h"
#include "messages.h"
#include "first_line.h"
#include "log_repair.h"
#include "text_stages.h"

namespace logivorn {

// The built-in passphrase in the code page, as the engine takes it.
const std::string& BuiltInPassphrase();

// How a log's text came out: verified by its digest, verified once a
// lenient reading mended what mangled it on its way (log_repair.h), or
// taken whole without a digest.
struct LogVerdict {
    enum class Kind { Verified, Repaired, Unverified };
    Kind kind = Kind::Verified;
    // For a repaired log what was mended ("naprawiono: …"); for a text
    // without a digest why it has none, when that is known.
    std::string note{};

    bool Verified() const { return kind != Kind::Unverified; }
};

// "Wykryto błąd integralności", with what is known of the cause.
class LogIntegrityError final : public protect::IntegrityError, public messages::Diagnosed {
public:
    explicit LogIntegrityError(std::string diagnosis) : diagnosis_(std::move(diagnosis)) {}
    const std::string& Diagnosis() const override { return diagnosis_; }

private:
    std::string diagnosis_;
};

// How a log's text is framed, whatever reads the log: the UTF-8 byte-order
// mark, then the payload turned from the code page into UTF-8, and at the
// end the verdict.
class LogFraming {
public:
    // Writes the byte-order mark to output at once.
    explicit LogFraming(protect::ByteStream& output);
    // Where the payload goes, as it is deciphered.
    protect::ByteStream& Payload() { return utf8_; }
    // The end of the log, as the engine ended it: raises "Wykryto błąd
    // integralności" when it failed to decipher or verify; returns whether
    // the text was verified by its digest.
    bool Verdict(bool read, bool tagged) const;

private:
    protect::AnsiToUtf8Stream utf8_;
};

// A log's decode pushed in pieces as they arrive, in two halves that may
// run in two processes (the page's two workers), each pushed in turn: the
// first deciphers the log, the second checks what it gives and makes the
// text. Together they decode as DecodeLog does.
class LogDeciphering {
public:
    // header is given the text's deciphered header, once: before any
    // payload reaches payload, or else at Finish (not when the text failed).
    LogDeciphering(protect::ByteStream& header, protect::ByteStream& payload);
    // The same log read again leniently, as log_repair.h reads it, after
    // its first line failed in the decode whose deciphering first was.
    LogDeciphering(protect::ByteStream& header, protect::ByteStream& payload, const LogDeciphering& first);
    // The next bytes of the log, any number, deciphered in place: they are
    // overwritten. Returns whether more are wanted: not once its first line
    // has ended, nor once the text has failed (a character that is not
    // hexadecimal), when the rest need not be read.
    bool Push(std::span<std::uint8_t> bytes);
    // The end of the log: whether it deciphered.
    bool Finish();

    // Whether a log whose first line failed, or had no digest, may be
    // repaired: its first line ended, or failed, within its head.
    bool MayBeRepaired() const;
    // What is wrong with a log of size bytes that failed (failed), or has
    // no digest, when this first reading (and repair, when one was tried)
    // did not verify; and what a repair that verified mended.
    std::string Diagnosis(bool failed, std::uint64_t size, const LogDeciphering* repair) const;
    std::string RepairNote() const;

private:
    void See(std::span<const std::uint8_t> bytes);

    // The engine's first stage hands the header and the payload on here.
    class ToStreams final : public protect::DecipheredSink {
    public:
        ToStreams(protect::ByteStream& header, protect::ByteStream& payload)
            : header_(header), payload_(payload)
        {
        }
        void Header(std::string_view header) override
        {
            tagged = protect::TextChecking(header).Tagged();
            header_.Write(header);
        }
        void Payload(std::span<const std::uint8_t> part) override
        {
            payload_.WriteBuffer(part.data(), part.size());
        }

        bool tagged = false;

    private:
        protect::ByteStream& header_;
        protect::ByteStream& payload_;
    };

    protect::TextDeciphering deciphering_;
    ToStreams out_;
    std::optional<LogUnmangling> lenient_;
    std::string head_;
    std::uint64_t lineCharacters_ = 0;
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
    std::optional<protect::TextChecking> checking_;
};

}  // namespace logivorn
