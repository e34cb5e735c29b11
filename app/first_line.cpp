#include "first_line.h"

#include <algorithm>
#include <cstring>

#include "codepage.h"

namespace logivorn {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = '\x1A';
constexpr std::size_t kReadSize = 256 * 1024;

const char* FindByte(const char* begin, const char* end, char byte)
{
    auto found = static_cast<const char*>(std::memchr(begin, byte, std::size_t(end - begin)));
    return found == nullptr ? end : found;
}

}  // namespace

FirstLineStream::FirstLineStream(protect::FileStream& file, ReadProgress progress)
    : file_(file), progress_(std::move(progress)), buffer_(kReadSize)
{
}

bool FirstLineStream::Refill()
{
    begin_ = 0;
    end_ = file_.Read(buffer_.data(), buffer_.size());
    consumed_ += end_;
    if (progress_) {
        progress_(consumed_, file_.Size());
    }
    FindNextStop();
    return end_ != 0;
}

// memchr runs many times faster than a loop testing each byte for three values.
void FirstLineStream::FindNextStop()
{
    const char* begin = buffer_.data() + begin_;
    const char* end = buffer_.data() + end_;
    const char* stop = FindByte(begin, end, kLineFeed);
    stop = FindByte(begin, stop, kEndOfText);
    stop = FindByte(begin, stop, kCarriageReturn);
    stop_ = std::size_t(stop - buffer_.data());
}

std::size_t FirstLineStream::Read(void* buffer, std::size_t count)
{
    auto out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count && !ended_) {
        if (begin_ == end_ && !Refill()) {
            ended_ = true;
            break;
        }
        const std::size_t take = std::min(count - done, stop_ - begin_);
        std::memcpy(out + done, buffer_.data() + begin_, take);
        done += take;
        begin_ += take;
        if (begin_ == stop_ && stop_ != end_) {
            const char stopByte = buffer_[stop_];
            ++begin_;
            if (stopByte == kCarriageReturn) {
                FindNextStop();
            } else {
                ended_ = true;
            }
        }
    }
    return done;
}

std::u16string LoadFileToStr(const std::filesystem::path& FileName)
{
    protect::FileStream file(FileName, protect::FileStream::Mode::OpenRead);
    FirstLineStream line(file);
    protect::MemoryStream content;
    protect::CopyStream(line, content);
    return protect::AnsiToWide(content.Data());
}

}  // namespace logivorn
