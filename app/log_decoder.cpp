#include "log_decoder.h"

#include "errors.h"
#include "first_line.h"
#include "log_text.h"

namespace logivorn {

LogFraming::LogFraming(protect::ByteStream& output) : utf8_(output)
{
    output.Write(kUtf8ByteOrderMark);
}

bool LogFraming::Verdict(bool read, bool tagged) const
{
    if (!read) {
        throw protect::IntegrityError();
    }
    return IsVerifiedText(tagged, payload_.Count());
}

LogDeciphering::LogDeciphering(protect::ByteStream& header, protect::ByteStream& payload)
    : reader_(protect::WideToAnsi(kBuiltInPassphrase), protect::ProtectedTextReader::Part::Deciphering),
      payload_(reader_, header, payload)
{
}

bool LogDeciphering::Push(std::span<std::uint8_t> bytes)
{
    if (lineEnded_ || failed_) {
        return false;
    }
    const std::size_t kept = KeepFirstLineBytes(reinterpret_cast<char*>(bytes.data()), bytes.size(), lineEnded_);
    failed_ = !reader_.Push(bytes.first(kept), payload_);
    return !lineEnded_ && !failed_;
}

bool LogDeciphering::Finish()
{
    const bool deciphered = reader_.FinishDeciphering();
    payload_.GiveHeader();
    return deciphered;
}

void LogDeciphering::HeaderFirst::WriteBuffer(const void* buffer, std::size_t count)
{
    GiveHeader();
    payload_.WriteBuffer(buffer, count);
}

void LogDeciphering::HeaderFirst::GiveHeader()
{
    if (!given_) {
        given_ = true;
        header_.Write(reader_.Header());
    }
}

// The checking half deciphers nothing: its key goes unused.
LogChecking::LogChecking(protect::ByteStream& output)
    : framing_(output), reader_(protect::WideToAnsi(kBuiltInPassphrase), protect::ProtectedTextReader::Part::Checking)
{
}

void LogChecking::Header(std::span<const std::uint8_t> header)
{
    reader_.AdoptHeader({reinterpret_cast<const char*>(header.data()), header.size()});
}

void LogChecking::Push(std::span<const std::uint8_t> payload)
{
    reader_.Digest(payload);
    framing_.Payload().WriteBuffer(payload.data(), payload.size());
}

bool LogChecking::Finish(bool deciphered)
{
    const bool read = deciphered && reader_.Finish(framing_.Payload());
    return framing_.Verdict(read, reader_.Tagged());
}

}  // namespace logivorn
