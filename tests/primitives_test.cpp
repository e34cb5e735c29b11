// MD5, SHA-1 and RC4 against published vectors, and against OpenSSL over
// random data fed in pieces.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "byte_order.h"
#include "md5.h"
#include "rc4.h"
#include "rc4_md5.h"
#include "sha1.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Hashes the whole view in one Update; the vectors below are upper-case, so DigestToHex is
// expected to give upper-case digits.
std::string Md5Hex(std::string_view data)
{
    protect::Md5 md5;
    md5.Update(data.data(), data.size());
    return protect::DigestToHex(md5.Final());
}

// Same as Md5Hex for SHA-1, whose 20-byte digest goes through the test's BytesToHex rather than
// DigestToHex.
std::string Sha1Hex(std::string_view data)
{
    protect::Sha1 sha1;
    sha1.Update(data.data(), data.size());
    const auto digest = sha1.Final();
    return BytesToHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// The message is a std::string so that long messages built at run time, such as a million 'a', can
// sit beside literals; digest is upper-case hex.
struct DigestVector {
    std::string message;
    const char* digest;
};

TEST(Md5, Rfc1321TestSuite)
{
    const DigestVector vectors[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& vector : vectors) {
        EXPECT_EQ(Md5Hex(vector.message), vector.digest) << vector.message;
        EXPECT_EQ(protect::StrMD5(vector.message), vector.digest) << vector.message;
    }
}

// StrMD5 keeps one shared state: two threads hashing at once each get
// their own text's digest.
TEST(Md5, StrMD5SharedByTwoThreads)
{
    // Each thread writes only its own flag, and the main thread reads them only after join, so the
    // flags themselves are not shared while both run.
    bool sound[2] = {true, true};
    const auto hashMany = [&sound](int which, const char* text, const char* digest) {
        // Many rounds make it likely that calls from the two threads overlap inside StrMD5's
        // shared state.
        for (int n = 0; n < 2000; ++n) {
            sound[which] = sound[which] && protect::StrMD5(text) == digest;
        }
    };
    std::thread first(hashMany, 0, "abc", "900150983CD24FB0D6963F7D28E17F72");
    // The main thread hashes the second text itself, concurrently with the first thread.
    hashMany(1, "message digest", "F96B697D7CB7938D525A2F31AAF161D0");
    first.join();
    EXPECT_TRUE(sound[0] && sound[1]);
}

TEST(Sha1, Fips180AndRfc3174Vectors)
{
    std::string repeated;
    // 80 copies of 8 bytes give a 640-byte message, ten full 64-byte blocks.
    for (int n = 0; n < 80; ++n) {
        repeated += "01234567";
    }
    const DigestVector vectors[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
        {repeated, "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452"},
    };
    for (const auto& vector : vectors) {
        // Only the first 60 characters go to the failure message, keeping the million-byte message
        // out of it.
        EXPECT_EQ(Sha1Hex(vector.message), vector.digest) << vector.message.substr(0, 60);
    }
}

// RFC 6229, 128-bit keys: keystream at the given offsets.
TEST(Rc4, Rfc6229KeystreamFor128BitKeys)
{
    struct Vector {
        const char* key;
        std::size_t offset;
        const char* keystream;
    };
    const Vector vectors[] = {
        {"0102030405060708090A0B0C0D0E0F10", 0, "9AC7CC9A609D1EF7B2932899CDE41B97"},
        {"0102030405060708090A0B0C0D0E0F10", 16, "5248C4959014126A6E8A84F11D1A9E1C"},
        {"0102030405060708090A0B0C0D0E0F10", 240, "065902E4B620F6CC36C8589F66432F2B"},
        {"0102030405060708090A0B0C0D0E0F10", 256, "D39D566BC6BCE3010768151549F3873F"},
        {"EBB46227C6CC8B37641910833222772A", 0, "720C94B63EDF44E131D950CA211A5A30"},
    };
    for (const auto& vector : vectors) {
        const std::string key = HexToBytes(vector.key);
        // A fresh Rc4 for each vector, so the keystream starts at offset zero.
        protect::Rc4 rc4(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
        // Enciphering zeros leaves exactly the keystream, since RC4 combines keystream with data
        // by XOR; offset 240 gives 256 bytes, of which the last 16 are compared.
        std::string stream(vector.offset + 16, '\0');
        rc4.Process(reinterpret_cast<std::uint8_t*>(stream.data()), stream.size());
        EXPECT_EQ(BytesToHex(stream.substr(vector.offset)), vector.keystream)
            << vector.key << " @" << vector.offset;
    }
}

// Lengths around the 64-byte hash blocks and the cipher's 512-byte blocks.
const std::size_t kLengths[] = {0,   1,   2,   55,  56,  57,   63,   64,   65,   119,  120,  127,
                                128, 129, 511, 512, 513, 1000, 1023, 1024, 1025, 4096, 65537};

// Feeds data to update in pieces ending at the given split points.
template <typename Update>
void FeedInPieces(std::string_view data, std::size_t pieceLength, Update update)
{
    // Pieces are pieceLength long, the last one shorter: 65 bytes in pieces of 64 go as 64 then 1.
    for (std::size_t n = 0; n < data.size(); n += pieceLength) {
        update(data.substr(n, pieceLength));
    }
    // Empty data would otherwise give no call at all; one empty update still exercises Update with
    // zero bytes.
    if (data.empty()) {
        update(data);
    }
}

TEST(Primitives, AgreeWithTheReferenceOnRandomDataInPieces)
{
    // A fixed seed keeps the data, and so any failure, the same from run to run.
    std::mt19937 random(1234);
    for (std::size_t length : kLengths) {
        const std::string data = RandomBytes(length, random);
        const std::string key = RandomBytes(16, random);
        const std::string expectedMd5 = ReferenceMd5(data);
        const std::string expectedSha1 = ReferenceSha1(data);
        const std::string expectedRc4 = ReferenceRc4(key, data);
        // Piece sizes fall below, on and just past the 64- and 512-byte blocks; 1 << 20 exceeds
        // every length, so the data goes in one call.
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(63), std::size_t(64),
                                  std::size_t(511), std::size_t(512), std::size_t(1 << 20)}) {
            protect::Md5 md5;
            protect::Sha1 sha1;
            // New objects for each piece size, so every pass starts from empty hashes and the
            // keystream's first byte.
            protect::Rc4 rc4(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
            std::string enciphered;
            FeedInPieces(data, piece, [&](std::string_view part) {
                md5.Update(part.data(), part.size());
                sha1.Update(part.data(), part.size());
                // Process works in place and the view is read-only, so each part is copied first.
                std::string bytes(part);
                rc4.Process(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
                enciphered += bytes;
            });
            // Deciphering and hashing interleaved must give both results of the separate steps.
            protect::Rc4 decipher(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
            protect::Md5 plainMd5;
            std::string deciphered;
            // The reference ciphertext is deciphered here, so deciphered must come back as data
            // and plainMd5 must end as the MD5 of data, showing that the hash sees the plaintext.
            FeedInPieces(expectedRc4, piece, [&](std::string_view part) {
                std::string bytes(part);
                protect::DecipherAndHash(decipher, plainMd5, reinterpret_cast<std::uint8_t*>(bytes.data()),
                                         bytes.size());
                deciphered += bytes;
            });
            ASSERT_EQ(deciphered, data) << length << "/" << piece;
            ASSERT_EQ(protect::DigestToHex(plainMd5.Final()), expectedMd5) << length << "/" << piece;
            const auto sha1Digest = sha1.Final();
            ASSERT_EQ(protect::DigestToHex(md5.Final()), expectedMd5) << length << "/" << piece;
            // 20 is the SHA-1 digest length.
            ASSERT_EQ(BytesToHex(std::string_view(reinterpret_cast<const char*>(sha1Digest.data()), 20)),
                      expectedSha1)
                << length << "/" << piece;
            ASSERT_EQ(enciphered, expectedRc4) << length << "/" << piece;
        }
    }
}

TEST(Md5, FinalResetsForTheNextMessage)
{
    protect::Md5 md5;
    // Final on the junk message must leave the object fresh, so the next digest is that of abc
    // alone.
    md5.Update("junk", 4);
    md5.Final();
    md5.Update("abc", 3);
    EXPECT_EQ(protect::DigestToHex(md5.Final()), "900150983CD24FB0D6963F7D28E17F72");
}

// The machine's order decides which way is used; the other is only ever run
// on machines of the other order, so it is checked here, at compile time.
static_assert(protect::byte_order_detail::ReverseBytes<std::uint32_t>(0x01020304) == 0x04030201);
// The top byte 0x88 has its high bit set, so the reversal must move it to the bottom whole.
static_assert(protect::byte_order_detail::ReverseBytes<std::uint64_t>(0x0102030405060788) ==
              0x8807060504030201);

TEST(ByteOrder, FixedOrderWhateverTheMachine)
{
    const std::uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    // Little-endian takes the first byte as least significant: 01 02 03 04 reads as 0x04030201.
    EXPECT_EQ(protect::LoadLittleEndian32(bytes), 0x04030201u);
    EXPECT_EQ(protect::LoadBigEndian32(bytes), 0x01020304u);
    EXPECT_EQ(protect::LoadLittleEndian64(bytes), 0x8807060504030201u);
    std::uint8_t stored[8] = {};
    protect::StoreLittleEndian64(stored, 0x8807060504030201u);
    EXPECT_EQ(std::memcmp(stored, bytes, 8), 0);
    // Storing 32 bits overwrites only the first four bytes, low byte first: D4 at index 0, A1 at
    // index 3.
    protect::StoreLittleEndian32(stored, 0xA1B2C3D4u);
    EXPECT_EQ(stored[0], 0xD4);
    EXPECT_EQ(stored[3], 0xA1);
}

}  // namespace
