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

void LogDecoder::Push(std::span<std::uint8_t> bytes)
{
    if (lineEnded_) {
        return;
    }
    reader_.Push(bytes.first(KeepFirstLineBytes(reinterpret_cast<char*>(bytes.data()), bytes.size(), lineEnded_)),
                 payload_);
}

bool LogDecoder::Finish()
{
    if (!reader_.Finish(payload_)) {
        throw protect::IntegrityError();
    }
    return IsVerifiedText(reader_.Tagged(), payload_.Count());
}

}  // namespace logivorn
