/*
 * Decodes a log from a stream. It first reads up to kLogHeadBytes into memory and, unless those
 * bytes show only the start of a long hexadecimal first line, deciphers the first line from that
 * copy alone, so a failure is known before anything is written. A first line that fails or lacks a
 * digest there is read again from the start, through HeadThenRest and UnmangledStream, into a
 * SpoolStream, and reaches output only when it verifies. A long line is instead streamed through
 * HeadThenRest straight to output. Verdict turns each first-line reading into a result or a
 * LogIntegrityError.
 */
#include "log_reading.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "errors.h"
#include "log_repair.h"
#include "process_setup.h"
#include "text_reading.h"

namespace logivorn {
namespace {

// The head already read, then the rest of the log.
class HeadThenRest final : public protect::ByteStream {
public:
    // head_ is a view, so the string it points at must outlive this stream, as DecodeLog's head
    // does.
    HeadThenRest(std::string_view head, protect::ByteStream& rest) : head_(head), rest_(rest) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        std::size_t got = 0;
        // A read never spans head and rest: while head bytes remain it returns only those,
        // possibly fewer than count, and later calls go on to rest.
        if (at_ < head_.size()) {
            got = std::min(count, head_.size() - at_);
            std::memcpy(buffer, head_.data() + at_, got);
            at_ += got;
        } else {
            got = rest_.Read(buffer, count);
        }
        // Head bytes are counted too, so Delivered tracks the position in the whole log: 65536
        // after a full head, then 65536 plus whatever rest gave.
        delivered_ += got;
        return got;
    }
    std::uint64_t Delivered() const { return delivered_; }

private:
    std::string_view head_;
    protect::ByteStream& rest_;
    std::size_t at_ = 0;
    std::uint64_t delivered_ = 0;
};

// The digits of a log read leniently from its bytes, in place.
class UnmangledStream final : public protect::ByteStream {
public:
    UnmangledStream(HeadThenRest& source, std::uint64_t size, LogUnmangling& unmangling,
                    const ReadProgress& progress)
        : source_(source), size_(size), unmangling_(unmangling), progress_(progress)
    {
    }
    std::size_t Read(void* buffer, std::size_t count) override
    {
        auto out = static_cast<std::uint8_t*>(buffer);
        std::size_t done = 0;
        // Each piece is read straight into the caller's buffer past what is already kept. Keep
        // moves that piece's digits to its front and done grows only by them, so the next read
        // writes over the dropped bytes. Bytes that follow the text's end within a piece are
        // dropped with them.
        while (done < count && !unmangling_.Ended()) {
            const std::size_t got = source_.Read(out + done, count - done);
            // Progress is told after every source read, including the last one that gives 0.
            if (progress_) {
                progress_(source_.Delivered(), size_);
            }
            if (got == 0) {
                break;
            }
            done += unmangling_.Keep({out + done, got});
        }
        return done;
    }

private:
    HeadThenRest& source_;
    std::uint64_t size_;
    LogUnmangling& unmangling_;
    const ReadProgress& progress_;
};

// A temporary file of the system's, removed when closed, for a repaired
// text until its digest verifies.
class SpoolStream final : public protect::ByteStream {
public:
    // Throws with the system's error text when no temporary file opens, so a SpoolStream never
    // holds a null file.
    SpoolStream() : file_(sys::OpenAnonymousFile())
    {
        if (file_ == nullptr) {
            throw protect::Error(messages::CannotCreateTemporaryFileMessage(std::strerror(errno)));
        }
    }
    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        if (std::fwrite(buffer, 1, count, file_.get()) != count) {
            throw protect::Error(messages::CannotCreateTemporaryFileMessage(std::strerror(errno)));
        }
    }
    std::size_t Read(void* buffer, std::size_t count) override
    {
        return std::fread(buffer, 1, count, file_.get());
    }
    // Must come between writing and reading: a C stream needs a positioning call before input
    // follows output, and this one also restarts from the first byte.
    void Rewind() { std::rewind(file_.get()); }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

// The first line read as every log's is.
struct FirstLineRead {
    bool read = false;
    bool tagged = false;
    std::uint64_t characters = 0;
    bool ended = false;

    // A line counts as verified only when it deciphered and carried its digest; read without
    // tagged is a text with no digest.
    bool Verified() const { return read && tagged; }
};

FirstLineRead ReadFirstLine(protect::ByteStream& log, std::uint64_t size, protect::ByteStream& output,
                            const ReadProgress& progress)
{
    FirstLineStream line(log, size, progress);
    LogFraming framing(output);
    FirstLineRead first;
    first.read = protect::ReadProtectedText(line, framing.Payload(), BuiltInPassphrase(), &first.tagged);
    first.characters = line.Characters();
    first.ended = line.EndedByAStop();
    return first;
}

LogFacts FactsOf(const FirstLineRead& first, std::string_view head, bool headIsWholeFile, std::uint64_t size)
{
    LogFacts facts;
    facts.head = head;
    facts.headIsWholeFile = headIsWholeFile;
    facts.size = size;
    facts.failed = !first.read;
    facts.tagged = first.tagged;
    facts.lineCharacters = first.characters;
    facts.lineEnded = first.ended;
    return facts;
}

LogVerdict Verdict(const FirstLineRead& first, const LogFacts& facts)
{
    // A line that failed to decipher throws, so nothing more is written by the caller. One with a
    // digest gives the default verdict, and one without gives Unverified with its diagnosis.
    if (!first.read) {
        throw LogIntegrityError(Diagnosis(facts));
    }
    if (first.tagged) {
        return {};
    }
    return {LogVerdict::Kind::Unverified, Diagnosis(facts)};
}

// The log read leniently into a spool; its text goes to output only once
// its digest verifies.
std::optional<LogVerdict> Repaired(HeadThenRest& log, std::uint64_t size, protect::ByteStream& output,
                                   const ReadProgress& progress, LogUnmangling& unmangling)
{
    SpoolStream spool;
    UnmangledStream digits(log, size, unmangling, progress);
    bool tagged = false;
    {
        // The framing's lifetime ends at the closing brace, before the rewind, so anything it
        // writes at its end is in the spool when copied. On failure or a missing digest, nothing
        // has reached output.
        LogFraming framing(spool);
        if (!protect::ReadProtectedText(digits, framing.Payload(), BuiltInPassphrase(), &tagged) || !tagged) {
            return std::nullopt;
        }
    }
    spool.Rewind();
    protect::CopyStream(spool, output);
    return LogVerdict{LogVerdict::Kind::Repaired, RepairNote(unmangling.What())};
}

}  // namespace

LogVerdict DecodeLog(protect::ByteStream& log, std::uint64_t size, protect::ByteStream& output,
                     const ReadProgress& progress)
{
    // Zero-filled to the full head size, then cut to what ReadFully gave. A log of exactly
    // kLogHeadBytes gets headIsWholeFile false, like a longer one.
    std::string head(kLogHeadBytes, '\0');
    head.resize(protect::ReadFully(log, head.data(), head.size()));
    // Told, as it may stop the decode, before a head that is the whole log
    // is decoded in memory.
    if (progress) {
        progress(head.size(), size);
    }
    const bool headIsWholeFile = head.size() < kLogHeadBytes;
    const HeadLine line = ReadHeadLine(head);
    HeadThenRest all(head, log);
    // Streamed only when the head holds nothing but hex digits, no line end, and more may follow,
    // as with a 1 MB log whose first 65536 bytes are all digits. A head that is the whole file is
    // always decoded in memory.
    if (!line.ended && !headIsWholeFile && line.firstOther == std::string_view::npos) {
        // A long first line, hexadecimal as far as the head shows it.
        const FirstLineRead first = ReadFirstLine(all, size, output, progress);
        return Verdict(first, FactsOf(first, head, false, size));
    }
    // The whole first line, or where it fails, is in the head.
    protect::MemoryStream headOnly(head);
    protect::MemoryStream text;
    // No progress is passed here, since the head's size was already told.
    const FirstLineRead first = ReadFirstLine(headOnly, size, text, {});
    if (!first.Verified()) {
        LogUnmangling unmangling(EncodingOf(head));
        // In this branch all has not been read yet, so the lenient read starts again at the log's
        // first byte.
        if (std::optional<LogVerdict> repaired = Repaired(all, size, output, progress, unmangling)) {
            return *repaired;
        }
        // unmangling stays alive until Verdict is done with facts.lenient. Verdict may throw, so a
        // failing log writes none of text, while one without a digest is written whole afterwards.
        LogFacts facts = FactsOf(first, head, headIsWholeFile, size);
        facts.lenient = &unmangling.What();
        const LogVerdict verdict = Verdict(first, facts);
        output.Write(text.Data());
        return verdict;
    }
    output.Write(text.Data());
    return {};
}

}  // namespace logivorn
