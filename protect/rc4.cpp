#include "rc4.h"

#include <bit>
#include <cstring>
#include <utility>

namespace protect {
namespace {

// The keystream word, laid out so that its first byte meets the first data byte.
std::uint64_t LittleEndian(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::big) {
        return __builtin_bswap64(word);
    }
    return word;
}

}  // namespace

Rc4::Rc4(const std::uint8_t* key, std::size_t keyLength)
{
    for (std::uint32_t n = 0; n < 256; ++n) {
        s_[n] = std::uint8_t(n);
    }
    std::uint32_t j = 0;
    for (std::uint32_t n = 0; n < 256; ++n) {
        j = (j + s_[n] + key[n % keyLength]) & 255;
        std::swap(s_[n], s_[j]);
    }
}

// One keystream byte. si holds s[i] on entry and s[i + 1] on return: the
// next entry is loaded between the two stores of the swap, where it cannot
// be the one still to be written, which shortens the chain of dependent
// loads by one.
std::uint64_t Rc4::NextByte(std::uint32_t& i, std::uint32_t& j, std::uint32_t& si)
{
    j = (j + si) & 255;
    const std::uint32_t sj = s_[j];
    s_[j] = std::uint8_t(si);
    const std::uint32_t next = (i + 1) & 255;
    const std::uint32_t sNext = s_[next];
    s_[i] = std::uint8_t(sj);
    const std::uint64_t keystream = s_[(si + sj) & 255];
    i = next;
    si = sNext;
    return keystream;
}

// Eight keystream bytes are gathered in a register and applied with one
// 64-bit XOR.
void Rc4::Process(std::uint8_t* data, std::size_t size)
{
    std::uint32_t i = (i_ + 1) & 255, j = j_;
    std::uint32_t si = s_[i];
    std::size_t n = 0;
    for (; n + 8 <= size; n += 8) {
        std::uint64_t keystream = NextByte(i, j, si);
        keystream |= NextByte(i, j, si) << 8;
        keystream |= NextByte(i, j, si) << 16;
        keystream |= NextByte(i, j, si) << 24;
        keystream |= NextByte(i, j, si) << 32;
        keystream |= NextByte(i, j, si) << 40;
        keystream |= NextByte(i, j, si) << 48;
        keystream |= NextByte(i, j, si) << 56;
        std::uint64_t word;
        std::memcpy(&word, data + n, 8);
        word ^= LittleEndian(keystream);
        std::memcpy(data + n, &word, 8);
    }
    for (; n < size; ++n) {
        data[n] ^= std::uint8_t(NextByte(i, j, si));
    }
    i_ = (i - 1) & 255;
    j_ = j;
}

}  // namespace protect
