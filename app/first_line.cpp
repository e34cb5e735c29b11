#include "first_line.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace logivorn {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = '\x1A';

bool IsStop(char byte)
{
    return byte == kLineFeed || byte == kEndOfText || byte == kCarriageReturn;
}

// The first line feed, Ctrl-Z or carriage return, or end, in one pass over
// the bytes, 32 at a time where SSE2 is: a first line is the whole log,
// and some C libraries' memchr (Windows') tests a byte at a time.
const char* FindStop(const char* begin, const char* end)
{
#if defined(__SSE2__)
    const auto stops = [](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLineFeed)),
                                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEndOfText))),
                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCarriageReturn)));
    };
    for (; end - begin >= 32; begin += 32) {
        const unsigned low = unsigned(_mm_movemask_epi8(stops(begin)));
        const unsigned high = unsigned(_mm_movemask_epi8(stops(begin + 16)));
        if ((low | high) != 0) {
            return begin + std::countr_zero(low | high << 16);
        }
    }
#endif
    return std::find_if(begin, end, IsStop);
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
        const std::size_t kept = KeepFirstLineBytes(out + done, got, stopped_);
        done += kept;
        characters_ += kept;
        ended_ = stopped_;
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
