#include "zip_detail.h"

// The reader where zlib is not at hand: in the page, which inflates members
// with the browser's own decompression. That answers only later, so a
// damaged archive's member whose length only its inflating tells cannot be
// found there.

namespace archive {

std::optional<std::uint64_t> detail::DeflatedLength(const RandomAccess&, std::uint64_t)
{
    return std::nullopt;
}

// Only for the short names of the Unicode path field, bit by bit.
std::uint32_t detail::Crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

}  // namespace archive
