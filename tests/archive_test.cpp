// Logs inside zip archives, through logivorn-cli: archives made by other
// writers (Python's zipfile, Info-ZIP's zip, 7-Zip), decoded to the same
// bytes as their extracted logs, and hostile or damaged archives refused
// member by member, writing nothing outside the archive's folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "archive_logs.h"
#include "codepage.h"
#include "test_support.h"
#include "zip_archive.h"

namespace {

using namespace testing_support;

const std::string kCli = ShellQuoted(LOGIVORN_CLI);

std::string InDir(const TempDir& dir)
{
    return "cd " + ShellQuoted(dir.Path().string()) + " && ";
}

CommandResult RunCli(const TempDir& dir, const std::string& arguments)
{
    return RunShell(InDir(dir) + kCli + " " + arguments);
}

// An archive at dir/name made by Python's zipfile from a recipe that
// make_archive.py reads.
void MakeArchive(const TempDir& dir, const std::string& name, const std::string& recipe)
{
    WriteFile(dir / "recipe.json", recipe);
    const CommandResult made = RunShell(InDir(dir) + "python3 " + ShellQuoted(LOGIVORN_MAKE_ARCHIVE) + " " +
                                        ShellQuoted(name) + " recipe.json && rm recipe.json");
    ASSERT_EQ(made.status, 0) << made.err;
}

bool Installed(const std::string& program)
{
    return RunShell("command -v " + program + " >/dev/null").status == 0;
}

// Every file below folder, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files.push_back(entry.path().lexically_relative(folder).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The logs an archive is made of, in src: in folders, with Polish names,
// one with the extension in capitals, one without a digest, and a file
// that is no log.
void WriteSourceTree(const TempDir& dir)
{
    std::filesystem::create_directories(dir / "src/2026/grudzień");
    WriteLog(dir / "src/a.zqs", 3000);
    WriteLog(dir / "src/2026/b.ZQS", 200000);
    WriteFile(dir / "src/2026/grudzień/zażółć gęślą.zqs", kPolishLine);
    WriteFile(dir / "src/2026/grudzień/untagged.zqs", std::string(kAbcLine).substr(0, 60));
    WriteFile(dir / "src/notes.txt", "not a log");
}

// The texts below dir/logs are those that decoding the extracted logs
// gives, byte for byte, and nothing else is there.
void ExpectTextsOfTheExtractedLogs(const TempDir& dir, const std::string& writer)
{
    const CommandResult extracted = RunShell(InDir(dir) + "cp -r src extracted && " + kCli + " -r extracted");
    ASSERT_EQ(extracted.status, 3) << extracted.err;  // the untagged text
    std::vector<std::string> expected;
    for (const std::string& file : FilesBelow(dir / "extracted")) {
        if (file.ends_with(".txt") && file != "notes.txt") {
            expected.push_back(file);
            EXPECT_TRUE(ReadFile(dir / "logs" / file) == ReadFile(dir / "extracted" / file))
                << writer << ": " << file;
        }
    }
    EXPECT_EQ(FilesBelow(dir / "logs"), expected) << writer;
    std::filesystem::remove_all(dir / "extracted");
}

TEST(Archives, EveryLogDecodesAsItsExtractedFileWhateverWroteTheArchive)
{
    struct Writer {
        std::string name;
        std::string command;  // run in src, writing ../logs.zip
        std::string program;
    };
    const Writer writers[] = {
        {"zipfile, stored", "", "python3"},
        {"zipfile, deflated, ZIP64 headers", "", "python3"},
        {"zip", "zip -q -r ../logs.zip .", "zip"},
        {"zip, streamed", "zip -q -r -fd - . >../logs.zip", "zip"},
        {"7z", "7z a -tzip -bd ../logs.zip . >/dev/null", "7z"},
    };
    for (const Writer& writer : writers) {
        if (!Installed(writer.program)) {
            std::cout << "skipped, not installed: " << writer.program << "\n";
            continue;
        }
        TempDir dir;
        WriteSourceTree(dir);
        if (writer.command.empty()) {
            const bool deflated = writer.name.find("deflated") != std::string::npos;
            std::string members;
            for (const std::string& file : FilesBelow(dir / "src")) {
                members += std::string(members.empty() ? "" : ",") + "{\"name\": \"" + file +
                           "\", \"file\": \"src/" + file +
                           "\", \"deflated\": " + (deflated ? "true" : "false") +
                           ", \"zip64\": " + (deflated ? "true" : "false") + "}";
            }
            MakeArchive(dir, "logs.zip", "{\"members\": [" + members + "]}");
        } else {
            ASSERT_EQ(RunShell(InDir(dir) + "cd src && " + writer.command).status, 0) << writer.name;
        }
        const CommandResult result = RunCli(dir, "logs.zip");
        EXPECT_EQ(result.status, 3) << writer.name << ": " << result.err;
        EXPECT_EQ(result.err,
                  "logivorn-cli: logs.zip: 2026/grudzień/untagged.zqs: ostrzeżenie: tekst bez sumy MD5, "
                  "zdekodowany bez sprawdzenia: log jest ucięty: plik kończy się w środku zabezpieczonego "
                  "wiersza.\n")
            << writer.name;
        EXPECT_NE(result.out.find("Plik zdekodowany prawidłowo: logs/2026/grudzień/zażółć gęślą.txt\n"),
                  std::string::npos)
            << writer.name << ": " << result.out;
        ExpectTextsOfTheExtractedLogs(dir, writer.name);
    }
}

TEST(Archives, NamesInTheDosCodePageAndInUtf8AreBothRead)
{
    TempDir dir;
    WriteFile(dir / "p.zqs", kPolishLine);
    MakeArchive(dir, "logi.zip",
                R"({"members": [
                      {"name": "Łódź/zażółć.zqs", "file": "p.zqs", "cp852": true},
                      {"name": "ŚĆŃ/gęślą jaźń.zqs", "file": "p.zqs", "deflated": true}]})");
    const CommandResult result = RunCli(dir, "logi.zip");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Plik zdekodowany prawidłowo: logi/Łódź/zażółć.txt\n"
              "Plik zdekodowany prawidłowo: logi/ŚĆŃ/gęślą jaźń.txt\n");
    EXPECT_EQ(BytesToHex(ReadFile(dir / "logi/Łódź/zażółć.txt")), kPolishDecodedFileHex);
    EXPECT_EQ(BytesToHex(ReadFile(dir / "logi/ŚĆŃ/gęślą jaźń.txt")), kPolishDecodedFileHex);
}

TEST(Archives, MoreMembersThanTheOldDirectoryCanCount)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    MakeArchive(dir, "many.zip", R"({"members": [{"name": "first.zqs", "file": "a.zqs"}], "filler": 65540})");
    // The log comes after the filler, past member 65,535, and the count is
    // in the ZIP64 end record.
    ASSERT_NE(ReadFile(dir / "many.zip").find("PK\x06\x06"), std::string::npos);
    const CommandResult result = RunCli(dir, "many.zip");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: many/first.txt\n");
    EXPECT_EQ(ReadFile(dir / "many/first.txt"),
              "\xEF\xBB\xBF"
              "abc");
}

// Many writers leave only the plain end record, whose count wraps past
// 65,535: the directory's own size says where it ends.
TEST(Archives, AWrappedCountStillReadsEveryMember)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    MakeArchive(
        dir, "many.zip",
        R"({"members": [{"name": "last.zqs", "file": "a.zqs"}], "filler": 70000, "wrapped_count": true})");
    ASSERT_EQ(ReadFile(dir / "many.zip").find("PK\x06\x06"), std::string::npos);
    const CommandResult result = RunCli(dir, "many.zip");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: many/last.txt\n");
}

// An archive that claims a billion members fails alone, named, with words
// for the user (its one real member read as from a damaged archive); the
// log named after it still decodes.
TEST(Archives, ACountBeyondTheArchiveFailsAloneWithAMessage)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    MakeArchive(dir, "huge.zip",
                R"({"members": [{"name": "a.zqs", "file": "a.zqs"}], "claimed_count": 1000000000})");
    const CommandResult result = RunCli(dir, "huge.zip a.zqs");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err,
              "logivorn-cli: huge.zip: archiwum ZIP jest uszkodzone (błędny katalog centralny)\n");
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: huge/a.txt\nPlik zdekodowany prawidłowo: a.txt\n");
}

// A member whose text would need a longer path than the system takes is
// refused by name before anything is made; a deep one within it decodes.
TEST(Archives, MembersTooDeepForTheSystemAreRefusedEarly)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    std::string deep;
    for (int n = 0; n < 30000; ++n) {
        deep += "a/";
    }
    std::string fine;
    for (int n = 0; n < 1000; ++n) {
        fine += "b/";
    }
    MakeArchive(dir, "deep.zip",
                R"({"members": [{"name": ")" + deep + R"(x.zqs", "file": "a.zqs"},
                                {"name": ")" +
                    fine + R"(y.zqs", "file": "a.zqs"}]})");
    const CommandResult result = RunCli(dir, "deep.zip");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "logivorn-cli: deep.zip: " + deep +
                              "x.zqs: ścieżka elementu archiwum jest dłuższa, niż pozwala system.\n"
                              "logivorn-cli: zdekodowano 1 z 2 logów\n");
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: deep/" + fine + "y.txt\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "deep/a"));
}

TEST(Archives, TextsGoToStandardOutputOrBelowTheFolderNamedAndFoldersAreSearched)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "p.zqs", kPolishLine);
    MakeArchive(dir, "logs.ZIP",
                R"({"members": [{"name": "x/p.zqs", "file": "p.zqs", "deflated": true},
                                {"name": "a.zqs", "file": "a.zqs"}]})");

    CommandResult result = RunCli(dir, "-c logs.ZIP");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(BytesToHex(result.out), std::string(kPolishDecodedFileHex) + "EFBBBF616263");
    EXPECT_FALSE(std::filesystem::exists(dir / "logs"));

    result = RunCli(dir, "-o out logs.ZIP");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Plik zdekodowany prawidłowo: out/x/p.txt\nPlik zdekodowany prawidłowo: out/a.txt\n");

    std::filesystem::create_directories(dir / "mail/2026");
    std::filesystem::rename(dir / "logs.ZIP", dir / "mail/2026/logs.ZIP");
    std::filesystem::rename(dir / "a.zqs", dir / "mail/a.zqs");
    result = RunCli(dir, "-r mail");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Plik zdekodowany prawidłowo: mail/2026/logs/x/p.txt\n"
              "Plik zdekodowany prawidłowo: mail/2026/logs/a.txt\n"
              "Plik zdekodowany prawidłowo: mail/a.txt\n");
}

// Each hostile member is refused by name; the good log beside it decodes,
// and nothing lands outside the archive's folder.
TEST(Archives, HostileMembersAreRefusedOneByOne)
{
    struct Case {
        std::string member;  // as in a recipe, without the braces
        std::string said;
    };
    const std::string slip = "niebezpieczna nazwa elementu archiwum: prowadzi poza folder docelowy.";
    const Case cases[] = {
        {R"("name": "../up.zqs", "file": "a.zqs")", "../up.zqs: " + slip},
        {R"("name": "deep/../../up.zqs", "file": "a.zqs")", "deep/../../up.zqs: " + slip},
        {R"("name": "..\\up.zqs", "file": "a.zqs")", "..\\up.zqs: " + slip},
        {R"("name": "/tmp/logivorn-zip-slip.zqs", "file": "a.zqs")", "/tmp/logivorn-zip-slip.zqs: " + slip},
        {R"("name": "C:/up.zqs", "file": "a.zqs")", "C:/up.zqs: " + slip},
        {R"("name": "link.zqs", "text": "../../etc/passwd", "link": true)",
         "link.zqs: element archiwum jest dowiązaniem, nie plikiem."},
        {R"("name": "secret.zqs", "file": "a.zqs", "encrypted": true)",
         "secret.zqs: zaszyfrowany element archiwum."},
        {R"("name": "big.zqs", "file": "big.zqs", "deflated": true, "understated": true)",
         "big.zqs: element archiwum rozpakowuje się do rozmiaru większego niż podany w archiwum (podejrzenie "
         "bomby "
         "ZIP)"},
        {R"("name": "bomb.zqs", "zeros": 50000000, "deflated": true)",
         "bomb.zqs: element archiwum rozpakowuje się ponad miarę (podejrzenie bomby ZIP)"},
        {R"("name": "shared.zqs", "same_data_as": 0)",
         ": element archiwum nachodzi na inny element (podejrzenie bomby ZIP)"},
    };
    for (const Case& test : cases) {
        TempDir dir;
        WriteFile(dir / "a.zqs", kAbcLine);
        WriteLog(dir / "big.zqs", 100000);
        MakeArchive(dir, "logs.zip",
                    R"({"members": [{"name": "good.zqs", "file": "a.zqs"}, {)" + test.member + "}]}");
        const CommandResult result = RunCli(dir, "logs.zip");
        EXPECT_EQ(result.status, 1) << test.member;
        EXPECT_NE(result.err.find(test.said), std::string::npos) << test.member << "\n" << result.err;
        std::vector<std::string> outputs = FilesBelow(dir / "logs");
        if (test.member.find("same_data_as") == std::string::npos) {
            EXPECT_EQ(outputs, std::vector<std::string>{"good.txt"}) << test.member;
        } else {
            // One of the two names for the same bytes is decoded, never both.
            EXPECT_EQ(outputs.size(), 1u) << test.member;
        }
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.zqs", "big.zqs", "logs", "logs.zip"}))
            << test.member;
        EXPECT_FALSE(std::filesystem::exists("/tmp/logivorn-zip-slip.txt"));
    }
}

TEST(Archives, RealEncryptionIsRefusedByName)
{
    if (!Installed("zip")) {
        GTEST_SKIP() << "zip is not installed";
    }
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    ASSERT_EQ(RunShell(InDir(dir) + "zip -q -P tajne secret.zip a.zqs").status, 0);
    const CommandResult result = RunCli(dir, "secret.zip");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "logivorn-cli: secret.zip: a.zqs: zaszyfrowany element archiwum.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "secret/a.txt"));
}

// A cut or corrupt archive: what could be decoded is, an existing text is
// replaced only by its log's good text, and the archive is named.
TEST(Archives, DamagedArchivesKeepWhatIsDoneAndNameTheArchive)
{
    for (const bool streamed : {false, true}) {
        TempDir dir;
        WriteFile(dir / "a.zqs", kAbcLine);
        WriteLog(dir / "big.zqs", 200000);
        MakeArchive(dir, "logs.zip",
                    std::string(R"({"streamed": )") + (streamed ? "true" : "false") +
                        R"(, "members": [{"name": "1.zqs", "file": "a.zqs", "deflated": true},
                                        {"name": "2.zqs", "file": "a.zqs", "deflated": true},
                                        {"name": "3.zqs", "file": "big.zqs", "deflated": true}]})");
        const std::string whole = ReadFile(dir / "logs.zip");
        WriteFile(dir / "logs.zip", whole.substr(0, whole.size() / 2));
        std::filesystem::create_directory(dir / "logs");
        WriteFile(dir / "logs/3.txt", "precious");
        const CommandResult result = RunCli(dir, "logs.zip");
        EXPECT_EQ(result.status, 1) << streamed;
        EXPECT_EQ(result.out,
                  "Plik zdekodowany prawidłowo: logs/1.txt\nPlik zdekodowany prawidłowo: logs/2.txt\n")
            << streamed;
        EXPECT_EQ(
            result.err,
            "logivorn-cli: logs.zip: archiwum ZIP jest ucięte lub uszkodzone (brak katalogu centralnego)\n")
            << streamed;
        EXPECT_EQ(ReadFile(dir / "logs/3.txt"), "precious");
    }

    TempDir dir;
    WriteLog(dir / "big.zqs", 200000);
    WriteFile(dir / "a.zqs", kAbcLine);
    MakeArchive(dir, "logs.zip",
                R"({"members": [{"name": "1.zqs", "file": "a.zqs"},
                                {"name": "2.zqs", "file": "big.zqs", "deflated": true},
                                {"name": "3.zqs", "file": "a.zqs"}]})");
    std::string bytes = ReadFile(dir / "logs.zip");
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    WriteFile(dir / "logs.zip", bytes);
    std::filesystem::create_directory(dir / "logs");
    WriteFile(dir / "logs/2.txt", "precious");
    const CommandResult result = RunCli(dir, "logs.zip");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "Plik zdekodowany prawidłowo: logs/1.txt\nPlik zdekodowany prawidłowo: logs/3.txt\n");
    EXPECT_TRUE(result.err.starts_with("logivorn-cli: logs.zip: 2.zqs: ")) << result.err;
    EXPECT_EQ(ReadFile(dir / "logs/2.txt"), "precious");
    EXPECT_EQ(FilesBelow(dir / "logs"), (std::vector<std::string>{"1.txt", "2.txt", "3.txt"}));

    MakeArchive(dir, "notes.zip", R"({"members": [{"name": "notes.txt", "text": "no log here"}]})");
    const CommandResult noLog = RunCli(dir, "notes.zip");
    EXPECT_EQ(noLog.status, 1);
    EXPECT_EQ(noLog.err, "logivorn-cli: notes.zip: w archiwum nie ma logów (*.zqs)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "notes"));

    std::mt19937 random(7);
    WriteFile(dir / "random.zip", RandomBytes(5000, random));
    const CommandResult notZip = RunCli(dir, "random.zip");
    EXPECT_EQ(notZip.status, 1);
    EXPECT_EQ(notZip.err, "logivorn-cli: random.zip: to nie jest archiwum ZIP lub jest ono uszkodzone.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "random"));
}

// A stop signal while a member decodes leaves no temporary file, and the
// text it would have replaced as it was.
TEST(Archives, StopSignalLeavesNoTemporaryFile)
{
    TempDir dir;
    WriteLog(dir / "big.zqs", 32 << 20);
    MakeArchive(dir, "logs.zip",
                R"({"members": [{"name": "big.zqs", "file": "big.zqs", "deflated": true}]})");
    std::filesystem::create_directory(dir / "logs");
    WriteFile(dir / "logs/big.txt", "precious");
    const CommandResult result =
        RunShell("cd " + ShellQuoted(dir.Path().string()) + "\nenv --default-signal " + kCli +
                 " logs.zip & pid=$!\n"
                 "for i in $(seq 400); do " +
                 ShellTextUnderWay(dir / "logs") +
                 " && break; sleep 0.01; done\n"
                 "kill -TERM $pid; wait $pid; echo $?");
    EXPECT_EQ(result.out, "143\n");
    EXPECT_EQ(FilesBelow(dir / "logs"), std::vector<std::string>{"big.txt"});
    EXPECT_TRUE(ReadFile(dir / "logs/big.txt") == "precious");
}

// A link anywhere below the folder the texts go to (the archive's folder,
// or the one named with -o) is never written through, whoever left it
// there; that folder itself may be one, as the user named it.
TEST(Archives, LinksInTheOutputTreeAreNeverFollowed)
{
    struct Case {
        std::string name;
        std::string link;  // made to lead to "elsewhere"
        std::string arguments;
        std::string said;  // of 2026/x.zqs
    };
    const std::string notFollowed = " is a link, which is never followed inside the output folder.";
    const Case cases[] = {
        {"a folder below the archive's", "logs/2026", "logs.zip",
         "logs.zip: 2026/x.zqs: Cannot create file \"logs/2026/x.txt\". \"logs/2026\"" + notFollowed},
        {"the archive's folder", "logs", "logs.zip",
         "logs.zip: 2026/x.zqs: Cannot create file \"logs/2026/x.txt\". \"logs\"" + notFollowed},
        {"a folder below -o", "out/2026", "-o out logs.zip",
         "logs.zip: 2026/x.zqs: Cannot create file \"out/2026/x.txt\". \"out/2026\"" + notFollowed},
    };
    for (const Case& test : cases) {
        TempDir dir;
        WriteFile(dir / "a.zqs", kAbcLine);
        MakeArchive(
            dir, "logs.zip",
            R"({"members": [{"name": "top.zqs", "file": "a.zqs"}, {"name": "2026/x.zqs", "file": "a.zqs"}]})");
        std::filesystem::create_directories(dir / "elsewhere");
        WriteFile(dir / "elsewhere/x.txt", "precious");
        std::filesystem::create_directories((dir / test.link).parent_path());
        std::filesystem::create_directory_symlink(dir / "elsewhere", dir / test.link);
        const CommandResult result = RunCli(dir, test.arguments);
        EXPECT_EQ(result.status, 1) << test.name;
        EXPECT_NE(result.err.find(test.said), std::string::npos) << test.name << "\n" << result.err;
        EXPECT_EQ(FilesBelow(dir / "elsewhere"), std::vector<std::string>{"x.txt"}) << test.name;
        EXPECT_EQ(ReadFile(dir / "elsewhere/x.txt"), "precious") << test.name;
    }

    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    MakeArchive(dir, "logs.zip", R"({"members": [{"name": "2026/x.zqs", "file": "a.zqs"}]})");
    std::filesystem::create_directories(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "named");
    const CommandResult result = RunCli(dir, "-o named logs.zip");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "real/2026/x.txt"),
              "\xEF\xBB\xBF"
              "abc");
}

// An archive whose name leaves no name for its folder ("...zip", "..zip",
// ".zip", "nul.zip") gets one of its own beside it, never the folder it is
// in or the one above.
TEST(Archives, EveryArchiveGetsAFolderOfItsOwn)
{
    for (const std::string archive : {"...zip", "..zip", ". .zip", "nul.zip", "Com1.zip"}) {
        TempDir dir;
        WriteFile(dir / "a.zqs", kAbcLine);
        std::filesystem::create_directories(dir / "inbox");
        MakeArchive(dir, "inbox/" + archive, R"({"members": [{"name": "a.zqs", "file": "a.zqs"}]})");
        const CommandResult result = RunCli(dir, "-r inbox");
        EXPECT_EQ(result.status, 0) << archive << result.err;
        EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: inbox/logi " + archive + "/a.txt\n") << archive;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.zqs", "inbox"})) << archive;
        std::vector<std::string> expected{archive, "logi " + archive + "/a.txt"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesBelow(dir / "inbox"), expected) << archive;
    }
}

// Folders made for members that all failed are gone again; those holding a
// text, or there before, stay.
TEST(Archives, FoldersMadeForFailedMembersAreRemoved)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "bad.zqs", "XY" + std::string(kAbcLine));
    MakeArchive(dir, "logs.zip",
                R"({"members": [{"name": "deep/er/bad.zqs", "file": "bad.zqs"},
                                {"name": "deep/good.zqs", "file": "a.zqs"},
                                {"name": "old/bad.zqs", "file": "bad.zqs"},
                                {"name": "x/y/z/bad.zqs", "file": "bad.zqs"}]})");
    std::filesystem::create_directories(dir / "logs/old");
    const CommandResult result = RunCli(dir, "-j 2 logs.zip");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: logs/deep/good.txt\n");
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "logs")) {
        folders.push_back(entry.path().lexically_relative(dir.Path()).string());
    }
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"logs/deep", "logs/deep/good.txt", "logs/old"}));

    MakeArchive(dir, "bad.zip", R"({"members": [{"name": "a/b/bad.zqs", "file": "bad.zqs"}]})");
    EXPECT_EQ(RunCli(dir, "bad.zip").status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad"));
}

// A zip made on a Mac holds an AppleDouble companion beside each file, in
// "__MACOSX": they are not logs, so no row, count, message or folder; and
// its names, decomposed, give texts named as everyone else writes them.
TEST(Archives, ZipsMadeOnAMacDecodeAsAnyOther)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    // What Archive Utility writes for each file: AppleDouble's magic, then its entries.
    WriteFile(dir / "companion", std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + "Mac OS X        ");
    MakeArchive(dir, "Logi klienta.zip",
                R"({"members": [{"name": "Logi klienta/", "text": ""},
                                {"name": "Logi klienta/a.zqs", "file": "a.zqs"},
                                {"name": "Logi klienta/zaz\u0307o\u0301\u0142c\u0301.zqs", "file": "a.zqs"},
                                {"name": "__MACOSX/", "text": ""},
                                {"name": "__MACOSX/Logi klienta/", "text": ""},
                                {"name": "__MACOSX/Logi klienta/._a.zqs", "file": "companion"},
                                {"name": "._b.zqs", "file": "companion"}]})");
    const CommandResult result = RunCli(dir, "'Logi klienta.zip'");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Its names, decomposed as macOS writes them, are composed for the texts.
    EXPECT_EQ(result.out,
              "Plik zdekodowany prawidłowo: Logi klienta/Logi klienta/a.txt\n"
              "Plik zdekodowany prawidłowo: Logi klienta/Logi klienta/zażółć.txt\n");
    EXPECT_EQ(FilesBelow(dir / "Logi klienta"),
              (std::vector<std::string>{"Logi klienta/a.txt", "Logi klienta/zażółć.txt"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "Logi klienta" / "__MACOSX"));
    EXPECT_TRUE(archive::IsSystemLitter("x\\._y.zqs"));
    EXPECT_FALSE(archive::IsSystemLitter("._folder/a.zqs"));
}

// A zip inside a zip, inside a zip: each is opened like a folder, its
// texts below a folder named as it, its rows naming the way in; a fourth
// level is refused, and a companion of an inner archive is no archive.
TEST(Archives, ArchivesInsideArchivesAreOpenedLikeFolders)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kPolishLine);
    WriteLog(dir / "c.zqs", 300000);
    MakeArchive(dir, "d.zip", R"({"members": [{"name": "d.zqs", "file": "a.zqs"}]})");
    MakeArchive(dir, "głęboki.zip", R"({"members": [{"name": "c.zqs", "file": "c.zqs", "deflated": true},
        {"name": "d.zip", "file": "d.zip"}]})");
    MakeArchive(dir, "wewn.zip", R"({"members": [{"name": "b.zqs", "file": "b.zqs", "deflated": true},
        {"name": "głęboki.zip", "file": "głęboki.zip"}]})");
    MakeArchive(dir, "zewn.zip", R"({"members": [{"name": "a.zqs", "file": "a.zqs"},
        {"name": "x/wewn.zip", "file": "wewn.zip", "deflated": true},
        {"name": "__MACOSX/x/._wewn.zip", "text": "Mac OS X"}]})");
    const CommandResult result = RunCli(dir, "zewn.zip");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out,
              "Plik zdekodowany prawidłowo: zewn/a.txt\n"
              "Plik zdekodowany prawidłowo: zewn/x/wewn/b.txt\n"
              "Plik zdekodowany prawidłowo: zewn/x/wewn/głęboki/c.txt\n");
    EXPECT_EQ(result.err,
              "logivorn-cli: zewn.zip: x/wewn.zip: głęboki.zip: d.zip: archiwa zagnieżdżone zbyt "
              "głęboko (najwyżej 3 poziomy)\n");
    EXPECT_EQ(FilesBelow(dir / "zewn"),
              (std::vector<std::string>{"a.txt", "x/wewn/b.txt", "x/wewn/głęboki/c.txt"}));
    for (const std::string log : {"a", "b", "c"}) {
        const CommandResult alone = RunCli(dir, "-c " + log + ".zqs");
        EXPECT_TRUE(ReadFile(dir / "zewn" / FilesBelow(dir / "zewn")[log[0] - 'a']) == alone.out) << log;
    }
    // To standard output, in the same order.
    const CommandResult piped = RunCli(dir, "-c zewn.zip");
    EXPECT_EQ(piped.status, 1);
    EXPECT_TRUE(piped.out == RunCli(dir, "-c a.zqs b.zqs c.zqs").out);
    // Nothing is left in the temporary folder.
    std::filesystem::create_directory(dir / "tmp");
    const CommandResult scratch =
        RunShell(InDir(dir) + "TMPDIR=" + ShellQuoted((dir / "tmp").string()) + " " + kCli + " -c zewn.zip");
    EXPECT_EQ(scratch.status, 1) << scratch.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

// Inner archives and their logs inflate within the ratio counted against
// the outermost archive: twenty small members of a megabyte of the same
// digit each, fine alone, are a bomb once nested.
TEST(Archives, ANestOfArchivesIsHeldToOneRatio)
{
    TempDir dir;
    std::string members;
    for (int n = 0; n < 20; ++n) {
        members += std::string(n == 0 ? "" : ",") + R"({"name": ")" + std::to_string(n) +
                   R"(.zqs", "zeros": 1048576, "deflated": true})";
    }
    MakeArchive(dir, "bomba.zip", R"({"members": [)" + members + "]}");
    MakeArchive(dir, "zewn.zip",
                R"({"members": [{"name": "bomba.zip", "file": "bomba.zip", "deflated": true}]})");
    const CommandResult result = RunCli(dir, "zewn.zip");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(
        result.err.find("logivorn-cli: zewn.zip: bomba.zip: 19.zqs: archiwa zagnieżdżone rozpakowują się "
                        "ponad miarę (podejrzenie bomby ZIP)\n"),
        std::string::npos)
        << result.err;
    // The same members in the outermost archive are within its limits.
    MakeArchive(dir, "płaskie.zip", R"({"members": [)" + members + "]}");
    EXPECT_EQ(RunCli(dir, "płaskie.zip").err.find("ponad miarę"), std::string::npos);
}

// Archives other programs read are read: bytes before the archive (a
// self-extracting program, a mail gateway), its ZIP64 records among them,
// a member's name that holds the ZIP64 locator's signature just before the
// end record, and an archive of a comment alone, which holds no log.
// Python's zipfile, or 7-Zip where Python takes the name for a split
// archive, reads each of them.
TEST(Archives, ArchivesOtherProgramsReadAreRead)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    struct Case {
        const char* name;
        std::string recipe;
        std::string out;
        std::string oracle =
            "python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).open(\"a.zqs\").read()'";
    };
    const std::string sevenZip = "7z t -bso0 -bsp0";
    const std::string abc = R"({"name": "a.zqs", "file": "a.zqs"})";
    const std::string deflated = R"({"name": "x/b.zqs", "file": "a.zqs", "deflated": true})";
    const Case cases[] = {
        {"stub.zip", R"({"prefix": 4096, "members": [)" + abc + "," + deflated + "]}",
         "Plik zdekodowany prawidłowo: stub/a.txt\nPlik zdekodowany prawidłowo: stub/x/b.txt\n"},
        {"stub64.zip", R"({"prefix": 1000, "filler": 65540, "members": [)" + abc + "]}",
         "Plik zdekodowany prawidłowo: stub64/a.txt\n"},
        {"signature.zip",
         R"({"members": [)" + abc + R"(, {"name": "x/PK\u0006\u0007AAAABBBBBBBBCCCC", "text": "?"}]})",
         "Plik zdekodowany prawidłowo: signature/a.txt\n", sevenZip},
        {"signature64.zip",
         R"({"filler": 65540, "members": [)" + abc +
             R"(, {"name": "x/PK\u0006\u0007AAAABBBBBBBBCCCC", "text": "?"}]})",
         "Plik zdekodowany prawidłowo: signature64/a.txt\n", sevenZip},
    };
    for (const Case& each : cases) {
        MakeArchive(dir, each.name, each.recipe);
        const CommandResult oracle = RunShell(InDir(dir) + each.oracle + " " + each.name);
        ASSERT_EQ(oracle.status, 0) << each.name << ": " << oracle.err;
        const CommandResult result = RunCli(dir, each.name);
        EXPECT_EQ(result.status, 0) << each.name << ": " << result.err;
        EXPECT_EQ(result.out, each.out) << each.name;
    }
    EXPECT_EQ(ReadFile(dir / "stub/x/b.txt"),
              "\xEF\xBB\xBF"
              "abc");

    MakeArchive(dir, "pusty.zip", R"({"comment": "nic tu nie ma", "members": []})");
    const CommandResult empty = RunCli(dir, "pusty.zip");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "logivorn-cli: pusty.zip: w archiwum nie ma logów (*.zqs)\n");
    // Found in a folder, it is passed over as a folder without logs is; a
    // folder with nothing else then says it has no logs.
    std::filesystem::create_directory(dir / "skrzynka");
    std::filesystem::rename(dir / "pusty.zip", dir / "skrzynka/pusty.zip");
    const CommandResult inFolder = RunCli(dir, "-r skrzynka");
    EXPECT_EQ(inFolder.status, 1);
    EXPECT_EQ(inFolder.err, "logivorn-cli: skrzynka: W folderze „skrzynka” nie ma logów (.zqs)\n");
}

// An archive inside another is a folder: one without logs is passed over,
// one that is damaged fails by name, and the rest decode.
TEST(Archives, AnInnerArchiveWithoutLogsIsPassedOverAsAFolderIs)
{
    TempDir dir;
    WriteFile(dir / "x.zqs", kAbcLine);
    MakeArchive(dir, "zdjecia.zip", R"({"members": [{"name": "1.jpg", "text": "JFIF"}]})");
    WriteFile(dir / "zepsute.zip", "PK\x05\x06 to nie archiwum");
    MakeArchive(dir, "mixed.zip", R"({"members": [{"name": "x.zqs", "file": "x.zqs"},
        {"name": "zdjecia.zip", "file": "zdjecia.zip"}]})");
    const CommandResult result = RunCli(dir, "mixed.zip");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Plik zdekodowany prawidłowo: mixed/x.txt\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(FilesBelow(dir / "mixed"), std::vector<std::string>{"x.txt"});

    MakeArchive(dir, "broken.zip", R"({"members": [{"name": "x.zqs", "file": "x.zqs"},
        {"name": "zepsute.zip", "file": "zepsute.zip"}]})");
    const CommandResult broken = RunCli(dir, "broken.zip");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "Plik zdekodowany prawidłowo: broken/x.txt\n");
    EXPECT_EQ(broken.err,
              "logivorn-cli: broken.zip: zepsute.zip: to nie jest archiwum ZIP lub jest ono uszkodzone.\n");
}

// However many archives a nest holds, the files open at once are few: 300
// inner archives of one log each decode under a limit of 64 open files.
TEST(Archives, ManyInnerArchivesDecodeWithFewFilesOpen)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    MakeArchive(dir, "in.zip", R"({"members": [{"name": "a.zqs", "file": "a.zqs"}]})");
    std::string members;
    for (int n = 0; n < 300; ++n) {
        members += std::string(n == 0 ? "" : ",") + R"({"name": "in)" + std::to_string(n) +
                   R"(.zip", "file": "in.zip"})";
    }
    MakeArchive(dir, "nest.zip", R"({"members": [)" + members + "]}");
    for (const char* jobs : {"-j1", "-j4"}) {
        std::filesystem::remove_all(dir / "nest");
        const CommandResult result =
            RunShell(InDir(dir) + "ulimit -n 64 && " + kCli + " " + jobs + " nest.zip");
        EXPECT_EQ(result.status, 0) << jobs << ": " << result.err.substr(0, 300);
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 300) << jobs;
        EXPECT_EQ(ReadFile(dir / "nest/in299/a.txt"),
                  "\xEF\xBB\xBF"
                  "abc")
            << jobs;
    }
}

// What fails in the temporary folder, where inner archives are inflated,
// is said of that folder, not of the archive.
TEST(Archives, ATemporaryFolderThatFailsIsNamed)
{
    TempDir dir;
    WriteLog(dir / "a.zqs", 200000);
    MakeArchive(dir, "in.zip", R"({"members": [{"name": "a.zqs", "file": "a.zqs"}]})");
    MakeArchive(dir, "nest.zip", R"({"members": [{"name": "in.zip", "file": "in.zip"}]})");
    for (const std::string options : {"size=64k", "ro"}) {
        const std::string script = InDir(dir) + "mkdir -p tmp && unshare -m sh -c 'mount -t tmpfs -o " +
                                   options + " tmpfs tmp || exit 99; TMPDIR=$PWD/tmp " + kCli +
                                   " -c nest.zip >/dev/null'";
        const CommandResult result = RunShell(script);
        if (result.status == 99) {
            GTEST_SKIP() << "no tmpfs mount here: " << result.err;
        }
        const std::string reason = options == "ro" ? "Read-only file system." : "No space left on device.";
        EXPECT_EQ(result.status, 1) << options;
        EXPECT_EQ(result.err, "logivorn-cli: nest.zip: in.zip: Cannot write a temporary file in folder \"" +
                                  (dir / "tmp").string() + "\". " + reason + "\n")
            << options;
    }
}

// Every name made from an archive's or a member's name is one that every
// file manager handles, Explorer among them: the final dots and spaces
// Windows would drop become "_", device names get "_" in front, and
// characters that hide or reorder what is shown become "_". The archive
// here is named as a batch file with a space before ".zip".
TEST(Archives, NamesMadeFromArchivesAreOnesEveryFileManagerHandles)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    const std::pair<const char*, const char*> cases[] = {
        {"raport./a.zqs", "raport_/a.txt"},
        {"2026./b.zqs", "2026_/b.txt"},
        {"dir /c.zqs", "dir_/c.txt"},
        {"con/d.zqs", "_con/d.txt"},
        {"aux.zqs", "_aux.txt"},
        {"lpt1 .zqs", "_lpt1 .txt"},
        {"CONIN$.zqs", "_CONIN$.txt"},
        {"Com\u00B9.zqs", "_Com\u00B9.txt"},
        {"a\u202Egpj.zqs", "a_gpj.txt"},
        {"x?<>|.zqs", "x____.txt"},
        {"nul .zip.d/e.zqs", "_nul .zip.d/e.txt"},
    };
    std::string members;
    std::vector<std::string> expected;
    for (const auto& [member, text] : cases) {
        members +=
            std::string(members.empty() ? "" : ",") + R"({"name": ")" + member + R"(", "file": "a.zqs"})";
        expected.push_back(text);
    }
    MakeArchive(dir, "Logi.bat .zip", R"({"members": [)" + members + "]}");
    WriteFile(dir / "Logi.bat", "touch ran\n");
    const CommandResult result = RunCli(dir, "'Logi.bat .zip'");
    EXPECT_EQ(result.status, 0) << result.err;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBelow(dir / "Logi.bat_"), expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
    EXPECT_EQ(logivorn::SafeName("nul"), "_nul");
    for (const char* name : {"COM0", "com10", "LPT", "CONOUT", "consul.txt", "a.con", "CONIN$x"}) {
        EXPECT_EQ(logivorn::SafeName(name), name);
    }
}

// Names are read as UTF-8 when they are. The well-formed sequences of the Unicode standard's table 3-7, and
// what falls outside them, each judged as iconv judges it.
TEST(CodePage, Utf8IsJudgedAsIconvJudgesIt)
{
    const std::string cases[] = {
        "a",
        "\xC4\x85",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xF4\x8F\xBF\xBF",
        "\xC0\x80",
        "\xC1\xBF",
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xE2\x82",
        "\x80",
        "\xC4",
        "a\xC4\x85"
        "b\xFF",
    };
    for (const std::string& text : cases) {
        const bool iconvTakesIt =
            RunShell("printf '%s' " + ShellQuoted(text) + " | iconv -f UTF-8 -t UTF-32LE >/dev/null 2>&1")
                .status == 0;
        EXPECT_EQ(protect::IsValidUtf8(text), iconvTakesIt) << BytesToHex(text);
    }
    const auto euro = protect::DecodeUtf8("\xE2\x82\xAC and more");
    ASSERT_TRUE(euro);
    EXPECT_EQ(euro->codePoint, U'\u20AC');
    EXPECT_EQ(euro->length, 3u);
}

}  // namespace
