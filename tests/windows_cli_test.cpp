// logivorn-cli built for Windows, run under Wine beside the Linux build:
// the same logs give the same bytes, messages and exit statuses. The
// Windows programs are named in LOGIVORN_WINDOWS_CLIS (separated by ":");
// without it there is nothing to compare and the tests are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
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
    // odd.zqs has no digest: decoded, with the warning's status.
    RunEach(dir, arguments, [&](const ProgramRun& run) {
        EXPECT_EQ(run.result.status, 3) << run.program << run.result.err;
        messages.push_back(WithSlashes(run.result.out));
        std::string all;
        for (const char* output : outputs) {
            all += ReadFile(dir / output);
            std::filesystem::remove(dir / output);
        }
        texts.push_back(all);
    });
    for (const ProgramRun& run : RunEach(dir, "-c" + arguments)) {
        EXPECT_EQ(run.result.status, 3) << run.program << run.result.err;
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

// Every text below its folder, by path relative to the folder, with its
// bytes; the folder is taken away.
std::vector<std::pair<std::string, std::string>> TakeTexts(const std::filesystem::path& folder)
{
    std::vector<std::pair<std::string, std::string>> texts;
    if (!std::filesystem::exists(folder)) {
        return texts;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            texts.emplace_back(entry.path().lexically_relative(folder).string(), ReadFile(entry.path()));
        }
    }
    std::sort(texts.begin(), texts.end());
    std::filesystem::remove_all(folder);
    return texts;
}

// What each program said and wrote for an archive, its texts taken from
// their folder after each run; every Windows program's the same as Linux's.
struct ArchiveRuns {
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<std::vector<std::pair<std::string, std::string>>> texts;

    void Take(const ProgramRun& run, const std::filesystem::path& folder)
    {
        messages.push_back(WithSlashes(run.result.out));
        errors.push_back(run.result.err);
        texts.push_back(TakeTexts(folder));
    }

    void ExpectAlike() const
    {
        for (std::size_t n = 1; n < messages.size(); ++n) {
            const std::string& program = WindowsClis()[n - 1];
            EXPECT_EQ(messages[n], messages[0]) << program;
            EXPECT_EQ(errors[n], errors[0]) << program;
            ASSERT_EQ(texts[n].size(), texts[0].size()) << program;
            for (std::size_t k = 0; k < texts[0].size(); ++k) {
                EXPECT_EQ(WithSlashes(texts[n][k].first), texts[0][k].first) << program;
                EXPECT_TRUE(texts[n][k].second == texts[0][k].second) << program << " " << texts[0][k].first;
            }
        }
    }
};

// One archive, made by Python's zipfile, with folders, names in UTF-8 and in
// the DOS code page, a name with backslashes, a big deflated log, and
// members to refuse: each program writes the same texts under the same
// names, says the same, and ends with the same status.
TEST_F(WindowsCli, DecodesArchivesAsLinuxDoes)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "p.zqs", kPolishLine);
    WriteLog(dir / "big.zqs", 2 << 20);
    WriteFile(dir / "recipe.json", R"({"members": [
        {"name": "2026/grudzień/zażółć.zqs", "file": "p.zqs", "deflated": true},
        {"name": "Łódź/żółw.zqs", "file": "p.zqs", "cp852": true},
        {"name": "stare\\a.zqs", "file": "a.zqs"},
        {"name": "big.ZQS", "file": "big.zqs", "deflated": true},
        {"name": "../up.zqs", "file": "a.zqs"},
        {"name": "C:/up.zqs", "file": "a.zqs"},
        {"name": "strumień:a.zqs", "file": "a.zqs"},
        {"name": "link.zqs", "text": "a.zqs", "link": true},
        {"name": "secret.zqs", "file": "a.zqs", "encrypted": true}]})");
    ASSERT_EQ(RunShell("cd " + ShellQuoted(dir.Path().string()) + " && python3 " +
                       ShellQuoted(LOGIVORN_MAKE_ARCHIVE) + " logs.zip recipe.json")
                  .status,
              0);
    ArchiveRuns runs;
    std::vector<std::string> piped;
    RunEach(dir, "logs.zip", [&](const ProgramRun& run) {
        EXPECT_EQ(run.result.status, 1) << run.program << run.result.err;
        runs.Take(run, dir / "logs");
    });
    for (const ProgramRun& run : RunEach(dir, "-c logs.zip")) {
        EXPECT_EQ(run.result.status, 1) << run.program << run.result.err;
        piped.push_back(run.result.out);
    }
    EXPECT_EQ(runs.messages[0],
              "Plik zdekodowany prawidłowo: logs/2026/grudzień/zażółć.txt\n"
              "Plik zdekodowany prawidłowo: logs/Łódź/żółw.txt\n"
              "Plik zdekodowany prawidłowo: logs/stare/a.txt\n"
              "Plik zdekodowany prawidłowo: logs/big.txt\n");
    ASSERT_EQ(runs.texts[0].size(), 4u);
    EXPECT_EQ(runs.texts[0][0].first, "2026/grudzień/zażółć.txt");
    runs.ExpectAlike();
    for (std::size_t n = 1; n < piped.size(); ++n) {
        EXPECT_TRUE(piped[n] == piped[0]) << WindowsClis()[n - 1];
    }
}

// Names made from an archive's and its members' names are ones Explorer
// handles, the same on every system: no final dot or space, no device's
// name, nothing that hides what is shown.
TEST_F(WindowsCli, NamesMadeFromArchivesAreOnesExplorerHandles)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "recipe.json", R"({"members": [
        {"name": "raport./a.zqs", "file": "a.zqs"}, {"name": "dir /c.zqs", "file": "a.zqs"},
        {"name": "con/d.zqs", "file": "a.zqs"}, {"name": "aux.zqs", "file": "a.zqs"},
        {"name": "lpt1 .zqs", "file": "a.zqs"}, {"name": "CONIN$.zqs", "file": "a.zqs"},
        {"name": "a\u202egpj.zqs", "file": "a.zqs"}]})");
    ASSERT_EQ(RunShell("cd " + ShellQuoted(dir.Path().string()) + " && python3 " +
                       ShellQuoted(LOGIVORN_MAKE_ARCHIVE) + " 'Logi.bat .zip' recipe.json")
                  .status,
              0);
    WriteFile(dir / "Logi.bat", "echo ran > ran.txt\r\n");
    ArchiveRuns runs;
    RunEach(dir, "'Logi.bat .zip'", [&](const ProgramRun& run) {
        EXPECT_EQ(run.result.status, 0) << run.program << run.result.err;
        runs.Take(run, dir / "Logi.bat_");
    });
    std::vector<std::string> names;
    for (const auto& [name, text] : runs.texts[0]) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"_CONIN$.txt", "_aux.txt", "_con/d.txt", "_lpt1 .txt",
                                               "a_gpj.txt", "dir_/c.txt", "raport_/a.txt"}));
    runs.ExpectAlike();
    EXPECT_FALSE(std::filesystem::exists(dir / "ran.txt"));
}

// Archives inside an archive, the inner ones inflated to scratch files of
// the user's own: the same texts, messages and status.
TEST_F(WindowsCli, OpensArchivesInsideArchivesAsLinuxDoes)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "p.zqs", kPolishLine);
    const std::string make =
        "cd " + ShellQuoted(dir.Path().string()) + " && python3 " + ShellQuoted(LOGIVORN_MAKE_ARCHIVE) + " ";
    WriteFile(dir / "inner.json",
              R"({"members": [{"name": "grudzień/zażółć.zqs", "file": "p.zqs", "deflated": true},
        {"name": "zły.zqs", "text": "XY"}]})");
    WriteFile(dir / "outer.json", R"({"members": [{"name": "a.zqs", "file": "a.zqs"},
        {"name": "2026/wewn.zip", "file": "wewn.zip", "deflated": true}]})");
    ASSERT_EQ(RunShell(make + "wewn.zip inner.json && " + make + "zewn.zip outer.json").status, 0);
    ArchiveRuns runs;
    RunEach(dir, "zewn.zip", [&](const ProgramRun& run) {
        EXPECT_EQ(run.result.status, 1) << run.program << run.result.err;
        runs.Take(run, dir / "zewn");
    });
    EXPECT_EQ(runs.messages[0],
              "Plik zdekodowany prawidłowo: zewn/a.txt\n"
              "Plik zdekodowany prawidłowo: zewn/2026/wewn/grudzień/zażółć.txt\n");
    EXPECT_EQ(
        runs.errors[0],
        "logivorn-cli: zewn.zip: 2026/wewn.zip: zły.zqs: Wykryto błąd integralności. To nie jest log, tylko "
        "zwykły tekst.\n"
        "logivorn-cli: zdekodowano 2 z 3 logów\n");
    runs.ExpectAlike();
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

// The same failures with the same statuses and messages, except that the
// text for a system's error code is that system's own (checked against it
// by the unit tests on each system).
TEST_F(WindowsCli, FailsWithTheSameMessagesAndStatuses)
{
    TempDir dir;
    WriteFile(dir / "bad.zqs", "XY" + std::string(kAbcLine));
    std::filesystem::create_directory(dir / "folder.zqs");
    struct Case {
        std::string arguments;
        std::string error;
        bool systemText;
    };
    const Case cases[] = {
        {"bad.zqs",
         "logivorn-cli: bad.zqs: Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.\n", false},
        {"missing.zqs", "logivorn-cli: missing.zqs: Cannot open file \"missing.zqs\". ", true},
        // Each system's own words: "Is a directory.", "Access is denied."
        {"folder.zqs", "logivorn-cli: folder.zqs: Cannot read file \"folder.zqs\". ", true},
        {"-c bad.zqs",
         "logivorn-cli: bad.zqs: Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.\n", false},
    };
    for (const Case& c : cases) {
        for (const ProgramRun& run : RunEach(dir, c.arguments)) {
            EXPECT_EQ(run.result.status, 1) << run.program << " " << c.arguments;
            if (c.systemText) {
                EXPECT_EQ(run.result.err.rfind(c.error, 0), 0u) << run.program << run.result.err;
                EXPECT_TRUE(run.result.err.ends_with(".\n")) << run.program << run.result.err;
            } else {
                EXPECT_EQ(run.result.err, c.error) << run.program;
            }
        }
    }
    for (const ProgramRun& run : RunEach(dir, "--bogus")) {
        EXPECT_EQ(run.result.status, 2) << run.program;
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"bad.zqs", "folder.zqs"}));
}

// Runs one Windows program in dir, as a user would from a console.
CommandResult RunWindows(const std::string& program, const TempDir& dir, const std::string& arguments)
{
    return RunShell("cd " + ShellQuoted(dir.Path().string()) + " && " + kWineRun + " " +
                    ShellQuoted(program) + " " + arguments);
}

// Names that Windows would take for something else are files like any
// other: a device's name with an extension, a final dot, a path of any
// length. A device named alone is the device, and a text can be thrown
// away. Two outputs whose names differ in letters' case are one file.
TEST_F(WindowsCli, WindowsNamesAreTakenAsTheyAre)
{
    for (const std::string& program : WindowsClis()) {
        TempDir dir;
        for (const char* log : {"aux.zqs", "CON.zqs", "trail.zqs.", "x.zqs", "X"}) {
            WriteFile(dir / log, kAbcLine);
        }
        std::filesystem::path deep = dir / "deep";
        for (int n = 0; n < 12; ++n) {
            deep /= "folder-with-a-rather-long-name-" + std::to_string(n);
        }
        std::filesystem::create_directories(deep);
        WriteFile(deep / "long.zqs", kAbcLine);

        CommandResult result = RunWindows(program, dir, "aux.zqs CON.zqs trail.zqs.");
        EXPECT_EQ(result.status, 0) << program << result.err;
        EXPECT_EQ(result.out,
                  "Plik zdekodowany prawidłowo: aux.txt\n"
                  "Plik zdekodowany prawidłowo: CON.txt\n"
                  "Plik zdekodowany prawidłowo: trail.txt.\n")
            << program;
        for (const char* output : {"aux.txt", "CON.txt", "trail.txt."}) {
            EXPECT_EQ(ReadFile(dir / output),
                      "\xEF\xBB\xBF"
                      "abc")
                << program << " " << output;
        }

        result = RunWindows(program, dir, "-r deep");
        EXPECT_EQ(result.status, 0) << program << result.err;
        EXPECT_EQ(ReadFile(deep / "long.txt"),
                  "\xEF\xBB\xBF"
                  "abc")
            << program;

        result = RunWindows(program, dir, "-o NUL x.zqs");
        EXPECT_EQ(result.status, 0) << program << result.err;
        EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: NUL\n") << program;

        result = RunWindows(program, dir, "x.zqs X");
        EXPECT_EQ(result.status, 1) << program;
        EXPECT_EQ(
            result.err,
            "logivorn-cli: X: Cannot create file \"X.txt\". It holds the text of an earlier log of this "
            "command.\n"
            "logivorn-cli: zdekodowano 1 z 2 logów\n")
            << program;
        EXPECT_EQ(dir.Names(),
                  (std::vector<std::string>{"CON.txt", "CON.zqs", "X", "aux.txt", "aux.zqs", "deep",
                                            "trail.txt.", "trail.zqs.", "x.txt", "x.zqs"}))
            << program;
    }
}

// Logs mangled on their way are repaired as the Linux build repairs them,
// the Windows build's text waiting in the system's temporary folder.
TEST_F(WindowsCli, RepairsMangledLogsAsLinuxDoes)
{
    TempDir dir;
    WriteFile(dir / "notatnik.zqs", Utf16LittleEndian(std::string(kPolishLine) + "\r\n"));
    const std::string line = kPolishLine;
    WriteFile(dir / "poczta.zqs", line.substr(0, 76) + "\r\n" + line.substr(76) + "\r\n");
    std::vector<std::string> texts;
    for (const ProgramRun& run : RunEach(dir, "-c notatnik.zqs poczta.zqs")) {
        EXPECT_EQ(run.result.status, 0) << run.program << run.result.err;
        EXPECT_EQ(run.result.err,
                  "logivorn-cli: notatnik.zqs: naprawiono: zapisany w UTF-16 LE.\n"
                  "logivorn-cli: poczta.zqs: naprawiono: złączono 2 wiersze.\n")
            << run.program;
        texts.push_back(run.result.out);
    }
    for (const std::string& text : texts) {
        EXPECT_EQ(BytesToHex(text), std::string(kPolishDecodedFileHex) + kPolishDecodedFileHex);
    }
}

// A replaced output keeps its attributes, hidden among them.
TEST_F(WindowsCli, ReplacedOutputKeepsItsAttributes)
{
    for (const std::string& program : WindowsClis()) {
        TempDir dir;
        WriteFile(dir / "a.zqs", kAbcLine);
        WriteFile(dir / "a.txt", "old");
        const CommandResult result = RunShell("cd " + ShellQuoted(dir.Path().string()) + " && " + kWineRun +
                                              " attrib +h a.txt && " + kWineRun + " " + ShellQuoted(program) +
                                              " a.zqs >/dev/null && " + kWineRun + " attrib a.txt");
        EXPECT_EQ(result.status, 0) << program << result.err;
        EXPECT_NE(result.out.find("H "), std::string::npos) << program << result.out;
        EXPECT_EQ(ReadFile(dir / "a.txt"),
                  "\xEF\xBB\xBF"
                  "abc")
            << program;
    }
}

// Ctrl-C at random moments of a batch: the program ends at once, and no
// temporary file is left with a text in it. (Wine turns an interrupt
// signal to the Windows process into Ctrl-C.)
TEST_F(WindowsCli, ControlCDuringABatchLeavesNoTemporaryFile)
{
    for (const std::string& program : WindowsClis()) {
        TempDir dir;
        // A name of its own, to find the Windows process by.
        const std::string folder = "logs-" + dir.Path().filename().string();
        std::filesystem::create_directory(dir / folder);
        for (int n = 0; n < 1500; ++n) {
            WriteFile(dir / folder / ("log" + std::to_string(n) + ".zqs"), kAbcLine);
        }
        const std::string script =
            "cd " + ShellQuoted(dir.Path().string()) +
            "\n"
            "for round in 1 2 3; do\n"
            "  " +
            kWineRun + " " + ShellQuoted(program) + " -r " + folder +
            " >/dev/null 2>&1 & started=$!\n"
            "  for i in $(seq 100); do\n"
            "    pid=$(pgrep -f 'logivorn-cli[.]exe -r " +
            folder +
            "$' | head -1)\n"
            "    [ -n \"$pid\" ] && ls " +
            folder +
            " | grep -q txt && break; sleep 0.1\n"
            "  done\n"
            "  sleep 0.$(shuf -i 0-9 -n 1)\n"
            "  kill -INT $pid\n"
            // Under Wine a Ctrl-C is at times not acted on for over a
            // minute, cause unknown: it is pressed again after 30 s, as a
            // user would, and told. A program that still does not end is a
            // failure of this test, not a hang of the run.
            "  for i in $(seq 300); do kill -0 $started 2>/dev/null || break; sleep 0.1; done\n"
            "  kill -0 $started 2>/dev/null && { echo again >>pressed; kill -INT $pid; }\n"
            "  for i in $(seq 600); do kill -0 $started 2>/dev/null || break; sleep 0.1; done\n"
            "  kill -0 $started 2>/dev/null && { echo hung >>statuses; kill -KILL $pid; }\n"
            "  wait $started; echo $? >>statuses\n"
            "  ls -A " +
            folder +
            " | grep '^[.]logivorn' >>leftovers\n"
            "  rm -f " +
            folder + "/*.txt " + folder +
            "/.logivorn*\n"
            "done";
        RunShell(script);
        EXPECT_EQ(ReadFile(dir / "leftovers"), "") << program;
        if (std::filesystem::exists(dir / "pressed")) {
            std::cout << program << ": Ctrl-C pressed again in " << ReadFile(dir / "pressed").size() / 6
                      << " of 3 rounds\n";
        }
        // 0xC000013A, as Windows ends a program by Ctrl-C.
        EXPECT_EQ(ReadFile(dir / "statuses"), "58\n58\n58\n") << program;
    }
}

// Windows shells leave wildcards to the program: "*" and "?" outside quotes
// are expanded as Windows programs expand them, a pattern that matches
// nothing is a name not found, and "/?" asks for help, which speaks of the
// console's own ways to stop a program.
TEST_F(WindowsCli, FollowsTheConsolesHabits)
{
    for (const std::string& program : WindowsClis()) {
        TempDir dir;
        for (const char* log : {"l1.zqs", "l2.zqs", "l10.zqs"}) {
            WriteFile(dir / log, kAbcLine);
        }
        WriteFile(dir / "notes.txt", "not a log");
        CommandResult result = RunWindows(program, dir, "'l?.zqs'");
        EXPECT_EQ(result.status, 0) << program << result.err;
        EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: l1.txt\nPlik zdekodowany prawidłowo: l2.txt\n")
            << program;
        result = RunWindows(program, dir, "'*.zqs'");
        EXPECT_EQ(result.status, 0) << program << result.err;
        EXPECT_EQ(result.out,
                  "Plik zdekodowany prawidłowo: l1.txt\nPlik zdekodowany prawidłowo: l10.txt\n"
                  "Plik zdekodowany prawidłowo: l2.txt\n")
            << program;
        // Wine quotes an argument with a space in it.
        result = RunWindows(program, dir, "'x *.zqs' 'none*.zqs'");
        EXPECT_EQ(result.status, 1) << program;
        EXPECT_EQ(result.err.rfind("logivorn-cli: x *.zqs: Cannot open file \"x *.zqs\". ", 0), 0u)
            << result.err;
        EXPECT_NE(result.err.find("\nlogivorn-cli: none*.zqs: Cannot open file \"none*.zqs\". "),
                  std::string::npos)
            << result.err;
        // A name that a wildcard matched is a file's, even one like an option.
        TempDir dashes;
        WriteFile(dashes / "a.zqs", kAbcLine);
        WriteFile(dashes / "-ob.zqs", kAbcLine);
        result = RunWindows(program, dashes, "'*.zqs'");
        EXPECT_EQ(result.status, 0) << program << result.err;
        EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: .\\-ob.txt\nPlik zdekodowany prawidłowo: a.txt\n")
            << program;
        EXPECT_EQ(dashes.Names(), (std::vector<std::string>{"-ob.txt", "-ob.zqs", "a.txt", "a.zqs"}))
            << program;
        result = RunWindows(program, dir, "'/?'");
        EXPECT_EQ(result.status, 0) << program;
        EXPECT_NE(result.out.find("--encode"), std::string::npos) << program;
        EXPECT_NE(result.out.find("Ctrl+C, Ctrl+Break"), std::string::npos) << program;
        EXPECT_EQ(result.out.find("Sygnał"), std::string::npos) << program;
    }
}

// In a console window (Wine makes one of a terminal), a decoded text shows
// as letters, through the console's wide output, without its byte-order
// mark; to a pipe it stays the bytes of the .txt (DecodesEveryLogAsLinuxDoes).
TEST_F(WindowsCli, TextToAConsoleShowsItsLetters)
{
    for (const std::string& program : WindowsClis()) {
        TempDir dir;
        WriteFile(dir / "p.zqs", kPolishLine);
        const std::string inner = "cd " + ShellQuoted(dir.Path().string()) + " && " + kWineRun + " " +
                                  ShellQuoted(program) + " -c p.zqs";
        const CommandResult result = RunShell("script -qec " + ShellQuoted(inner) + " /dev/null");
        EXPECT_EQ(result.status, 0) << program << result.err;
        EXPECT_NE(result.out.find("Zażółć gęślą jaźń"), std::string::npos) << program << result.out;
        EXPECT_EQ(result.out.find("\xEF\xBB\xBF"), std::string::npos) << program;
    }
}

}  // namespace
