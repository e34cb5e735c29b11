// The window controller's batches against a recording view, with archives
// made by Python's zipfile: what needs a POSIX shell.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const std::string make = "cd " + ShellQuoted(dir.Path().string()) +
                             " && python3 -c 'import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], \"w\") as z: z.write(sys.argv[2])' ";
    ASSERT_EQ(RunShell(make + "in.zip big.zqs && " + make + "nest.zip in.zip && rm big.zqs in.zip").status,
              0);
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

// A folder that takes no texts (a read-only share): the window asks once
// for another folder, remembered while it is open, and the logs' texts go
// there rather than each failing; cancelled, the logs fail as before. Run
// as another user when the tests run as root, whom no folder refuses.
TEST(WindowController, TextsGoToAFolderAskedForOnceWhenTheirsTakesNone)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "udział");
    WriteFile(dir / "udział" / "a.zqs", kAbcLine);
    WriteFile(dir / "udział" / "b.zqs", kPolishLine);
    std::filesystem::create_directory(dir / "gdzie indziej");
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir / "gdzie indziej", std::filesystem::perms::all);
    std::filesystem::permissions(
        dir / "udział", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                            std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                            std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const auto body = [&] {
        Window window;
        window.view.textsFolder = dir / "gdzie indziej";
        window.controller.DecodeFiles({dir / "udział" / "a.zqs", dir / "udział" / "b.zqs"});
        EXPECT_EQ(window.view.textsFolderAsked, 1);
        EXPECT_EQ(window.view.shown, std::vector<std::string>{"summary: Zdekodowano 2 z 2 logów"});
        EXPECT_EQ(ReadFile(dir / "gdzie indziej" / "a.txt"),
                  "\xEF\xBB\xBF"
                  "abc");
        EXPECT_EQ(BytesToHex(ReadFile(dir / "gdzie indziej" / "b.txt")), kPolishDecodedFileHex);
        // Remembered: not asked again.
        window.controller.DecodeFiles({dir / "udział" / "a.zqs", dir / "udział" / "b.zqs"});
        EXPECT_EQ(window.view.textsFolderAsked, 1);
        EXPECT_EQ(window.view.shown.back(), "summary: Zdekodowano 2 z 2 logów");

        // One started log too, told in a summary of its own.
        Window one;
        one.view.textsFolder = dir / "gdzie indziej";
        std::filesystem::remove(dir / "gdzie indziej" / "a.txt");
        one.controller.DecodeFiles({dir / "udział" / "a.zqs"});
        EXPECT_EQ(one.view.shown, std::vector<std::string>{"summary: Zdekodowano 1 z 1 logu"});
        EXPECT_EQ(ReadFile(dir / "gdzie indziej" / "a.txt"),
                  "\xEF\xBB\xBF"
                  "abc");

        Window refused;
        refused.controller.DecodeFiles({dir / "udział" / "a.zqs", dir / "udział" / "b.zqs"});
        EXPECT_EQ(refused.view.textsFolderAsked, 1);
        EXPECT_EQ(refused.view.shown, std::vector<std::string>{"summary: Zdekodowano 0 z 2 logów"});
    };
    if (geteuid() != 0) {
        body();
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
