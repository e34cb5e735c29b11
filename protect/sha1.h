#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace protect {

// SHA-1 message digest (FIPS 180-4), fed in pieces of any size.
class Sha1 {
public:
    using Digest = std::array<std::uint8_t, 20>;

    Sha1();
    void Update(const void* data, std::size_t size);
    Digest Final();

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 5> state_;
    std::uint64_t length_ = 0;
    std::array<std::uint8_t, 64> pending_{};
};

}  // namespace protect
