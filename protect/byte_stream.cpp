/*
 * Base streams refuse both directions, memory streams read from a cursor and append at the end,
 * and the two helpers call Read until it returns zero.
 */
#include "byte_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "errors.h"

namespace protect {

// Derived streams override only the directions they support, and the other direction falls through
// to these and raises.
std::size_t ByteStream::Read(void*, std::size_t)
{
    throw Error(messages::kStreamReadError);
}

void ByteStream::WriteBuffer(const void*, std::size_t)
{
    throw Error(zqStreamWriteError);
}

std::size_t MemoryStream::Read(void* buffer, std::size_t count)
{
    // position_ never passes the data's size, so the subtraction cannot wrap; at the end take is
    // 0.
    std::size_t take = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, take);
    position_ += take;
    return take;
}

void MemoryStream::WriteBuffer(const void* buffer, std::size_t count)
{
    // Appends at the end whatever position_ is; later reads reach these bytes once the earlier
    // ones are read.
    data_.append(static_cast<const char*>(buffer), count);
}

void CopyStream(ByteStream& source, ByteStream& target)
{
    std::vector<char> buffer(64 * 1024);
    while (std::size_t got = source.Read(buffer.data(), buffer.size())) {
        target.WriteBuffer(buffer.data(), got);
    }
}

std::size_t ReadFully(ByteStream& source, void* buffer, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        // Read may return fewer bytes than asked, so the loop asks again for the rest; a zero
        // return means the stream is over.
        const std::size_t read = source.Read(static_cast<char*>(buffer) + got, count - got);
        if (read == 0) {
            break;
        }
        got += read;
    }
    return got;
}

}  // namespace protect
