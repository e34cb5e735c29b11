// The hex-armoured cipher and the protected text format: known answers,
// an independent reference cipher, the format's edge cases, and failures of
// the cryptographic service.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "RSALib.h"
#include "crypt_service.h"
#include "failing_crypt_service.h"
#include "errors.h"
#include "md5.h"
#include "rc4.h"
#include "sha1.h"
#include "text_reading.h"
#include "text_stages.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using protect::CryptOperation;

// Runs EncryptData over in-memory streams and returns all it wrote; encrypt picks the direction
// and hex puts the armour on the enciphered side, as the tests below show: enciphering with hex
// writes digits, deciphering with hex reads them.
std::string RunEncryptData(std::string_view input, std::string_view password, bool encrypt, bool hex)
{
    protect::MemoryStream in{std::string(input)};
    protect::MemoryStream out;
    protect::EncryptData(in, out, password, encrypt, hex);
    return out.TakeData();
}

// RC4 under the derived key, from the reference: the first 16 bytes of SHA-1.
std::string ReferenceCipher(std::string_view password, std::string_view data)
{
    // ReferenceSha1 gives 40 hex digits, so the first 32 are the digest's first 16 bytes, the key
    // the first test checks for the built-in passphrase.
    return ReferenceRc4(HexToBytes(ReferenceSha1(password).substr(0, 32)), data);
}

std::string Read(std::string_view text, std::string_view password, bool* ok)
{
    // Pre-filled so that a read that fails must visibly clear the result; the cases below expect
    // an empty payload on failure.
    std::string result = "not cleared";
    *ok = protect::EncryptText(text, password, result, false);
    return result;
}

std::string Tagged(std::string_view payload)
{
    // The plaintext layout of a protected text: 32 upper-case MD5 digits, the five-byte tag, then
    // the payload; for abc that is 40 bytes, armoured as 80 digits.
    return protect::StrMD5(payload) + "<md5>" + std::string(payload);
}

TEST(KeyDerivation, BuiltInPassphraseGivesTheKnownKey)
{
    // Three steps tie the format to known numbers: the reference SHA-1 of the passphrase,
    // reference RC4 under its first 16 bytes over the tagged abc, and EncryptData itself.
    EXPECT_EQ(ReferenceSha1(kPassphrase), "09449627B58638374115A4C3C7102531C595C368");
    const std::string tagged = Tagged("abc");
    EXPECT_EQ(BytesToHex(ReferenceRc4(HexToBytes("0920643671B2D3C0F53CB34CE0C4C311"), tagged)), kAbcLine);
    EXPECT_EQ(RunEncryptData(tagged, kPassphrase, true, true), kAbcLine);
}

// The service's key is RC4 under the first 16 bytes of SHA-1 of the
// password, no salt, one keystream: on Windows this holds the platform's
// CryptoAPI to our own SHA-1 and RC4, byte for byte.
TEST(KeyDerivation, ServiceKeyIsOurRc4UnderTheFirst16BytesOfOurSha1)
{
    std::mt19937 random(7);
    // Password lengths under, at and beyond SHA-1's 64-byte block, and plain texts over 5000
    // bytes, so several of EncryptData's 512-byte blocks are crossed.
    for (std::size_t passwordLength : {1, 16, 64, 300}) {
        const std::string password = RandomBytes(passwordLength, random);
        const std::string plain = RandomBytes(5000 + passwordLength, random);
        protect::Sha1 sha1;
        sha1.Update(password.data(), password.size());
        const protect::Sha1::Digest digest = sha1.Final();
        // Only 16 of the digest's 20 bytes key the cipher.
        protect::Rc4 rc4(digest.data(), 16);
        std::string ours = plain;
        rc4.Process(reinterpret_cast<std::uint8_t*>(ours.data()), ours.size());
        EXPECT_EQ(RunEncryptData(plain, password, true, false), ours) << passwordLength;
    }
    EXPECT_EQ(RunEncryptData(Tagged("abc"), kPassphrase, true, true), kAbcLine);
}

TEST(EncryptData, AgreesWithTheReferenceAcrossBlockBoundaries)
{
    std::mt19937 random(99);
    for (std::string password : {std::string(kPassphrase), std::string("a"), std::string(300, 'p')}) {
        // Lengths on both sides of one and two 512-byte blocks, plus empty and a long text.
        for (std::size_t length : {0, 1, 511, 512, 513, 1023, 1024, 1025, 5000}) {
            const std::string plain = RandomBytes(length, random);
            const std::string cipher = ReferenceCipher(password, plain);
            // Each length is checked in all four ways: enciphering to bytes and to armour, and
            // deciphering from each.
            EXPECT_EQ(RunEncryptData(plain, password, true, false), cipher) << length;
            EXPECT_EQ(RunEncryptData(plain, password, true, true), BytesToHex(cipher)) << length;
            EXPECT_EQ(RunEncryptData(cipher, password, false, false), plain) << length;
            EXPECT_EQ(RunEncryptData(BytesToHex(cipher), password, false, true), plain) << length;
        }
    }
}

TEST(EncryptData, ArmourHasTwoUpperCaseDigitsPerByte)
{
    // Two digits per byte: 512 bytes give 1024 digits and 513 give 1026, with no separators or
    // line ends.
    EXPECT_EQ(RunEncryptData(std::string(512, 'x'), "k", true, true).size(), 1024u);
    EXPECT_EQ(RunEncryptData(std::string(513, 'x'), "k", true, true).size(), 1026u);
    // Zeros encipher to the bare keystream, so 4096 varied bytes test that the armour holds only
    // upper-case digits.
    const std::string armour = RunEncryptData(std::string(4096, '\0'), "k", true, true);
    EXPECT_EQ(armour.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(EncryptData, ReadsLowerCaseDigitsAndIgnoresAFinalOddCharacter)
{
    const std::string plain = "some plain text";
    std::string armour = BytesToHex(ReferenceCipher("k", plain));
    std::string lower = armour;
    for (char& c : lower) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    // Lower-case digits decode as their upper-case forms.
    EXPECT_EQ(RunEncryptData(lower, "k", false, true), plain);
    for (const char* odd : {"0", "F", "G", "\n", "\xFF"}) {
        // A final character without a pair is dropped whatever it is, even one that is no digit,
        // such as G or 0xFF.
        EXPECT_EQ(RunEncryptData(armour + odd, "k", false, true), plain) << odd;
    }
}

TEST(EncryptData, RejectsAnyNonHexadecimalCharacterInAPair)
{
    for (const char* bad : {":", "@", "G", "g", "`", " ", "\n", "/", "\x00", "\xFF", "Z"}) {
        const char badCharacter = bad[0];
        // The bad character is tried as the high and as the low half of a pair, between two sound
        // pairs.
        for (const std::string& text : {std::string{badCharacter, '0'}, std::string{'0', badCharacter}}) {
            try {
                RunEncryptData("00" + text + "00", "k", false, true);
                ADD_FAILURE() << "accepted " << BytesToHex(text);
            } catch (const protect::HexDigitError& error) {
                EXPECT_STREQ(error.what(), "Prawidłowe wartości szesnastkowe to cyfry 0-9 oraz litery A-F");
            }
        }
    }
}

TEST(EncryptData, KeepsBlocksWrittenBeforeAFaultyOne)
{
    // 1024 zeros decode to one full 512-byte block; the faulty pair falls in the second block.
    protect::MemoryStream in{std::string(1024, '0') + "0G"};
    protect::MemoryStream out;
    EXPECT_THROW(protect::EncryptData(in, out, "k", false, true), protect::HexDigitError);
    // The first block was already written when the fault was found, and stays in the output.
    EXPECT_EQ(out.Data().size(), 512u);
}

TEST(CryptService, EveryFailureBecomesASystemErrorWithTheCodeAndItsText)
{
    // Every step the deciphering side takes with the service, each failed in turn.
    const CryptOperation decipherSide[] = {CryptOperation::AcquireContext, CryptOperation::CreateHash,
                                           CryptOperation::HashData,       CryptOperation::DeriveKey,
                                           CryptOperation::DestroyHash,    CryptOperation::Decrypt};
    for (CryptOperation operation : decipherSide) {
        protect::CryptFailureInjection failure(operation, protect::NTE_BAD_ALGID);
        try {
            RunEncryptData("00", "k", false, true);
            ADD_FAILURE() << "no failure for operation " << int(operation);
        } catch (const protect::SystemError& error) {
            EXPECT_EQ(error.Code(), protect::NTE_BAD_ALGID);
            // The code appears in signed decimal, followed by the service's text for it.
            EXPECT_EQ(std::string(error.what()), std::string("System Error.  Code: -2146893816.\n") +
                                                     protect::CryptErrorText(protect::NTE_BAD_ALGID));
        }
    }
    protect::CryptFailureInjection failure(CryptOperation::Encrypt, protect::NTE_BAD_KEY);
    // The enciphering side's own step fails as well.
    EXPECT_THROW(RunEncryptData("x", "k", true, true), protect::SystemError);
}

TEST(CryptService, CodeZeroHasTheGenericMessage)
{
    // A zero code carries no text of its own, so the message is the generic one.
    protect::CryptFailureInjection failure(CryptOperation::AcquireContext, 0);
    try {
        RunEncryptData("", "k", false, true);
        ADD_FAILURE() << "no failure";
    } catch (const protect::SystemError& error) {
        EXPECT_STREQ(error.what(), "A call to an OS function failed");
    }
}

TEST(CryptService, EmptyInputStillDerivesTheKeySoAFailingProviderFails)
{
    protect::CryptFailureInjection failure(CryptOperation::DeriveKey, protect::NTE_BAD_FLAGS);
    // Even with nothing to process the key is derived first, so both directions throw.
    EXPECT_THROW(RunEncryptData("", "k", true, true), protect::SystemError);
    EXPECT_THROW(RunEncryptData("", "k", false, true), protect::SystemError);
}

// Handles of a fresh context; the context releases them all.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(protect::CryptAcquireContextA(&provider, nullptr, protect::MS_ENHANCED_PROV_A,
                                                  protect::PROV_RSA_FULL, protect::CRYPT_VERIFYCONTEXT));
    }
    void TearDown() override { EXPECT_TRUE(protect::CryptReleaseContext(provider, 0)); }

    // Derives an RC4 key from the SHA-1 of the password, the same derivation ReferenceCipher
    // follows; every call gives a fresh key whose keystream starts at its beginning. Handles are
    // left for the context to release.
    protect::HCRYPTKEY KeyFor(std::string_view password)
    {
        protect::HCRYPTHASH hash = 0;
        EXPECT_TRUE(protect::CryptCreateHash(provider, protect::CALG_SHA, 0, 0, &hash));
        EXPECT_TRUE(protect::CryptHashData(hash, reinterpret_cast<const protect::BYTE*>(password.data()),
                                           protect::DWORD(password.size()), 0));
        protect::HCRYPTKEY key = 0;
        EXPECT_TRUE(protect::CryptDeriveKey(provider, protect::CALG_RC4, hash, 0, &key));
        return key;
    }
    protect::HCRYPTHASH NewHash(protect::ALG_ID algorithm)
    {
        protect::HCRYPTHASH hash = 0;
        EXPECT_TRUE(protect::CryptCreateHash(provider, algorithm, 0, 0, &hash));
        return hash;
    }
    // 20 bytes fit both digests; length comes back as the count written, 16 for MD5 or 20 for
    // SHA-1.
    static std::string HashValue(protect::HCRYPTHASH hash)
    {
        protect::BYTE value[20];
        protect::DWORD length = sizeof value;
        EXPECT_TRUE(protect::CryptGetHashParam(hash, protect::HP_HASHVAL, value, &length, 0));
        return BytesToHex(std::string_view(reinterpret_cast<const char*>(value), length));
    }

    protect::HCRYPTPROV provider = 0;
};

using CryptServiceHashing = ServiceFixture;

TEST_F(CryptServiceHashing, HashesThePlaintextOfEachDirectionAsTheReferenceDoes)
{
    std::mt19937 random(11);
    // Lengths around the 64-byte hash blocks, and 70000, past 65536.
    for (std::size_t length : {0, 1, 63, 64, 65, 127, 128, 129, 1000, 70000}) {
        const std::string plain = RandomBytes(length, random);
        for (protect::ALG_ID algorithm : {protect::CALG_MD5, protect::CALG_SHA}) {
            const std::string expected =
                algorithm == protect::CALG_MD5 ? ReferenceMd5(plain) : ReferenceSha1(plain);
            std::string data = plain;
            protect::DWORD size = protect::DWORD(data.size());
            // Given to CryptEncrypt, the hash takes in the data before it is enciphered.
            const protect::HCRYPTHASH beforeEnciphering = NewHash(algorithm);
            // The final argument is the buffer's length; RC4 keeps the length, so size equals it.
            ASSERT_TRUE(protect::CryptEncrypt(KeyFor("k"), beforeEnciphering, protect::FALSE, 0,
                                              reinterpret_cast<protect::BYTE*>(data.data()), &size, size));
            EXPECT_EQ(data, ReferenceCipher("k", plain)) << length;
            EXPECT_EQ(HashValue(beforeEnciphering), expected) << length;

            const protect::HCRYPTHASH afterDeciphering = NewHash(algorithm);
            // A fresh key restarts the keystream from the beginning, as deciphering needs; this
            // hash takes in the data after deciphering.
            ASSERT_TRUE(protect::CryptDecrypt(KeyFor("k"), afterDeciphering, protect::FALSE, 0,
                                              reinterpret_cast<protect::BYTE*>(data.data()), &size));
            EXPECT_EQ(data, plain) << length;
            EXPECT_EQ(HashValue(afterDeciphering), expected) << length;
        }
    }
}

TEST_F(CryptServiceHashing, HashValueGivesItsLengthAndFinishesTheHash)
{
    using namespace protect;
    const HCRYPTHASH hash = NewHash(CALG_MD5);
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("abc"), 3, 0));
    DWORD length = 0;
    // With no buffer, the call only reports the length the value needs.
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &length, 0));
    EXPECT_EQ(length, 16u);
    BYTE value[16];
    // One byte too few fails with ERROR_MORE_DATA and does not finish the hash, since the next
    // call still gets the value.
    length = 15;
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(HashValue(hash), "900150983CD24FB0D6963F7D28E17F72");
    // Finished: no more data, no second value, no hashing while deciphering.
    EXPECT_FALSE(CryptHashData(hash, value, 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
    length = 16;
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0));
    length = 1;
    EXPECT_FALSE(CryptDecrypt(KeyFor("k"), hash, FALSE, 0, value, &length));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
}

TEST(EncryptText, WritesTheKnownAnswers)
{
    std::string line;
    ASSERT_TRUE(protect::EncryptText("", kPassphrase, line, true));
    EXPECT_EQ(line, kEmptyPayloadLine);
    ASSERT_TRUE(protect::EncryptText("abc", kPassphrase, line, true));
    EXPECT_EQ(line, kAbcLine);
    ASSERT_TRUE(protect::EncryptText(HexToBytes(kPolishPayloadHex), kPassphrase, line, true));
    EXPECT_EQ(line, kPolishLine);
    // With an empty password the tagged plaintext is written as it is, neither enciphered nor
    // armoured.
    ASSERT_TRUE(protect::EncryptText("abc", "", line, true));
    EXPECT_EQ(line, "900150983CD24FB0D6963F7D28E17F72<md5>abc");
}

std::string WithCharacterChanged(std::string text, std::size_t position)
{
    // Position counts from 1; the character becomes 1 if it was 0 and 0 otherwise, so it always
    // changes and stays a digit.
    char& c = text[position - 1];
    c = c == '0' ? '1' : '0';
    return text;
}

std::string ToLower(std::string text)
{
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A text pushed to the reader in pieces of a given size.
std::string PushRead(std::string_view text, const std::string& password, std::size_t piece, bool* ok)
{
    protect::ProtectedTextReader reader(password);
    protect::MemoryStream payload;
    // The last piece is whatever is left, shorter than piece unless the length divides evenly.
    for (std::size_t at = 0; at < text.size(); at += piece) {
        std::string part(text.substr(at, piece));
        reader.Push({reinterpret_cast<std::uint8_t*>(part.data()), part.size()}, payload);
    }
    *ok = reader.Finish(payload);
    return payload.TakeData();
}

TEST(EncryptText, ReadsTheFormatsEdgeCases)
{
    const std::string abcDeciphered = ReferenceCipher(kPassphrase, HexToBytes(kAbcLine));
    // The digest's digits in lower case, enciphered as the writer would; the case below expects
    // this to fail, so a stored digest must be upper-case.
    const std::string lowerDigestLine =
        BytesToHex(ReferenceCipher(kPassphrase, ToLower(protect::StrMD5("abc")) + "<md5>abc"));
    // Five bytes, shorter than the 37 of digest and tag, so the text reads as untagged and passes
    // through verified.
    const std::string shortLine = BytesToHex(ReferenceCipher(kPassphrase, "short"));
    struct Case {
        const char* name;
        std::string text;
        std::string password;
        bool ok;
        std::string payload;
    };
    // In the 80 digits of kAbcLine, digits 1 to 64 hold the digest, 65 to 74 the tag and 75 to 80
    // the payload abc, so each changed position hits a chosen part.
    const Case cases[] = {
        {"empty payload", kEmptyPayloadLine, kPassphrase, true, ""},
        {"abc", kAbcLine, kPassphrase, true, "abc"},
        {"lower-case armour", ToLower(kAbcLine), kPassphrase, true, "abc"},
        {"Polish text", kPolishLine, kPassphrase, true, HexToBytes(kPolishPayloadHex)},
        {"empty text", "", kPassphrase, true, ""},
        {"odd final digit ignored", std::string(kAbcLine) + "7", kPassphrase, true, "abc"},
        {"odd final non-digit ignored", std::string(kAbcLine) + "x", kPassphrase, true, "abc"},
        {"changed digit in digest, first", WithCharacterChanged(kAbcLine, 1), kPassphrase, false, ""},
        {"changed digit in digest, last", WithCharacterChanged(kAbcLine, 64), kPassphrase, false, ""},
        {"changed digit in payload", WithCharacterChanged(kAbcLine, 80), kPassphrase, false, ""},
        {"changed digit in payload, first", WithCharacterChanged(kAbcLine, 75), kPassphrase, false, ""},
        {"non-hexadecimal character", std::string(kAbcLine).replace(40, 1, "G"), kPassphrase, false, ""},
        {"space in the armour", std::string(kAbcLine).replace(10, 1, " "), kPassphrase, false, ""},
        {"lower-case stored digest", lowerDigestLine, kPassphrase, false, ""},
        {"shorter than digest and tag", shortLine, kPassphrase, true, "short"},
        {"empty password, untagged", "hello", "", true, "hello"},
        {"empty password, tagged", "900150983CD24FB0D6963F7D28E17F72<md5>abc", "", true, "abc"},
        {"empty password, bad digest", "000150983CD24FB0D6963F7D28E17F72<md5>abc", "", false, ""},
        {"wrong password", kAbcLine, "wrong", true, ReferenceCipher("wrong", HexToBytes(kAbcLine))},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const std::string payload = Read(c.text, c.password, &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(payload, c.payload) << c.name;
        // Pushed in pieces of any size, the text reads the same; a failed
        // one's payload is not to be used, so only success is compared.
        for (std::size_t piece : {1, 2, 3, 7, 38, 1000}) {
            bool pushedOk = false;
            const std::string pushed = PushRead(c.text, c.password, piece, &pushedOk);
            EXPECT_EQ(pushedOk, c.ok) << c.name << ", pieces of " << piece;
            if (c.ok) {
                EXPECT_EQ(pushed, c.payload) << c.name << ", pieces of " << piece;
            }
        }
    }
    // A changed digit in the tag removes it: the whole deciphered text comes
    // back, unverified.
    for (std::size_t position : {65, 70, 74}) {
        const std::string changed = WithCharacterChanged(kAbcLine, position);
        bool ok = false;
        EXPECT_EQ(Read(changed, kPassphrase, &ok), ReferenceCipher(kPassphrase, HexToBytes(changed)))
            << position;
        EXPECT_TRUE(ok) << position;
        for (std::size_t piece : {1, 5, 40}) {
            EXPECT_EQ(PushRead(changed, kPassphrase, piece, &ok),
                      ReferenceCipher(kPassphrase, HexToBytes(changed)))
                << position << ", pieces of " << piece;
            EXPECT_TRUE(ok) << position;
        }
    }
    // Deciphered, kAbcLine holds the tag at bytes 32 to 36, right after the digest's 32 digits,
    // which places the tag's digits at 65 to 74.
    ASSERT_EQ(abcDeciphered.substr(32, 5), "<md5>");
}

// A reader that is pushed its text says at the piece that holds a bad
// character that the text has failed, so that the rest is never read.
TEST(ProtectedTextReader, PushSaysAtOnceWhereTheTextFails)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::size_t failsAt;  // the piece whose push says so; pieces.size() if none
    };
    const std::string line = kAbcLine;
    // A bad pair inside the header fails at once, before the header is whole; 76 digits are the
    // header's 74 and one payload pair, so later pieces fall in the payload; 75 digits leave an
    // odd one, which Q completes into a bad pair.
    const Case cases[] = {
        {"sound, in three pieces", {line.substr(0, 7), line.substr(7, 50), line.substr(57)}, 3},
        {"a bad pair first", {"XY", line}, 0},
        {"in the header, before it is whole", {line.substr(0, 10), "0G", line.substr(12)}, 1},
        {"after the header", {line.substr(0, 76), "Z0", line}, 1},
        {"an odd digit and its bad pair", {line.substr(0, 75), "Q", line}, 1},
        // A lone last character may be the text's final odd one, which is ignored.
        {"a lone character waits for its pair", {line.substr(0, 76), "-", line}, 2},
        {"a final odd character of any kind", {line, "-"}, 2},
    };
    for (const Case& c : cases) {
        protect::ProtectedTextReader reader(kPassphrase);
        protect::MemoryStream payload;
        std::size_t failed = c.pieces.size();
        for (std::size_t n = 0; n < c.pieces.size(); ++n) {
            std::string part = c.pieces[n];
            // Push returns false from the piece that brings a bad pair; a lone '-' makes no pair
            // yet, so its push succeeds, and the next piece, whose first digit completes the pair,
            // is the one that fails.
            const bool sound =
                reader.Push({reinterpret_cast<std::uint8_t*>(part.data()), part.size()}, payload);
            // Only the first failing piece is recorded.
            if (!sound && failed == c.pieces.size()) {
                failed = n;
            }
            // Every push before the failure must succeed and every push after it must keep
            // failing.
            EXPECT_EQ(sound, failed == c.pieces.size()) << c.name << ": piece " << n << " after the failure";
        }
        EXPECT_EQ(failed, c.failsAt) << c.name;
        // Finish succeeds just when no push failed; a final lone character is dropped there, not
        // counted as a bad pair.
        EXPECT_EQ(reader.Finish(payload), c.failsAt == c.pieces.size()) << c.name;
    }
}

TEST(EncryptText, ReadingWithAFailingProviderIsAFalseResult)
{
    // Failures in the reading steps come back as a false result with an empty payload instead of
    // an exception.
    for (CryptOperation operation :
         {CryptOperation::CreateHash, CryptOperation::Decrypt, CryptOperation::GetHashParam}) {
        protect::CryptFailureInjection failure(operation, protect::NTE_BAD_KEY);
        bool ok = true;
        EXPECT_EQ(Read(kAbcLine, kPassphrase, &ok), "") << int(operation);
        EXPECT_FALSE(ok) << int(operation);
    }
}

TEST(EncryptText, WritingLetsProviderFailuresThrough)
{
    protect::CryptFailureInjection failure(CryptOperation::AcquireContext, protect::NTE_PROV_TYPE_NOT_DEF);
    std::string line;
    // Writing, in contrast, lets the provider's failure out as SystemError.
    EXPECT_THROW(protect::EncryptText("abc", kPassphrase, line, true), protect::SystemError);
}

TEST(EncryptText, RoundTripsAnyPayloadUnderAnyPassword)
{
    std::mt19937 random(7);
    // Tagged plaintext is 37 bytes longer than the payload, so 475 and 987 bring it to exactly 512
    // and 1024 bytes, the cipher's block boundaries; their neighbours fall one on each side.
    for (std::size_t length : {0, 1, 36, 37, 38, 474, 475, 476, 987, 988, 989, 3000}) {
        const std::string payload = RandomBytes(length, random);
        // A password of 1 to 40 random bytes, never empty, so every line is enciphered and
        // armoured.
        const std::string password = RandomBytes(1 + random() % 40, random);
        std::string line;
        ASSERT_TRUE(protect::EncryptText(payload, password, line, true));
        // Two digits for each of the 37 + length bytes: 74 + 2 * length.
        EXPECT_EQ(line.size(), 74 + 2 * length);
        EXPECT_EQ(protect::DecryptText(line, password), payload) << length;
    }
}

TEST(DecryptText, RaisesTheIntegrityErrorOnFailure)
{
    try {
        // Digit 5 lies in the stored digest, so verification fails and DecryptText throws with the
        // exact message.
        protect::DecryptText(WithCharacterChanged(kAbcLine, 5), kPassphrase);
        ADD_FAILURE() << "accepted a changed digest";
    } catch (const protect::Error& error) {
        EXPECT_STREQ(error.what(), "Wykryto błąd integralności");
    }
}

TEST(DecryptText, WideStringsGoThroughTheCodePage)
{
    // Wide text and password go through the code page; the deciphered bytes come back as the
    // expected UTF-16 sentence.
    EXPECT_EQ(protect::DecryptText(std::u16string(u"52D8D5FA39EA06706E1BD717674D2B49526C7FF43C33D9B799A0C4E04"
                                                  u"DA241764A5105FB0F89F4A2A8E0B4B42C9E82C9449B567BFB8A"),
                                   std::u16string(u"rxkB7Przesylanie")),
              u"Zażółć gęślą jaźń");
    // A leading U+FEFF before the digits makes the read fail with IntegrityError.
    EXPECT_THROW(
        protect::DecryptText(std::u16string(u"\uFEFF") + u"5FA9", std::u16string(u"rxkB7Przesylanie")),
        protect::IntegrityError);
}

TEST(EncryptTextInternal, EmptyPasswordLeavesTheTextAsItIs)
{
    // With an empty password the text is returned untouched, even when it is not hexadecimal; with
    // a key, writing then reading restores it.
    EXPECT_EQ(protect::EncryptTextInternal("G not hex", "", false), "G not hex");
    EXPECT_EQ(protect::EncryptTextInternal(protect::EncryptTextInternal("text", "k", true), "k", false),
              "text");
}

}  // namespace

namespace {

// Armour long enough for the vector path, with one character replaced.
TEST(EncryptData, FindsABadCharacterAnywhereInALongArmour)
{
    // 300 bytes give 600 digits; every seventh position is spoiled in turn, with bad bytes from
    // both halves of the byte range.
    const std::string armour = BytesToHex(ReferenceCipher("k", std::string(300, 'x')));
    for (std::size_t position = 0; position < armour.size(); position += 7) {
        for (char bad : {'G', 'g', ':', '@', '`', '/', '\0', '\x80', '\xC6', '\xE6'}) {
            std::string text = armour;
            text[position] = bad;
            EXPECT_THROW(RunEncryptData(text, "k", false, true), protect::HexDigitError)
                << position << " " << int(bad);
        }
    }
}

TEST(EncryptData, VectorPathAgreesWithTheTableOnEveryByteValue)
{
    // Each byte value fills 64 characters, 32 pairs of one digit twice; a digit d decodes to d *
    // 17, so 'A' gives 10 * 17 = 0xAA, and the deciphered result is compared with the reference.
    for (int c = 0; c < 256; ++c) {
        const bool isDigit = std::isxdigit(c) != 0;
        const std::string text(64, char(c));
        if (isDigit) {
            const int value = std::stoi(std::string(1, char(c)), nullptr, 16);
            const std::string expected = ReferenceCipher("k", std::string(32, char(value * 17)));
            EXPECT_EQ(RunEncryptData(text, "k", false, true), expected) << c;
        } else {
            EXPECT_THROW(RunEncryptData(text, "k", false, true), protect::HexDigitError) << c;
        }
    }
}

// Throws once it has been given more than a limit.
class FailingStream final : public protect::ByteStream {
public:
    // Every write is counted, kept nowhere; the write that takes the total past limit throws the
    // stream-write error.
    explicit FailingStream(std::size_t limit) : limit_(limit) {}
    void WriteBuffer(const void*, std::size_t count) override
    {
        written_ += count;
        if (written_ > limit_) {
            throw protect::Error(protect::zqStreamWriteError);
        }
    }

private:
    std::size_t limit_;
    std::size_t written_ = 0;
};

TEST(ReadProtectedText, LargeTextsVerifyAcrossThreadsAndFailuresStayApart)
{
    std::mt19937 random(5);
    // Five million bytes give a line of 74 + 10,000,000 digits.
    const std::string payload = RandomBytes(5'000'000, random);
    std::string line;
    ASSERT_TRUE(protect::EncryptText(payload, kPassphrase, line, true));

    protect::MemoryStream in{line};
    protect::MemoryStream out;
    EXPECT_TRUE(protect::ReadProtectedText(in, out, kPassphrase));
    EXPECT_EQ(out.Data(), payload);

    // A changed payload digit near the end fails verification.
    std::string changed = line;
    // Three from the end falls among the payload's last bytes, far past the header.
    changed[changed.size() - 3] = changed[changed.size() - 3] == '0' ? '1' : '0';
    protect::MemoryStream changedIn{changed};
    protect::MemoryStream changedOut;
    EXPECT_FALSE(protect::ReadProtectedText(changedIn, changedOut, kPassphrase));

    // A failing destination is its own error, not an integrity failure.
    protect::MemoryStream again{line};
    // 3,000,000 is below the 5,000,000-byte payload, so the destination fails partway and the
    // reader must throw rather than report a failed check.
    FailingStream failing(3'000'000);
    EXPECT_THROW(protect::ReadProtectedText(again, failing, kPassphrase), protect::Error);
}

// Hands out at most a few bytes per read, as a pipe may.
class TricklingStream final : public protect::ByteStream {
public:
    explicit TricklingStream(std::string data) : data_(std::move(data)) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        // At most 7 bytes per read, never past the end; at the end it returns 0.
        const std::size_t take = std::min({count, std::size_t(7), data_.size() - position_});
        std::memcpy(buffer, data_.data() + position_, take);
        position_ += take;
        return take;
    }

private:
    std::string data_;
    std::size_t position_ = 0;
};

TEST(ReadProtectedText, ShortReadsGiveTheSameResult)
{
    std::mt19937 random(9);
    const std::string payload = RandomBytes(300'000, random);
    std::string tagged;
    ASSERT_TRUE(protect::EncryptText(payload, kPassphrase, tagged, true));
    // EncryptTextInternal enciphers and armours without adding digest or tag, giving an untagged
    // text.
    const std::string untagged = protect::EncryptTextInternal("no digest here, just text", kPassphrase, true);
    struct Case {
        std::string text;
        std::string password;
        std::string payload;
    };
    const Case cases[] = {
        {kAbcLine, kPassphrase, "abc"},
        {tagged, kPassphrase, payload},
        {untagged, kPassphrase, "no digest here, just text"},
        {Tagged(payload), "", payload},
        {"short", "", "short"},
    };
    for (const Case& c : cases) {
        TricklingStream in(c.text);
        protect::MemoryStream out;
        EXPECT_TRUE(protect::ReadProtectedText(in, out, c.password)) << c.payload.size();
        EXPECT_EQ(out.Data(), c.payload);
    }
}

// What the deciphering stage hands on, kept.
struct Handed final : protect::DecipheredSink {
    // Counts headers so the test can require exactly one, before any payload.
    void Header(std::string_view bytes) override
    {
        ++headers;
        header = bytes;
    }
    void Payload(std::span<const std::uint8_t> part) override
    {
        EXPECT_EQ(headers, 1) << "payload before the header";
        payload.append(reinterpret_cast<const char*>(part.data()), part.size());
    }
    int headers = 0;
    std::string header;
    std::string payload;
};

// The two stages apart, as the page's two workers run them: the checking
// stage, made from the header alone, gives the verdict the whole reader
// gives, on its own digest or on one made alongside the deciphering; and it
// needs no key, so a service that derives none still checks.
TEST(TextStages, ApartTheyGiveTheVerdictOfTheWhole)
{
    std::mt19937 random(11);
    const std::string big = RandomBytes(70'000, random);
    std::string bigLine;
    ASSERT_TRUE(protect::EncryptText(big, kPassphrase, bigLine, true));
    struct Case {
        const char* name;
        std::string text;
        bool verified;
        std::string payload;
    };
    // Changing the last digit spoils the payload; untagged and short texts pass with no digest to
    // check, and the empty text passes too.
    const Case cases[] = {
        {"abc", kAbcLine, true, "abc"},
        {"big", bigLine, true, big},
        {"changed payload", WithCharacterChanged(kAbcLine, std::strlen(kAbcLine)), false, ""},
        {"untagged",
         protect::EncryptTextInternal("no digest here, only a text longer than a header", kPassphrase, true),
         true, "no digest here, only a text longer than a header"},
        {"shorter than a header", protect::EncryptTextInternal("short", kPassphrase, true), true, "short"},
        {"empty", "", true, ""},
    };
    for (const Case& c : cases) {
        for (const bool alongside : {false, true}) {
            for (const std::size_t piece : {std::size_t(1), std::size_t(75), std::size_t(1) << 20}) {
                SCOPED_TRACE(std::string(c.name) + (alongside ? ", alongside, " : ", ") +
                             std::to_string(piece));
                // Reads the armour with the built-in passphrase in the largest block schedule;
                // with alongside set, it digests the payload itself as it deciphers, for
                // DigestAlongside below.
                protect::TextDeciphering deciphering(kPassphrase, protect::Stored::EncipheredInHex,
                                                     protect::BlockSchedule::kLargest, alongside);
                Handed handed;
                for (std::size_t at = 0; at < c.text.size(); at += piece) {
                    std::string part = c.text.substr(at, piece);
                    deciphering.Push({reinterpret_cast<std::uint8_t*>(part.data()), part.size()}, handed);
                }
                // After Finish the header has been handed exactly once, even for texts shorter
                // than a header or empty.
                deciphering.Finish(handed);
                EXPECT_EQ(handed.headers, 1);
                std::optional<protect::Md5::Digest> digest;
                if (alongside) {
                    digest = deciphering.DigestAlongside();
                }
                // From here the service can derive no key, so the checking stage must work from
                // the header and digest alone.
                protect::CryptFailureInjection noKeys(CryptOperation::DeriveKey, protect::NTE_BAD_ALGID);
                protect::TextChecking checking(handed.header);
                if (!alongside) {
                    // Without a digest made alongside, the checking stage digests the handed
                    // payload itself.
                    checking.Digest({reinterpret_cast<const std::uint8_t*>(handed.payload.data()),
                                     handed.payload.size()});
                }
                protect::MemoryStream rest;
                // Finish may write further payload to rest; the handed payload followed by rest
                // must be the whole payload when verified.
                EXPECT_EQ(checking.Finish(rest, digest), c.verified);
                if (c.verified) {
                    EXPECT_EQ(handed.payload + rest.Data(), c.payload);
                }
            }
        }
    }
}

}  // namespace
