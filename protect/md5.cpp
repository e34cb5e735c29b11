/*
 * Feeds bytes into 64-byte MD5 blocks, keeping a partial block between calls, and Final finishes
 * with padding and the length in bits. StrMD5 hashes one whole string through the single shared
 * state, under a mutex.
 */
#include "md5.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "hex.h"

namespace protect {

Md5 hashmd5;

namespace {

std::mutex hashmd5InUse;

}  // namespace

void Md5::Reset()
{
    state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    length_ = 0;
}

void Md5::Compress(const std::uint8_t* block)
{
    Compress(block, [] {});
}

void Md5::Update(const void* data, std::size_t size)
{
    auto bytes = static_cast<const std::uint8_t*>(data);
    // used is how full the partial block is: after 70 bytes, 6 wait in pending_, and 58 more
    // complete it.
    std::size_t used = length_ % 64;
    length_ += size;
    if (used != 0) {
        std::size_t take = std::min(size, 64 - used);
        std::memcpy(pending_.data() + used, bytes, take);
        bytes += take;
        size -= take;
        if (used + take < 64) {
            return;
        }
        Compress(pending_.data());
    }
    // Whole blocks are compressed directly from the input, without copying.
    for (; size >= 64; bytes += 64, size -= 64) {
        Compress(bytes);
    }
    if (size != 0) {
        std::memcpy(pending_.data(), bytes, size);
    }
}

Md5::Digest Md5::Final()
{
    const std::uint64_t bitLength = length_ * 8;
    std::uint8_t padding[72] = {0x80};
    // Padding makes the total 8 bytes short of a multiple of 64: 10 bytes get 46 bytes of padding,
    // and 60 bytes get 60.
    std::size_t padLength = (length_ % 64 < 56 ? 56 : 120) - length_ % 64;
    for (int i = 0; i < 8; ++i) {
        padding[padLength + i] = std::uint8_t(bitLength >> (8 * i));
    }
    Update(padding, padLength + 8);
    Digest digest;
    for (int i = 0; i < 16; ++i) {
        digest[i] = std::uint8_t(state_[i / 4] >> (8 * (i % 4)));
    }
    // Resets, so the object is ready for a new message.
    Reset();
    return digest;
}

std::string DigestToHex(const Md5::Digest& digest)
{
    std::string text;
    for (std::uint8_t byte : digest) {
        text += ConvertToHex[byte >> 4];
        text += ConvertToHex[byte & 15];
    }
    return text;
}

std::string StrMD5(std::string_view Buffer)
{
    // The lock keeps one call's reset, update and final together.
    const std::lock_guard lock(hashmd5InUse);
    hashmd5.Reset();
    hashmd5.Update(Buffer.data(), Buffer.size());
    return DigestToHex(hashmd5.Final());
}

}  // namespace protect
