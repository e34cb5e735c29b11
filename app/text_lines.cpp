/*
 * Indexes a text's lines a piece at a time, keeping only the start of every 64th line (a mark).
 * Lines are read back through the read callback only when asked for. StretchOf rebuilds the exact
 * starts between two marks into one of two cached stretches, which serve Line, LineStart and
 * LineAt. IndexMore must run before lines are reachable: LineCount and NextMarked cover only what
 * has been indexed. LevelOf and ShownLine give each line's marking level and displayed form.
 */
#include "text_lines.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "log_text.h"

namespace logivorn {

namespace {

// Reads are done in pieces of at most 1 MiB.
constexpr std::size_t kReadPiece = 1 << 20;
constexpr std::string_view kCut = "…";

bool IsContinuationByte(char byte)
{
    // A UTF-8 continuation byte has the form 10xxxxxx.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string ShownLine(std::string_view bytes, bool atTextStart)
{
    if (atTextStart && bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(std::strlen(kUtf8ByteOrderMark));
    }
    const std::size_t lineBreak = bytes.find('\n');
    std::string_view line = bytes.substr(0, lineBreak);
    bool cut = false;
    if (line.size() > kMostShownLineBytes) {
        line = line.substr(0, kMostShownLineBytes);
        // Never half a character.
        while (!line.empty() && IsContinuationByte(bytes[line.size()])) {
            line.remove_suffix(1);
        }
        cut = true;
    }
    // A cut line does not end at its real end, so its last byte is kept even if it is a carriage
    // return.
    if (!cut && line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    std::string shown(line);
    if (cut) {
        shown += kCut;
    }
    return shown;
}

TextLines::TextLines(ReadTextAt read, std::uint64_t size) : read_(std::move(read)), size_(size)
{
    if (size_ > 0) {
        marks_.push_back(0);
        sinceMark_ = 1;
    }
}

bool TextLines::IndexMore(std::size_t bytes)
{
    // The last stretch grows as the index does.
    for (Stretch& stretch : stretches_) {
        // The stretch of the last mark may gain lines as indexing goes on, so it is dropped from
        // the cache.
        if (stretch.mark + 1 >= marks_.size()) {
            stretch.mark = UINT64_MAX;
        }
    }
    std::vector<char> piece(std::min<std::uint64_t>(kReadPiece, size_ - indexed_));
    const std::uint64_t until = std::min<std::uint64_t>(size_, indexed_ + bytes);
    while (indexed_ < until) {
        const std::size_t wanted = std::min<std::uint64_t>(piece.size(), until - indexed_);
        const std::size_t got = read_(indexed_, piece.data(), wanted);
        // A short read ends the text here: size_ shrinks, so Indexed becomes true.
        if (got == 0) {
            // The text is shorter than it was: it ends here.
            size_ = indexed_;
            break;
        }
        for (const char* at = piece.data();
             (at = static_cast<const char*>(std::memchr(at, '\n', piece.data() + got - at))) != nullptr;) {
            ++at;
            const std::uint64_t start = indexed_ + std::uint64_t(at - piece.data());
            // A line break at the very end starts no line, so a text ending with a break has no
            // empty last line.
            if (start == size_) {
                break;
            }
            if (sinceMark_ == kLinesPerMark) {
                marks_.push_back(start);
                sinceMark_ = 0;
            }
            ++sinceMark_;
        }
        indexed_ += got;
    }
    return Indexed();
}

std::uint64_t TextLines::LineCount() const
{
    // Full stretches before the last mark plus the lines since it: 2 marks with sinceMark_ 10 give
    // 74 lines.
    return marks_.empty() ? 0 : (marks_.size() - 1) * kLinesPerMark + sinceMark_;
}

const TextLines::Stretch& TextLines::StretchOf(std::uint64_t number)
{
    const std::uint64_t mark = number / kLinesPerMark;
    for (Stretch& stretch : stretches_) {
        if (stretch.mark == mark) {
            return stretch;
        }
    }
    // On a miss, the older of the two stretches is refilled, and older_ then points at the other
    // one.
    Stretch& stretch = stretches_[older_];
    older_ = 1 - older_;
    const bool last = mark + 1 == marks_.size();
    const std::uint64_t end = last ? indexed_ : marks_[mark + 1];
    const std::size_t lines = last ? sinceMark_ : kLinesPerMark;
    // Left unknown until filled, so a read that throws does not leave a half-built stretch looking
    // valid.
    stretch.mark = UINT64_MAX;
    stretch.starts.assign(1, marks_[mark]);
    std::vector<char> piece(std::min<std::uint64_t>(kReadPiece, end - marks_[mark]));
    // Collects each line start after a break, up to the number of lines the stretch holds.
    for (std::uint64_t at = marks_[mark]; at < end && stretch.starts.size() < lines;) {
        const std::size_t got = read_(at, piece.data(), std::min<std::uint64_t>(piece.size(), end - at));
        if (got == 0) {
            break;
        }
        for (std::size_t n = 0; n < got && stretch.starts.size() < lines; ++n) {
            if (piece[n] == '\n') {
                stretch.starts.push_back(at + n + 1);
            }
        }
        at += got;
    }
    // Pads the starts to the stretch's line count if the read came up short.
    stretch.starts.resize(lines, size_);
    stretch.mark = mark;
    return stretch;
}

std::uint64_t TextLines::LineStart(std::uint64_t number)
{
    return StretchOf(number).starts[number % kLinesPerMark];
}

std::string TextLines::Line(std::uint64_t number)
{
    // Gives nothing for a line not indexed yet.
    if (number >= LineCount()) {
        return {};
    }
    const std::uint64_t start = LineStart(number);
    std::string bytes(
        std::min<std::uint64_t>(kMostShownLineBytes + 1 + std::strlen(kUtf8ByteOrderMark), size_ - start),
        '\0');
    bytes.resize(read_(start, bytes.data(), bytes.size()));
    return ShownLine(bytes, start == 0);
}

std::uint64_t TextLines::LineAt(std::uint64_t offset)
{
    if (marks_.empty()) {
        return 0;
    }
    // upper_bound minus one gives the last mark at or before offset; the same is done within its
    // stretch. An offset at a mark's start maps to that mark's first line.
    const auto mark = std::upper_bound(marks_.begin(), marks_.end(), offset) - marks_.begin() - 1;
    const Stretch& stretch = StretchOf(std::uint64_t(mark) * kLinesPerMark);
    const auto line =
        std::upper_bound(stretch.starts.begin(), stretch.starts.end(), offset) - stretch.starts.begin() - 1;
    return std::uint64_t(mark) * kLinesPerMark + std::uint64_t(line);
}

std::optional<std::uint64_t> TextLines::NextMarked(std::uint64_t from)
{
    std::uint64_t line = from + 1;
    if (line >= LineCount()) {
        return std::nullopt;
    }
    // Read a piece at a time, a line checked up to the piece's end at most.
    std::vector<char> piece(kReadPiece);
    bool withinLine = false;
    // Scans only up to indexed_, starting at the line after from.
    for (std::uint64_t at = LineStart(line); at < indexed_;) {
        const std::size_t got = read_(at, piece.data(), std::min<std::uint64_t>(piece.size(), indexed_ - at));
        if (got == 0) {
            break;
        }
        const std::string_view bytes(piece.data(), got);
        std::size_t start = 0;
        if (withinLine) {
            start = bytes.find('\n');
            if (start == std::string_view::npos) {
                at += got;
                continue;
            }
            ++start;
            ++line;
            withinLine = false;
        }
        while (start < got) {
            const std::size_t lineBreak = bytes.find('\n', start);
            // A line is whole when its break lies within this piece, or when the piece ends
            // exactly where indexing has reached.
            const bool whole = lineBreak != std::string_view::npos || at + got == indexed_;
            // A line cut by the piece end, but not starting the piece, is read again from its
            // start in the next pass, via at += start.
            if (!whole && start > 0) {
                // Read again from this line's start.
                break;
            }
            if (LevelOf(bytes.substr(start, lineBreak - start)) != LineLevel::Plain) {
                return line;
            }
            // A line longer than a whole piece is judged on its first piece only; later pieces are
            // skipped up to its break.
            if (!whole) {
                withinLine = true;
                start = got;
                break;
            }
            start = lineBreak == std::string_view::npos ? got : lineBreak + 1;
            ++line;
        }
        at += start;
    }
    return std::nullopt;
}

LineLevel LevelOf(std::string_view line)
{
    struct Word {
        std::string_view word;
        LineLevel level;
    };
    static constexpr std::array kWords{
        Word{"ERROR", LineLevel::Error},  Word{"BŁĄD", LineLevel::Error},
        Word{"FATAL", LineLevel::Error},  Word{"OSTRZEŻENIE", LineLevel::Warning},
        Word{"WARN", LineLevel::Warning},
    };
    LineLevel found = LineLevel::Plain;
    for (const Word& each : kWords) {
        // Words are skipped once their level is already reached, so an error found makes the
        // warning words unchecked.
        if (each.level <= found) {
            continue;
        }
        for (std::size_t at = line.find(each.word); at != std::string_view::npos;
             at = line.find(each.word, at + 1)) {
            // The start of a word: not within "TERROR" or "WYJĄTEKERROR".
            const char before = at == 0 ? ' ' : line[at - 1];
            // Any byte of 0x80 and above counts as a letter, so a match right after a non-ASCII
            // character, such as a Polish letter, is not a word start.
            const bool letterBefore = std::isalnum(static_cast<unsigned char>(before)) != 0 ||
                                      static_cast<unsigned char>(before) >= 0x80 || before == '_';
            if (!letterBefore) {
                found = each.level;
                break;
            }
        }
    }
    return found;
}

}  // namespace logivorn
