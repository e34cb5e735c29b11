#include "first_line.h"

#include <algorithm>
#include <cstring>


namespace logivorn {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = '\x1A';

const char* FindByte(const char* begin, const char* end, char byte)
{
    auto found = static_cast<const char*>(std::memchr(begin, byte, std::size_t(end - begin)));
    return found == nullptr ? end : found;
}

// The first line feed, Ctrl-Z or carriage return, or end: memchr runs many
// times faster than a loop testing each byte for three values.
const char* FindStop(const char* begin, const char* end)
{
    const char* stop = FindByte(begin, end, kLineFeed);
    stop = FindByte(begin, stop, kEndOfText);
    return FindByte(begin, stop, kCarriageReturn);
}

}  // namespace

FirstLineStream::FirstLineStream(protect::ByteStream& source, std::uint64_t size, ReadProgress progress)
    : source_(source), size_(size), progress_(std::move(progress))
{
}

// The file is read straight into the caller's buffer, and the bytes of the
// line are kept in place.
std::size_t FirstLineStream::Read(void* buffer, std::size_t count)
{
    auto out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count && !ended_) {
        const std::size_t got = source_.Read(out + done, count - done);
        consumed_ += got;
        if (progress_) {
            progress_(consumed_, size_);
        }
        if (got == 0) {
            ended_ = true;
            break;
        }
        done += KeepFirstLineBytes(out + done, got, ended_);
    }
    return done;
}

std::size_t KeepFirstLineBytes(char* bytes, std::size_t size, bool& ended)
{
    std::size_t kept = 0;
    for (std::size_t position = 0; position < size;) {
        const std::size_t stop = std::size_t(FindStop(bytes + position, bytes + size) - bytes);
        if (kept != position) {
            std::memmove(bytes + kept, bytes + position, stop - position);
        }
        kept += stop - position;
        if (stop == size) {
            break;
        }
        if (bytes[stop] != kCarriageReturn) {
            ended = true;
            break;
        }
        position = stop + 1;
    }
    return kept;
}

}  // namespace logivorn
