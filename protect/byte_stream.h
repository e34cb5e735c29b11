#pragma once

// Byte streams, apart from files: what the format and its readers work on,
// on every platform the library is built for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace protect {

// A sequence of bytes read or written in pieces. Reading returns the bytes
// actually read, fewer only at the end; writing writes everything or raises
// "Stream write error". A stream that only reads, or only writes, raises on
// the other direction.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    virtual std::size_t Read(void* buffer, std::size_t count);
    virtual void WriteBuffer(const void* buffer, std::size_t count);
    void Write(std::string_view bytes) { WriteBuffer(bytes.data(), bytes.size()); }
};

class MemoryStream final : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string data) : data_(std::move(data)) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    void WriteBuffer(const void* buffer, std::size_t count) override;
    const std::string& Data() const { return data_; }
    std::string TakeData() { return std::move(data_); }

private:
    std::string data_;
    std::size_t position_ = 0;
};

// Passes bytes on to another stream, counting them.
class CountingStream final : public ByteStream {
public:
    explicit CountingStream(ByteStream& target) : target_(target) {}
    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        target_.WriteBuffer(buffer, count);
        count_ += count;
    }
    std::uint64_t Count() const { return count_; }

private:
    ByteStream& target_;
    std::uint64_t count_ = 0;
};

// Copies the rest of source to target.
void CopyStream(ByteStream& source, ByteStream& target);

// Reads count bytes into buffer, fewer only where the stream ends; returns
// how many.
std::size_t ReadFully(ByteStream& source, void* buffer, std::size_t count);

}  // namespace protect
