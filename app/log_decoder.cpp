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

LogDecoder::LogDecoder(protect::ByteStream& output)
    : framing_(output), reader_(protect::WideToAnsi(kBuiltInPassphrase))
{
}

bool LogDecoder::Push(std::span<std::uint8_t> bytes)
{
    if (lineEnded_ || failed_) {
        return false;
    }
    const std::size_t kept = KeepFirstLineBytes(reinterpret_cast<char*>(bytes.data()), bytes.size(), lineEnded_);
    failed_ = !reader_.Push(bytes.first(kept), framing_.Payload());
    return !lineEnded_ && !failed_;
}

bool LogDecoder::Finish()
{
    const bool read = reader_.Finish(framing_.Payload());
    return framing_.Verdict(read, reader_.Tagged());
}

}  // namespace logivorn
