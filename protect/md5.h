#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace protect {

// MD5 message digest (RFC 1321), fed in pieces of any size.
class Md5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    Md5() { Reset(); }
    void Reset();
    void Update(const void* data, std::size_t size);
    Digest Final();

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 4> state_{};
    std::uint64_t length_ = 0;
    std::array<std::uint8_t, 64> pending_{};
};

// The digest as 32 upper-case hexadecimal characters.
std::string DigestToHex(const Md5::Digest& digest);

// The one hashing state shared by every StrMD5 call: one thread at a time.
extern Md5 hashmd5;

// MD5 of Buffer's bytes as 32 upper-case hexadecimal characters.
std::string StrMD5(std::string_view Buffer);

}  // namespace protect
