#include "hex.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace protect {
namespace {

// Validity is gathered over the whole run rather than tested per pair: an
// invalid character has the value -1 and turns the sign bit on.
bool DecodeHexPairsScalar(const std::uint8_t* in, std::size_t pairs, std::uint8_t* out)
{
    int invalid = 0;
    for (std::size_t j = 0; j < pairs; ++j) {
        const int high = zqNibbleOfByte[in[2 * j]];
        const int low = zqNibbleOfByte[in[2 * j + 1]];
        invalid |= high | low;
        out[j] = std::uint8_t(high << 4 | low);
    }
    return invalid >= 0;
}

#if defined(__SSE2__)

// Nibble values of 16 characters, and in valid the lanes that are digits.
__m128i NibblesOf(__m128i chars, __m128i& valid)
{
    // Unsigned x <= limit, as min(x, limit) == x.
    const auto atMost = [](__m128i x, char limit) {
        return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(limit)), x);
    };
    const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isDigit = atMost(digit, 9);
    const __m128i isLetter = atMost(letter, 5);
    valid = _mm_and_si128(valid, _mm_or_si128(isDigit, isLetter));
    return _mm_or_si128(_mm_and_si128(isDigit, digit),
                        _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// Eight bytes, as 16-bit lanes, from the nibbles of 16 characters.
__m128i BytesOfNibblePairs(__m128i nibbles)
{
    const __m128i high = _mm_and_si128(nibbles, _mm_set1_epi16(0x00FF));
    const __m128i low = _mm_srli_epi16(nibbles, 8);
    return _mm_or_si128(_mm_slli_epi16(high, 4), low);
}

#endif

}  // namespace

bool DecodeHexPairs(const std::uint8_t* in, std::size_t pairs, std::uint8_t* out)
{
    std::size_t done = 0;
#if defined(__SSE2__)
    // 32 characters a round. Working in place is safe: a round writes its 16
    // bytes only after reading its 32 characters, and below the next round's.
    __m128i valid = _mm_set1_epi8(char(0xFF));
    for (; done + 16 <= pairs; done += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * done));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * done + 16));
        const __m128i bytes = _mm_packus_epi16(BytesOfNibblePairs(NibblesOf(first, valid)),
                                               BytesOfNibblePairs(NibblesOf(second, valid)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), bytes);
    }
    if (_mm_movemask_epi8(valid) != 0xFFFF) {
        return false;
    }
#endif
    return DecodeHexPairsScalar(in + 2 * done, pairs - done, out + done);
}

}  // namespace protect
