#include "log_decoder.h"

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
    output.Write(kUtf8ByteOrderMark);
}

bool LogFraming::Verdict(bool read, bool tagged) const
{
    if (!read) {
        throw protect::IntegrityError();
    }
    return tagged;
}

LogDeciphering::LogDeciphering(protect::ByteStream& header, protect::ByteStream& payload)
    : deciphering_(BuiltInPassphrase(), protect::StoredUnder(BuiltInPassphrase())), out_(header, payload)
{
}

bool LogDeciphering::Push(std::span<std::uint8_t> bytes)
{
    if (lineEnded_ || failed_) {
        return false;
    }
    const std::size_t kept =
        KeepFirstLineBytes(reinterpret_cast<char*>(bytes.data()), bytes.size(), lineEnded_);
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
    const bool read =
        deciphered && checking_ && protect::TextHolds([&] { return checking_->Finish(framing_.Payload()); });
    return framing_.Verdict(read, checking_ && checking_->Tagged());
}

}  // namespace logivorn
