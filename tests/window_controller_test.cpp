// The window controller that both windows share, against a fake view that
// records what a window would show: what each way of giving it files ends
// in, files that come while a decode runs, cancelling, closing, and what a
// later start hands over.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "decode_command.h"
#include "recording_view.h"
#include "test_support.h"
#include "window_controller.h"
#include "window_start.h"
#include "utf8_path.h"
#include "window_texts.h"

using namespace testing_support;

namespace {

using Paths = std::vector<std::filesystem::path>;

// Decodes as the window does, once released.
logivorn::Decoder HeldUntil(const std::atomic<bool>& released)
{
    return [&released](const std::filesystem::path& log, const logivorn::ReadProgress& progress,
                       std::stop_token stop) {
        while (!released) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return logivorn::DecodeLogFile(log, progress, stop);
    };
}

Paths WriteLogs(const TempDir& dir, int count)
{
    Paths logs;
    for (int n = 0; n < count; ++n) {
        logs.push_back(dir / ("log" + std::to_string(n) + ".zqs"));
        WriteFile(logs.back(), kAbcLine);
    }
    return logs;
}

}  // namespace

// Each way of giving the window files, and what it shows at the end: one
// log its confirmation (or the warning for a text without a digest, or the
// error), several logs, a folder or an archive one summary.
TEST(WindowController, EachWayOfGivingFilesEndsAsTheWindowsShowIt)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "bez.zqs", std::string(kAbcLine).substr(0, 60));
    WriteFile(dir / "zły.zqs", "XY");
    WriteFile(dir / "pusty.zqs", "");
    std::filesystem::create_directory(dir / "logi");
    WriteFile(dir / "logi" / "b.zqs", kPolishLine);
    WriteArchiveOfThreeLogs(dir / "paczka.zip");
    std::filesystem::create_directory(dir / "puste");
    struct Case {
        const char* name;
        bool chosen;  // picked in the dialog, else dropped or named at start
        Paths files;
        std::string shown;
    };
    const Case cases[] = {
        {"one log picked",
         true,
         {dir / "a.zqs"},
         "confirm: Plik zdekodowany prawidłowo: " + Utf8(dir / "a.txt")},
        {"one log dropped",
         false,
         {dir / "a.zqs"},
         "confirm: Plik zdekodowany prawidłowo: " + Utf8(dir / "a.txt")},
        {"a text without a digest",
         true,
         {dir / "bez.zqs"},
         "warn: " + logivorn::UnverifiedMessage(dir / "bez.txt") +
             " (log jest ucięty: plik kończy się w środku zabezpieczonego wiersza)"},
        // The box of one log names what is wrong with it beside the warning,
        // but keeps a failure's message alone.
        {"an empty log",
         true,
         {dir / "pusty.zqs"},
         "warn: " + logivorn::UnverifiedMessage(dir / "pusty.txt") + " (plik jest pusty)"},
        {"a log that fails", false, {dir / "zły.zqs"}, "error: Wykryto błąd integralności."},
        {"several picked", true, {dir / "a.zqs", dir / "zły.zqs"}, "summary: Zdekodowano 1 z 2 logów"},
        {"a folder dropped", false, {dir / "logi"}, "summary: Zdekodowano 1 z 1 logu"},
        {"an archive picked", true, {dir / "paczka.zip"}, "summary: Zdekodowano 2 z 3 logów"},
        {"a folder without logs", false, {dir / "puste"}, "summary: Zdekodowano 0 z 0 logów"},
    };
    for (const Case& c : cases) {
        Window window;
        if (c.chosen) {
            window.controller.DecodeChosen(c.files);
        } else {
            window.controller.DecodeFiles(c.files);
        }
        EXPECT_EQ(window.view.shown, std::vector<std::string>{c.shown}) << c.name;
        EXPECT_TRUE(window.view.buttonDisabled) << c.name;
        EXPECT_TRUE(window.view.buttonEnabled) << c.name;
        EXPECT_FALSE(window.controller.IsDecoding()) << c.name;
    }
    // A text named beside its log is passed over, its log decoded again.
    WriteFile(dir / "a.txt",
              "\xEF\xBB\xBF"
              "stary tekst\n");
    Window again;
    again.controller.DecodeFiles({dir / "a.txt", dir / "a.zqs"});
    ASSERT_EQ(again.view.summaries.size(), 1u);
    EXPECT_EQ(again.view.summaries[0].headline, "Zdekodowano 1 z 1 logu");
    ASSERT_EQ(again.view.summaries[0].rows.size(), 2u);
    EXPECT_EQ(again.view.summaries[0].rows[1].kind, logivorn::LogOutcome::Kind::PassedOver);
    EXPECT_EQ(again.view.summaries[0].rows[1].detail,
              "pominięto: to tekst zdekodowany z logu „" + Utf8(dir / "a.zqs") + "”.");
    EXPECT_EQ(ReadFile(dir / "a.txt"),
              "\xEF\xBB\xBF"
              "abc");

    // The summary of a folder without logs says why in its one row.
    Window window;
    window.controller.DecodeFiles({dir / "puste"});
    ASSERT_EQ(window.view.summaries.size(), 1u);
    ASSERT_EQ(window.view.summaries[0].rows.size(), 1u);
    EXPECT_EQ(window.view.summaries[0].rows[0].detail,
              "W folderze „" + Utf8(dir / "puste") + "” nie ma logów (.zqs)");
}

// A log mangled on its way and repaired is confirmed alone as any log is;
// in a summary its row says what was mended, and a failure's row what is
// wrong, while the one log's error box keeps the message alone.
TEST(WindowController, RepairsAndDiagnosesAreToldInTheRowsNotInTheBoxes)
{
    TempDir dir;
    WriteFile(dir / "notatnik.zqs", Utf16LittleEndian(std::string(kAbcLine) + "\r\n"));
    WriteFile(dir / "obcięty.zqs", std::string(kAbcLine).substr(0, 76));
    Window alone;
    alone.controller.DecodeChosen({dir / "notatnik.zqs"});
    EXPECT_EQ(alone.view.shown, std::vector<std::string>{"confirm: Plik zdekodowany prawidłowo: " +
                                                         Utf8(dir / "notatnik.txt")});
    Window failing;
    failing.controller.DecodeChosen({dir / "obcięty.zqs"});
    EXPECT_EQ(failing.view.shown, std::vector<std::string>{"error: Wykryto błąd integralności."});
    Window both;
    both.controller.DecodeFiles({dir / "notatnik.zqs", dir / "obcięty.zqs"});
    ASSERT_EQ(both.view.summaries.size(), 1u);
    const logivorn::BatchSummary& summary = both.view.summaries[0];
    EXPECT_EQ(summary.headline, "Zdekodowano 1 z 2 logów");
    ASSERT_EQ(summary.rows.size(), 2u);
    EXPECT_EQ(
        summary.rows[0].detail,
        "Wykryto błąd integralności. Log jest ucięty: plik kończy się w środku zabezpieczonego wiersza.");
    EXPECT_EQ(summary.rows[1].detail, "notatnik.txt (naprawiono: zapisany w UTF-16 LE)");
    EXPECT_EQ(ReadFile(dir / "notatnik.txt"),
              "\xEF\xBB\xBF"
              "abc");
}

// Thirty logs, or their folder, are one batch told in one summary: failures
// first, then texts without a digest, names as seen from the logs' folder,
// and every text as the log decoded alone gives it.
TEST(WindowController, ManyLogsOrAFolderAreOneBatchWithOneSummary)
{
    TempDir dir;
    const Paths logs = WriteThirtyLogs(dir / "logi");
    for (const bool asFolder : {true, false}) {
        Window window;
        window.controller.DecodeFiles(asFolder ? Paths{dir / "logi"} : logs);
        ASSERT_EQ(window.view.summaries.size(), 1u) << asFolder;
        EXPECT_EQ(window.view.shown.size(), 1u) << asFolder;
        const logivorn::BatchSummary& summary = window.view.summaries[0];
        EXPECT_EQ(summary.headline, "Zdekodowano 27 z 30 logów");
        EXPECT_EQ(summary.note, "2 logi bez sumy MD5 zdekodowano bez sprawdzenia.");
        ASSERT_EQ(summary.rows.size(), 30u);
        for (std::size_t n = 0; n < 3; ++n) {
            EXPECT_EQ(summary.rows[n].detail,
                      "Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.");
        }
        EXPECT_EQ(summary.rows[3].kind, logivorn::LogOutcome::Kind::Unverified);
        const std::string below = Utf8(sys::PathFromUtf8("stare/żółć-17").make_preferred());
        EXPECT_TRUE(
            std::any_of(summary.rows.begin(), summary.rows.end(), [&](const logivorn::LogOutcome& row) {
                return row.name == below + ".zqs" && row.detail == below + ".txt";
            }));
        EXPECT_EQ(summary.folder, dir / "logi");
        for (std::size_t n = 0; n < logs.size(); ++n) {
            const std::filesystem::path output = logivorn::OutputPathFor(logs[n]);
            if (n % 10 == 4) {
                EXPECT_FALSE(std::filesystem::exists(output));
                continue;
            }
            protect::MemoryStream alone;
            logivorn::DecodeLogTo(logs[n], alone);
            EXPECT_TRUE(ReadFile(output) == alone.Data()) << n;
            std::filesystem::remove(output);
        }
    }
}

// An archive is one batch: the archive told once, in a column of its own,
// each member by its path, and the texts below a folder named as it.
TEST(WindowController, AnArchiveIsOneBatchWithAColumnOfItsOwn)
{
    TempDir dir;
    WriteArchiveOfThreeLogs(dir / "logs.zip");
    Window window;
    window.controller.DecodeChosen({dir / "logs.zip"});
    ASSERT_EQ(window.view.summaries.size(), 1u);
    const logivorn::BatchSummary& summary = window.view.summaries[0];
    EXPECT_EQ(summary.headline, "Zdekodowano 2 z 3 logów");
    EXPECT_EQ(logivorn::SummaryColumns(summary), (std::vector<std::string>{"Archiwum", "Log", "Wynik"}));
    std::vector<std::vector<std::string>> rows;
    for (const logivorn::LogOutcome& row : summary.rows) {
        rows.push_back(logivorn::SummaryCells(summary, row));
    }
    const auto text = [](const char* path) { return Utf8(sys::PathFromUtf8(path).make_preferred()); };
    const std::vector<std::vector<std::string>> expected = {
        {"logs.zip", "zły.zqs", "Wykryto błąd integralności. To nie jest log, tylko zwykły tekst."},
        {"logs.zip", "2026/a.zqs", text("2026/a.txt")},
        {"logs.zip", "2026/grudzień/zażółć.zqs", text("2026/grudzień/zażółć.txt")},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(logivorn::RowText(summary.rows[1]), "logs.zip: 2026/a.zqs\t" + text("2026/a.txt"));
    // „Otwórz folder” opens the folder that holds the texts.
    EXPECT_EQ(summary.folder, dir / "logs");
    EXPECT_EQ(ReadFile(dir / "logs/2026/a.txt"),
              "\xEF\xBB\xBF"
              "abc");
    EXPECT_EQ(BytesToHex(ReadFile(dir.Path() / sys::PathFromUtf8("logs/2026/grudzień/zażółć.txt"))),
              kPolishDecodedFileHex);
}

// Files that arrive (dropped, or handed over by a later start) join what
// is on screen: the batch that decodes, the summary that is open; the box
// of one started or dropped log gives way to one summary of them all. Only
// the box of the log picked with the button makes them wait.
TEST(WindowController, ArrivalsJoinWhatIsOnScreen)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kPolishLine);
    WriteFile(dir / "c.zqs", kAbcLine);
    WriteFile(dir / "zły.zqs", "XY");
    const std::string confirmA = "confirm: Plik zdekodowany prawidłowo: " + Utf8(dir / "a.txt");
    const std::string confirmB = "confirm: Plik zdekodowany prawidłowo: " + Utf8(dir / "b.txt");
    enum class When { Decoding, BoxOpen, SummaryOpen };
    struct Case {
        const char* name;
        bool chosen;  // the first files picked with the button
        Paths first;
        When when;
        Paths arriving;
        std::vector<std::string> shown;
        std::size_t rows;  // in the last summary
    };
    const Case cases[] = {
        {"while a started log decodes",
         false,
         {dir / "a.zqs"},
         When::Decoding,
         {dir / "b.zqs"},
         {"summary: Zdekodowano 2 z 2 logów"},
         2},
        {"while a batch decodes",
         false,
         {dir / "a.zqs", dir / "b.zqs"},
         When::Decoding,
         {dir / "c.zqs"},
         {"summary: Zdekodowano 3 z 3 logów"},
         3},
        {"while a started log's Confirm is open",
         false,
         {dir / "a.zqs"},
         When::BoxOpen,
         {dir / "b.zqs", dir / "c.zqs"},
         {confirmA + " (gave way)", "summary: Zdekodowano 3 z 3 logów"},
         3},
        {"while a started log's error is open",
         false,
         {dir / "zły.zqs"},
         When::BoxOpen,
         {dir / "b.zqs"},
         {"error: Wykryto błąd integralności. (gave way)", "summary: Zdekodowano 1 z 2 logów"},
         2},
        {"while a summary is open",
         false,
         {dir / "a.zqs", dir / "b.zqs"},
         When::SummaryOpen,
         {dir / "c.zqs"},
         {"summary: Zdekodowano 2 z 2 logów", "updated: Zdekodowano 3 z 3 logów"},
         3},
        {"a log again while a summary is open",
         false,
         {dir / "a.zqs", dir / "zły.zqs"},
         When::SummaryOpen,
         {dir / "a.zqs"},
         {"summary: Zdekodowano 1 z 2 logów", "updated: Zdekodowano 1 z 2 logów"},
         2},
        {"while a picked batch's summary is open",
         true,
         {dir / "a.zqs", dir / "b.zqs"},
         When::SummaryOpen,
         {dir / "c.zqs"},
         {"summary: Zdekodowano 2 z 2 logów", "updated: Zdekodowano 3 z 3 logów"},
         3},
        // The button's flow for one log keeps its box; what came waits.
        {"while the picked log's Confirm is open",
         true,
         {dir / "a.zqs"},
         When::BoxOpen,
         {dir / "b.zqs"},
         {confirmA, confirmB},
         0},
    };
    for (const Case& c : cases) {
        // Holds every decode until the files have arrived.
        std::atomic<bool> arrived = false;
        Window window(HeldUntil(arrived));
        // As the window's events bring them.
        const auto arrive = [&] {
            window.controller.QueueFiles(c.arriving);
            window.controller.DecodeQueued();
            arrived = true;
        };
        if (c.when == When::Decoding) {
            window.view.duringWatch = arrive;
        } else {
            arrived = true;
            (c.when == When::BoxOpen ? window.view.duringBox : window.view.duringSummary) = arrive;
        }
        if (c.chosen) {
            window.controller.DecodeChosen(c.first);
        } else {
            window.controller.DecodeFiles(c.first);
        }
        // Files left waiting are taken as the window's events next come.
        while (!window.view.delays.empty() && !window.controller.IsDecoding()) {
            window.view.delays.clear();
            window.controller.DecodeQueued();
        }
        EXPECT_EQ(window.view.shown, c.shown) << c.name;
        if (c.rows > 0) {
            ASSERT_FALSE(window.view.summaries.empty()) << c.name;
            const logivorn::BatchSummary& last = window.view.summaries.back();
            EXPECT_EQ(last.rows.size(), c.rows) << c.name;
            // Failures first, then by folder and name, however they came.
            EXPECT_TRUE(std::is_sorted(last.rows.begin(), last.rows.end(), [](const auto& a, const auto& b) {
                return std::tie(a.kind, a.log) < std::tie(b.kind, b.log);
            })) << c.name;
        }
        EXPECT_FALSE(window.controller.IsDecoding()) << c.name;
        EXPECT_TRUE(window.view.buttonEnabled) << c.name;
    }

    Window hidden;
    hidden.view.open = false;
    hidden.controller.DecodeFiles({dir / "a.zqs"});
    EXPECT_TRUE(hidden.view.watchedBatches.empty());
}

// What a batch's progress says grows as files join it.
TEST(WindowController, ABatchThatIsJoinedCountsTheLogsThatJoined)
{
    TempDir dir;
    const Paths logs = WriteLogs(dir, 4);
    std::atomic<bool> release = false;
    logivorn::BackgroundBatch batch({logs[0], logs[1]}, HeldUntil(release));
    EXPECT_TRUE(batch.Add({logs[2], logs[3]}));
    release = true;
    while (!batch.Finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(batch.Add({logs[0]})) << "an ended batch takes no more";
    EXPECT_EQ(batch.Count(), 4u);
    EXPECT_EQ(batch.Done(), 4u);
    EXPECT_EQ(batch.ProgressText().substr(0, 6), "4 z 4:");
    EXPECT_EQ(batch.Progress(), 1.0);
    const std::vector<logivorn::LogOutcome> outcomes = batch.Outcomes();
    ASSERT_EQ(outcomes.size(), 4u);
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(outcomes[n].log, logs[n]);
        EXPECT_EQ(outcomes[n].kind, logivorn::LogOutcome::Kind::Decoded);
    }
}

// The progress window shows once a decode has run for the progress delay,
// not before, says what a batch does (one log keeps the window's own
// text), and closes as the decode ends.
TEST(WindowController, ProgressShowsAfterTheDelayAndClosesAsTheDecodeEnds)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kAbcLine);
    for (const bool batch : {false, true}) {
        // Each decode ends only once the progress window shows.
        const std::atomic<int>* progressWindows = nullptr;
        Window window([&progressWindows](const std::filesystem::path& log,
                                         const logivorn::ReadProgress& progress, std::stop_token stop) {
            while (progressWindows->load() == 0 && !stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return logivorn::DecodeLogFile(log, progress, stop);
        });
        progressWindows = &window.view.progressWindows;
        window.view.clockTicks = true;
        const auto started = window.now;
        window.controller.DecodeFiles(batch ? Paths{dir / "a.zqs", dir / "b.zqs"} : Paths{dir / "a.zqs"});
        EXPECT_EQ(window.view.watchedBatches, std::vector<bool>{batch});
        ASSERT_EQ(window.view.progressShownAt.size(), 1u) << batch;
        EXPECT_EQ(window.view.progressShownAt[0] - started, logivorn::window::kProgressDelay) << batch;
        ASSERT_EQ(window.view.watchedTexts.size(), 1u) << batch;
        EXPECT_EQ(window.view.watchedTexts[0].empty(), !batch) << window.view.watchedTexts[0];
        EXPECT_EQ(window.view.progressClosed, 1) << batch;
        EXPECT_EQ(window.view.shown.size(), 1u) << batch;
    }
}

// A cancel ends a decode leaving the old output and showing nothing; a
// window closed while it decodes cancels it, shows nothing more, decodes
// nothing more, and goes once the decode has ended.
TEST(WindowController, CancellingOrClosingLeavesTheOldOutputAndShowsNothing)
{
    for (const auto whileWatching :
         {RecordingView::WhileWatching::Cancel, RecordingView::WhileWatching::Close}) {
        const bool close = whileWatching == RecordingView::WhileWatching::Close;
        for (const bool batch : {false, true}) {
            TempDir dir;
            WriteLog(dir / "big.zqs", 4 << 20);
            WriteFile(dir / "big.txt", "old output");
            WriteFile(dir / "a.zqs", kAbcLine);
            Window window(SlowDecoder());
            window.view.whileWatching = whileWatching;
            window.controller.DecodeFiles(batch ? Paths{dir / "big.zqs", dir / "a.zqs"}
                                                : Paths{dir / "big.zqs"});
            EXPECT_EQ(ReadFile(dir / "big.txt"), "old output") << close << batch;
            EXPECT_EQ(window.view.closed, close) << batch;
            if (close || !batch) {
                EXPECT_TRUE(window.view.shown.empty()) << close << batch;
            } else {
                EXPECT_EQ(window.view.shown, std::vector<std::string>{"summary: Zdekodowano 0 z 2 logów"});
                EXPECT_EQ(window.view.summaries[0].note, "Anulowano: pominięto 2 logi.");
                // Each log the cancel left undone, the one in progress
                // among them, is a row of its own.
                for (const logivorn::LogOutcome& row : window.view.summaries[0].rows) {
                    EXPECT_EQ(row.detail, "pominięto") << row.name;
                }
            }
            EXPECT_FALSE(window.controller.Close()) << "nothing left to cancel";
            if (close) {
                window.view.open = true;
                window.controller.DecodeFiles({dir / "a.zqs"});
                EXPECT_FALSE(std::filesystem::exists(dir / "a.txt")) << batch;
            }
        }
    }
}

// What a later start hands over is taken only as absolute names of files
// or folders that exist; names that lead nowhere, and a start that handed
// over more than one may, are told so aside.
TEST(WindowController, HandedOverNamesAreAbsoluteAndABoundIsTold)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    Window window;
    window.controller.TakeHandedOver({"", "a.zqs", "."}, false);
    EXPECT_EQ(window.view.decodesQueued, 0);
    EXPECT_TRUE(window.view.shown.empty());
    window.controller.TakeHandedOver({dir / "a\n", dir / "nic.zqs"}, false);
    EXPECT_EQ(window.view.decodesQueued, 0);
    EXPECT_EQ(window.view.shown,
              std::vector<std::string>{std::string("aside: ") + logivorn::window::kHandedOverMissing + "2"});
    window.view.shown.clear();
    window.controller.TakeHandedOver({dir / "a.zqs"}, true);
    EXPECT_EQ(window.view.shown,
              std::vector<std::string>{std::string("aside: ") + logivorn::window::kTooManyHandedOver});
    EXPECT_EQ(window.view.decodesQueued, 1);
    // Handed-over names are gathered, as more starts may follow.
    window.controller.DecodeQueued();
    EXPECT_EQ(window.view.shown.size(), 1u);
    window.now += logivorn::window::kGatherQuiet;
    window.controller.DecodeQueued();
    EXPECT_EQ(window.view.shown.back(), "confirm: Plik zdekodowany prawidłowo: " + Utf8(dir / "a.txt"));
}

// Files that come one start at a time, as a file manager starts the program
// once per selected log, are gathered until none has come for a moment:
// thirty starts are one batch, one start alone is the one-log flow.
TEST(WindowController, StartsAMomentApartAreOneBatch)
{
    using logivorn::window::kGatherLongest;
    using logivorn::window::kGatherQuiet;
    TempDir dir;
    const Paths logs = WriteLogs(dir, 5);
    // Runs the queued decode when the window would: once the delay last
    // asked for has passed.
    const auto runWhenAsked = [](Window& window) {
        while (window.view.shown.empty() && !window.view.delays.empty()) {
            window.now += window.view.delays.back();
            window.view.delays.clear();
            window.controller.DecodeQueued();
        }
    };
    Window window;
    for (const auto& log : logs) {
        window.controller.GatherFiles({log});
        window.now += kGatherQuiet - std::chrono::milliseconds(1);
        // Too early: more may come.
        window.controller.DecodeQueued();
        EXPECT_TRUE(window.view.shown.empty());
    }
    EXPECT_EQ(window.view.delays.back(), std::chrono::milliseconds(1));
    runWhenAsked(window);
    EXPECT_EQ(window.view.shown, std::vector<std::string>{"summary: Zdekodowano 5 z 5 logów"});

    Window alone;
    const auto started = alone.now;
    alone.controller.GatherFiles({logs[0]});
    EXPECT_EQ(alone.view.delays.back(), kGatherQuiet);
    runWhenAsked(alone);
    EXPECT_EQ(alone.view.shown, std::vector<std::string>{"confirm: Plik zdekodowany prawidłowo: " +
                                                         Utf8(logs[0].parent_path() / "log0.txt")});
    EXPECT_EQ(alone.now - started, kGatherQuiet);

    // Starts that never stop coming are decoded after the longest wait.
    Window flood;
    const auto floodStarted = flood.now;
    for (int round = 0; flood.view.shown.empty(); ++round) {
        flood.controller.GatherFiles({logs[std::size_t(round) % logs.size()]});
        flood.now += std::chrono::milliseconds(100);
        flood.controller.DecodeQueued();
    }
    EXPECT_EQ(flood.now - floodStarted, kGatherLongest);
    EXPECT_EQ(flood.view.summaries.size(), 1u);
}

// What a drag brings is taken by one rule in both windows: logs, archives
// and folders, while a batch decodes too (they join it); nothing else.
TEST(WindowController, DropsTakeLogsArchivesAndFoldersWhateverIsOnScreen)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "B.ZQS", kAbcLine);
    WriteFile(dir / "logi.zip", "");
    WriteFile(dir / "notatka.txt", "");
    std::filesystem::create_directory(dir / "folder");
    // The decodes wait for the drag.
    std::atomic<bool> dragged = false;
    Window window(HeldUntil(dragged));
    const Paths onto = {dir / "a.zqs",    dir / "notatka.txt", dir / "B.ZQS",
                        dir / "logi.zip", dir / "folder",      dir / "nie ma.txt"};
    const Paths taken = {dir / "a.zqs", dir / "B.ZQS", dir / "logi.zip", dir / "folder"};
    EXPECT_EQ(window.controller.DroppedToTake(onto), taken);
    EXPECT_TRUE(window.controller.DroppedToTake({dir / "notatka.txt"}).empty());
    Paths takenWhileDecoding;
    window.view.duringWatch = [&] {
        takenWhileDecoding = window.controller.DroppedToTake(onto);
        dragged = true;
    };
    window.controller.DecodeFiles({dir / "a.zqs", dir / "B.ZQS"});
    EXPECT_EQ(takenWhileDecoding, taken);
}

// What a window's arguments ask for, on every system: its help or version
// is shown instead of a window, wherever it is among the files; "--" ends
// the options, and is no file when it comes first.
TEST(WindowStart, HelpAndVersionAreShownAndEveryOtherArgumentIsAFile)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string noticeBegins;
        std::vector<std::size_t> files;
        bool readOnly = false;
    };
    const std::vector<Case> cases = {
        {{"--version"}, "LogiVorn 1.0.0.0", {}},
        {{"a.zqs", "-v"}, "LogiVorn 1.0.0.0", {}},
        {{"/?"}, "Użycie: LogiVorn.exe [PLIK", {}},
        {{"a.zqs", "--help"}, "Użycie: LogiVorn.exe [PLIK", {}},
        {{"-h", "--version"}, "Użycie: LogiVorn.exe [PLIK", {}},
        {{"a.zqs", "logi"}, "", {0, 1}},
        {{"--", "--help"}, "", {1}},
        {{"a.zqs", "--", "-v"}, "", {0, 1, 2}},
        {{"-x.zqs"}, "", {0}},
        {{}, "", {}},
        {{"--show", "a.zqs", "logi.zip"}, "", {1, 2}, true},
        {{"--show", "--", "--show"}, "", {2}, true},
        {{"a.zqs", "--show"}, "", {0, 1}},
        {{"--show", "--help"}, "Użycie: LogiVorn.exe [PLIK", {}, true},
    };
    for (const Case& each : cases) {
        const logivorn::WindowStart start = logivorn::ReadWindowStart(each.arguments, "LogiVorn.exe");
        EXPECT_EQ(start.notice.value_or("").substr(0, each.noticeBegins.size()), each.noticeBegins)
            << ::testing::PrintToString(each.arguments);
        EXPECT_EQ(start.notice.has_value(), !each.noticeBegins.empty());
        EXPECT_EQ(start.files, each.files) << ::testing::PrintToString(each.arguments);
        EXPECT_EQ(start.readOnly, each.readOnly && !start.notice) << ::testing::PrintToString(each.arguments);
    }
    // A later start waits for the first's window while it starts; the first
    // hands over only to a window already listening.
    EXPECT_EQ(logivorn::HandOverWait(true), std::chrono::milliseconds(0));
    EXPECT_GT(logivorn::HandOverWait(false), std::chrono::seconds(1));
}

// What one start hands to another's window crosses whole: names are made
// absolute and each ended by a NUL, so that one holding a newline stays
// one; of more than a window takes, the names the bound cut short are
// dropped, and that it cut is told.
TEST(WindowStart, NamesCrossWholeAndTheBoundCutsOnlyWholeNames)
{
    using Char = std::filesystem::path::value_type;
    const std::filesystem::path folder = std::filesystem::current_path();
    const std::filesystem::path odd = folder / sys::PathFromUtf8("a\n") / sys::PathFromUtf8("v\nżółć.zqs");
    const logivorn::HandOver message = logivorn::HandOverMessage({odd, "b.zqs"});
    const logivorn::ReceivedNames received = logivorn::ReadHandOver(message);
    EXPECT_EQ(received.names, (Paths{odd, folder / "b.zqs"}));
    EXPECT_FALSE(received.cut);

    const std::size_t most = logivorn::window::kMostHandedOver / sizeof(Char);
    logivorn::HandOver flood;
    Paths whole;  // those that end within the bound
    for (int n = 0; flood.size() <= most; ++n) {
        const std::filesystem::path name = folder / ("log" + std::to_string(n) + ".zqs");
        flood += logivorn::HandOverMessage({name});
        if (flood.size() <= most) {
            whole.push_back(name);
        }
    }
    const logivorn::ReceivedNames bounded = logivorn::ReadHandOver(flood);
    EXPECT_TRUE(bounded.cut);
    EXPECT_EQ(bounded.names, whole);
    EXPECT_TRUE(logivorn::ReadHandOver(logivorn::HandOver()).names.empty());
}
