// The zip writer against other programs' readers: Python's zipfile checks
// every member's CRC and reads names and contents back, 7-Zip tests the
// archive, and more members than the classic end record counts need its
// ZIP64 form.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "byte_stream.h"
#include "test_support.h"
#include "zip_writer.h"

using namespace testing_support;

namespace {

std::string Zip(const std::vector<std::pair<std::string, std::string>>& members)
{
    protect::MemoryStream out;
    archive::ZipWriter zip(out);
    for (const auto& [name, content] : members) {
        protect::MemoryStream in(content);
        zip.Add(name, in, content.size());
    }
    zip.Finish();
    return out.TakeData();
}

// What Python's zipfile reads: for each member its name and content, as
// "name=hex(content)" lines, after the first bad member's name (none).
CommandResult ReadWithPython(const std::filesystem::path& zip)
{
    return RunShell(
        "python3 -c " +
        ShellQuoted("import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "print(z.testzip())\n"
                    "for i in z.infolist(): print(i.filename + '=' + z.read(i).hex().upper())\n") +
        " " + ShellQuoted(zip.string()));
}

}  // namespace

TEST(ZipWriter, OtherProgramsReadWhatItWrites)
{
    TempDir dir;
    std::string large;
    for (int n = 0; large.size() < (3 << 20); ++n) {
        large += "2026-12-14 10:00:" + std::to_string(n % 60) + " ERROR Wiersz " +
                 std::to_string(n * 7919 % 100003) + "\n";
    }
    const std::vector<std::pair<std::string, std::string>> members{
        {"a.txt",
         "\xEF\xBB\xBF"
         "abc"},
        {"podfolder/zażółć.txt",
         "\xEF\xBB\xBF"
         "Zażółć gęślą jaźń\n"},
        {"pusty.txt", ""},
        {"duży.txt", large},
    };
    WriteFile(dir / "teksty.zip", Zip(members));
    const CommandResult python = ReadWithPython(dir / "teksty.zip");
    ASSERT_EQ(python.status, 0) << python.err;
    std::string expected = "None\n";
    for (const auto& [name, content] : members) {
        expected += name + "=" + BytesToHex(content) + "\n";
    }
    EXPECT_TRUE(python.out == expected) << python.out.substr(0, 300);
    const CommandResult sevenZip = RunShell("7z t " + ShellQuoted((dir / "teksty.zip").string()));
    EXPECT_EQ(sevenZip.status, 0) << sevenZip.out;
    EXPECT_NE(sevenZip.out.find("Everything is Ok"), std::string::npos) << sevenZip.out;
}

TEST(ZipWriter, MoreMembersThanTheClassicEndCountsAreZip64)
{
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> members;
    for (int n = 0; n < 70000; ++n) {
        members.emplace_back("t" + std::to_string(n) + ".txt", n % 1000 == 0 ? "x" : "");
    }
    WriteFile(dir / "wiele.zip", Zip(members));
    const CommandResult python = RunShell(
        "python3 -c " +
        ShellQuoted(
            "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(len(z.infolist()), z.testzip(), "
            "z.read('t69000.txt'))\n") +
        " " + ShellQuoted((dir / "wiele.zip").string()));
    EXPECT_EQ(python.out, "70000 None b'x'\n") << python.err;
}
