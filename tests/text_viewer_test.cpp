// The reading model of the viewers: a text's lines, the marks of their
// levels, and the search across a batch's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "text_lines.h"
#include "text_search.h"
#include "text_viewer.h"
#include "utf8_path.h"

namespace logivorn {
namespace {

// The returned reader holds text by reference, so the string must outlive it. It returns the
// number of bytes copied, which is 0 at or past the end.
ReadTextAt InMemory(const std::string& text)
{
    return [&text](std::uint64_t offset, char* buffer, std::size_t count) {
        const std::size_t got =
            offset >= text.size() ? 0 : std::min<std::size_t>(count, text.size() - offset);
        std::memcpy(buffer, text.data() + offset, got);
        return got;
    };
}

// Every line, as the lines would be split by hand.
std::vector<std::string> AllLines(TextLines& lines)
{
    // Every line is read through Line(n), so the text must already be fully indexed for LineCount
    // to cover all of it.
    std::vector<std::string> all;
    for (std::uint64_t n = 0; n < lines.LineCount(); ++n) {
        all.push_back(lines.Line(n));
    }
    return all;
}

std::string Repeated(std::string_view line, std::size_t times)
{
    std::string text;
    for (std::size_t n = 0; n < times; ++n) {
        // Each line gets its index and a CRLF: Repeated("po ", 2) is "po 0\r\npo 1\r\n".
        text += std::string(line) + std::to_string(n) + "\r\n";
    }
    return text;
}

TEST(TextLines, SplitsTextsAsShown)
{
    // This line is one byte under the cap, so the two-byte 'ą' after it crosses the cap. The
    // expected result drops the whole 'ą' and adds an ellipsis rather than splitting the
    // character.
    const std::string longLine(kMostShownLineBytes - 1, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    // The cases fix these rules: a final break adds no empty line, CRLF is removed, a lone CR
    // stays inside its line, and a byte-order mark is hidden only at the very start.
    const std::vector<Case> cases = {
        {"an empty text", "", {}},
        {"a line without a break", "a", {"a"}},
        {"a line with its break", "a\n", {"a"}},
        {"Windows' line breaks", "a\r\nb\r\n", {"a", "b"}},
        {"empty lines kept", "\n\nx\n\n", {"", "", "x", ""}},
        {"the byte order mark not shown", "\xEF\xBB\xBFpierwsza\ndruga", {"pierwsza", "druga"}},
        {"a mark later is the text's", "a\n\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},
        {"a lone carriage return in a line", "a\rb\n", {"a\rb"}},
        {"a line as long as is shown",
         std::string(kMostShownLineBytes, 'y') + "\nz",
         {std::string(kMostShownLineBytes, 'y'), "z"}},
        {"a longer line cut", longLine + "ą\nz", {longLine + "…", "z"}},
    };
    for (const Case& each : cases) {
        // Indexing 1 byte, 3 bytes or 1 GiB at a time must give the same lines, including when a
        // break falls on a step boundary.
        for (const std::size_t step : {std::size_t(1), std::size_t(3), std::size_t(1) << 30}) {
            TextLines lines(InMemory(each.text), each.text.size());
            while (!lines.IndexMore(step)) {
            }
            EXPECT_EQ(AllLines(lines), each.lines) << each.what << ", indexed " << step << " bytes at a time";
        }
    }
}

TEST(TextLines, FindsLinesAcrossMarksAndReadPieces)
{
    // Lines across many marks, and lines longer than a piece read at once.
    std::string text = Repeated("wiersz ", 1000);
    // The 3 MiB line of 'd' sits between 1000 "wiersz" lines and 130 "po" lines, for 1131 lines in
    // all.
    text += std::string(3 << 20, 'd') + "\n" + Repeated("po ", 130);
    TextLines lines(InMemory(text), text.size());
    // A third of the text reaches past the 1000 short lines into the long one, so Line(999) must
    // already work before indexing finishes.
    lines.IndexMore(text.size() / 3);
    ASSERT_FALSE(lines.Indexed());
    EXPECT_EQ(lines.Line(999), "wiersz 999");
    while (!lines.IndexMore(1 << 20)) {
    }
    ASSERT_EQ(lines.LineCount(), 1131U);
    // Back and forth, as a view scrolls: the cached stretches stay right.
    for (const std::uint64_t n : {1130, 0, 640, 63, 64, 1130, 1001, 65, 1000}) {
        const std::string expected = n < 1000    ? "wiersz " + std::to_string(n)
                                     : n == 1000 ? std::string(kMostShownLineBytes, 'd') + "…"
                                                 : "po " + std::to_string(n - 1001);
        EXPECT_EQ(lines.Line(n), expected) << n;
        // LineAt inverts LineStart, and one byte past a line's start still belongs to that line
        // because every line here is at least 4 bytes long.
        EXPECT_EQ(lines.LineAt(lines.LineStart(n)), n);
        EXPECT_EQ(lines.LineAt(lines.LineStart(n) + 1), n);
    }
    // Asking for the line after the last one returns an empty string.
    EXPECT_EQ(lines.Line(1131), "");
}

TEST(TextLines, MarksLevelWordsAtTheStartOfWords)
{
    struct Case {
        const char* line;
        LineLevel level;
    };
    for (const Case& each : {
             Case{"12:00 ERROR nie ma pliku", LineLevel::Error},
             Case{"[BŁĄD] zapis", LineLevel::Error},
             Case{"FATAL: koniec", LineLevel::Error},
             Case{"WARNING: dysk", LineLevel::Warning},
             Case{"OSTRZEŻENIE niski stan", LineLevel::Warning},
             Case{"WARN i ERROR naraz", LineLevel::Error},
             Case{"TERROR nie jest błędem", LineLevel::Plain},
             Case{"ŻERROR też nie", LineLevel::Plain},
             Case{"error małymi literami", LineLevel::Plain},
             Case{"", LineLevel::Plain},
         }) {
        // Only whole upper-case level words at a word's start count, so TERROR, ŻERROR and
        // lower-case error stay Plain. When both kinds appear, Error outranks Warning.
        EXPECT_EQ(LevelOf(each.line), each.level) << each.line;
    }
    // The lines are 0 "a", 1 "ERROR b", 2 "c", 3 the long x line ending in WARN, 4 "d" and 5
    // "FATAL". NextMarked(n) gives the next marked line after n.
    const std::string text = "a\nERROR b\nc\n" + std::string(3 << 20, 'x') + " WARN\nd\nFATAL\n";
    TextLines lines(InMemory(text), text.size());
    lines.IndexMore(text.size());
    EXPECT_EQ(lines.NextMarked(0), 1U);
    // A line longer than a piece read at once is checked at its start.
    EXPECT_EQ(lines.NextMarked(1), 5U);
    EXPECT_EQ(lines.NextMarked(5), std::nullopt);
}

// Searches several in-memory texts as one batch, step bytes at a time, until the search reports it
// is finished.
std::vector<SearchHit> SearchAll(const std::vector<std::string>& texts, std::string_view needle,
                                 std::size_t step = std::size_t(1) << 30)
{
    std::vector<SearchedText> searched;
    for (const std::string& text : texts) {
        searched.push_back({InMemory(text), text.size()});
    }
    BatchSearch search(std::move(searched), needle);
    while (!search.SearchMore(step)) {
    }
    return search.Hits();
}

TEST(BatchSearch, FoldsLettersThePolishWay)
{
    struct Case {
        const char* needle;
        const char* line;
        bool found;
    };
    for (const Case& each : {
             Case{"err-4711", "x ERR-4711 y", true},
             Case{"błąd", "BŁĄD zapisu", true},
             Case{"ŻÓŁĆ", "żółć", true},
             Case{"źdźbło", "ŹDŹBŁO", true},
             Case{"ęśń", "ĘŚŃ", true},
             // Letters that only share bytes with Polish ones stay apart.
             Case{"ń", "Ą", false},
             Case{"ł", "Ń", false},
             Case{"ó", "Ó", true},
             Case{"a", "ą", false},
             Case{"ERR", "ER R", false},
         }) {
        // Exactly one hit or none is expected, since a line is listed once however often the
        // needle appears in it.
        EXPECT_EQ(SearchAll({each.line}, each.needle).size(), each.found ? 1U : 0U)
            << each.needle << " in " << each.line;
    }
}

TEST(BatchSearch, ListsEachLineOnceWithItsNumberAcrossTexts)
{
    const std::string first =
        "\xEF\xBB\xBF"
        "ERR raz ERR dwa\r\nnic\r\nkoniec err";
    const std::string second =
        "err\n\n\nx" + std::string(9 << 20, '.') + "ERR" + std::string(5 << 20, '.') + "\nERR";
    // A 5 MiB step ends pieces inside the 14 MiB line; 1 byte and 1 GiB are the two extremes.
    for (const std::size_t step : {std::size_t(1), std::size_t(5 << 20), std::size_t(1) << 30}) {
        const std::vector<SearchHit> hits = SearchAll({first, "", second}, "Err", step);
        ASSERT_EQ(hits.size(), 5U) << step;
        EXPECT_EQ(hits[0].text, 0U);
        EXPECT_EQ(hits[0].line, 0U);
        // The byte-order mark is not part of the shown line.
        EXPECT_EQ(hits[0].shown, "ERR raz ERR dwa");
        EXPECT_EQ(hits[1].line, 2U);
        EXPECT_EQ(hits[2].text, 2U);
        EXPECT_EQ(hits[2].line, 0U);
        EXPECT_EQ(hits[3].line, 3U);
        // The long line is shown cut to kMostShownLineBytes plus an ellipsis, even though the
        // match lies far past the cut.
        EXPECT_EQ(hits[3].shown.size(), kMostShownLineBytes + std::strlen("…"));
        EXPECT_EQ(hits[4].line, 4U);
        EXPECT_EQ(hits[4].shown, "ERR");
    }
}

TEST(BatchSearch, FindsNeedlesAcrossPieces)
{
    // A needle across every place a piece may end.
    std::string text(4 << 20, 'a');
    for (std::size_t at = (4 << 20) - 12; at < (4 << 20) + 12; at += 6) {
        text.replace(at - 6, 6, "\nIGŁA\n");
    }
    text += "\n";
    TextLines lines(InMemory(text), text.size());
    lines.IndexMore(text.size());
    // The expected lines come from TextLines rather than from hand counting, so the test checks
    // that the search numbers lines exactly as the line index does.
    std::vector<std::uint64_t> expected;
    for (std::uint64_t n = 0; n < lines.LineCount(); ++n) {
        if (lines.Line(n) == "IGŁA") {
            expected.push_back(n);
        }
    }
    std::vector<std::uint64_t> found;
    for (const SearchHit& hit : SearchAll({text}, "igła")) {
        found.push_back(hit.line);
    }
    EXPECT_EQ(found, expected);
    // If nothing were expected, an empty result would pass without checking anything.
    EXPECT_FALSE(expected.empty());
}

TEST(TextViewer, GoesToTheNextHitInTheBatchsOrder)
{
    const testing_support::TempDir folder;
    testing_support::WriteFile(folder / "a.txt", "\xEF\xBB\xBFjeden\nERR\ndwa\nERR\n");
    testing_support::WriteFile(folder / "b.txt", "nic\n");
    testing_support::WriteFile(folder / "c.txt", "ERR\n");
    // The viewer opens three texts and shows the first, with no search yet.
    TextViewer viewer(OpenTexts({folder / "a.txt", folder / "b.txt", folder / "c.txt"}));
    // Before Find, there are no hits to go to.
    EXPECT_EQ(viewer.NextHit(0), std::nullopt);
    viewer.Find("err");
    // Step advances indexing and searching and returns false once nothing is left to do.
    while (viewer.Step()) {
    }
    EXPECT_EQ(viewer.Lines().Line(0), "jeden");
    ASSERT_EQ(viewer.Search()->Count(), 3U);
    EXPECT_EQ(viewer.Search()->CountIn(1), 0U);
    EXPECT_EQ(viewer.NextHit(0), 0U);
    EXPECT_EQ(viewer.NextHit(1), 1U);
    EXPECT_EQ(viewer.NextHit(3), 2U);
    viewer.Show(2);
    EXPECT_EQ(viewer.NextHit(0), 0U);
    EXPECT_EQ(viewer.Lines().Line(0), "ERR");
    // Texts that join later are searched too.
    testing_support::WriteFile(folder / "d.txt", "x\nerr\n");
    // The added text joins the running search without a new Find, and it becomes text 3 with one
    // hit.
    viewer.Add(OpenTexts({folder / "d.txt"}));
    while (viewer.Step()) {
    }
    ASSERT_EQ(viewer.TextCount(), 4U);
    EXPECT_EQ(viewer.Search()->Count(), 4U);
    EXPECT_EQ(viewer.Search()->CountIn(3), 1U);
}

// „Pokaż”: logs read in place, from a mail client's temporary folder say,
// leave nothing beside them; every log has a text or a line that says why
// not.
TEST(DecodeForReading, WritesNothingBesideTheLogs)
{
    const testing_support::TempDir folder;
    testing_support::WriteLogOfText(folder / "a.zqs", "pierwszy\r\nBŁĄD drugi\r\n");
    const std::filesystem::path bad = folder.Path() / sys::PathFromUtf8("zły.zqs");
    testing_support::WriteFile(bad, "XY");
    testing_support::WriteArchiveOfThreeLogs(folder / "logi.zip");
    // The folder's names are taken before decoding, so the test can show that decoding adds no
    // file beside the logs.
    const std::vector<std::string> before = folder.Names();
    const ReadingBatch batch = DecodeForReading({folder / "a.zqs", bad, folder / "logi.zip"});
    EXPECT_EQ(folder.Names(), before);
    std::vector<std::string> names;
    std::vector<std::string> firstLines;
    for (const ViewedText& text : batch.texts) {
        names.push_back(text.name);
        // Each text is read through its open file's ReadAt, since its path is empty.
        TextLines lines([&text](std::uint64_t offset, char* buffer,
                                std::size_t count) { return text.file->ReadAt(offset, buffer, count); },
                        text.size);
        lines.IndexMore(text.size);
        firstLines.push_back(lines.Line(0));
        EXPECT_TRUE(text.path.empty()) << text.name;
    }
    // Only logs that verify become texts. Archive entries are named "archive: entry", and
    // notes.txt is not listed.
    EXPECT_EQ(names, (std::vector<std::string>{"a.zqs", "logi.zip: 2026/a.zqs",
                                               "logi.zip: 2026/grudzień/zażółć.zqs"}));
    EXPECT_EQ(firstLines, (std::vector<std::string>{"pierwszy", "abc", "Zażółć gęślą jaźń"}));
    // said holds one line per log that could not be shown, prefixed with its name, or with the
    // archive's name and then its own.
    ASSERT_EQ(batch.said.size(), 2U) << testing::PrintToString(batch.said);
    EXPECT_TRUE(batch.said[0].starts_with("zły.zqs: ")) << batch.said[0];
    EXPECT_TRUE(batch.said[1].starts_with("logi.zip: zły.zqs: ")) << batch.said[1];
}

}  // namespace
}  // namespace logivorn
