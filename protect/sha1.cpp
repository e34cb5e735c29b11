/*
 * Computes SHA-1 over data fed in pieces. Update collects bytes in pending_ and compresses every
 * 64 bytes, while length_ counts all bytes fed. Final pads through Update and reads the state
 * big-endian.
 */
#include "sha1.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "byte_order.h"

namespace protect {

Sha1::Sha1() : state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0} {}

void Sha1::Compress(const std::uint8_t* block)
{
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = LoadBigEndian32(block + 4 * t);
    }
    for (int t = 16; t < 80; ++t) {
        // Expands the sixteen message words into eighty.
        w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        std::uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void Sha1::Update(const void* data, std::size_t size)
{
    auto bytes = static_cast<const std::uint8_t*>(data);
    while (size != 0) {
        // length_ counts all bytes so far, so its remainder is the number buffered.
        std::size_t used = length_ % 64;
        std::size_t take = std::min(size, 64 - used);
        std::memcpy(pending_.data() + used, bytes, take);
        length_ += take;
        bytes += take;
        size -= take;
        if (used + take == 64) {
            Compress(pending_.data());
        }
    }
}

Sha1::Digest Sha1::Final()
{
    const std::uint64_t bitLength = length_ * 8;
    std::uint8_t padding[72] = {0x80};
    // A length of 10 gives 46 bytes (0x80 and zeros), reaching 56, and the 8 length bytes complete
    // the block. A length of 60 gives 60, which needs a second block. The largest case, 64 plus 8,
    // fits the 72-byte array.
    std::size_t padLength = (length_ % 64 < 56 ? 56 : 120) - length_ % 64;
    for (int i = 0; i < 8; ++i) {
        padding[padLength + i] = std::uint8_t(bitLength >> (56 - 8 * i));
    }
    // Feeding the padding through Update makes the final block, or blocks, go through Compress.
    Update(padding, padLength + 8);
    Digest digest;
    for (int i = 0; i < 20; ++i) {
        // Each state word is written most significant byte first.
        digest[i] = std::uint8_t(state_[i / 4] >> (24 - 8 * (i % 4)));
    }
    return digest;
}

}  // namespace protect
