// The window controller's batches against a recording view, with archives
// made by Python's zipfile: what needs a POSIX shell.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recording_view.h"
#include "test_support.h"
#include "window_texts.h"

using namespace testing_support;

// A batch's logs are collected off the window's thread: the window watches
// from the start, telling what is looked through, and „Anuluj” ends the
// collecting (an inner archive being inflated) with nothing written and
// nothing to tell.
TEST(WindowController, LogsAreCollectedWhileTheWindowWatches)
{
    TempDir dir;
    WriteLog(dir / "big.zqs", 40 << 20);
    const std::string make = "cd " + ShellQuoted(dir.Path().string()) + " && python3 -c 'import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], \"w\") as z: z.write(sys.argv[2])' ";
    ASSERT_EQ(RunShell(make + "in.zip big.zqs && " + make + "nest.zip in.zip && rm big.zqs in.zip").status, 0);
    Window cancelled;
    cancelled.view.whileWatching = RecordingView::WhileWatching::Cancel;
    cancelled.controller.DecodeFiles({dir / "nest.zip"});
    ASSERT_EQ(cancelled.view.watchedTexts.size(), 1u);
    EXPECT_TRUE(cancelled.view.watchedTexts[0].starts_with(logivorn::window::kCollectingText))
        << cancelled.view.watchedTexts[0];
    EXPECT_TRUE(cancelled.view.shown.empty()) << cancelled.view.shown[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "nest"));
    EXPECT_TRUE(cancelled.view.buttonEnabled);

    Window whole;
    whole.controller.DecodeFiles({dir / "nest.zip"});
    EXPECT_EQ(whole.view.shown, std::vector<std::string>{"summary: Zdekodowano 1 z 1 logu"});
    EXPECT_EQ(std::filesystem::file_size(dir / "nest/in/big.txt"), 3u + (40u << 20));
}
