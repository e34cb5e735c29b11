// Faults around a decode: each ends in a clear error and exit status 1, with
// no temporary file left and any existing output unchanged to the byte.

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

using namespace testing_support;

const std::string kCli = ShellQuoted(LOGIVORN_CLI);

std::string InDir(const TempDir& dir)
{
    return "cd " + ShellQuoted(dir.Path().string()) + " && ";
}

void ExpectOnly(const TempDir& dir, std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.Names(), names);
}

TEST(Faults, BadPathsFailCleanly)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    std::filesystem::create_directory(dir / "a.txt");
    std::filesystem::create_directory(dir / "folder.zqs");
    WriteFile(dir / "in.txt", "abc");
    struct Case {
        const char* name;
        std::string command;
        std::string error;
    };
    const Case cases[] = {
        {"output is a folder", kCli + " a.zqs",
         "logivorn-cli: a.zqs: Cannot create file \"a.txt\". Is a directory.\n"},
        {"input is a folder", kCli + " folder.zqs",
         "logivorn-cli: folder.zqs: Cannot read file \"folder.zqs\". Is a directory.\n"},
        {"input missing", kCli + " missing.zqs",
         "logivorn-cli: missing.zqs: Cannot open file \"missing.zqs\". No such file or directory.\n"},
        {"output folder missing", kCli + " --encode in.txt nowhere/out.zqs",
         "logivorn-cli: in.txt: Cannot create file \"nowhere/out.zqs\". No such file or directory.\n"},
    };
    for (const Case& c : cases) {
        const CommandResult result = RunShell(InDir(dir) + c.command);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, c.error) << c.name;
        ExpectOnly(dir, {"a.txt", "a.zqs", "folder.zqs", "in.txt"});
    }
}

// Inputs without a line break end at once: zeros are not hexadecimal.
TEST(Faults, EndlessAndHugeLinesFailWithoutHanging)
{
    TempDir dir;
    std::filesystem::create_symlink("/dev/zero", dir / "zero.zqs");
    WriteFile(dir / "huge.zqs", "");
    std::filesystem::resize_file(dir / "huge.zqs", std::uintmax_t(1) << 30);  // sparse
    for (const char* log : {"zero.zqs", "huge.zqs"}) {
        const CommandResult result = RunShell(InDir(dir) + kCli + " " + log);
        EXPECT_EQ(result.status, 1) << log;
        EXPECT_EQ(result.err, std::string("logivorn-cli: ") + log + ": Wykryto błąd integralności.\n");
    }
    ExpectOnly(dir, {"huge.zqs", "zero.zqs"});
}

TEST(Faults, WriteFailingMidFileLeavesTheOldOutput)
{
    TempDir dir;
    WriteLog(dir / "big.zqs", 1 << 20);
    WriteFile(dir / "big.txt", "precious");
    // The file size limit makes the kernel refuse a write part way (EFBIG).
    const CommandResult result = RunShell(InDir(dir) + "trap '' XFSZ; ulimit -f 256; " + kCli + " big.zqs");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "logivorn-cli: big.zqs: Stream write error.\n");
    EXPECT_EQ(ReadFile(dir / "big.txt"), "precious");
    ExpectOnly(dir, {"big.txt", "big.zqs"});
}

TEST(Faults, DiskFullLeavesTheOldOutput)
{
    TempDir dir;
    WriteLog(dir / "big.zqs", 96 << 10);
    // A small file system of the test's own, in a mount namespace of its own.
    const std::string script = InDir(dir) +
                               "mkdir small && unshare -m sh -c '"
                               "mount -t tmpfs -o size=256k tmpfs small || exit 99; "
                               "cp big.zqs small/ && printf precious >small/big.txt; " +
                               kCli +
                               " small/big.zqs; echo \"status $?\" >status; "
                               "ls -A small >listing; cat small/big.txt >kept'";
    const CommandResult result = RunShell(script);
    if (result.status == 99 || !std::filesystem::exists(dir / "status")) {
        GTEST_SKIP() << "no tmpfs mount here: " << result.err;
    }
    EXPECT_EQ(ReadFile(dir / "status"), "status 1\n");
    EXPECT_EQ(result.err, "logivorn-cli: small/big.zqs: Stream write error.\n");
    EXPECT_EQ(ReadFile(dir / "kept"), "precious");
    EXPECT_EQ(ReadFile(dir / "listing"), "big.txt\nbig.zqs\n");
}

// The log arrives through a pipe, so the decode is certainly under way, and
// waiting for more, when the signal comes.
TEST(Faults, InterruptOrTerminateStopsCleanly)
{
    for (const char* signal : {"INT", "TERM"}) {
        TempDir dir;
        WriteLog(dir / "source.zqs", 2 << 20);
        WriteFile(dir / "log.txt", "precious");
        const std::string script =
            "cd " + ShellQuoted(dir.Path().string()) +
            "\n"
            "mkfifo log.zqs\n" +
            kCli +
            " log.zqs & pid=$!\n"
            "exec 3>log.zqs\n"
            "head -c 1500000 source.zqs >&3\n"
            "for i in $(seq 200); do ls -A | grep -q '^[.]logivorn' && break; sleep 0.05; done\n"
            "kill -" +
            signal +
            " $pid\n"
            "tail -c +1500001 source.zqs >&3; exec 3>&-\n"
            "wait $pid";
        const CommandResult result = RunShell(script);
        EXPECT_EQ(result.status, 1) << signal;
        EXPECT_EQ(result.err, "logivorn-cli: log.zqs: Przerwano.\n") << signal;
        EXPECT_EQ(ReadFile(dir / "log.txt"), "precious");
        ExpectOnly(dir, {"log.txt", "log.zqs", "source.zqs"});
    }
}

TEST(Faults, OutputLinkIsReplacedNeverWrittenThrough)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kAbcLine);
    WriteFile(dir / "victim", "someone else's file");
    std::filesystem::create_symlink(dir / "victim", dir / "a.txt");
    std::filesystem::create_symlink("/nonexistent/place", dir / "b.txt");
    const CommandResult result = RunShell(InDir(dir) + kCli + " a.zqs b.zqs");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "victim"), "someone else's file");
    for (const char* output : {"a.txt", "b.txt"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(dir / output)) << output;
        EXPECT_EQ(ReadFile(dir / output),
                  "\xEF\xBB\xBF"
                  "abc");
    }
}

TEST(Faults, TwoDecodesOfOneLogAtOnceBothSucceed)
{
    TempDir dir;
    WriteLog(dir / "log.zqs", 8 << 20);
    RunShell(InDir(dir) + kCli + " -c log.zqs >expected");
    const CommandResult result =
        RunShell("cd " + ShellQuoted(dir.Path().string()) + "\n" + kCli + " log.zqs & first=$!\n" + kCli +
                 " log.zqs & second=$!\n"
                 "wait $first; a=$?; wait $second; exit $((a + $?))");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: log.txt\nPlik zdekodowany prawidłowo: log.txt\n");
    EXPECT_TRUE(ReadFile(dir / "log.txt") == ReadFile(dir / "expected"));
    ExpectOnly(dir, {"expected", "log.txt", "log.zqs"});
}

}  // namespace
