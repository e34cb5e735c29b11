// The search of the viewers against GNU grep.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "text_search.h"

namespace logivorn {
namespace {

// Reads one in-memory text through a reader that copies at most count bytes and returns 0 at or
// past the end. It runs SearchMore with a 1 GiB budget until it reports that the search is
// finished.
std::vector<SearchHit> SearchAll(const std::string& text, std::string_view needle)
{
    const ReadTextAt read = [&text](std::uint64_t offset, char* buffer, std::size_t count) {
        const std::size_t got =
            offset >= text.size() ? 0 : std::min<std::size_t>(count, text.size() - offset);
        std::memcpy(buffer, text.data() + offset, got);
        return got;
    };
    std::vector<SearchedText> searched{{read, text.size()}};
    BatchSearch search(std::move(searched), needle);
    while (!search.SearchMore(std::size_t(1) << 30)) {
    }
    return search.Hits();
}

TEST(BatchSearch, MatchesGrepOnRandomPolishText)
{
    // GNU grep, which folds every letter's case, as the reference: the
    // text holds no letters but ASCII and Polish ones.
    std::mt19937 random(43);
    // Upper- and lower-case forms of both Polish and ASCII words are mixed, so case folding is
    // checked on both alphabets. The fixed seed 43 makes the text the same on every run.
    const std::vector<std::string> words = {"ąb", "Ął", "ŁĄ", "łą", "ERR", "err",
                                            "Żó", "żÓ", "x",  " ",  "ńń",  "ŃŃ"};
    std::string text;
    for (int n = 0; n < 20000; ++n) {
        // About one piece in eight is a line break, so lines hold several words and a needle can
        // span two of them.
        text += random() % 8 == 0 ? std::string("\n") : words[random() % words.size()];
    }
    const testing_support::TempDir folder;
    testing_support::WriteFile(folder / "t.txt", text);
    for (const std::string needle : {"łą", "err", "żó ", "ńń", "ąbąb", "x"}) {
        // grep -F -i looks for the fixed string regardless of case, and C.UTF-8 makes it fold
        // multi-byte letters. -n with cut leaves one line number per matching line.
        const testing_support::CommandResult grep = testing_support::RunShell(
            "LC_ALL=C.UTF-8 grep -n -F -i -- " + testing_support::ShellQuoted(needle) + " " +
            testing_support::ShellQuoted((folder / "t.txt").string()) + " | cut -d: -f1");
        std::string found;
        for (const SearchHit& hit : SearchAll(text, needle)) {
            // hit.line counts from 0 while grep counts from 1, hence the + 1.
            found += std::to_string(hit.line + 1) + "\n";
        }
        EXPECT_EQ(found, grep.out) << needle;
    }
}

}  // namespace
}  // namespace logivorn
