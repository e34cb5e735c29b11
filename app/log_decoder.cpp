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

void LogDecoder::Push(std::span<const std::uint8_t> bytes)
{
    if (lineEnded_) {
        return;
    }
    line_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    line_.resize(KeepFirstLineBytes(line_.data(), line_.size(), lineEnded_));
    reader_.Push({reinterpret_cast<const std::uint8_t*>(line_.data()), line_.size()}, payload_);
}

bool LogDecoder::Finish()
{
    if (!reader_.Finish(payload_)) {
        throw protect::IntegrityError();
    }
    return IsVerifiedText(reader_.Tagged(), payload_.Count());
}

}  // namespace logivorn
