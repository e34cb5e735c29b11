#include "log_repair.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "first_line.h"
#include "hex.h"
#include "log_text.h"
#include "messages.h"
#include "other_formats.h"
#include "summary_texts.h"

namespace logivorn {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char32_t kByteOrderMark = 0xFEFF;
// Characters of a protected text's header: its digest and tag.
constexpr std::uint64_t kHeaderCharacters = 74;

bool IsHexDigit(char32_t character)
{
    return character < 256 && protect::zqNibbleOfByte[character] >= 0;
}

// Whether a line reads as text: no control characters but tabs and
// carriage returns.
bool IsPlainText(std::string_view line)
{
    return std::none_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && c != '\t' && c != '\r') || byte == 127;
    });
}

// The bytes after an empty first line: "jest 47 bajtów".
std::string BytesAfter(std::uint64_t bytes)
{
    const std::string counted = CountedNoun(bytes, "bajt", "bajty", "bajtów");
    return (counted.ends_with(" bajty") ? "są " : "jest ") + counted;
}

// What the first line, not hexadecimal from its start, looks like.
std::string NotALog(const LogFacts& facts, const HeadLine& line)
{
    const std::string_view mark = kUtf8ByteOrderMark;
    if (facts.head.starts_with(mark)) {
        const HeadLine after = ReadHeadLine(facts.head.substr(mark.size()));
        const bool logAfter =
            after.firstOther == std::string_view::npos && after.characters >= kHeaderCharacters;
        return logAfter ? messages::kUtf8Mark : messages::kDecodedText;
    }
    const std::string_view firstLine =
        facts.head.substr(0, line.ended ? line.bytesWithEnd - 1 : facts.head.size());
    return IsPlainText(firstLine) ? messages::kPlainText : messages::kBinaryData;
}

// What a lenient reading that did not verify met, when it met anything.
std::string LenientFailure(const LogUnmangling::Seen& seen)
{
    // Too few digits for a protected text: what was met is no log.
    if (seen.digits < kHeaderCharacters) {
        return {};
    }
    if (seen.encoding != TextEncoding::Bytes) {
        return messages::kUtf16NotRepaired;
    }
    if (seen.lines > 1) {
        return messages::kWrappedNotRepaired;
    }
    if (seen.blankLinesBefore || seen.spaces) {
        return messages::kSpacedNotRepaired;
    }
    return {};
}

}  // namespace

TextEncoding EncodingOf(std::string_view head)
{
    if (head.starts_with("\xFF\xFE")) {
        return TextEncoding::Utf16LittleEndian;
    }
    if (head.starts_with("\xFE\xFF")) {
        return TextEncoding::Utf16BigEndian;
    }
    // Without a mark: a first character a log may begin with, as UTF-16.
    const auto mayBegin = [](char c) {
        return IsHexDigit(static_cast<unsigned char>(c)) || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    if (head.size() >= 2 && mayBegin(head[0]) && head[1] == '\0') {
        return TextEncoding::Utf16LittleEndian;
    }
    if (head.size() >= 2 && head[0] == '\0' && mayBegin(head[1])) {
        return TextEncoding::Utf16BigEndian;
    }
    return TextEncoding::Bytes;
}

// The line as every log's first line is read (KeepFirstLineBytes), on a
// copy of the head.
HeadLine ReadHeadLine(std::string_view head)
{
    std::string kept(head);
    HeadLine line;
    line.characters = KeepFirstLineBytes(kept.data(), kept.size(), line.ended);
    kept.resize(line.characters);
    const auto other = std::find_if_not(kept.begin(), kept.end(),
                                        [](char c) { return IsHexDigit(static_cast<unsigned char>(c)); });
    line.firstOther = other == kept.end() ? std::string_view::npos : std::size_t(other - kept.begin());
    line.bytesWithEnd = line.ended ? head.find_first_of(std::string_view("\n\x1A", 2)) + 1 : 0;
    return line;
}

LogUnmangling::LogUnmangling(TextEncoding encoding)
{
    seen_.encoding = encoding;
}

std::size_t LogUnmangling::Keep(std::span<std::uint8_t> bytes)
{
    std::uint8_t* out = bytes.data();
    for (std::size_t at = 0; at < bytes.size() && !ended_; ++at) {
        // A run of digits, the most of any log, is kept in one move.
        if (const std::size_t run = DigitsAt(bytes, at); run != 0) {
            at += KeepDigits(bytes, at, run, out) - 1;
            continue;
        }
        const std::uint8_t byte = bytes[at];
        if (seen_.encoding == TextEncoding::Bytes) {
            Take(byte, out);
        } else if (pendingByte_ < 0) {
            pendingByte_ = byte;
        } else {
            const auto first = char32_t(pendingByte_);
            pendingByte_ = -1;
            Take(seen_.encoding == TextEncoding::Utf16LittleEndian ? first | char32_t(byte) << 8
                                                                   : first << 8 | char32_t(byte),
                 out);
        }
    }
    return std::size_t(out - bytes.data());
}

// The characters from at that are digits, in whole characters, when a run
// of them may be taken as it is (inside a line, with no half character
// waiting).
std::size_t LogUnmangling::DigitsAt(std::span<const std::uint8_t> bytes, std::size_t at) const
{
    if (softBreakPending_ || pendingByte_ >= 0) {
        return 0;
    }
    const std::size_t width = seen_.encoding == TextEncoding::Bytes ? 1 : 2;
    const std::size_t low = seen_.encoding == TextEncoding::Utf16BigEndian ? 1 : 0;
    std::size_t run = 0;
    for (std::size_t next = at; next + width <= bytes.size(); next += width, ++run) {
        if (!IsHexDigit(bytes[next + low]) || (width == 2 && bytes[next + 1 - low] != 0)) {
            break;
        }
    }
    return run;
}

// Keeps run digits from at; returns the bytes they took.
std::size_t LogUnmangling::KeepDigits(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t run,
                                      std::uint8_t*& out)
{
    atStart_ = false;
    seen_.lines += lineHasDigits_ ? 0 : 1;
    lineHasDigits_ = true;
    seen_.digits += run;
    if (seen_.encoding == TextEncoding::Bytes) {
        std::memmove(out, bytes.data() + at, run);
        out += run;
        return run;
    }
    const std::size_t low = seen_.encoding == TextEncoding::Utf16BigEndian ? 1 : 0;
    for (std::size_t n = 0; n < run; ++n) {
        *out++ = bytes[at + 2 * n + low];
    }
    return 2 * run;
}

// Each character gives at most one digit, and takes at least one byte: the
// digits are kept in place behind the bytes still to be read.
void LogUnmangling::Take(char32_t character, std::uint8_t*& out)
{
    if (std::exchange(atStart_, false) && character == kByteOrderMark &&
        seen_.encoding != TextEncoding::Bytes) {
        return;
    }
    if (IsHexDigit(character)) {
        if (softBreakPending_) {
            ended_ = true;  // "=" inside a line
            return;
        }
        seen_.lines += lineHasDigits_ ? 0 : 1;
        lineHasDigits_ = true;
        *out++ = std::uint8_t(character);
        ++seen_.digits;
        return;
    }
    switch (character) {
    case ' ':
    case '\t': seen_.spaces = true; return;
    case kCarriageReturn: return;
    case kLineFeed:
        if (std::exchange(softBreakPending_, false)) {
            seen_.softBreaks = true;
        } else if (std::exchange(lineHasDigits_, false)) {
            // The next line may go on with the text.
        } else if (seen_.digits == 0) {
            seen_.blankLinesBefore = true;
        } else {
            ended_ = true;
        }
        return;
    case '=':
        if (lineHasDigits_ && !softBreakPending_) {
            softBreakPending_ = true;
            return;
        }
        ended_ = true;
        return;
    default: ended_ = true;
    }
}

std::string Diagnosis(const LogFacts& facts)
{
    if (facts.head.empty()) {
        return messages::kEmptyFile;
    }
    const auto head = std::span(reinterpret_cast<const std::uint8_t*>(facts.head.data()), facts.head.size());
    if (auto kind = OtherFormatKind(head)) {
        return messages::kOtherContainer + *kind + messages::kOtherContainerAfter;
    }
    const std::string lenient = facts.lenient != nullptr ? LenientFailure(*facts.lenient) : std::string();
    if (facts.lenient != nullptr && facts.lenient->encoding != TextEncoding::Bytes && !lenient.empty()) {
        return lenient;
    }
    const HeadLine line = ReadHeadLine(facts.head);
    if (facts.lineCharacters == 0 && facts.lineEnded) {
        if (!lenient.empty()) {
            return lenient;
        }
        if (!facts.headIsWholeFile && facts.size == 0) {
            return messages::kEmptyFirstLine + std::string(messages::kMoreAfter);
        }
        const std::uint64_t size = facts.headIsWholeFile ? facts.head.size() : facts.size;
        return messages::kEmptyFirstLine +
               BytesAfter(size - std::min<std::uint64_t>(size, line.bytesWithEnd));
    }
    if (line.firstOther != std::string_view::npos) {
        if (!lenient.empty()) {
            return lenient;
        }
        if (line.firstOther == 0) {
            return NotALog(facts, line);
        }
        return messages::kDamagedCharacter + std::string(" (znak ") + std::to_string(line.firstOther + 1) +
               ")";
    }
    if (!lenient.empty()) {
        return lenient;
    }
    if (facts.lineCharacters % 2 != 0) {
        return messages::kOddDigits;
    }
    if (facts.tagged) {
        return facts.lineEnded ? messages::kDamaged : messages::kCutShort;
    }
    if (facts.failed) {
        return facts.lineEnded ? messages::kDamaged : messages::kCutShort;
    }
    if (facts.lineCharacters < kHeaderCharacters) {
        return facts.lineEnded ? messages::kTooShort : messages::kCutShort;
    }
    return messages::kOtherKey;
}

std::string RepairNote(const LogUnmangling::Seen& seen)
{
    std::vector<std::string> mended;
    if (seen.encoding == TextEncoding::Utf16LittleEndian) {
        mended.emplace_back(messages::kRepairedUtf16Le);
    } else if (seen.encoding == TextEncoding::Utf16BigEndian) {
        mended.emplace_back(messages::kRepairedUtf16Be);
    }
    if (seen.blankLinesBefore) {
        mended.emplace_back(messages::kRepairedBlankLines);
    }
    if (seen.softBreaks) {
        mended.emplace_back(messages::kRepairedSoftBreaks);
    } else if (seen.lines > 1) {
        mended.push_back(messages::kRepairedJoined + CountedNoun(seen.lines, "wiersz", "wiersze", "wierszy"));
    }
    if (seen.spaces) {
        mended.emplace_back(messages::kRepairedSpaces);
    }
    std::string note = messages::kRepaired;
    for (std::size_t n = 0; n < mended.size(); ++n) {
        note += (n == 0 ? "" : ", ") + mended[n];
    }
    return note;
}

}  // namespace logivorn
