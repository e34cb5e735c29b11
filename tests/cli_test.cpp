// logivorn-cli as a script sees it: exit statuses, and what goes to which stream.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace testing_support;

using Result = CommandResult;

// Runs logivorn-cli in dir, with stdin from a file when given.
Result RunCli(const TempDir& dir, const std::vector<std::string>& arguments,
              const std::string& stdinFile = "/dev/null")
{
    std::string command = "cd " + ShellQuoted(dir.Path().string()) + " && " + ShellQuoted(LOGIVORN_CLI);
    for (const std::string& argument : arguments) {
        command += " " + ShellQuoted(argument);
    }
    return RunShell(command + " <" + ShellQuoted(stdinFile));
}

TEST(Cli, DecodesEveryFileAndReportsEachFailureWithoutStopping)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "bad.zqs", "XYZ");
    WriteFile(dir / "p.zqs", kPolishLine);
    const Result result = RunCli(dir, {"a.zqs", "bad.zqs", "missing.zqs", "p.zqs"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: a.txt\nPlik zdekodowany prawidłowo: p.txt\n");
    EXPECT_EQ(result.err,
              "logivorn-cli: bad.zqs: Wykryto błąd integralności.\n"
              "logivorn-cli: missing.zqs: Cannot open file \"missing.zqs\". No such file or directory.\n");
    EXPECT_EQ(BytesToHex(ReadFile(dir / "p.txt")), kPolishDecodedFileHex);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.txt"));
}

TEST(Cli, ExitsZeroWhenAllDecode)
{
    TempDir dir;
    WriteFile(dir / "-a.zqs", kAbcLine);
    const Result result = RunCli(dir, {"--", "-a.zqs"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: -a.txt\n");
    EXPECT_EQ(result.err, "");
}

TEST(Cli, StdoutCarriesExactlyTheDecodedBytes)
{
    TempDir dir;
    WriteFile(dir / "p.zqs", kPolishLine);
    WriteFile(dir / "a.zqs", kAbcLine);
    Result result = RunCli(dir, {"-c", "p.zqs", "a.zqs"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(BytesToHex(result.out), std::string(kPolishDecodedFileHex) + "EFBBBF616263");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "p.txt"));

    WriteFile(dir / "bad.zqs",
              "5FA9DD883F9B0E0C1F1CAB12113C2B41231B71864A40A8CBEAADB29338D437754A5105FB0FB2F77F");
    result = RunCli(dir, {"--stdout", "bad.zqs"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "logivorn-cli: bad.zqs: Wykryto błąd integralności.\n");
}

TEST(Cli, UsageErrorsExitTwo)
{
    TempDir dir;
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"--bogus", "a.zqs"}, {"-x"}, {"--encode", "in"}, {"-c"}}) {
        const Result result = RunCli(dir, arguments);
        EXPECT_EQ(result.status, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("--help"), std::string::npos);
    }
}

TEST(Cli, HelpAndVersionGoToStdout)
{
    TempDir dir;
    Result result = RunCli(dir, {"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "logivorn-cli 1.0.0.0\n");
    result = RunCli(dir, {"-h"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--encode"), std::string::npos);
}

TEST(Cli, EncodeRoundTripsThroughTheDecoder)
{
    TempDir dir;
    const std::string text = "Zażółć gęślą jaźń\nDruga linia – „cytat” €\r\n";
    WriteFile(dir / "in.txt", "\xEF\xBB\xBF" + text);
    Result result = RunCli(dir, {"--encode", "in.txt", "log.zqs"});
    EXPECT_EQ(result.status, 0) << result.err;
    result = RunCli(dir, {"log.zqs"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadFile(dir / "log.txt"), "\xEF\xBB\xBF" + text);

    WriteFile(dir / "abc.txt", "abc");
    result = RunCli(dir, {"--encode", "-", "-"}, (dir / "abc.txt").string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(kAbcLine) + "\n");
}

TEST(Cli, EncodeRefusesAnUnencodableCharacterAndWritesNothing)
{
    TempDir dir;
    WriteFile(dir / "in.txt", "ok\nsmile \xF0\x9F\x98\x80\n");
    WriteFile(dir / "log.zqs", "old");
    const Result result = RunCli(dir, {"--encode", "in.txt", "log.zqs"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "logivorn-cli: in.txt: Znaku U+1F600 \"\xF0\x9F\x98\x80\" w wierszu 2 nie ma w stronie kodowej "
              "Windows-1250.\n");
    EXPECT_EQ(ReadFile(dir / "log.zqs"), "old");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.txt", "log.zqs"}));
}

}  // namespace
