// Hexadecimal decoding, vector path and all, against the character table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hex.h"

// Decodes the input's whole pairs into a separate buffer and also in place over a copy, and aborts
// unless both verdicts, and on success both outputs, equal a pair-by-pair lookup in the nibble
// table.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t pairs = size / 2;
    std::vector<std::uint8_t> expected(pairs);
    bool expectedValid = true;
    for (std::size_t j = 0; j < pairs; ++j) {
        const int high = protect::zqNibbleOfByte[data[2 * j]];
        const int low = protect::zqNibbleOfByte[data[2 * j + 1]];
        expectedValid = expectedValid && high >= 0 && low >= 0;
        expected[j] = std::uint8_t(high << 4 | low);
    }
    std::vector<std::uint8_t> decoded(pairs);
    const bool valid = protect::DecodeHexPairs(data, pairs, decoded.data());
    std::vector<std::uint8_t> inPlace(data, data + size);
    // In place, pair j writes byte j over digits 2j and 2j+1 or earlier ones already read, so
    // decoding must not disturb the pairs still ahead of it.
    const bool validInPlace = protect::DecodeHexPairs(inPlace.data(), pairs, inPlace.data());
    if (valid != expectedValid || validInPlace != expectedValid) {
        std::abort();
    }
    if (valid && (decoded != expected || !std::equal(expected.begin(), expected.end(), inPlace.begin()))) {
        std::abort();
    }
    return 0;
}
