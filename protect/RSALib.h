#pragma once

// The protected text format: a payload P under a password K is stored as
//   hex( RC4_K( MD5(P) + "<md5>" + P ) )
// where MD5(P) is 32 upper-case hexadecimal characters, the RC4 key is the
// first 16 bytes of SHA-1(K), and hex writes two upper-case digits a byte.
// With an empty password the text is stored as it is, unenciphered.
//
// All byte strings hold code-page text (see codepage.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "byte_stream.h"

namespace protect {

inline constexpr std::size_t zqEncryptBufferLength = 512;
inline constexpr std::size_t MD5Length = 32;
inline constexpr char zqMD5VerificationTag[] = "<md5>";
inline constexpr std::size_t zqMD5VerificationTagLength = 5;
// Digest and tag in front of the payload.
inline constexpr std::size_t zqProtectedHeaderLength = MD5Length + zqMD5VerificationTagLength;

// Passes InStream, from its position to its end, through RC4 under the key
// derived from Password, writing the result to OutStream. With EncryptedHex
// the enciphered side is hexadecimal text: two upper-case digits per byte
// when writing; when reading, digits of either case, a final odd character
// ignored, and any other character an error. Errors leave what was already
// written in OutStream. The input is taken in blocks of at most BlockLength
// bytes (twice as many characters when deciphering the armour); the result
// does not depend on their size.
void EncryptData(ByteStream& InStream, ByteStream& OutStream, std::string_view Password, bool Encrypt,
                 bool EncryptedHex, std::size_t BlockLength = zqEncryptBufferLength);

// Text through EncryptData with the armour on; an empty password leaves Text as it is.
std::string EncryptTextInternal(std::string_view Text, std::string_view Password, bool Encrypt);

// A protected text pushed in pieces of any size, as they arrive: the engine
// behind every decode, whatever reads the pieces (a file, a pipe, an
// archive's member, a browser's stream, a string). Each piece's payload is
// written to Payload as soon as it is deciphered, before the digest at the
// text's end can be checked. A text whose deciphered form has no tag after
// its first 32 characters is passed on whole, unverified.
class ProtectedTextReader {
public:
    // What a reader does of a decode: all of it; or, for a decode whose
    // steps run in two processes (the page's two workers) with a reader
    // each, one part. The deciphering part runs Push (or Unarmour and
    // Decipher), then FinishDeciphering, and hands Header() on; the checking
    // part takes it by AdoptHeader before any payload, then runs Digest on
    // each part of the payload in turn, and Finish.
    enum class Part { Whole, Deciphering, Checking };

    explicit ProtectedTextReader(std::string_view Password, Part part = Part::Whole);
    ~ProtectedTextReader();
    ProtectedTextReader(const ProtectedTextReader&) = delete;
    ProtectedTextReader& operator=(const ProtectedTextReader&) = delete;

    // The next characters of the armour (for the empty password, of the text
    // as it is), deciphered in place: the piece's bytes are overwritten.
    // Returns whether the text is still sound: a character that is not
    // hexadecimal fails it there, and what follows need not be read.
    bool Push(std::span<std::uint8_t> Text, ByteStream& Payload);
    // The end of the text: false when it failed to decipher or its digest
    // does not match (what reached Payload is then not to be used).
    bool Finish(ByteStream& Payload);
    // Known once the header has come: whether the digest is checked.
    bool Tagged() const;

    // The end of the deciphering: false when the text failed. A text shorter
    // than a header is deciphered only here.
    bool FinishDeciphering();
    // The deciphered header: whole once any payload has come out, and
    // otherwise, after FinishDeciphering, the whole (short) text.
    std::string_view Header() const;
    // The header the deciphering part gave.
    void AdoptHeader(std::string_view Header);

    // The three steps behind Push, for a reader that runs them apart (on
    // two threads, say), each block through each step in turn. Unarmour:
    // the bytes of the next characters of the armour, in place at the
    // block's front (a lone last digit waits for the next block's first);
    // raises HexDigitError for a character that is not hexadecimal.
    // Decipher: deciphers the next block in place and returns the part of
    // it that is payload; the first block must hold the whole header, unless
    // it is the whole text. Digest: hashes that part, when the digest is
    // checked; each part in turn, after its Decipher and before Finish.
    std::span<std::uint8_t> Unarmour(std::span<std::uint8_t> Text);
    std::span<std::uint8_t> Decipher(std::span<std::uint8_t> Block);
    void Digest(std::span<const std::uint8_t> Payload);

private:
    void PushCipher(std::span<std::uint8_t> Bytes, ByteStream& Payload);

    struct State;
    std::unique_ptr<State> state_;
};

// Writes to OutStream the protected text of the payload read from Payload,
// whose digest (StrMD5's form) is Digest: the streaming writer behind every
// encode. Memory stays fixed whatever the payload's size.
void WriteProtectedText(ByteStream& Payload, std::string_view Digest, ByteStream& OutStream,
                        std::string_view Password);

// Encrypt true: ResultText becomes the protected text of Text. Encrypt
// false: ResultText becomes the payload read from the protected text Text,
// or empty with a false result when reading fails.
bool EncryptText(std::string_view Text, std::string_view Password, std::string& ResultText, bool Encrypt);

// The payload of a protected text; raises "Wykryto błąd integralności" when reading fails.
std::string DecryptText(std::string_view Text, std::string_view Password);
std::u16string DecryptText(std::u16string_view Text, std::u16string_view Password);

}  // namespace protect
