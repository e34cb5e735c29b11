#include "rc4.h"

namespace protect {

Rc4::Rc4(const std::uint8_t* key, std::size_t keyLength)
{
    for (std::uint32_t n = 0; n < 256; ++n) {
        s_[n] = n;
    }
    std::uint32_t j = 0;
    for (std::uint32_t n = 0; n < 256; ++n) {
        j = (j + s_[n] + key[n % keyLength]) & 255;
        std::uint32_t t = s_[n];
        s_[n] = s_[j];
        s_[j] = t;
    }
}

void Rc4::Process(std::uint8_t* data, std::size_t size)
{
    std::uint32_t i = i_, j = j_;
    for (std::size_t n = 0; n < size; ++n) {
        i = (i + 1) & 255;
        std::uint32_t si = s_[i];
        j = (j + si) & 255;
        std::uint32_t sj = s_[j];
        s_[i] = sj;
        s_[j] = si;
        data[n] ^= std::uint8_t(s_[(si + sj) & 255]);
    }
    i_ = i;
    j_ = j;
}

}  // namespace protect
