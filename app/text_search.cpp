/*
 * Searches a batch of texts for a needle, treating ASCII and Polish letters without regard to
 * case. FoldedText holds both case forms of each needle byte and runs a Horspool-style skip
 * search. BatchSearch reads each text in overlapping pieces and finds at most one hit per line. It
 * tracks line numbers as it goes and counts every hit per text, keeping a shown line only for the
 * first kMostListedHits hits. SearchMore is called repeatedly with a byte budget until every text
 * is searched.
 */
#include "text_search.h"

#include <algorithm>

#include "window_texts.h"

namespace logivorn {

namespace {

// The letters of Polish outside ASCII, in UTF-8: the byte they start with,
// then the second byte of the capital and of the small letter.
struct PolishLetter {
    unsigned char lead;
    unsigned char capital;
    unsigned char small;
};
constexpr PolishLetter kPolishLetters[] = {
    {0xC4, 0x84, 0x85},  // Ą ą
    {0xC4, 0x86, 0x87},  // Ć ć
    {0xC4, 0x98, 0x99},  // Ę ę
    {0xC5, 0x81, 0x82},  // Ł ł
    {0xC5, 0x83, 0x84},  // Ń ń
    {0xC3, 0x93, 0xB3},  // Ó ó
    {0xC5, 0x9A, 0x9B},  // Ś ś
    {0xC5, 0xB9, 0xBA},  // Ź ź
    {0xC5, 0xBB, 0xBC},  // Ż ż
};

const PolishLetter* PolishLetterOf(unsigned char lead, unsigned char second)
{
    for (const PolishLetter& letter : kPolishLetters) {
        // A pair matches only when the lead byte and either case's second byte agree.
        if (letter.lead == lead && (letter.capital == second || letter.small == second)) {
            return &letter;
        }
    }
    return nullptr;
}

constexpr std::size_t kSearchPiece = 4 << 20;

}  // namespace

FoldedText::FoldedText(std::string_view text)
{
    for (std::size_t n = 0; n < text.size(); ++n) {
        const auto byte = static_cast<unsigned char>(text[n]);
        const PolishLetter* letter =
            n + 1 < text.size() ? PolishLetterOf(byte, static_cast<unsigned char>(text[n + 1])) : nullptr;
        if (letter != nullptr) {
            // A two-byte Polish letter stays two positions: the lead byte in both forms, then the
            // small and capital second bytes.
            first_.insert(first_.end(), {byte, letter->small});
            second_.insert(second_.end(), {byte, letter->capital});
            ++n;
        } else if (byte >= 'A' && byte <= 'Z') {
            first_.push_back(byte + ('a' - 'A'));
            second_.push_back(byte);
        } else if (byte >= 'a' && byte <= 'z') {
            first_.push_back(byte);
            second_.push_back(byte - ('a' - 'A'));
        } else {
            first_.push_back(byte);
            second_.push_back(byte);
        }
    }
    // Horspool shifts: a byte absent from the needle moves the window its full length. Each byte
    // but the last moves it by its distance from the end, in either case. For "ab", 'a' and 'A'
    // shift 1 and all other bytes 2.
    shift_.fill(first_.size());
    for (std::size_t n = 0; n + 1 < first_.size(); ++n) {
        shift_[first_[n]] = first_.size() - 1 - n;
        shift_[second_[n]] = first_.size() - 1 - n;
    }
}

bool FoldedText::MatchesAt(const char* at) const
{
    // The caller must provide at least as many bytes as the needle has.
    for (std::size_t n = 0; n < first_.size(); ++n) {
        const auto byte = static_cast<unsigned char>(at[n]);
        if (byte != first_[n] && byte != second_[n]) {
            return false;
        }
    }
    return true;
}

std::size_t FoldedText::FindIn(std::string_view bytes, std::size_t from) const
{
    const std::size_t size = first_.size();
    // An empty needle finds nothing.
    if (size == 0) {
        return std::string_view::npos;
    }
    const unsigned char lastFirst = first_.back();
    const unsigned char lastSecond = second_.back();
    for (std::size_t at = from; at + size <= bytes.size();) {
        const auto last = static_cast<unsigned char>(bytes[at + size - 1]);
        // The window's last byte is compared first, and the whole window only if it fits. The
        // shift also uses that last byte.
        if ((last == lastFirst || last == lastSecond) && MatchesAt(bytes.data() + at)) {
            return at;
        }
        at += shift_[last];
    }
    return std::string_view::npos;
}

BatchSearch::BatchSearch(std::vector<SearchedText> texts, std::string_view needle)
    : texts_(std::move(texts)), needle_(needle), counts_(texts_.size(), 0)
{
    // With an empty needle the search starts past the last text, so nothing is searched.
    if (needle_.Size() == 0) {
        text_ = texts_.size();
    }
}

std::uint64_t BatchSearch::Count() const
{
    std::uint64_t count = 0;
    for (const std::uint64_t each : counts_) {
        count += each;
    }
    return count;
}

std::string FoundText(const BatchSearch& search)
{
    if (search.SearchesNothing()) {
        return {};
    }
    if (search.Done() && search.Count() == 0) {
        return window::kNothingFound;
    }
    std::string said = window::kLinesFound + std::to_string(search.Count());
    // When more hits were counted than listed, the listed number is added.
    if (search.Count() > search.Hits().size()) {
        said += window::kFirstListed + std::to_string(search.Hits().size());
    }
    return search.Done() ? said : said + "…";
}

std::optional<std::size_t> BatchSearch::NextHit(std::size_t text, std::uint64_t line) const
{
    if (hits_.empty()) {
        return std::nullopt;
    }
    // Hits are appended text by text and line by line, so the first one past (text, line) is the
    // next. With none past it, the search wraps to hit 0.
    for (std::size_t n = 0; n < hits_.size(); ++n) {
        if (hits_[n].text > text || (hits_[n].text == text && hits_[n].line > line)) {
            return n;
        }
    }
    return 0;
}

bool BatchSearch::SearchMore(std::size_t bytes)
{
    while (!Done() && bytes > 0) {
        const SearchedText& text = texts_[text_];
        std::size_t got = 0;
        std::size_t wanted = 0;
        if (at_ < text.size) {
            // Each piece overlaps the next by one needle length less one byte, so a match across a
            // piece boundary is still found.
            wanted = std::min<std::uint64_t>(kSearchPiece + needle_.Size() - 1, text.size - at_);
            // The buffer only grows, so it is reused across pieces and texts.
            piece_.resize(std::max(piece_.size(), wanted));
            got = text.read(at_, piece_.data(), wanted);
        }
        // A text with no bytes left moves the search to the next text, with the line state reset.
        if (got == 0) {
            ++text_;
            at_ = line_ = lineStart_ = 0;
            passingLine_ = false;
            continue;
        }
        // A text that got shorter ends where its bytes do.
        const bool last = at_ + got >= text.size || got < wanted;
        const std::size_t done = SearchPiece({piece_.data(), got}, last);
        at_ += done;
        searched_ += done;
        // The budget can be overspent by one piece; it is clamped at zero rather than wrapping.
        bytes -= std::min(bytes, done);
    }
    return Done();
}

std::size_t BatchSearch::SearchPiece(std::string_view piece, bool last)
{
    // Lines are counted up to where the search is.
    std::size_t counted = 0;
    const auto countLinesTo = [&](std::size_t to) {
        // Counts breaks from the last counted position. lineStart_ moves past the last break, so
        // it holds the start of the line being searched.
        const std::string_view between = piece.substr(counted, to - counted);
        const auto breaks = std::count(between.begin(), between.end(), '\n');
        if (breaks > 0) {
            line_ += std::uint64_t(breaks);
            lineStart_ = at_ + counted + between.rfind('\n') + 1;
        }
        counted = to;
    };
    std::size_t from = 0;
    // The line of a hit in the previous piece goes on here. Its rest is skipped, and a piece
    // without a break is consumed whole.
    if (passingLine_) {
        const std::size_t lineBreak = piece.find('\n');
        if (lineBreak == std::string_view::npos) {
            return piece.size();
        }
        passingLine_ = false;
        from = lineBreak;
        counted = lineBreak;
    }
    for (std::size_t hit; (hit = needle_.FindIn(piece, from)) != std::string_view::npos;) {
        countLinesTo(hit);
        // The line of a hit is counted before Hit, so line_ and lineStart_ describe the hit's
        // line.
        Hit(lineStart_);
        // One hit for a line: the search goes on at the next one.
        const std::size_t lineBreak = piece.find('\n', hit);
        if (lineBreak == std::string_view::npos) {
            passingLine_ = true;
            return piece.size();
        }
        // The search resumes at the line break, which is still counted as the next line's start.
        from = lineBreak;
    }
    // A match may start in the last bytes but for the needle's own length.
    const std::size_t done = last ? piece.size() : std::max(from, piece.size() - (needle_.Size() - 1));
    countLinesTo(done);
    return done;
}

void BatchSearch::Hit(std::uint64_t lineStart)
{
    ++counts_[text_];
    // Every hit is counted, but only the first kMostListedHits are kept with their shown line.
    if (hits_.size() == kMostListedHits) {
        return;
    }
    const SearchedText& text = texts_[text_];
    std::string bytes(std::min<std::uint64_t>(kMostShownLineBytes + 4, text.size - lineStart), '\0');
    bytes.resize(text.read(lineStart, bytes.data(), bytes.size()));
    hits_.push_back({text_, line_, ShownLine(bytes, lineStart == 0)});
}

}  // namespace logivorn
