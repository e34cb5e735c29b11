#pragma once

// A decoded text as a viewer reads it: its lines found step by step, so that
// the first screen shows at once however long the text, and each line read
// from the text when it is shown. Memory stays small whatever the text's
// size: a mark every kLinesPerMark lines, and the lines of one stretch
// between two marks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logivorn {

// Where a text's bytes come from: its file, or memory. Reads up to count
// bytes at offset; fewer only at the end.
using ReadTextAt = std::function<std::size_t(std::uint64_t offset, char* buffer, std::size_t count)>;

// A line longer than this is shown and copied up to here, and ends in "…".
inline constexpr std::size_t kMostShownLineBytes = 16 << 10;
inline constexpr std::size_t kLinesPerMark = 64;

class TextLines {
public:
    TextLines(ReadTextAt read, std::uint64_t size);

    // Finds the lines of up to bytes more of the text; true once the whole
    // text is indexed.
    bool IndexMore(std::size_t bytes);
    bool Indexed() const { return indexed_ == size_; }
    // How far the index has come, in bytes.
    std::uint64_t IndexedBytes() const { return indexed_; }
    // The lines found so far (all of them once indexed). A text that ends
    // with a line break has no empty line after it; an empty text has none.
    std::uint64_t LineCount() const;
    std::uint64_t Size() const { return size_; }

    // Line number (from 0) as shown: without its line break, the byte
    // order mark or a carriage return at its end, cut at
    // kMostShownLineBytes. Nothing for a line not found yet.
    std::string Line(std::uint64_t number);
    // The line that holds the byte at offset, once indexed that far.
    std::uint64_t LineAt(std::uint64_t offset);
    // Where line number starts, in bytes.
    std::uint64_t LineStart(std::uint64_t number);

    // The first line after line from whose level is not Plain, among the
    // lines indexed; nothing when there is none.
    std::optional<std::uint64_t> NextMarked(std::uint64_t from);

private:
    struct Stretch {
        std::uint64_t mark = UINT64_MAX;
        std::vector<std::uint64_t> starts;
    };
    // The starts of the lines of the stretch that holds line number.
    const Stretch& StretchOf(std::uint64_t number);

    ReadTextAt read_;
    std::uint64_t size_;
    std::uint64_t indexed_ = 0;
    // The start of every kLinesPerMark-th line, from line 0.
    std::vector<std::uint64_t> marks_;
    // Lines started since the last mark.
    std::uint64_t sinceMark_ = 0;
    // The stretches read last: a screen spans two at most.
    Stretch stretches_[2];
    std::size_t older_ = 0;
};

// Line as shown, from the bytes at its start (as much as there is, up to
// kMostShownLineBytes and one more): up to its line break, without a byte
// order mark (at the text's start) or a carriage return at its end, cut at
// kMostShownLineBytes with "…".
std::string ShownLine(std::string_view bytes, bool atTextStart);

// The levels of a line a viewer marks: lines that hold "ERROR", "BŁĄD" or
// "FATAL" are errors, "WARN" or "OSTRZEŻENIE" warnings, each as a word or the
// start of one ("WARNING"), in capitals as logs write them.
enum class LineLevel { Plain, Warning, Error };
LineLevel LevelOf(std::string_view line);

}  // namespace logivorn
