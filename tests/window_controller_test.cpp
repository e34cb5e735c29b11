// The window controller that both windows share, against a fake view that
// records what a window would show: what each way of giving it files ends
// in, files that come while a decode runs, cancelling, closing, and what a
// later start hands over.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "decode_command.h"
#include "recording_view.h"
#include "test_support.h"
#include "window_controller.h"
#include "window_texts.h"

using namespace testing_support;

namespace {

using Paths = std::vector<std::filesystem::path>;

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
    std::filesystem::create_directory(dir / "logi");
    WriteFile(dir / "logi" / "b.zqs", kPolishLine);
    WriteArchiveOfThreeLogs(dir / "paczka.zip");
    struct Case {
        const char* name;
        bool chosen;  // picked in the dialog, else dropped or named at start
        Paths files;
        std::string shown;
        bool batch;
    };
    const Case cases[] = {
        {"one log picked", true, {dir / "a.zqs"}, "confirm: Plik zdekodowany prawidłowo: " + Utf8(dir / "a.txt"), false},
        {"one log dropped", false, {dir / "a.zqs"}, "confirm: Plik zdekodowany prawidłowo: " + Utf8(dir / "a.txt"),
         false},
        {"a text without a digest", true, {dir / "bez.zqs"},
         "warn: " + logivorn::UnverifiedMessage(dir / "bez.txt"), false},
        {"a log that fails", false, {dir / "zły.zqs"}, "error: Wykryto błąd integralności.", false},
        {"several picked", true, {dir / "a.zqs", dir / "zły.zqs"}, "summary: Zdekodowano 1 z 2 logów", true},
        {"a folder dropped", false, {dir / "logi"}, "summary: Zdekodowano 1 z 1 logu", true},
        {"an archive picked", true, {dir / "paczka.zip"}, "summary: Zdekodowano 2 z 3 logów", true},
    };
    for (const Case& c : cases) {
        Window window;
        if (c.chosen) {
            window.controller.DecodeChosen(c.files);
        } else {
            window.controller.DecodeFiles(c.files);
        }
        EXPECT_EQ(window.view.shown, std::vector<std::string>{c.shown}) << c.name;
        EXPECT_EQ(window.view.watchedBatches, std::vector<bool>{c.batch}) << c.name;
        EXPECT_TRUE(window.view.buttonDisabledWhileWatching) << c.name;
        EXPECT_TRUE(window.view.buttonEnabled) << c.name;
        EXPECT_FALSE(window.controller.IsDecoding()) << c.name;
    }
}

// Files that come while a decode runs (dropped, or handed over by a later
// start) wait for it and its box to end, then are one batch; a window that
// is not open decodes nothing.
TEST(WindowController, FilesThatComeMeanwhileWaitForTheDecodeUnderWay)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kPolishLine);
    Window window;
    window.controller.QueueFiles({dir / "a.zqs", dir / "b.zqs"});
    EXPECT_EQ(window.view.decodesQueued, 1);
    EXPECT_TRUE(window.view.shown.empty());
    window.controller.DecodeQueued();
    EXPECT_EQ(window.view.shown, std::vector<std::string>{"summary: Zdekodowano 2 z 2 logów"});

    // Queued while decoding: asked for again once the decode has ended.
    Window busy;
    busy.view.duringWatch = [&busy, &dir] {
        busy.controller.QueueFiles({dir / "b.zqs"});
        busy.controller.DecodeQueued();  // too early: the decode is under way
    };
    busy.controller.DecodeFiles({dir / "a.zqs"});
    EXPECT_EQ(busy.view.shown.size(), 1u);
    EXPECT_EQ(busy.view.decodesQueued, 2);
    busy.controller.DecodeQueued();
    EXPECT_EQ(busy.view.shown.back(), "confirm: Plik zdekodowany prawidłowo: " + Utf8(dir / "b.txt"));

    Window hidden;
    hidden.view.open = false;
    hidden.controller.DecodeFiles({dir / "a.zqs"});
    EXPECT_TRUE(hidden.view.watchedBatches.empty());
}

// A cancel ends a decode leaving the old output and showing nothing; a
// window closed while it decodes cancels it, shows nothing more, decodes
// nothing more, and goes once the decode has ended.
TEST(WindowController, CancellingOrClosingLeavesTheOldOutputAndShowsNothing)
{
    for (const auto whileWatching : {RecordingView::WhileWatching::Cancel, RecordingView::WhileWatching::Close}) {
        const bool close = whileWatching == RecordingView::WhileWatching::Close;
        for (const bool batch : {false, true}) {
            TempDir dir;
            WriteLog(dir / "big.zqs", 4 << 20);
            WriteFile(dir / "big.txt", "old output");
            WriteFile(dir / "a.zqs", kAbcLine);
            Window window(SlowDecoder());
            window.view.whileWatching = whileWatching;
            window.controller.DecodeFiles(batch ? Paths{dir / "big.zqs", dir / "a.zqs"} : Paths{dir / "big.zqs"});
            EXPECT_EQ(ReadFile(dir / "big.txt"), "old output") << close << batch;
            EXPECT_EQ(window.view.closed, close) << batch;
            if (close || !batch) {
                EXPECT_TRUE(window.view.shown.empty()) << close << batch;
            } else {
                EXPECT_EQ(window.view.shown, std::vector<std::string>{"summary: Zdekodowano 0 z 2 logów"});
                EXPECT_EQ(window.view.summaries[0].note, "Anulowano: pominięto 2 logi.");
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
    EXPECT_EQ(window.view.shown, std::vector<std::string>{std::string("aside: ") + logivorn::window::kTooManyHandedOver});
    EXPECT_EQ(window.view.decodesQueued, 1);
    // Handed-over names are gathered, as more starts may follow.
    std::this_thread::sleep_for(logivorn::window::kGatherQuiet);
    window.controller.DecodeQueued();
    EXPECT_EQ(window.view.shown.back(), "confirm: Plik zdekodowany prawidłowo: " + Utf8(dir / "a.txt"));
}

// Files that come one start at a time, as a file manager starts the program
// once per selected log, are gathered until none has come for a moment:
// thirty starts are one batch, one start alone is the one-log flow.
TEST(WindowController, StartsAMomentApartAreOneBatch)
{
    TempDir dir;
    Paths logs;
    for (int n = 0; n < 5; ++n) {
        logs.push_back(dir / ("log" + std::to_string(n) + ".zqs"));
        WriteFile(logs.back(), kAbcLine);
    }
    // Runs the queued decode when the window would: after each delay asked.
    const auto runWhenAsked = [](Window& window) {
        while (window.view.shown.empty() && !window.view.delays.empty()) {
            const std::chrono::milliseconds delay = window.view.delays.back();
            window.view.delays.clear();
            std::this_thread::sleep_for(delay);
            window.controller.DecodeQueued();
        }
    };
    Window window;
    for (const auto& log : logs) {
        window.controller.GatherFiles({log});
        // Too early: more may come.
        window.controller.DecodeQueued();
        EXPECT_TRUE(window.view.shown.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(window.view.delays.back(), logivorn::window::kGatherQuiet);
    runWhenAsked(window);
    EXPECT_EQ(window.view.shown, std::vector<std::string>{"summary: Zdekodowano 5 z 5 logów"});

    Window alone;
    const auto started = std::chrono::steady_clock::now();
    alone.controller.GatherFiles({logs[0]});
    runWhenAsked(alone);
    EXPECT_EQ(alone.view.shown, std::vector<std::string>{"confirm: Plik zdekodowany prawidłowo: " + Utf8(logs[0].parent_path() / "log0.txt")});
    EXPECT_GE(std::chrono::steady_clock::now() - started, logivorn::window::kGatherQuiet);

    // Starts that never stop coming are decoded after the longest wait.
    Window flood;
    const auto floodStarted = std::chrono::steady_clock::now();
    for (int round = 0; flood.view.shown.empty(); ++round) {
        flood.controller.GatherFiles({logs[std::size_t(round) % logs.size()]});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        flood.controller.DecodeQueued();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - floodStarted, logivorn::window::kGatherLongest);
    EXPECT_EQ(flood.view.watchedBatches, std::vector<bool>{true});
}
