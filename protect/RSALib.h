#pragma once

// The protected text format: a payload P under a password K is stored as
//   hex( RC4_K( MD5(P) + "<md5>" + P ) )
// where MD5(P) is 32 upper-case hexadecimal characters, the RC4 key is the
// first 16 bytes of SHA-1(K), and hex writes two upper-case digits a byte.
// With an empty password the text is stored as it is, unenciphered.
//
// All byte strings hold code-page text (see codepage.h). The engine that
// reads such texts is text_stages.h; these are the format's named calls.

#include <cstddef>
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
