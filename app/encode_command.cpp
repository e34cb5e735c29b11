#include "encode_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "RSALib.h"
#include "codepage.h"
#include "decode_command.h"
#include "errors.h"

namespace logivorn {
namespace {

struct DecodedCharacter {
    char32_t codePoint;
    std::size_t length;
};

// The code point starting at text[0], or nothing for a malformed sequence
// (overlong, a surrogate, beyond U+10FFFF or cut short).
std::optional<DecodedCharacter> DecodeUtf8(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return DecodedCharacter{lead, 1};
    }
    std::size_t length;
    char32_t codePoint;
    char32_t minimum;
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
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    return DecodedCharacter{codePoint, length};
}

std::string LineNumberAt(std::string_view text, std::size_t position)
{
    return std::to_string(1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(position), '\n'));
}

std::string CodePointName(char32_t codePoint)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8)
{
    std::string ansi;
    ansi.reserve(utf8.size());
    for (std::size_t n = 0; n < utf8.size();) {
        const auto character = DecodeUtf8(utf8.substr(n));
        if (!character) {
            throw protect::Error("Nieprawidłowy zapis UTF-8 w wierszu " + LineNumberAt(utf8, n));
        }
        const auto byte = protect::UnicodeToAnsi(character->codePoint);
        if (!byte) {
            throw protect::Error("Znaku " + CodePointName(character->codePoint) + " \"" +
                                 std::string(utf8.substr(n, character->length)) + "\" w wierszu " +
                                 LineNumberAt(utf8, n) + " nie ma w stronie kodowej Windows-1250");
        }
        ansi += char(*byte);
        n += character->length;
    }
    return ansi;
}

void EncodeLog(std::string_view utf8Text, protect::ByteStream& output)
{
    std::string_view bom = kUtf8ByteOrderMark;
    if (utf8Text.substr(0, bom.size()) == bom) {
        utf8Text.remove_prefix(bom.size());
    }
    std::string line;
    protect::EncryptText(Utf8ToAnsi(utf8Text), protect::WideToAnsi(kBuiltInPassphrase), line, true);
    line += '\n';
    output.Write(line);
}

}  // namespace logivorn
