#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace protect {

// Hexadecimal digits by nibble value: the armour is always upper case.
inline constexpr char ConvertToHex[] = "0123456789ABCDEF";

// Nibble values of the characters "0" (48) to "f" (102); -1 marks the
// characters of that range that are not hexadecimal digits.
inline constexpr std::array<std::int16_t, 55> ConvertFromHex = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,                                           // 0-9
    -1, -1, -1, -1, -1, -1, -1,                                                      // :;<=>?@
    10, 11, 12, 13, 14, 15,                                                          // A-F
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // G-Z
    -1, -1, -1, -1, -1, -1,                                                          // [\]^_`
    10, 11, 12, 13, 14, 15,                                                          // a-f
};

// ConvertFromHex spread over all 256 byte values, so that decoding needs one
// lookup and no range check per character.
inline constexpr std::array<std::int16_t, 256> zqNibbleOfByte = [] {
    std::array<std::int16_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = (c >= '0' && c <= 'f') ? ConvertFromHex[c - '0'] : -1;
    }
    return table;
}();

// Turns pairs of hexadecimal digits (either case) at in into bytes at out;
// out may be in itself. Returns false when any of the characters is not a
// hexadecimal digit, in which case out holds garbage.
bool DecodeHexPairs(const std::uint8_t* in, std::size_t pairs, std::uint8_t* out);

}  // namespace protect
