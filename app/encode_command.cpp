/*
 * Converts UTF-8 text to the Windows-1250 code page and writes it as protected text.
 * Utf8ToAnsiStream pulls pieces of the source into a fixed buffer. It copies ASCII runs straight
 * through, decodes each other character, and counts line feeds so errors can name the line.
 * EncodeLog opens the text twice through OpenText: first to build an MD5 digest of the converted
 * bytes, then to pass them to WriteProtectedText with that digest in hex. Utf8ToAnsi and the
 * string form of EncodeLog wrap memory streams around these.
 */
#include "encode_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "RSALib.h"
#include "codepage.h"
#include "decode_command.h"
#include "errors.h"
#include "md5.h"

namespace logivorn {
namespace {

constexpr std::size_t kPieceSize = 64 * 1024;
// The longest UTF-8 sequence: keeping at least this many bytes buffered means a character is never
// split at the end of the buffer.
constexpr std::size_t kLongestSequence = 4;

std::string CodePointName(char32_t codePoint)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

}  // namespace

Utf8ToAnsiStream::Utf8ToAnsiStream(protect::ByteStream& utf8, bool dropByteOrderMark)
    : utf8_(utf8), pending_(kPieceSize), dropByteOrderMark_(dropByteOrderMark)
{
}

std::size_t Utf8ToAnsiStream::Read(void* buffer, std::size_t count)
{
    auto out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // For example, if only the first two bytes of a three-byte character are left, Refill
        // moves them to the front and reads the rest behind them before decoding. Once the source
        // has ended, whatever remains is decoded as it is.
        if (end_ - start_ < kLongestSequence && !utf8Ended_) {
            Refill();
            continue;
        }
        const std::string_view rest(pending_.data() + start_, end_ - start_);
        if (rest.empty()) {
            break;
        }
        // exchange clears the flag on the first pass through, so only the text's very first bytes
        // are checked for a mark.
        if (std::exchange(dropByteOrderMark_, false) && rest.starts_with(kUtf8ByteOrderMark)) {
            start_ += std::string_view(kUtf8ByteOrderMark).size();
            continue;
        }
        // ASCII stands for itself in the code page.
        const auto ascii =
            std::find_if(rest.begin(), rest.begin() + std::ptrdiff_t(std::min(rest.size(), count - done)),
                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        // The run is capped at the room left in the caller's buffer. Line feeds are ASCII, so
        // counting them only in runs keeps line_ exact.
        if (const std::size_t run = std::size_t(ascii - rest.begin()); run != 0) {
            std::memcpy(out + done, rest.data(), run);
            line_ += std::size_t(std::count(rest.begin(), ascii, '\n'));
            done += run;
            start_ += run;
            continue;
        }
        const auto character = protect::DecodeUtf8(rest);
        if (!character) {
            throw protect::Error("Nieprawidłowy zapis UTF-8 w wierszu " + std::to_string(line_));
        }
        const auto byte = protect::UnicodeToAnsi(character->codePoint);
        if (!byte) {
            throw protect::Error("Znaku " + CodePointName(character->codePoint) + " \"" +
                                 std::string(rest.substr(0, character->length)) + "\" w wierszu " +
                                 std::to_string(line_) + " nie ma w stronie kodowej Windows-1250");
        }
        // Each character the code page holds becomes one byte, and done < count guarantees room
        // for it.
        out[done++] = *byte;
        start_ += character->length;
    }
    return done;
}

void Utf8ToAnsiStream::Refill()
{
    // The kept tail and the front of the buffer may overlap, hence memmove.
    std::memmove(pending_.data(), pending_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    const std::size_t got = utf8_.Read(pending_.data() + end_, pending_.size() - end_);
    end_ += got;
    // A read of zero marks the source's end, and after that Read stops refilling.
    utf8Ended_ = got == 0;
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    protect::MemoryStream in{std::string(utf8)};
    Utf8ToAnsiStream ansi(in, false);
    protect::MemoryStream out;
    protect::CopyStream(ansi, out);
    return out.TakeData();
}

void EncodeLog(const OpenText& openText, protect::ByteStream& output)
{
    protect::Md5 digest;
    {
        // The first reading is closed at the end of this scope, before the text is reopened.
        const std::unique_ptr<protect::ByteStream> text = openText();
        Utf8ToAnsiStream ansi(*text, true);
        std::vector<char> piece(kPieceSize);
        // The whole text is converted in this first pass, so a malformed or unmappable character
        // is raised before anything is written to output.
        while (const std::size_t got = ansi.Read(piece.data(), piece.size())) {
            digest.Update(piece.data(), got);
        }
    }
    const std::unique_ptr<protect::ByteStream> text = openText();
    Utf8ToAnsiStream ansi(*text, true);
    protect::WriteProtectedText(ansi, protect::DigestToHex(digest.Final()), output, BuiltInPassphrase());
    // The newline ends the protected line.
    output.Write("\n");
}

void EncodeLog(std::string_view utf8Text, protect::ByteStream& output)
{
    // The lambda holds only a view, which stays valid because EncodeLog finishes both readings
    // before returning.
    EncodeLog([utf8Text] { return std::make_unique<protect::MemoryStream>(std::string(utf8Text)); }, output);
}

}  // namespace logivorn
