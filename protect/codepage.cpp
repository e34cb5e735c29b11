/*
 * Converts between code-page bytes, UTF-16 and UTF-8, and checks UTF-8. Two tables built at
 * compile time from zqUpperHalf serve the conversions: zqUtf8OfByte gives each byte's packed UTF-8
 * form, and zqByteOfCharacter maps characters back to bytes. AnsiToUtf8 scans eight bytes at a
 * time and uses the table for each non-ASCII byte. The string and stream forms size their output
 * at three bytes per input byte and call it. DecodeUtf8 reads one character, and IsValidUtf8
 * repeats it to the end.
 */
#include "codepage.h"

#include <algorithm>
#include <array>
#include <bit>

#include "byte_order.h"

namespace protect {
namespace {

// Unicode of the bytes 0x80-0xFF; below 0x80 the code page is ASCII.
constexpr std::array<char16_t, 128> zqUpperHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The UTF-8 bytes of a character packed little-endian in a word, so that
// one four-byte store writes them all; the spare bytes are overwritten by
// the next character's.
struct Utf8Form {
    std::uint32_t bytes;
    // 1 to 3: how many of the low bytes of bytes belong to the character.
    std::uint32_t length;
};

// Handles the Basic Multilingual Plane only, in up to three bytes with the first in the lowest
// byte. Example: U+00E9 needs two bytes, 0xC3 and 0xA9, packed as 0xA9C3 with length 2.
constexpr Utf8Form EncodeUtf8(char16_t c)
{
    if (c < 0x80) {
        return {c, 1};
    }
    if (c < 0x800) {
        return {std::uint32_t(0xC0 | (c >> 6)) | std::uint32_t(0x80 | (c & 0x3F)) << 8, 2};
    }
    return {std::uint32_t(0xE0 | (c >> 12)) | std::uint32_t(0x80 | ((c >> 6) & 0x3F)) << 8 |
                std::uint32_t(0x80 | (c & 0x3F)) << 16,
            3};
}

// One packed form per byte, so converting a byte is one lookup.
constexpr std::array<Utf8Form, 256> zqUtf8OfByte = [] {
    std::array<Utf8Form, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = EncodeUtf8(b < 0x80 ? char16_t(b) : zqUpperHalf[b - 0x80]);
    }
    return table;
}();

// The byte of each character of the upper half, 0 for the rest, up to the
// highest of them.
constexpr char16_t zqHighestUpperHalf = *std::max_element(zqUpperHalf.begin(), zqUpperHalf.end());
// Indexed by code point, where 0 means no byte. This is unambiguous because byte 0 is ASCII, and
// UnicodeToAnsi answers ASCII before it looks here.
constexpr std::array<std::uint8_t, zqHighestUpperHalf + 1> zqByteOfCharacter = [] {
    std::array<std::uint8_t, zqHighestUpperHalf + 1> table{};
    for (int b = 0x80; b < 256; ++b) {
        table[zqUpperHalf[b - 0x80]] = std::uint8_t(b);
    }
    return table;
}();

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

char16_t AnsiToUnicode(std::uint8_t byte)
{
    return byte < 0x80 ? char16_t(byte) : zqUpperHalf[byte - 0x80];
}

std::optional<std::uint8_t> UnicodeToAnsi(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return std::uint8_t(codePoint);
    }
    // The bound test comes first, so the table is never indexed past its end.
    if (codePoint > zqHighestUpperHalf || zqByteOfCharacter[codePoint] == 0) {
        return std::nullopt;
    }
    return zqByteOfCharacter[codePoint];
}

std::u16string AnsiToWide(std::string_view text)
{
    // Each byte becomes exactly one UTF-16 unit, so the sizes match and transform fills wide in
    // place.
    std::u16string wide(text.size(), u'\0');
    std::transform(text.begin(), text.end(), wide.begin(),
                   [](char c) { return AnsiToUnicode(std::uint8_t(c)); });
    return wide;
}

std::string WideToAnsi(std::u16string_view text)
{
    std::string ansi;
    ansi.reserve(text.size());
    for (std::size_t n = 0; n < text.size(); ++n) {
        // A surrogate pair is one character, and none has a code-page form.
        if (IsHighSurrogate(text[n]) && n + 1 < text.size() && IsLowSurrogate(text[n + 1])) {
            // Skips the low half as well, so the pair yields a single '?'. Example: the units D83D
            // DE00 give one '?', not two.
            ++n;
            ansi += '?';
            continue;
        }
        ansi += char(UnicodeToAnsi(text[n]).value_or('?'));
    }
    return ansi;
}

std::size_t AnsiToUtf8(const char* in, std::size_t size, char* out)
{
    char* start = out;
    std::size_t n = 0;
    // Log lines are mostly ASCII: each round copies eight bytes at once and
    // keeps those before the first non-ASCII one, which is then converted
    // alone. The stores overrun what is kept by a few bytes, which the room
    // for three bytes per character always has.
    constexpr std::uint64_t zqHighBits = 0x8080808080808080;
    // Runs only while eight input bytes remain, so the wide load never reads past in + size.
    while (n + 8 <= size) {
        const std::uint64_t word = LoadLittleEndian64(in + n);
        StoreLittleEndian64(out, word);
        const std::uint64_t high = word & zqHighBits;
        if (high == 0) {
            out += 8;
            n += 8;
            continue;
        }
        // The load puts byte i in bits 8i to 8i+7, so the lowest set high bit divided by eight is
        // the index of the first non-ASCII byte. Example: 'a', 'b', then a byte of 0x80 or more
        // gives bit 23 as the lowest, and 23 / 8 = 2, so two bytes are kept.
        const std::size_t ascii = std::size_t(std::countr_zero(high)) / 8;
        out += ascii;
        n += ascii;
        const Utf8Form& form = zqUtf8OfByte[std::uint8_t(in[n++])];
        // out advances by length only; when no character follows, the spare bytes lie beyond the
        // returned size.
        StoreLittleEndian32(out, form.bytes);
        out += form.length;
    }
    // The last bytes, up to seven, go one at a time, and each writes only its form's own bytes.
    for (; n < size; ++n) {
        const Utf8Form& form = zqUtf8OfByte[std::uint8_t(in[n])];
        for (std::uint32_t k = 0; k < form.length; ++k) {
            *out++ = char(form.bytes >> (8 * k));
        }
    }
    return std::size_t(out - start);
}

void AppendUtf8(std::string& out, char16_t character)
{
    const Utf8Form form = EncodeUtf8(character);
    for (std::uint32_t k = 0; k < form.length; ++k) {
        out += char(form.bytes >> (8 * k));
    }
}

std::string AnsiToUtf8(std::string_view text)
{
    // Sized for the worst case first, then shrunk to what was written.
    std::string utf8(text.size() * zqMaxUtf8PerAnsiByte, '\0');
    utf8.resize(AnsiToUtf8(text.data(), text.size(), utf8.data()));
    return utf8;
}

void AnsiToUtf8Stream::WriteBuffer(const void* buffer, std::size_t count)
{
    constexpr std::size_t zqPiece = 16 * 1024;
    // Room for a full piece at three bytes each; longer writes go through in pieces of zqPiece
    // bytes, and a count of 0 writes nothing.
    char utf8[zqPiece * zqMaxUtf8PerAnsiByte];
    auto bytes = static_cast<const char*>(buffer);
    while (count != 0) {
        std::size_t take = std::min(count, zqPiece);
        target_.WriteBuffer(utf8, AnsiToUtf8(bytes, take, utf8));
        bytes += take;
        count -= take;
    }
}

std::optional<Utf8Character> DecodeUtf8(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return Utf8Character{lead, 1};
    }
    std::size_t length;
    char32_t codePoint;
    char32_t minimum;
    // The lead byte's high bits give the length and its payload bits. A continuation byte
    // (10xxxxxx) or a lead of 0xF8 or more cannot start a character.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t n = 1; n < length; ++n) {
        const auto next = static_cast<unsigned char>(text[n]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits below those gathered so far.
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    // Example: 0xC0 0x80 gathers code point 0, which is below the two-byte minimum 0x80, so the
    // overlong form is refused.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    return Utf8Character{codePoint, length};
}

bool IsValidUtf8(std::string_view text)
{
    // Empty text is valid. Each round drops one whole character, so a malformed one anywhere stops
    // the walk.
    while (!text.empty()) {
        const std::optional<Utf8Character> character = DecodeUtf8(text);
        if (!character) {
            return false;
        }
        text.remove_prefix(character->length);
    }
    return true;
}

}  // namespace protect
