// logivorn-cli built for Windows, run under Wine beside the Linux build:
// the same logs give the same bytes, messages and exit statuses. The
// Windows programs are named in LOGIVORN_WINDOWS_CLIS (separated by ":");
// without it there is nothing to compare and the tests are skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace testing_support;

const std::string kWineRun = ShellQuoted(LOGIVORN_WINE_RUN);

std::vector<std::string> WindowsClis()
{
    std::vector<std::string> programs;
    const char* list = std::getenv("LOGIVORN_WINDOWS_CLIS");
    std::istringstream names(list != nullptr ? list : "");
    for (std::string name; std::getline(names, name, ':');) {
        if (!name.empty()) {
            programs.push_back(name);
        }
    }
    return programs;
}

// Runs a command of the form "CLI arguments" in dir with each program in
// turn: first the Linux build, then each Windows one.
struct ProgramRun {
    std::string program;
    CommandResult result;
};

// Each program's run may be looked at, and its outputs taken away, before
// the next program runs.
std::vector<ProgramRun> RunEach(const TempDir& dir, const std::string& arguments,
                                const std::function<void(const ProgramRun&)>& after = {})
{
    std::vector<std::string> commands = {ShellQuoted(LOGIVORN_CLI)};
    for (const std::string& windows : WindowsClis()) {
        commands.push_back(kWineRun + " " + ShellQuoted(windows));
    }
    std::vector<ProgramRun> runs;
    for (const std::string& command : commands) {
        runs.push_back({command, RunShell("cd " + ShellQuoted(dir.Path().string()) + " && " + command + " " +
                                          arguments)});
        if (after) {
            after(runs.back());
        }
    }
    return runs;
}

// Windows writes paths with its own separator.
std::string WithSlashes(std::string text)
{
    for (char& c : text) {
        c = c == '\\' ? '/' : c;
    }
    return text;
}

class WindowsCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (WindowsClis().empty()) {
            GTEST_SKIP() << "LOGIVORN_WINDOWS_CLIS names no Windows build";
        }
    }
};

// Each program decodes the same logs, one after another; its outputs, and
// its -c output, must be those of the Linux build to the byte.
TEST_F(WindowsCli, DecodesEveryLogAsLinuxDoes)
{
    TempDir dir;
    WriteFile(dir / "empty.zqs", kEmptyPayloadLine);
    WriteFile(dir / "abc.zqs", std::string(kAbcLine) + "\r\nsecond line\n");
    WriteFile(dir / "zażółć.zqs", kPolishLine);
    std::filesystem::create_directory(dir / "źdźbło");
    WriteLog(dir / "źdźbło" / "big.ZQS", 3 << 20);
    WriteFile(dir / "odd.zqs", "00" + std::string(kAbcLine));  // untagged: taken whole
    const std::string arguments = " empty.zqs abc.zqs zażółć.zqs źdźbło/big.ZQS odd.zqs";
    const char* outputs[] = {"empty.txt", "abc.txt", "zażółć.txt", "źdźbło/big.txt", "odd.txt"};

    std::vector<std::string> texts;
    std::vector<std::string> messages;
    std::vector<std::string> piped;
    RunEach(dir, arguments, [&](const ProgramRun& run) {
        EXPECT_EQ(run.result.status, 0) << run.program << run.result.err;
        messages.push_back(WithSlashes(run.result.out));
        std::string all;
        for (const char* output : outputs) {
            all += ReadFile(dir / output);
            std::filesystem::remove(dir / output);
        }
        texts.push_back(all);
    });
    for (const ProgramRun& run : RunEach(dir, "-c" + arguments)) {
        EXPECT_EQ(run.result.status, 0) << run.program << run.result.err;
        piped.push_back(run.result.out);
    }
    EXPECT_EQ(messages[0],
              "Plik zdekodowany prawidłowo: empty.txt\n"
              "Plik zdekodowany prawidłowo: abc.txt\n"
              "Plik zdekodowany prawidłowo: zażółć.txt\n"
              "Plik zdekodowany prawidłowo: źdźbło/big.txt\n"
              "Plik zdekodowany prawidłowo: odd.txt\n");
    EXPECT_TRUE(piped[0] == texts[0]);
    for (std::size_t n = 1; n < texts.size(); ++n) {
        EXPECT_EQ(messages[n], messages[0]) << WindowsClis()[n - 1];
        EXPECT_TRUE(texts[n] == texts[0]) << WindowsClis()[n - 1];
        EXPECT_TRUE(piped[n] == texts[0]) << WindowsClis()[n - 1];
    }

    // Replacing an old output, in the current folder and below it.
    RunEach(dir, "abc.zqs źdźbło/big.ZQS", [&](const ProgramRun& run) {
        EXPECT_EQ(run.result.status, 0) << run.program << run.result.err;
        EXPECT_EQ(ReadFile(dir / "abc.txt"),
                  "\xEF\xBB\xBF"
                  "abc")
            << run.program;
        WriteFile(dir / "abc.txt", "old");
        WriteFile(dir / "źdźbło" / "big.txt", "old");
    });
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"abc.txt", "abc.zqs", "empty.zqs", "odd.zqs",
                                                     "zażółć.zqs", "źdźbło"}));
}

TEST_F(WindowsCli, EncodesAsLinuxDoes)
{
    TempDir dir;
    // Ctrl-Z and CR LF pass through standard input untouched.
    WriteFile(dir / "in.txt", "\xEF\xBB\xBFZażółć gęślą jaźń\r\n\x1A po Ctrl-Z – „€”\n");
    for (const std::string& arguments :
         {std::string("--encode in.txt -"), std::string("--encode - - <in.txt")}) {
        const std::vector<ProgramRun> runs = RunEach(dir, arguments);
        for (const ProgramRun& run : runs) {
            EXPECT_EQ(run.result.status, 0) << run.program << run.result.err;
            EXPECT_TRUE(run.result.out == runs[0].result.out) << run.program << " " << arguments;
        }
    }
}

TEST_F(WindowsCli, FailsWithTheSameMessagesAndStatuses)
{
    TempDir dir;
    WriteFile(dir / "bad.zqs", "XY" + std::string(kAbcLine));
    std::filesystem::create_directory(dir / "folder.zqs");
    struct Case {
        std::string arguments;
        std::string error;
    };
    const Case cases[] = {
        {"bad.zqs", "logivorn-cli: bad.zqs: Wykryto błąd integralności.\n"},
        {"missing.zqs",
         "logivorn-cli: missing.zqs: Cannot open file \"missing.zqs\". No such file or directory.\n"},
        {"folder.zqs", "logivorn-cli: folder.zqs: Cannot read file \"folder.zqs\". Is a directory.\n"},
        {"-c bad.zqs", "logivorn-cli: bad.zqs: Wykryto błąd integralności.\n"},
    };
    for (const Case& c : cases) {
        for (const ProgramRun& run : RunEach(dir, c.arguments)) {
            EXPECT_EQ(run.result.status, 1) << run.program << " " << c.arguments;
            EXPECT_EQ(run.result.err, c.error) << run.program;
        }
    }
    for (const ProgramRun& run : RunEach(dir, "--bogus")) {
        EXPECT_EQ(run.result.status, 2) << run.program;
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"bad.zqs", "folder.zqs"}));
}

}  // namespace
