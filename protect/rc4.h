#pragma once

#include <cstddef>
#include <cstdint>

namespace protect {

// The RC4 stream cipher. One object is one keystream: successive calls
// continue it, so a text may be processed in pieces of any size.
class Rc4 {
public:
    Rc4(const std::uint8_t* key, std::size_t keyLength);
    // XORs the next size keystream bytes into data.
    void Process(std::uint8_t* data, std::size_t size);

private:
    inline std::uint64_t NextByte(std::uint32_t& i, std::uint32_t& j, std::uint32_t& si);

    // Bytes measured a little faster than 32-bit words here.
    std::uint8_t s_[256];
    std::uint32_t i_ = 0;
    std::uint32_t j_ = 0;
};

}  // namespace protect
