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
    // Each piece goes through ShellQuoted, so names with spaces, a leading dash or Polish letters
    // reach the program as single arguments. The cd makes every relative name in these tests
    // resolve inside the temporary folder, and because of the && the program never runs if the cd
    // fails.
    std::string command = "cd " + ShellQuoted(dir.Path().string()) + " && " + ShellQuoted(LOGIVORN_CLI);
    for (const std::string& argument : arguments) {
        command += " " + ShellQuoted(argument);
    }
    // Standard input comes from the named file, /dev/null by default. A run that reads standard
    // input then sees end of file at once instead of waiting on a terminal.
    return RunShell(command + " <" + ShellQuoted(stdinFile));
}

// The four logs are a sound one, a plain-text file, a name that does not exist and a log with
// Polish text. Decoding goes on past both failures: the two successes are reported on stdout and
// the two errors on stderr, in argument order, followed by a tally of 2 of 4 and status 1.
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
              "logivorn-cli: bad.zqs: Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.\n"
              "logivorn-cli: missing.zqs: Cannot open file \"missing.zqs\". No such file or directory.\n"
              "logivorn-cli: zdekodowano 2 z 4 logów\n");
    EXPECT_EQ(BytesToHex(ReadFile(dir / "p.txt")), kPolishDecodedFileHex);
    // A log that fails leaves no text behind under the name its text would have had.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.txt"));
}

TEST(Cli, ExitsZeroWhenAllDecode)
{
    TempDir dir;
    // The name begins with a dash, so "--" ends option parsing. Without it, "-a.zqs" would be read
    // as options.
    WriteFile(dir / "-a.zqs", kAbcLine);
    const Result result = RunCli(dir, {"--", "-a.zqs"});
    EXPECT_EQ(result.status, 0);
    // The text's name keeps the dash; only the .zqs ending is replaced by .txt.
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
    // With -c the texts are sent to stdout back to back, in argument order, with no success lines.
    // The tail of the expected hex is the bytes of kAbcText, so each text keeps its own BOM even
    // when texts are joined.
    EXPECT_EQ(BytesToHex(result.out), std::string(kPolishDecodedFileHex) + "EFBBBF616263");
    EXPECT_EQ(result.err, "");
    // Writing to stdout leaves no .txt file beside the log.
    EXPECT_FALSE(std::filesystem::exists(dir / "p.txt"));

    // The expected message for this content is the one for a file that ends inside its protected
    // line. --stdout is checked here as the long form of -c.
    WriteFile(dir / "bad.zqs",
              "5FA9DD883F9B0E0C1F1CAB12113C2B41231B71864A40A8CBEAADB29338D437754A5105FB0FB2F77F");
    result = RunCli(dir, {"--stdout", "bad.zqs"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "logivorn-cli: bad.zqs: Wykryto błąd integralności. Log jest ucięty: plik kończy się w środku "
              "zabezpieczonego wiersza.\n");
}

TEST(Cli, UsageErrorsExitTwo)
{
    TempDir dir;
    // Each list is a misuse. They are: no arguments; an unknown long option; an unknown short
    // option; --encode with one name; -c with no log; -o with two logs; -r with -o naming a file
    // for a folder; and -c with -o.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"--bogus", "a.zqs"},
                                               {"-x"},
                                               {"--encode", "in"},
                                               {"-c"},
                                               {"-o", "plik.txt", "a.zqs", "b.zqs"},
                                               {"-r", "-o", "plik.txt", "logi"},
                                               {"-c", "-o", "teksty/", "a.zqs"}}) {
        const Result result = RunCli(dir, arguments);
        // The first argument labels a failing case, and the empty list gets an empty label because
        // it has no arguments[0].
        EXPECT_EQ(result.status, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("--help"), std::string::npos);
    }
}

TEST(Cli, HelpAndVersionGoToStdout)
{
    TempDir dir;
    // --version and -h print to stdout and exit 0. Usage errors, by contrast, write only to stderr
    // and exit 2.
    Result result = RunCli(dir, {"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "logivorn-cli 1.0.0.0\n");
    result = RunCli(dir, {"-h"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--encode"), std::string::npos);
    // The help text must mention the signals INT, TERM, HUP and QUIT.
    EXPECT_NE(result.out.find("Sygnał INT, TERM, HUP lub QUIT"), std::string::npos);
}

TEST(Cli, EncodeRoundTripsThroughTheDecoder)
{
    TempDir dir;
    // The text mixes Polish letters, a dash, typographic quotes and the euro sign, and ends in
    // CRLF. The round trip therefore covers non-ASCII characters that the encoder accepts, as
    // status 0 shows, and line ends left as written.
    const std::string text = "Zażółć gęślą jaźń\nDruga linia – „cytat” €\r\n";
    // The input begins with a BOM, and the decoded log must reproduce the whole input byte for
    // byte, BOM included.
    WriteFile(dir / "in.txt", "\xEF\xBB\xBF" + text);
    Result result = RunCli(dir, {"--encode", "in.txt", "log.zqs"});
    EXPECT_EQ(result.status, 0) << result.err;
    result = RunCli(dir, {"log.zqs"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadFile(dir / "log.txt"), "\xEF\xBB\xBF" + text);

    WriteFile(dir / "abc.txt", "abc");
    // "-" serves as both input and output: abc.txt, which has no BOM, is encoded from stdin to
    // stdout. The result equals kAbcLine plus a newline, which ties the abc log used throughout to
    // the text "abc".
    result = RunCli(dir, {"--encode", "-", "-"}, (dir / "abc.txt").string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(kAbcLine) + "\n");
}

TEST(Cli, EncodeRefusesAnUnencodableCharacterAndWritesNothing)
{
    TempDir dir;
    // The second line holds a four-byte UTF-8 character. log.zqs already holds "old", so the test
    // can show that a refused encode neither replaces it nor leaves any other file behind.
    WriteFile(dir / "in.txt", "ok\nsmile \xF0\x9F\x98\x80\n");
    WriteFile(dir / "log.zqs", "old");
    const Result result = RunCli(dir, {"--encode", "in.txt", "log.zqs"});
    EXPECT_EQ(result.status, 1);
    // The message gives the code point, the character itself and its line, counted from 1, which
    // here is 2.
    EXPECT_EQ(result.err,
              "logivorn-cli: in.txt: Znaku U+1F600 \"\xF0\x9F\x98\x80\" w wierszu 2 nie ma w stronie kodowej "
              "Windows-1250.\n");
    EXPECT_EQ(ReadFile(dir / "log.zqs"), "old");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.txt", "log.zqs"}));
}

}  // namespace

namespace {

// kAbcText is what kAbcLine decodes to. The decoded texts in these tests begin with a UTF-8 BOM.
const std::string kAbcText =
    "\xEF\xBB\xBF"
    "abc";

TEST(Cli, OptionsFollowTheGnuConventions)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "e.zqs", kEmptyPayloadLine);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    };
    // Each case gives the arguments, the expected status and the exact stdout. kEmptyPayloadLine
    // decodes to a BOM alone, which is why the second case expects kAbcText followed by one more
    // BOM.
    const Case cases[] = {
        {{"--std", "a.zqs"}, 0, kAbcText},                               // an unambiguous start of --stdout
        {{"a.zqs", "--stdout", "e.zqs"}, 0, kAbcText + "\xEF\xBB\xBF"},  // options anywhere
        {{"--jobs=2", "-c", "a.zqs"}, 0, kAbcText},
        {{"-j", "2", "--output", "x.txt", "a.zqs"}, 0, "Plik zdekodowany prawidłowo: x.txt\n"},
        {{"--output=y.txt", "a.zqs"}, 0, "Plik zdekodowany prawidłowo: y.txt\n"},
        {{"-cj1", "a.zqs"}, 0, kAbcText},  // grouped, the last taking its argument
        {{"--", "-c"}, 1, ""},             // a file named -c
        {{"--encode", "x", "--encode", "y", "z"}, 2, ""},
        {{"--encode=x"}, 2, ""},
        {{"-o", "x.txt", "a.zqs", "e.zqs"}, 2, ""},
        {{"-c", "-o", "x.txt", "a.zqs"}, 2, ""},
        {{"-j0", "a.zqs"}, 2, ""},
        {{"--jobs=many", "a.zqs"}, 2, ""},
        {{"--output"}, 2, ""},
        {{"--bogus", "a.zqs"}, 2, ""},
        {{"-cx", "a.zqs"}, 2, ""},
    };
    for (const Case& c : cases) {
        const Result result = RunCli(dir, c.arguments);
        // The arguments joined with spaces label a failing case, and stderr is added to the status
        // check to show why that case failed.
        std::string command;
        for (const std::string& argument : c.arguments) {
            command += argument + " ";
        }
        EXPECT_EQ(result.status, c.status) << command << result.err;
        EXPECT_EQ(result.out, c.out) << command;
        if (c.status == 2) {
            EXPECT_NE(result.err.find("--help"), std::string::npos) << command;
        }
    }
    // x.txt comes from the "-j 2 --output x.txt" case. The later usage-error cases that also name
    // x.txt leave it holding that same text.
    EXPECT_EQ(ReadFile(dir / "x.txt"), kAbcText);
}

// Many logs of all sizes, some failing, decoded several at once: every text
// as one at a time would write it, and the messages in the order given.
TEST(Cli, SeveralAtOnceKeepTheOrderOfTheLogs)
{
    TempDir dir;
    // -j3 lets three logs be decoded at once, while the output must match what a run of one log at
    // a time would write.
    std::vector<std::string> arguments = {"-j3"};
    std::string expectedOut;
    std::string expectedErr;
    for (int n = 0; n < 30; ++n) {
        const std::string name = "log" + std::to_string(n);
        // n % 7 == 3 picks n = 3, 10, 17 and 24, giving four broken logs. That leaves 26 of 30
        // decoded, which the tally line reports.
        if (n % 7 == 3) {
            WriteFile(dir / (name + ".zqs"), "XY");
            expectedErr += "logivorn-cli: " + name +
                           ".zqs: Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.\n";
        } else {
            // For n divisible by 5 (0, 5, … 25), WriteLog gets 700000 + n; every other n gets n *
            // 997, from 997 up to 28913. This mixes a few large logs in among many small ones.
            WriteLog(dir / (name + ".zqs"), n % 5 == 0 ? std::size_t(700000 + n) : std::size_t(n * 997));
            expectedOut += "Plik zdekodowany prawidłowo: " + name + ".txt\n";
        }
        arguments.push_back(name + ".zqs");
    }
    // Failures appear on stderr in argument order and successes on stdout in argument order, even
    // though logs finish out of order under -j3.
    expectedErr += "logivorn-cli: zdekodowano 26 z 30 logów\n";
    const Result result = RunCli(dir, arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, expectedOut);
    EXPECT_EQ(result.err, expectedErr);
    // Each log with n divisible by 5 is decoded again alone. log10 is both a multiple of 5 and one
    // of the broken logs, so it is skipped.
    for (int n = 0; n < 30; n += 5) {
        if (n % 7 == 3) {
            continue;
        }
        const std::string name = "log" + std::to_string(n);
        const Result alone = RunCli(dir, {"-c", name + ".zqs"});
        // The text the parallel run wrote must equal what a single -c run of the same log prints.
        EXPECT_TRUE(ReadFile(dir / (name + ".txt")) == alone.out) << name;
    }
}

TEST(Cli, FoldersAreDecodedWholeWithRecursive)
{
    TempDir dir;
    // The extensions differ in case (.ZQS, .zqs, .Zqs), and -r takes all three while passing over
    // notes.txt.
    std::filesystem::create_directories(dir / "logs" / "b" / "deeper");
    std::filesystem::create_directories(dir / "logs" / "a");
    WriteFile(dir / "logs" / "b" / "deeper" / "x.ZQS", kAbcLine);
    WriteFile(dir / "logs" / "a" / "y.zqs", kAbcLine);
    WriteFile(dir / "logs" / "top.Zqs", kAbcLine);
    WriteFile(dir / "logs" / "notes.txt", "not a log");
    Result result = RunCli(dir, {"-r", "logs"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Success lines come in path order (a, b/deeper, top), not in creation order, since b was made
    // before a.
    EXPECT_EQ(result.out,
              "Plik zdekodowany prawidłowo: logs/a/y.txt\n"
              "Plik zdekodowany prawidłowo: logs/b/deeper/x.txt\n"
              "Plik zdekodowany prawidłowo: logs/top.txt\n");
    EXPECT_EQ(ReadFile(dir / "logs" / "b" / "deeper" / "x.txt"), kAbcText);

    // Without -r, a folder named as a log is a per-file failure with status 1, not a usage error.
    result = RunCli(dir, {"logs"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "logivorn-cli: logs: Cannot read file \"logs\". Is a directory.\n");

    // A folder without logs says so, and fails, beside one that has them.
    std::filesystem::create_directories(dir / "puste" / "pod");
    WriteFile(dir / "puste" / "pod" / "notes.txt", "not a log");
    // puste holds only a subfolder with a .txt file, so it is reported as having no logs. That
    // makes the status 1 while logs/a beside it still decodes.
    result = RunCli(dir, {"-r", "puste", "logs/a"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "logivorn-cli: puste: W folderze „puste” nie ma logów (.zqs)\n");
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: logs/a/y.txt\n");
}

// -o naming a folder ("teksty/", or one that is there) takes the texts of
// many logs, and of folders walked with -r, keeping the folders below each
// folder named; no link left inside it is followed.
TEST(Cli, AFolderNamedWithOutputTakesManyTexts)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "logi" / "b" / "głębiej");
    WriteFile(dir / "logi" / "b" / "głębiej" / "x.zqs", kAbcLine);
    WriteFile(dir / "logi" / "top.zqs", kAbcLine);
    WriteArchiveOfThreeLogs(dir / "logi" / "paczka.zip");
    WriteFile(dir / "a.zqs", kAbcLine);
    // The trailing slash marks teksty as a folder even though it does not exist yet. Logs from
    // different folders land in it by file name alone: a.txt and top.txt.
    Result result = RunCli(dir, {"-o", "teksty/", "a.zqs", "logi/top.zqs"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Plik zdekodowany prawidłowo: teksty/a.txt\nPlik zdekodowany prawidłowo: teksty/top.txt\n");
    EXPECT_EQ(ReadFile(dir / "teksty" / "top.txt"), kAbcText);

    // Without a slash, teksty is taken as a folder because the run above created it. The folders
    // below logi (b/głębiej) are kept under it.
    result = RunCli(dir, {"-r", "-o", "teksty", "logi"});
    EXPECT_EQ(result.status, 1) << "the archive holds a damaged log";
    EXPECT_EQ(ReadFile(dir / "teksty" / "b" / "głębiej" / "x.txt"), kAbcText);
    // Something named after the archive without its extension appears under the output folder.
    // According to the message, the damaged log inside the archive makes the status 1.
    EXPECT_TRUE(std::filesystem::exists(dir / "teksty" / "paczka")) << result.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "logi" / "top.txt"));
    // With -o, nothing is written beside the logs in logi.
    EXPECT_FALSE(std::filesystem::exists(dir / "logi" / "paczka"));

    // A link planted in the texts' folder is not followed.
    std::filesystem::create_directory(dir / "obcy");
    std::filesystem::create_directory(dir / "wyjście");
    // wyjście/b links to obcy. Walking logi would place b/głębiej/x.txt under wyjście/b, that is,
    // through the link. The run of logi/b alone is checked only for leaving obcy empty.
    std::filesystem::create_directory_symlink(dir / "obcy", dir / "wyjście" / "b");
    result = RunCli(dir, {"-r", "-o", "wyjście/", "logi/b"});
    EXPECT_TRUE(std::filesystem::is_empty(dir / "obcy"));
    result = RunCli(dir, {"-r", "-o", "wyjście/", "logi"});
    EXPECT_EQ(result.status, 1);
    // The walk of logi hits the link, fails with status 1, and names x.zqs on stderr; obcy stays
    // empty.
    EXPECT_NE(result.err.find("x.zqs"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "obcy"));
}

// A folder decoded again with all its files named ("*"): the logs decode
// again, replacing their texts, and a text of theirs named beside them is
// passed over with a note; a log saved under a text's name is no text of
// ours, and is kept from being replaced as before.
TEST(Cli, TextsNamedBesideTheirLogsArePassedOver)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "a.txt",
              "\xEF\xBB\xBF"
              "stary tekst\n");
    WriteFile(dir / "b.zqs", kAbcLine);
    // a.zqs is decoded first and replaces the old a.txt. a.txt, named as an input, is then passed
    // over with a note naming its log. Being passed over is not a failure, so the status stays 0.
    Result result = RunCli(dir, {"a.zqs", "a.txt", "b.zqs"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: a.txt\nPlik zdekodowany prawidłowo: b.txt\n");
    EXPECT_EQ(result.err, "logivorn-cli: a.txt: pominięto: to tekst zdekodowany z logu „a.zqs”.\n");
    EXPECT_EQ(ReadFile(dir / "a.txt"), kAbcText);

    // b.txt now holds a BOM followed by a log line, so it is not a text decoded from b.zqs.
    // Decoding b.zqs fails rather than replace it.
    WriteFile(dir / "b.txt", "\xEF\xBB\xBF" + std::string(kAbcLine));
    result = RunCli(dir, {"b.zqs", "b.txt"});
    EXPECT_EQ(result.status, 1);
    // rfind with position 0 is a starts-with check, so only the prefix of the message is pinned.
    EXPECT_EQ(result.err.rfind("logivorn-cli: b.zqs: ", 0), 0u) << result.err;
    EXPECT_EQ(ReadFile(dir / "b.txt"), "\xEF\xBB\xBF" + std::string(kAbcLine));
}

TEST(Cli, StandardInputGoesToStandardOutput)
{
    TempDir dir;
    WriteFile(dir / "p.zqs", kPolishLine);
    // "-" as the only log reads stdin, redirected from p.zqs, and writes the text to stdout. Names
    // shows that no file was created.
    const Result result = RunCli(dir, {"-"}, (dir / "p.zqs").string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(BytesToHex(result.out), kPolishDecodedFileHex);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.zqs"}));
}

// A text without a digest is decoded whole, as the format has it, but the
// command line says that nothing was checked, and ends with a status of its
// own, so that "logivorn-cli *.zqs && rm *.zqs" keeps a log cut short; it
// says why there is no digest. An empty log is such a text too (a lost
// attachment's body looks like one); a failure outweighs the warning.
TEST(Cli, TextWithoutADigestIsDecodedWithAWarningAndItsOwnStatus)
{
    TempDir dir;
    // odd.zqs is a sound line with "00" put in front, cut.zqs is the first 60 characters of one,
    // and empty.zqs has no bytes at all.
    WriteFile(dir / "odd.zqs", "00" + std::string(kAbcLine));
    WriteFile(dir / "cut.zqs", std::string(kAbcLine).substr(0, 60));
    WriteFile(dir / "empty.zqs", "");
    WriteFile(dir / "a.zqs", kAbcLine);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::string warning = ": ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia: ";
    const std::string cut = "log jest ucięty: plik kończy się w środku zabezpieczonego wiersza.\n";
    // Status 3 is kept apart from both 0 and 1. In the last case the missing file's status 1
    // outweighs the warning, and the tally counts cut.zqs as decoded, 1 of 2.
    const Case cases[] = {
        {{"odd.zqs", "a.zqs"},
         3,
         "logivorn-cli: odd.zqs" + warning +
             "w odszyfrowanym wierszu nie ma znacznika <md5>: log zapisano innym kluczem lub w innym "
             "formacie.\n"},
        {{"cut.zqs"}, 3, "logivorn-cli: cut.zqs" + warning + cut},
        {{"-c", "cut.zqs"}, 3, "logivorn-cli: cut.zqs" + warning + cut},
        {{"empty.zqs", "a.zqs"}, 3, "logivorn-cli: empty.zqs" + warning + "plik jest pusty.\n"},
        {{"cut.zqs", "missing.zqs"},
         1,
         "logivorn-cli: cut.zqs" + warning + cut +
             "logivorn-cli: missing.zqs: Cannot open file \"missing.zqs\". No such file or directory.\n"
             "logivorn-cli: zdekodowano 1 z 2 logów\n"},
    };
    for (const Case& c : cases) {
        const Result result = RunCli(dir, c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[0];
        EXPECT_EQ(result.err, c.err) << c.arguments[0];
    }
    // An empty log still yields a text: a BOM alone.
    EXPECT_EQ(ReadFile(dir / "empty.txt"), "\xEF\xBB\xBF");
    // The shell runs rm only after status 0, so status 3 leaves cut.zqs in place. stderr is
    // dropped here since only the status matters.
    const Result chained =
        RunShell("cd " + ShellQuoted(dir.Path().string()) + " && " + ShellQuoted(LOGIVORN_CLI) +
                 " cut.zqs a.zqs 2>/dev/null && rm cut.zqs a.zqs");
    EXPECT_EQ(chained.status, 3);
    EXPECT_TRUE(std::filesystem::exists(dir / "cut.zqs"));
}

}  // namespace

namespace {

// "-" is standard input as a log and standard output as an output, in
// every place, and a combination that cannot be honoured is a misuse.
TEST(Cli, DashMeansAStandardStreamEverywhere)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    const std::string text =
        "\xEF\xBB\xBF"
        "abc";
    // The log comes from stdin via "-", and its text goes to out.txt with the usual success line.
    Result result = RunCli(dir, {"-o", "out.txt", "-"}, (dir / "a.zqs").string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: out.txt\n");
    EXPECT_EQ(ReadFile(dir / "out.txt"), text);

    // With -o - the text goes to stdout instead of a success line, as with -c.
    result = RunCli(dir, {"-o", "-", "a.zqs"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, text);

    result = RunCli(dir, {"--output=-", "-"}, (dir / "a.zqs").string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, text);

    // The misuses are: stdin read twice; -c combined with -o -; and -o - with two logs, one of
    // them stdin. Each must exit 2 and print nothing to stdout.
    for (const std::vector<std::string>& misuse : std::vector<std::vector<std::string>>{
             {"-", "-"}, {"-c", "-o", "-", "a.zqs"}, {"-o", "-", "a.zqs", "-"}}) {
        result = RunCli(dir, misuse);
        EXPECT_EQ(result.status, 2) << misuse[0] << " " << misuse[1];
        EXPECT_EQ(result.out, "");
    }
    // None of these runs leaves a file other than the ones the test wrote.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.zqs", "out.txt"}));
}

// Other containers are named as what they are, with what to do, after the
// message of a log that fails; a first line of text is told as text. The compressed files
// come from Python's own modules, the rest are their formats' marks.
TEST(Cli, OtherContainersAreNamedNotCalledDamaged)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    // python3 writes compressed copies of a.zqs and two tar archives. ASSERT stops the test if the
    // script does not finish with status 0.
    ASSERT_EQ(RunShell("cd " + ShellQuoted(dir.Path().string()) + R"( && python3 -c '
import bz2, gzip, lzma, shutil, tarfile
data = open("a.zqs", "rb").read()
open("log.zqs.gz", "wb").write(gzip.compress(data))
open("log.zqs.bz2", "wb").write(bz2.compress(data))
open("log.zqs.xz", "wb").write(lzma.compress(data))
with tarfile.open("logi.tar", "w") as tar: tar.add("a.zqs")
with tarfile.open("logi.tgz", "w:gz") as tar: tar.add("a.zqs")
')")
                  .status,
              0);
    // These files hold only each format's leading bytes, with zero padding in two of them. That is
    // enough for the containers to be recognised.
    WriteFile(dir / "logi.7z", std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + std::string(24, '\0'));
    WriteFile(dir / "logi.rar", std::string("Rar!\x1A\x07\x01\x00", 8));
    WriteFile(dir / "log.zqs.zst", std::string("\x28\xB5\x2F\xFD\x20\x00", 6));
    WriteFile(dir / "logi.cab", "MSCF" + std::string(32, '\0'));
    // Bytes put before a sound line make a first line that reads as plain text, not as a
    // container.
    WriteFile(dir / "zły.zqs", "XY" + std::string(kAbcLine));
    const std::string advice =
        ", a nie log: rozpakuj go (np. programem 7-Zip) i zdekoduj logi, które z niego wyjdą.\n";
    const std::pair<std::string, std::string> cases[] = {
        {"log.zqs.gz", "plik skompresowany programem gzip"},
        {"log.zqs.bz2", "plik skompresowany programem bzip2"},
        {"log.zqs.xz", "plik skompresowany programem xz"},
        {"log.zqs.zst", "plik skompresowany programem Zstandard"},
        {"logi.tar", "archiwum tar"},
        {"logi.tgz", "plik skompresowany programem gzip"},
        {"logi.7z", "archiwum 7-Zip"},
        {"logi.rar", "archiwum RAR"},
        {"logi.cab", "archiwum CAB"},
    };
    // Each container is checked with and without -c. The message is the integrity failure, then
    // the kind of container, then the advice, in both modes.
    for (const auto& [file, kind] : cases) {
        for (const char* mode : {"", "-c"}) {
            const Result result = RunCli(
                dir, mode[0] == 0 ? std::vector<std::string>{file} : std::vector<std::string>{mode, file});
            EXPECT_EQ(result.status, 1) << file << mode;
            EXPECT_EQ(result.err,
                      "logivorn-cli: " + file + ": Wykryto błąd integralności. To " + kind + advice)
                << mode;
        }
    }
    EXPECT_EQ(RunCli(dir, {"zły.zqs"}).err,
              "logivorn-cli: zły.zqs: Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.\n");
    // No run, whether writing files or printing with -c, leaves any new file in the folder.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.zqs", "log.zqs.bz2", "log.zqs.gz", "log.zqs.xz",
                                                     "log.zqs.zst", "logi.7z", "logi.cab", "logi.rar",
                                                     "logi.tar", "logi.tgz", "zły.zqs"}));
}

}  // namespace

namespace {

// Logs mangled on their way as mail clients and editors mangle them, each
// made by Python's own modules from a sound log: UTF-16 by its codec,
// wrapped by textwrap or by slicing, quoted-printable by quopri.
constexpr char kMangle[] = R"(
import codecs, quopri, textwrap
line = open("sound.zqs", "rb").read().split(b"\n")[0].decode()
def put(name, data):
    open(name, "wb").write(data if isinstance(data, bytes) else data.encode())
put("utf16le.zqs", (line + "\r\n").encode("utf-16"))  # with its mark, little endian here
put("utf16le-bez-znacznika.zqs", (line + "\r\n").encode("utf-16-le"))
put("utf16be.zqs", codecs.BOM_UTF16_BE + (line + "\r\n").encode("utf-16-be"))
put("utf16be-bez-znacznika.zqs", (line + "\r\n").encode("utf-16-be"))
put("zawinięty76.zqs", "\r\n".join(textwrap.wrap(line, 76)) + "\r\n")
put("pocięty33.zqs", "\n".join(line[i:i + 33] for i in range(0, len(line), 33)) + "\n\n-- \npodpis\n")
put("qp.zqs", quopri.encodestring(line.encode()))
put("spacje.zqs", "\r\n\r\n \t" + line + "\t \r\n")
put("utf16-zawinięty.zqs", "\r\n".join(textwrap.wrap(line, 64)).encode("utf-16"))
)";

}  // namespace

// A log mangled on its way is read again leniently once its first line has
// failed, and taken only when its digest verifies: then its text is the
// sound log's, byte for byte, the log counts as decoded, and the line says
// what was mended.
TEST(Cli, MangledLogsAreRepairedWhenTheirDigestProvesIt)
{
    TempDir dir;
    WriteLog(dir / "sound.zqs", 5000);
    // The mangling script reads sound.zqs and writes the mangled copies into the same folder.
    ASSERT_EQ(
        RunShell("cd " + ShellQuoted(dir.Path().string()) + " && python3 -c " + ShellQuoted(kMangle)).status,
        0);
    // The sound log's own text is the reference each repaired log must match.
    ASSERT_EQ(RunCli(dir, {"sound.zqs"}).status, 0);
    const std::string sound = ReadFile(dir / "sound.txt");
    const std::pair<std::string, std::string> cases[] = {
        {"utf16le.zqs", "zapisany w UTF-16 LE"},
        {"utf16le-bez-znacznika.zqs", "zapisany w UTF-16 LE"},
        {"utf16be.zqs", "zapisany w UTF-16 BE"},
        {"utf16be-bez-znacznika.zqs", "zapisany w UTF-16 BE"},
        {"zawinięty76.zqs", "złączono 133 wiersze"},
        {"pocięty33.zqs", "złączono 306 wierszy"},
        {"qp.zqs", "usunięto miękkie podziały wierszy (quoted-printable)"},
        {"spacje.zqs", "pominięto puste wiersze przed logiem, pominięto spacje i tabulatory"},
        {"utf16-zawinięty.zqs", "zapisany w UTF-16 LE, złączono 158 wierszy"},
    };
    for (const auto& [log, mended] : cases) {
        // The text's name drops the four characters of ".zqs" and adds ".txt"; for example,
        // "qp.zqs" becomes "qp.txt".
        const std::string text = log.substr(0, log.size() - 4) + ".txt";
        const Result result = RunCli(dir, {log});
        EXPECT_EQ(result.status, 0) << log;
        EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: " + text + "\n");
        // A period ends the line unless the note already ends in ')', as the quoted-printable one
        // does.
        EXPECT_EQ(result.err, "logivorn-cli: " + log + ": naprawiono: " + mended +
                                  (mended.ends_with(')') ? "" : ".") + "\n");
        EXPECT_TRUE(ReadFile(dir / text) == sound) << log;
        // From standard input too, whose bytes are read once.
        const Result piped = RunCli(dir, {"-c", "-"}, (dir / log).string());
        EXPECT_EQ(piped.status, 0) << log;
        EXPECT_TRUE(piped.out == sound) << log;
    }
}

// Whatever is wrong with a log is told after the message, which stays for
// scripts that look for it; a log whose lenient reading does not verify
// either fails or keeps its text without a digest, as its first line does.
TEST(Cli, EachKindOfFailureIsToldApart)
{
    TempDir dir;
    WriteLog(dir / "sound.zqs", 5000);
    // The first 10074 characters of the sound log serve as its protected line in the cases below.
    const std::string line = ReadFile(dir / "sound.zqs").substr(0, 10074);
    std::string changed = line;
    // Swapping one digit between 0 and 1 keeps every character a hex digit, so only the digest
    // check can catch the change.
    changed[500] = changed[500] == '0' ? '1' : '0';
    // Only the first 4000 characters are re-encoded as UTF-16. Reading the file as UTF-16
    // therefore succeeds, but the digest still fails.
    const std::string utf16 = Utf16LittleEndian(line.substr(0, 4000));
    struct Case {
        std::string log;
        std::string content;
        int status;
        std::string said;
    };
    const std::string failed = "Wykryto błąd integralności. ";
    const std::string warning = "ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia: ";
    // Status 1 marks the failures and status 3 the texts kept without a digest. In the zepsuty
    // case, '#' replaces index 99 and the message names character 100, counting from 1. In
    // pusty-wiersz, a newline is followed by 46 x's, reported as 46 bytes. In dwa-bajty, CRLF ends
    // the first line and the 2 bytes "ab" follow.
    const Case cases[] = {
        {"notatka.zqs", "Spotkanie o 10:00\r\n", 1, failed + "To nie jest log, tylko zwykły tekst."},
        {"binarny.zqs", std::string("\x00\x01\x02\xFF", 4), 1, failed + "To nie jest log ani tekst."},
        {"log.zqs.txt",
         "\xEF\xBB\xBF"
         "abc\r\n",
         1, failed + "To już zdekodowany tekst (UTF-8 ze znacznikiem BOM), a nie log."},
        {"bom.zqs", "\xEF\xBB\xBF" + line + "\n", 1,
         failed +
             "Log zapisano w edytorze jako UTF-8 ze znacznikiem BOM: zapisz go bez znacznika (jako ANSI)"},
        {"obcięty.zqs", line.substr(0, 3000), 1,
         failed + "Log jest ucięty: plik kończy się w środku zabezpieczonego wiersza."},
        {"nieparzysty.zqs", line.substr(0, 3001) + "\n", 1,
         failed + "Log jest ucięty: zabezpieczony wiersz ma nieparzystą liczbę cyfr."},
        {"zmieniony.zqs", changed + "\r\n", 1,
         failed + "Log zmieniono lub uszkodzono: suma MD5 się nie zgadza."},
        {"zepsuty.zqs", line.substr(0, 99) + "#" + line.substr(100) + "\n", 1,
         failed + "Log jest uszkodzony: w zabezpieczonym wierszu jest znak, który nie jest cyfrą "
                  "szesnastkową (znak "
                  "100)"},
        {"utf16-obcięty.zqs", utf16, 1,
         failed +
             "Plik zapisano w UTF-16 (np. w Notatniku), ale i po odczytaniu go suma MD5 się nie zgadza."},
        {"inny-klucz.zqs", std::string(200, 'A') + "\n", 3,
         warning + "w odszyfrowanym wierszu nie ma znacznika <md5>: log zapisano innym kluczem lub w innym "
                   "formacie."},
        {"zawinięty-obcięty.zqs", line.substr(0, 64) + "\n" + line.substr(64, 64) + "\n", 3,
         warning +
             "log połamano na wiersze (np. w programie pocztowym), ale i po ich złączeniu suma MD5 się nie "
             "zgadza."},
        {"pusty.zqs", "", 3, warning + "plik jest pusty."},
        {"pusty-wiersz.zqs", "\n" + std::string(46, 'x'), 3,
         warning + "pierwszy wiersz jest pusty, a za nim jest 46 bajtów."},
        {"dwa-bajty.zqs", "\r\nab", 3, warning + "pierwszy wiersz jest pusty, a za nim są 2 bajty."},
        {"logi.7z.zqs", std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8), 1,
         failed +
             "To archiwum 7-Zip, a nie log: rozpakuj go (np. programem 7-Zip) i zdekoduj logi, które z niego "
             "wyjdą."},
    };
    // Each case writes its file, decodes it alone, and checks the status and the full stderr line.
    for (const Case& c : cases) {
        WriteFile(dir / c.log, c.content);
        const Result result = RunCli(dir, {c.log});
        EXPECT_EQ(result.status, c.status) << c.log;
        EXPECT_EQ(result.err, "logivorn-cli: " + c.log + ": " + c.said + "\n") << c.log;
    }
    // An empty log's text is still the empty text; one after an empty first
    // line that verifies is decoded.
    EXPECT_EQ(ReadFile(dir / "pusty.txt"), "\xEF\xBB\xBF");
    // Two empty CRLF lines come before a sound line. They are skipped, the digest verifies, and
    // the log decodes with a note saying what was mended.
    WriteFile(dir / "po-pustym.zqs", "\r\n\r\n" + line + "\r\n");
    const Result after = RunCli(dir, {"po-pustym.zqs"});
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.err, "logivorn-cli: po-pustym.zqs: naprawiono: pominięto puste wiersze przed logiem.\n");
}
