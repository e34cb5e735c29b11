/*
 * Carries out the two halves of a decode pushed in pieces, plus the framing they share.
 * LogDeciphering passes bytes to the engine's deciphering stage, keeping only the first line, or
 * on a lenient re-reading what LogUnmangling keeps. It also saves the log's head for diagnosis.
 * LogChecking takes the header and payload that half produced, digests the payload while
 * LogFraming writes it as UTF-8 after a byte-order mark, and gives the verdict. A lenient reading
 * takes its encoding from a first reading's head, so that first reading must already have seen its
 * bytes.
 */
#include "log_decoder.h"

#include <algorithm>

#include "errors.h"
#include "log_text.h"
#include "text_reading.h"

namespace logivorn {

const std::string& BuiltInPassphrase()
{
    static const std::string passphrase = protect::WideToAnsi(kBuiltInPassphrase);
    return passphrase;
}

LogFraming::LogFraming(protect::ByteStream& output) : utf8_(output)
{
    // The byte-order mark is written on construction, so it leads the output even when the decode
    // later fails.
    output.Write(kUtf8ByteOrderMark);
}

bool LogFraming::Verdict(bool read, bool tagged) const
{
    // A failed read throws instead of returning, so the tagged flag is only reported for a text
    // that deciphered and verified.
    if (!read) {
        throw protect::IntegrityError();
    }
    return tagged;
}

LogDeciphering::LogDeciphering(protect::ByteStream& header, protect::ByteStream& payload)
    : deciphering_(BuiltInPassphrase(), protect::StoredUnder(BuiltInPassphrase())), out_(header, payload)
{
}

LogDeciphering::LogDeciphering(protect::ByteStream& header, protect::ByteStream& payload,
                               const LogDeciphering& first)
    : LogDeciphering(header, payload)
{
    lenient_.emplace(EncodingOf(first.head_));
}

void LogDeciphering::See(std::span<const std::uint8_t> bytes)
{
    // Caps the saved head at kLogHeadBytes. With 3 bytes of room left and 10 pushed, keep is 3;
    // once the head is full the inner min gives 0, so nothing is appended.
    const std::size_t keep = std::min(bytes.size(), kLogHeadBytes - std::min(kLogHeadBytes, head_.size()));
    head_.append(reinterpret_cast<const char*>(bytes.data()), keep);
}

bool LogDeciphering::Push(std::span<std::uint8_t> bytes)
{
    // Once the line has ended or the reading has failed, further pushes are ignored and ask for no
    // more.
    if (lineEnded_ || failed_ || (lenient_ && lenient_->Ended())) {
        return false;
    }
    See(bytes);
    if (lenient_) {
        // Only the leading bytes LogUnmangling accepts are deciphered; a push TextHolds does not
        // accept marks the reading failed.
        const std::size_t digits = lenient_->Keep(bytes);
        failed_ = !protect::TextHolds([&] {
            deciphering_.Push(bytes.first(digits), out_);
            return true;
        });
        return !lenient_->Ended() && !failed_;
    }
    // Trims the piece to the first line and sets lineEnded_; kept bytes count toward the line
    // length given to the diagnosis.
    const std::size_t kept =
        KeepFirstLineBytes(reinterpret_cast<char*>(bytes.data()), bytes.size(), lineEnded_);
    lineCharacters_ += kept;
    failed_ = !protect::TextHolds([&] {
        deciphering_.Push(bytes.first(kept), out_);
        return true;
    });
    return !lineEnded_ && !failed_;
}

bool LogDeciphering::Finish()
{
    return !failed_ && protect::TextHolds([&] {
        deciphering_.Finish(out_);
        return true;
    });
}

bool LogDeciphering::MayBeRepaired() const
{
    const HeadLine line = ReadHeadLine(head_);
    return line.ended || line.firstOther != std::string_view::npos || head_.size() < kLogHeadBytes;
}

std::string LogDeciphering::Diagnosis(bool failed, std::uint64_t size, const LogDeciphering* repair) const
{
    LogFacts facts;
    facts.head = head_;
    // A size no larger than the saved head means the diagnosis saw the whole file, e.g. a 40-byte
    // log with a 40-byte head.
    facts.headIsWholeFile = size <= head_.size();
    facts.size = size;
    facts.failed = failed;
    facts.tagged = out_.tagged;
    facts.lineCharacters = lineCharacters_;
    facts.lineEnded = lineEnded_;
    facts.lenient = repair != nullptr && repair->lenient_ ? &repair->lenient_->What() : nullptr;
    return logivorn::Diagnosis(facts);
}

std::string LogDeciphering::RepairNote() const
{
    return lenient_ ? logivorn::RepairNote(lenient_->What()) : std::string();
}

LogChecking::LogChecking(protect::ByteStream& output) : framing_(output) {}

void LogChecking::Header(std::span<const std::uint8_t> header)
{
    checking_.emplace(std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
}

// The first half gives the header before any payload; payload without one
// can only fail the verdict.
void LogChecking::Push(std::span<const std::uint8_t> payload)
{
    if (checking_) {
        checking_->Digest(payload);
    }
    framing_.Payload().WriteBuffer(payload.data(), payload.size());
}

bool LogChecking::Finish(bool deciphered)
{
    // Short-circuits so that the checker is only finished when the first half deciphered and a
    // header arrived.
    const bool read =
        deciphered && checking_ && protect::TextHolds([&] { return checking_->Finish(framing_.Payload()); });
    return framing_.Verdict(read, checking_ && checking_->Tagged());
}

}  // namespace logivorn
