#pragma once

// Search of a batch's texts for a plain text, its letters matched in either
// case the way Polish needs: ASCII letters and ą ć ę ł ń ó ś ź ż each match
// their capitals. A search goes on step by step, so that a window stays
// responsive and shows hits as they come; each hit is a line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_lines.h"

namespace logivorn {

// A text folded for a search: matches where each byte of the text is one of
// the two a place in it allows.
class FoldedText {
public:
    explicit FoldedText(std::string_view text);

    std::size_t Size() const { return first_.size(); }
    // Where it first matches in bytes from from on; npos when nowhere.
    std::size_t FindIn(std::string_view bytes, std::size_t from = 0) const;

private:
    bool MatchesAt(const char* at) const;

    std::vector<unsigned char> first_;
    std::vector<unsigned char> second_;
    // How far a match may move on, by the byte at its last place.
    std::array<std::size_t, 256> shift_{};
};

struct SearchedText {
    ReadTextAt read;
    std::uint64_t size = 0;
};

struct SearchHit {
    std::size_t text = 0;
    // From 0.
    std::uint64_t line = 0;
    std::string shown;
};

// The batch's hits listed, at most this many; the counts go on.
inline constexpr std::size_t kMostListedHits = 100000;

class BatchSearch;
// What a search says of itself as it goes: "Znalezione wiersze: 12", with
// "; lista pokazuje pierwsze 100000" when not all are listed and "…" while
// it goes on, or „Nie znaleziono.”; nothing for an empty needle.
std::string FoundText(const BatchSearch& search);

class BatchSearch {
public:
    BatchSearch(std::vector<SearchedText> texts, std::string_view needle);

    // Searches up to bytes more of the texts, in their order; true once
    // all are searched.
    bool SearchMore(std::size_t bytes);
    bool Done() const { return text_ == texts_.size(); }
    const std::vector<SearchHit>& Hits() const { return hits_; }
    // The lines of a text that hold the needle, found so far.
    std::uint64_t CountIn(std::size_t text) const { return counts_[text]; }
    std::uint64_t Count() const;
    // How far the search has come, in bytes of all texts.
    std::uint64_t SearchedBytes() const { return searched_; }
    // The hit after line of text, in the batch's order, and from the first
    // again after the last; its place among the hits. Nothing without hits.
    std::optional<std::size_t> NextHit(std::size_t text, std::uint64_t line) const;
    bool SearchesNothing() const { return needle_.Size() == 0; }

private:
    void Hit(std::uint64_t lineStart);
    // Searches the piece [offset, offset + got) of the current text; how
    // much of it is done with.
    std::size_t SearchPiece(std::string_view piece, bool last);

    std::vector<SearchedText> texts_;
    FoldedText needle_;
    std::vector<SearchHit> hits_;
    std::vector<std::uint64_t> counts_;
    std::vector<char> piece_;
    std::size_t text_ = 0;
    // In the current text: where the search goes on, the line there and
    // where that line starts, and whether the rest of a line with a hit is
    // still to be passed over.
    std::uint64_t at_ = 0;
    std::uint64_t line_ = 0;
    std::uint64_t lineStart_ = 0;
    bool passingLine_ = false;
    std::uint64_t searched_ = 0;
};

}  // namespace logivorn
