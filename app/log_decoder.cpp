#include "log_decoder.h"

#include "errors.h"
#include "first_line.h"
#include "log_text.h"

namespace logivorn {
LogDecoder::LogDecoder(protect::ByteStream& output)
    : utf8_(output), reader_(protect::WideToAnsi(kBuiltInPassphrase))
{
    output.Write(kUtf8ByteOrderMark);
}

bool LogDecoder::Push(std::span<std::uint8_t> bytes)
{
    if (lineEnded_ || failed_) {
        return false;
    }
    const std::size_t kept = KeepFirstLineBytes(reinterpret_cast<char*>(bytes.data()), bytes.size(), lineEnded_);
    failed_ = !reader_.Push(bytes.first(kept), payload_);
    return !lineEnded_ && !failed_;
}

bool LogDecoder::Finish()
{
    if (!reader_.Finish(payload_)) {
        throw protect::IntegrityError();
    }
    return IsVerifiedText(reader_.Tagged(), payload_.Count());
}

}  // namespace logivorn
