#pragma once

// The system's ANSI code page: Windows-1250 (Central European). Its five
// undefined bytes map to the C1 controls of the same value, so every byte
// survives the round trip through a wide string.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "byte_stream.h"

namespace protect {

char16_t AnsiToUnicode(std::uint8_t byte);
// The byte for a code point, or nothing when the code page has no such character.
std::optional<std::uint8_t> UnicodeToAnsi(char32_t codePoint);

std::u16string AnsiToWide(std::string_view text);
// A character with no form in the code page becomes "?".
std::string WideToAnsi(std::u16string_view text);

// Largest UTF-8 form of one code-page character.
inline constexpr std::size_t zqMaxUtf8PerAnsiByte = 3;
// Writes the UTF-8 form of size code-page bytes to out, which has room for
// zqMaxUtf8PerAnsiByte * size bytes; returns the bytes written.
std::size_t AnsiToUtf8(const char* in, std::size_t size, char* out);
std::string AnsiToUtf8(std::string_view text);

// One character of UTF-8 text: its code point and the bytes it takes.
struct Utf8Character {
    char32_t codePoint;
    std::size_t length;
};
// The character text starts with (text is not empty), or nothing for a
// malformed sequence: overlong, a surrogate, beyond U+10FFFF, or cut short.
std::optional<Utf8Character> DecodeUtf8(std::string_view text);
// Whether every byte of text belongs to a well-formed UTF-8 character.
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of a character of the Basic Multilingual Plane.
void AppendUtf8(std::string& out, char16_t character);

// A write-only stream that converts code-page text to UTF-8 on its way to
// another stream.
class AnsiToUtf8Stream final : public ByteStream {
public:
    explicit AnsiToUtf8Stream(ByteStream& target) : target_(target) {}
    void WriteBuffer(const void* buffer, std::size_t count) override;

private:
    ByteStream& target_;
};

}  // namespace protect
