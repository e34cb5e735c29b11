/*
 * Implements RC4: the constructor runs the key schedule, and Process XORs keystream into data.
 * Whole eight-byte groups go through Process8, and the remainder goes byte by byte.
 */
#include "rc4.h"

#include <utility>

namespace protect {

Rc4::Rc4(const std::uint8_t* key, std::size_t keyLength)
{
    for (std::uint32_t n = 0; n < 256; ++n) {
        s_[n] = n;
    }
    std::uint32_t j = 0;
    for (std::uint32_t n = 0; n < 256; ++n) {
        j = (j + s_[n] + key[n % keyLength]) & 255;
        std::swap(s_[n], s_[j]);
    }
    // i_ starts at 1, and NextByte expects si to hold s[i] on entry.
    si_ = s_[i_];
}

void Rc4::Process(std::uint8_t* data, std::size_t size)
{
    std::size_t n = 0;
    for (; n + 8 <= size; n += 8) {
        Process8(data + n);
    }
    std::uint32_t i = i_, j = j_, si = si_;
    for (; n < size; ++n) {
        data[n] ^= std::uint8_t(NextByte(i, j, si));
    }
    i_ = i;
    j_ = j;
    si_ = si;
}

}  // namespace protect
