// Faults around a decode: each ends in a clear error and exit status 1, with
// no temporary file left and any existing output unchanged to the byte.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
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
        EXPECT_EQ(result.err, std::string("logivorn-cli: ") + log +
                                  ": Wykryto błąd integralności. To nie jest log ani tekst.\n");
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

// A decode whose log is a pipe that gives part of a log and then nothing,
// stopped by a signal once its text is under way (a file open in dir that
// has no name, or a temporary one). Leaves in dir the
// files "status" (the shell's status of logivorn-cli), "tempmode" (the
// temporary file's access rights) and "alive" when the signal did not end it.
struct StalledDecode {
    std::string arguments;
    std::string signal;
    bool writerAttached = true;
};

CommandResult RunStalledDecode(const TempDir& dir, const StalledDecode& run)
{
    WriteLog(dir / "source.zqs", 1 << 20);
    const std::string feed = run.writerAttached ? "exec 3>stalled.zqs; head -c 100000 source.zqs >&3\n" : "";
    // Under way once it has made its text's file, or with -c once it has the log open.
    const std::string underWay = run.arguments.starts_with("-c") ? "ls -l /proc/$pid/fd | grep -q stalled.zqs"
                                                                 : ShellTextUnderWay(dir.Path());
    const std::string script = InDir(dir) + "ulimit -c 0; mkfifo stalled.zqs\nenv --default-signal " + kCli +
                               " " + run.arguments + " & pid=$!\n" + feed + "for i in $(seq 200); do " +
                               underWay + " && break; sleep 0.05; done\n" +
                               ShellTextUnderWay(dir.Path(), true) +
                               " >tempmode 2>/dev/null\n"
                               "kill -" +
                               run.signal +
                               " $pid\n"
                               "for i in $(seq 40); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done\n"
                               "if kill -0 $pid 2>/dev/null; then touch alive; kill -9 $pid; fi\n"
                               "exec 3>&-; wait $pid; echo $? >status; rm -f stalled.zqs source.zqs";
    return RunShell(script);
}

// Each stop signal ends a batch at once, even in a read that waits, by that
// same signal. One at a time, the logs after the stalled one are not begun;
// several at once, a later one may have been decoded whole meanwhile, but
// nothing is left half-written either way. A kill, which no program can
// catch, leaves nothing either: the text has no name until it is whole.
TEST(Faults, StopSignalsEndABatchByTheSignalLeavingNothingBehind)
{
    const std::pair<const char*, int> signals[] = {{"INT", 2},  {"TERM", 15}, {"HUP", 1},
                                                   {"QUIT", 3}, {"PIPE", 13}, {"KILL", 9}};
    for (const char* jobs : {"-j1", "-j2"}) {
        for (const auto& [signal, number] : signals) {
            TempDir dir;
            WriteFile(dir / "a.zqs", kAbcLine);
            WriteFile(dir / "c.zqs", kAbcLine);
            WriteFile(dir / "stalled.txt", "precious");
            const CommandResult result =
                RunStalledDecode(dir, {std::string(jobs) + " a.zqs stalled.zqs c.zqs", signal});
            const std::string run = std::string(jobs) + " " + signal;
            EXPECT_FALSE(std::filesystem::exists(dir / "alive")) << run;
            EXPECT_EQ(ReadFile(dir / "status"), std::to_string(128 + number) + "\n") << run;
            EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: a.txt\n") << run;
            EXPECT_EQ(result.err, "") << run;
            EXPECT_EQ(ReadFile(dir / "tempmode"), "600\n") << run;
            EXPECT_EQ(ReadFile(dir / "stalled.txt"), "precious") << run;
            std::vector<std::string> expected = {"a.txt",       "a.zqs",  "c.zqs",
                                                 "stalled.txt", "status", "tempmode"};
            if (std::string(jobs) == "-j2" && std::filesystem::exists(dir / "c.txt")) {
                EXPECT_EQ(ReadFile(dir / "c.txt"),
                          "\xEF\xBB\xBF"
                          "abc")
                    << run;
                expected.push_back("c.txt");
            }
            ExpectOnly(dir, expected);
        }
    }
}

TEST(Faults, StopSignalEndsADecodeWaitingForAWriterOrWritingToStdout)
{
    const StalledDecode runs[] = {{"stalled.zqs", "INT", false}, {"-c stalled.zqs", "TERM", true}};
    for (const StalledDecode& run : runs) {
        TempDir dir;
        RunStalledDecode(dir, run);
        EXPECT_FALSE(std::filesystem::exists(dir / "alive")) << run.arguments;
        EXPECT_EQ(ReadFile(dir / "status"), run.signal == "INT" ? "130\n" : "143\n") << run.arguments;
        std::error_code ignored;
        std::filesystem::remove(dir / "tempmode", ignored);
        ExpectOnly(dir, {"status"});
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

namespace {

// A standard stream that cannot be written fails the command, named as such,
// and never has a file take its place.
TEST(Faults, StandardOutputThatCannotBeWrittenFailsTheCommand)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    struct Case {
        std::string command;
        std::string error;
    };
    const Case cases[] = {
        {kCli + " a.zqs <&- >&-", "logivorn-cli: standard output: Bad file descriptor.\n"},
        {kCli + " a.zqs >/dev/full", "logivorn-cli: standard output: No space left on device.\n"},
        {kCli + " -c a.zqs >/dev/full", "logivorn-cli: standard output: No space left on device.\n"},
        {kCli + " --help >/dev/full", "logivorn-cli: standard output: No space left on device.\n"},
        {kCli + " --version >&-", "logivorn-cli: standard output: Bad file descriptor.\n"},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        std::filesystem::remove(dir / "a.txt", ignored);
        const CommandResult result = RunShell(InDir(dir) + c.command);
        EXPECT_EQ(result.status, 1) << c.command;
        EXPECT_EQ(result.err, c.error) << c.command;
        if (std::filesystem::exists(dir / "a.txt")) {
            EXPECT_EQ(ReadFile(dir / "a.txt"),
                      "\xEF\xBB\xBF"
                      "abc")
                << c.command;
        }
    }
    const CommandResult closedInput = RunShell(InDir(dir) + kCli + " a.zqs <&- 2>&-");
    EXPECT_EQ(closedInput.status, 0);
    EXPECT_EQ(ReadFile(dir / "a.txt"),
              "\xEF\xBB\xBF"
              "abc");
}

// A log reached through a name that is also its output is never replaced by
// its own text; a log that fails to verify says so first.
TEST(Faults, LogIsNeverReplacedByItsOwnText)
{
    struct Case {
        const char* name;
        std::string content;
        bool hardLink;
        std::string error;
    };
    const Case cases[] = {
        {"symbolic link", kAbcLine, false, "Cannot create file \"b.txt\". It is the log itself."},
        {"hard link", kAbcLine, true, "Cannot create file \"b.txt\". It is the log itself."},
        {"failing log", "XY" + std::string(kAbcLine), false,
         "Wykryto błąd integralności. To nie jest log, tylko zwykły tekst."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "b.txt", c.content);
        if (c.hardLink) {
            std::filesystem::create_hard_link(dir / "b.txt", dir / "b.zqs");
        } else {
            std::filesystem::create_symlink("b.txt", dir / "b.zqs");
        }
        const CommandResult result = RunShell(InDir(dir) + kCli + " b.zqs");
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, "logivorn-cli: b.zqs: " + c.error + "\n") << c.name;
        EXPECT_EQ(ReadFile(dir / "b.txt"), c.content) << c.name;
        ExpectOnly(dir, {"b.txt", "b.zqs"});
    }
}

TEST(Faults, TwoLogsOfOneCommandNeverShareAnOutput)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "a.ZQS", kPolishLine);
    const CommandResult result = RunShell(InDir(dir) + kCli + " a.zqs a.ZQS");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: a.txt\n");
    EXPECT_EQ(
        result.err,
        "logivorn-cli: a.ZQS: Cannot create file \"a.txt\". It holds the text of an earlier log of this "
        "command.\n"
        "logivorn-cli: zdekodowano 1 z 2 logów\n");
    EXPECT_EQ(ReadFile(dir / "a.txt"),
              "\xEF\xBB\xBF"
              "abc");
}

std::string ModeOf(const std::filesystem::path& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    char text[8];
    std::snprintf(text, sizeof text, "%o", unsigned(status.st_mode & 07777));
    return text;
}

// A replaced output keeps its rights, group and extended attributes; a new
// one is readable by no one who may not read the log.
TEST(Faults, OutputRightsAreKeptOrTakenFromTheLogNeverWidened)
{
    struct Case {
        const char* name;
        mode_t logMode;
        std::optional<mode_t> oldOutputMode;
        const char* umask;
        const char* expected;
    };
    const Case cases[] = {
        {"private output", 0644, 0600, "022", "600"},
        {"group output", 0644, 0640, "022", "640"},
        {"output open to all", 0600, 0666, "077", "600"},
        {"output open to the group", 0640, 0660, "022", "640"},
        {"private log", 0600, std::nullopt, "022", "600"},
        {"group log", 0640, std::nullopt, "022", "640"},
        {"public log, strict umask", 0644, std::nullopt, "077", "600"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.zqs", kAbcLine);
        chmod((dir / "a.zqs").c_str(), c.logMode);
        if (c.oldOutputMode) {
            WriteFile(dir / "a.txt", "old");
            chmod((dir / "a.txt").c_str(), *c.oldOutputMode);
        }
        const CommandResult result = RunShell(InDir(dir) + "umask " + c.umask + "; " + kCli + " a.zqs");
        EXPECT_EQ(result.status, 0) << c.name << result.err;
        EXPECT_EQ(ModeOf(dir / "a.txt"), c.expected) << c.name;
    }

    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "a.txt", "old");
    const bool attributes = setxattr((dir / "a.txt").c_str(), "user.origin", "x", 1, 0) == 0;
    const bool group = chown((dir / "a.txt").c_str(), uid_t(-1), 4321) == 0;
    ASSERT_EQ(RunShell(InDir(dir) + kCli + " a.zqs").status, 0);
    struct stat status {};
    stat((dir / "a.txt").c_str(), &status);
    if (group) {
        EXPECT_EQ(status.st_gid, 4321u);
    }
    if (attributes) {
        char value[8] = {};
        EXPECT_EQ(getxattr((dir / "a.txt").c_str(), "user.origin", value, sizeof value), 1);
    }
}

// Another user plants an output open to all, with an attribute of its own,
// in a folder both may write: the text takes the log's rights, this user's
// ownership and nothing of the decoy's.
TEST(Faults, AnOutputPlantedByAnotherUserPassesNothingOn)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to act as another user";
    }
    TempDir dir;
    chmod(dir.Path().c_str(), 01777);
    WriteFile(dir / "secret.zqs", kAbcLine);
    chmod((dir / "secret.zqs").c_str(), 0600);
    ASSERT_EQ(RunShell(InDir(dir) +
                       "env -u TSAN_OPTIONS setpriv --reuid=65534 --regid=65534 --clear-groups "
                       "sh -c 'umask 0; echo decoy >secret.txt; setfattr -n user.planted -v x secret.txt "
                       "2>/dev/null; true'")
                  .status,
              0);
    ASSERT_EQ(ModeOf(dir / "secret.txt"), "666");
    const CommandResult result = RunShell(InDir(dir) + "umask 077; " + kCli + " secret.zqs");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ModeOf(dir / "secret.txt"), "600");
    struct stat status {};
    stat((dir / "secret.txt").c_str(), &status);
    EXPECT_EQ(status.st_uid, 0u);
    char value[8] = {};
    EXPECT_LT(getxattr((dir / "secret.txt").c_str(), "user.planted", value, sizeof value), 0);
}

// Run as a user who may not write the output (the tests may run as root,
// who may write anything).
TEST(Faults, OutputTheUserMayNotWriteIsNotReplaced)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "bad.zqs", "XY" + std::string(kAbcLine));
    for (const char* output : {"a.txt", "bad.txt"}) {
        WriteFile(dir / output, "read-only");
        chmod((dir / output).c_str(), 0444);
    }
    // The other user may not reach the sanitizer's suppressions (they are
    // for Qt, which logivorn-cli does not use).
    const std::string asUser =
        geteuid() == 0 ? "env -u TSAN_OPTIONS setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const CommandResult result = RunShell(InDir(dir) + asUser + kCli + " a.zqs bad.zqs");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "logivorn-cli: a.zqs: Cannot create file \"a.txt\". Permission denied.\n"
              "logivorn-cli: bad.zqs: Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.\n"
              "logivorn-cli: zdekodowano 0 z 2 logów\n");
    EXPECT_EQ(ReadFile(dir / "a.txt"), "read-only");
    ExpectOnly(dir, {"a.txt", "a.zqs", "bad.txt", "bad.zqs"});
}

}  // namespace

namespace {

bool IsRoot()
{
    return geteuid() == 0;
}

// Runs a command as a user without rights of ours, when the tests run as
// root, who may do anything (and without the sanitizer's suppressions, which
// that user may not read; they are for Qt, which logivorn-cli does not use).
std::string AsAnotherUser()
{
    return IsRoot() ? "env -u TSAN_OPTIONS setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

std::string TypeOf(const std::filesystem::path& path)
{
    switch (std::filesystem::symlink_status(path).type()) {
    case std::filesystem::file_type::regular: return "file";
    case std::filesystem::file_type::symlink: return "link";
    case std::filesystem::file_type::fifo: return "fifo";
    case std::filesystem::file_type::character: return "device";
    default: return "other";
    }
}

// An output that is a device or a pipe is written into, never replaced by a
// file; one named by a link keeps its link, and the file it leads to takes
// the text.
TEST(Faults, OutputDevicesAndPipesAreWrittenIntoAndLinksStay)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    WriteFile(dir / "a.zqs", kAbcLine);
    const std::string text =
        "\xEF\xBB\xBF"
        "abc";

    // A copy of the null device of the test's own, which only root may make.
    if (IsRoot() && RunShell(InDir(dir) + "mknod null c 1 3").status == 0) {
        const CommandResult result = RunShell(InDir(dir) + kCli + " -o null a.zqs");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(TypeOf(dir / "null"), "device");
        std::filesystem::remove(dir / "null");
    }
    CommandResult result = RunShell(InDir(dir) + AsAnotherUser() + kCli + " -o /dev/null a.zqs");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: /dev/null\n");
    EXPECT_EQ(TypeOf("/dev/null"), "device");

    result = RunShell(InDir(dir) + kCli + " -o /dev/stdout a.zqs | cat");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, text + "Plik zdekodowany prawidłowo: /dev/stdout\n");

    result =
        RunShell(InDir(dir) + "mkfifo pipe && { cat pipe >piped & } && " + kCli + " -o pipe a.zqs; wait");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(TypeOf(dir / "pipe"), "fifo");
    EXPECT_EQ(ReadFile(dir / "piped"), text);

    std::filesystem::create_directory(dir / "elsewhere");
    WriteFile(dir / "elsewhere" / "target.txt", "old");
    std::filesystem::create_symlink("elsewhere/target.txt", dir / "link.txt");
    std::filesystem::create_symlink("/nonexistent/place", dir / "dangling.txt");
    result = RunShell(InDir(dir) + kCli + " -o link.txt a.zqs");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: link.txt\n");
    EXPECT_EQ(TypeOf(dir / "link.txt"), "link");
    EXPECT_EQ(ReadFile(dir / "elsewhere" / "target.txt"), text);
    result = RunShell(InDir(dir) + kCli + " -o dangling.txt a.zqs");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "logivorn-cli: a.zqs: Cannot create file \"dangling.txt\". No such file or directory.\n");
    EXPECT_EQ(TypeOf(dir / "dangling.txt"), "link");
    // A pipe at the name the program chose for a log's text, with no one to
    // read it, fails at once rather than hold the decode up.
    result = RunShell(InDir(dir) + "mkfifo p.txt && cp a.zqs p.zqs && timeout 10 " + kCli + " p.zqs");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "logivorn-cli: p.zqs: Cannot create file \"p.txt\". No such device or address.\n");
    EXPECT_EQ(TypeOf(dir / "p.txt"), "fifo");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.zqs", "dangling.txt", "elsewhere", "link.txt",
                                                     "p.txt", "p.zqs", "pipe", "piped"}));
}

// Outputs are checked against each other and against the command's logs by
// the files they lead to, before anything is written, one at a time or
// several at once: the log whose output clashes is refused, the rest go on.
TEST(Faults, OutputsThatClashAreRefusedBeforeAnythingIsWrittenInEveryMode)
{
    for (const char* jobs : {"-j1", "-j2"}) {
        TempDir dir;
        std::filesystem::create_directory(dir / "d");
        std::filesystem::create_directory_symlink("d", dir / "e");
        WriteFile(dir / "d" / "a.zqs", kAbcLine);
        WriteFile(dir / "d" / "a", kPolishLine);
        // Another log, named as the first one's output.
        WriteFile(dir / "d" / "b.zqs", kAbcLine);
        WriteFile(dir / "d" / "b.txt", kPolishLine);

        CommandResult result = RunShell(InDir(dir) + kCli + " " + jobs + " d/a.zqs e/a");
        EXPECT_EQ(result.status, 1) << jobs;
        EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: d/a.txt\n") << jobs;
        EXPECT_EQ(result.err,
                  "logivorn-cli: e/a: Cannot create file \"e/a.txt\". It holds the text of an earlier log of "
                  "this command.\n"
                  "logivorn-cli: zdekodowano 1 z 2 logów\n")
            << jobs;
        EXPECT_EQ(ReadFile(dir / "d" / "a.txt"),
                  "\xEF\xBB\xBF"
                  "abc")
            << jobs;

        result = RunShell(InDir(dir) + kCli + " " + jobs + " d/b.zqs d/b.txt");
        EXPECT_EQ(result.status, 1) << jobs;
        EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: d/b.txt.txt\n") << jobs;
        EXPECT_EQ(
            result.err,
            "logivorn-cli: d/b.zqs: Cannot create file \"d/b.txt\". It is another log of this command.\n"
            "logivorn-cli: zdekodowano 1 z 2 logów\n")
            << jobs;
        EXPECT_EQ(ReadFile(dir / "d" / "b.txt"), kPolishLine) << jobs;
        EXPECT_EQ(BytesToHex(ReadFile(dir / "d" / "b.txt.txt")), kPolishDecodedFileHex) << jobs;
    }
}

// Where the system lets no more threads start, the batch goes on with
// fewer, or with none but its own, and every log is decoded.
TEST(Faults, ThreadsThatCannotStartLeaveFewerWorkersNotFailures)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    std::filesystem::create_directory(dir / "logs");
    chmod((dir / "logs").c_str(), 0777);
    WriteLog(dir / "logs" / "big.zqs", 3 << 20);
    for (int n = 0; n < 20; ++n) {
        WriteFile(dir / "logs" / ("log" + std::to_string(n) + ".zqs"), kAbcLine);
    }
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's runtime needs a thread of its own";
#endif
    RunShell(InDir(dir) + kCli + " -c logs/big.zqs >expected");
    // Only the shell itself may run as that user: no thread can start (nor
    // the leak checker's, which is not what is tested here). A copy of the
    // program, since the user may not reach the build's folder.
    std::filesystem::copy_file(LOGIVORN_CLI, dir / "logivorn-cli");
    const CommandResult result =
        RunShell(InDir(dir) + AsAnotherUser() +
                 "bash -c 'ulimit -u 1 && ASAN_OPTIONS=detect_leaks=0 exec ./logivorn-cli"
                 " -j 60 -r logs'");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ReadFile(dir / "logs" / "big.txt") == ReadFile(dir / "expected"));
    EXPECT_EQ(ReadFile(dir / "logs" / "log19.txt"),
              "\xEF\xBB\xBF"
              "abc");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"expected", "logivorn-cli", "logs"}));
    EXPECT_EQ(RunShell(InDir(dir) + "ls -A logs | grep -c '^[.]logivorn'").out, "0\n");
}

// More logs in flight than any fixed table would hold: every one of them
// stalls on a pipe with its temporary file made, then all end.
TEST(Faults, ManyLogsInFlightAtOnceAllDecode)
{
    TempDir dir;
    constexpr int kLogs = 70;
    std::string script = InDir(dir);
    for (int n = 0; n < kLogs; ++n) {
        const std::string log = "f" + std::to_string(n) + ".zqs";
        // The writer holds the pipe open, writing nothing, for a while.
        script += "mkfifo " + log + " && { sleep 2 >" + log + " & }\n";
    }
    // Writers that never met their reader are not left behind.
    script += kCli + " -j " + std::to_string(kLogs) +
              " f*.zqs; status=$?; kill $(jobs -p) 2>/dev/null; exit $status";
    // Each pipe ends empty: a text without a digest, told as an empty log.
    const CommandResult result = RunShell(script);
    EXPECT_EQ(result.status, 3) << result.err.substr(0, 300);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), kLogs);
    EXPECT_EQ(result.err.find("plik jest pusty.\n"), result.err.find('\n') - 16);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), kLogs);
    EXPECT_EQ(ReadFile(dir / "f69.txt"), "\xEF\xBB\xBF");
}

// Stop signals, and kills, at random moments of a batch several at once,
// of logs and of an archive's: the program ends by the signal, and no
// temporary file is left, of any size, nor any text that is not whole.
TEST(Faults, StopSignalsAtRandomMomentsOfAParallelBatchLeaveNoTemporaryFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "logs");
    for (int n = 0; n < 1500; ++n) {
        WriteFile(dir / "logs" / ("log" + std::to_string(n) + ".zqs"), kAbcLine);
    }
    WriteLog(dir / "logs" / "big.zqs", 2 << 20);
    WriteLog(dir / "big2.zqs", 2 << 20);
    ASSERT_EQ(
        RunShell(InDir(dir) + "cp big2.zqs big3.zqs && python3 -c 'import zipfile\n"
                              "with zipfile.ZipFile(\"logs/big.zip\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
                              "    z.write(\"big2.zqs\"); z.write(\"big3.zqs\")'")
            .status,
        0);
    // The moments are drawn from the time one whole batch takes on this
    // machine, so that a fast one is stopped mid-batch as often as a slow
    // one; the signals take turns, so both are sent.
    const std::string batch = "env --default-signal " + kCli + " -j 8 -r logs >/dev/null 2>&1";
    const std::string script = InDir(dir) + "start=$(date +%s%N); " + batch +
                               "; took=$((($(date +%s%N) - start) / 1000))\n"
                               "rm -rf logs/*.txt logs/big\n"
                               "end=$(($(date +%s) + 6)); rounds=0\n"
                               "while [ $(date +%s) -lt $end ] || [ $rounds -lt 4 ]; do\n"
                               "  " +
                               batch +
                               " & pid=$!\n"
                               "  wait_us=$((took * $(shuf -i 5-90 -n 1) / 100))\n"
                               "  sleep $(printf '%d.%06d' $((wait_us / 1000000)) $((wait_us % 1000000)))\n"
                               "  signal=TERM; [ $((rounds % 2)) = 1 ] && signal=KILL\n"
                               "  kill -$signal $pid; wait $pid; echo $? >>statuses\n"
                               "  find logs -name '.logivorn*' >>leftovers\n"
                               "  for t in logs/big.txt logs/big/big2.txt logs/big/big3.txt; do\n"
                               "    [ ! -e $t ] || [ $(stat -c %s $t) = " +
                               std::to_string(3 + (2 << 20)) +
                               " ] || echo $t >>partial\n"
                               "  done\n"
                               "  rm -rf logs/*.txt logs/big; rounds=$((rounds + 1))\n"
                               "done\n"
                               "echo $rounds";
    const CommandResult result = RunShell(script);
    EXPECT_GE(std::stoi(result.out), 3) << result.err;
    EXPECT_EQ(ReadFile(dir / "leftovers"), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "partial"));
    const std::string statuses = ReadFile(dir / "statuses");
    // Ended by the signal, or finished before it came.
    EXPECT_EQ(statuses.find_first_not_of("01437\n"), std::string::npos) << statuses;
    EXPECT_NE(statuses.find("137"), std::string::npos) << statuses;
    EXPECT_NE(statuses.find("143"), std::string::npos) << statuses;
}

// One bad entry below a folder costs only itself: it is reported, the rest
// is decoded, and the status says that something failed.
TEST(Faults, RecursiveDecodeReportsBadEntriesAndGoesOn)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    std::filesystem::create_directories(dir / "logs" / "locked");
    chmod((dir / "logs").c_str(), 0777);
    WriteFile(dir / "logs" / "a.zqs", kAbcLine);
    WriteFile(dir / "logs" / "locked" / "hidden.zqs", kAbcLine);
    WriteFile(dir / "logs" / "z.zqs", kAbcLine);
    std::filesystem::create_symlink("x.zqs", dir / "logs" / "x.zqs");
    chmod((dir / "logs" / "locked").c_str(), 0);
    const CommandResult result = RunShell(InDir(dir) + AsAnotherUser() + kCli + " -r logs");
    chmod((dir / "logs" / "locked").c_str(), 0755);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "Plik zdekodowany prawidłowo: logs/a.txt\nPlik zdekodowany prawidłowo: logs/z.txt\n");
    EXPECT_EQ(
        result.err,
        "logivorn-cli: logs/locked: Cannot read folder \"logs/locked\". Permission denied.\n"
        "logivorn-cli: logs/x.zqs: Cannot open file \"logs/x.zqs\". Too many levels of symbolic links.\n"
        "logivorn-cli: zdekodowano 2 z 3 logów\n");
}

// The rights of a new output come from the umask also where /proc is not
// there (a chroot, a sandbox).
TEST(Faults, UmaskIsKeptWithoutProc)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    chmod((dir / "a.zqs").c_str(), 0644);
    const CommandResult result =
        RunShell(InDir(dir) + "unshare -m sh -c 'mount -t tmpfs none /proc || exit 99; umask 077; " + kCli +
                 " a.zqs'");
    // The sanitizers cannot run without /proc.
    if (result.status == 99 || result.err.find("Sanitizer") != std::string::npos) {
        GTEST_SKIP() << "cannot hide /proc here: " << result.err.substr(0, 200);
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ModeOf(dir / "a.txt"), "600");
}

}  // namespace
