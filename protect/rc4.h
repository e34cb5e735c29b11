#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_order.h"

namespace protect {

// The RC4 stream cipher. One object is one keystream: successive calls
// continue it, so a text may be processed in pieces of any size.
class Rc4 {
public:
    Rc4(const std::uint8_t* key, std::size_t keyLength);
    // XORs the next size keystream bytes into data.
    void Process(std::uint8_t* data, std::size_t size);
    // XORs the next eight keystream bytes into data; they are gathered in a
    // register and applied with one 64-bit XOR.
    void Process8(std::uint8_t* data);

private:
    inline std::uint64_t NextByte(std::uint32_t& i, std::uint32_t& j, std::uint32_t& si);

    // 32-bit entries: 4 % faster than bytes on Intel hosts and 15 % in
    // WebAssembly; on AMD hosts bytes were a little faster.
    std::uint32_t s_[256];
    // The next index and the entry it holds.
    std::uint32_t i_ = 1;
    std::uint32_t si_ = 0;
    std::uint32_t j_ = 0;
};

// One keystream byte. si holds s[i] on entry and s[i + 1] on return: the
// next entry is loaded between the two stores of the swap, where it cannot
// be the one still to be written, which shortens the chain of dependent
// loads by one.
inline std::uint64_t Rc4::NextByte(std::uint32_t& i, std::uint32_t& j, std::uint32_t& si)
{
    j = (j + si) & 255;
    const std::uint32_t sj = s_[j];
    s_[j] = si;
    const std::uint32_t next = (i + 1) & 255;
    const std::uint32_t sNext = s_[next];
    s_[i] = sj;
    const std::uint64_t keystream = s_[(si + sj) & 255];
    i = next;
    si = sNext;
    return keystream;
}

inline void Rc4::Process8(std::uint8_t* data)
{
    std::uint32_t i = i_, j = j_, si = si_;
    std::uint64_t keystream = NextByte(i, j, si);
    keystream |= NextByte(i, j, si) << 8;
    keystream |= NextByte(i, j, si) << 16;
    keystream |= NextByte(i, j, si) << 24;
    keystream |= NextByte(i, j, si) << 32;
    keystream |= NextByte(i, j, si) << 40;
    keystream |= NextByte(i, j, si) << 48;
    keystream |= NextByte(i, j, si) << 56;
    StoreLittleEndian64(data, LoadLittleEndian64(data) ^ keystream);
    i_ = i;
    j_ = j;
    si_ = si;
}

}  // namespace protect
