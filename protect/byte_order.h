#pragma once

// Integers kept in memory in a fixed byte order, whatever the machine's own.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace protect {
namespace byte_order_detail {

template <typename T>
constexpr T ReverseBytes(T value)
{
    T reversed = 0;
    for (std::size_t n = 0; n < sizeof(T); ++n, value >>= 8) {
        reversed = T(reversed << 8) | T(value & 0xFF);
    }
    return reversed;
}

// Copied whole rather than byte by byte: compilers do not always merge
// byte stores that lie among other work.
template <typename T, std::endian order>
T Load(const void* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return std::endian::native == order ? value : ReverseBytes(value);
}

template <typename T, std::endian order>
void Store(void* at, T value)
{
    if (std::endian::native != order) {
        value = ReverseBytes(value);
    }
    std::memcpy(at, &value, sizeof value);
}

}  // namespace byte_order_detail

inline std::uint32_t LoadLittleEndian32(const void* at)
{
    return byte_order_detail::Load<std::uint32_t, std::endian::little>(at);
}
inline std::uint64_t LoadLittleEndian64(const void* at)
{
    return byte_order_detail::Load<std::uint64_t, std::endian::little>(at);
}
inline std::uint32_t LoadBigEndian32(const void* at)
{
    return byte_order_detail::Load<std::uint32_t, std::endian::big>(at);
}
inline void StoreLittleEndian32(void* at, std::uint32_t value)
{
    byte_order_detail::Store<std::uint32_t, std::endian::little>(at, value);
}
inline void StoreLittleEndian64(void* at, std::uint64_t value)
{
    byte_order_detail::Store<std::uint64_t, std::endian::little>(at, value);
}

}  // namespace protect
