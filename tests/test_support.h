#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "background_decode.h"

namespace testing_support {

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// The real decode of a log file, slowed down so that it certainly outlives
// a window's progress delay.
logivorn::Decoder SlowDecoder();

// A valid protected log whose payload is payloadSize bytes of log lines.
void WriteLog(const std::filesystem::path& path, std::size_t payloadSize);
// A valid protected log of a text given in UTF-8.
void WriteLogOfText(const std::filesystem::path& path, std::string_view text);

// Thirty logs as support staff get them, in folder (one of them in its
// subfolder "stare"), with Polish names: those whose index n has n % 10 == 4
// fail to verify (three), n == 5 and n == 15 have no digest, the rest are
// good. Returns them in the order of their indexes.
std::vector<std::filesystem::path> WriteThirtyLogs(const std::filesystem::path& folder);

// An archive as Python's zipfile writes it, of three logs and a note:
// "2026/a.zqs" (stored, "abc"), "2026/grudzień/zażółć.zqs" (deflated, its
// name in code page 852 without the UTF-8 flag, the Polish text), "zły.zqs"
// (fails to verify) and "notes.txt".
void WriteArchiveOfThreeLogs(const std::filesystem::path& path);

std::string HexToBytes(std::string_view hex);
std::string BytesToHex(std::string_view bytes);

// ASCII text as Notepad saves it in UTF-16 LE, with its byte-order mark.
std::string Utf16LittleEndian(std::string_view ascii, bool mark = true);

std::string RandomBytes(std::size_t size, std::mt19937& random);

std::string ShellQuoted(const std::string& text);

// A shell command that succeeds once the process $pid has a text under way
// in folder: a file open there that has no name yet, or a temporary one.
// With print, it prints that file's access rights instead (Linux).
std::string ShellTextUnderWay(const std::filesystem::path& folder, bool print = false);

struct CommandResult {
    int status;  // the exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};
// Runs a shell script, with standard input from /dev/null unless it says
// otherwise (not on Windows).
CommandResult RunShell(const std::string& script);

// Independent references, as upper-case hexadecimal digests and raw RC4:
// OpenSSL on Linux, the platform's own CryptoAPI on Windows.
std::string ReferenceMd5(std::string_view data);
std::string ReferenceSha1(std::string_view data);
std::string ReferenceRc4(std::string_view key, std::string_view data);
// Windows-1250 text in UTF-8, or nothing when the reference knows no
// character for one of its bytes: iconv on Linux, the system's own code
// page on Windows.
std::optional<std::string> ReferenceCodePageToUtf8(std::string_view text);

// The system's own text for a file that does not exist, as a file error
// names it: strerror on Linux, FormatMessageW on Windows.
std::string ReferenceMissingFileText();

// Known answers for the built-in passphrase, computed independently.
inline constexpr char kPassphrase[] = "rxkB7Przesylanie";
inline constexpr char kEmptyPayloadLine[] =
    "22ADDCFD32E8730D1419DF106748594522147080493FA6B79DD6B19A3BA037024A5105FB0F";
inline constexpr char kAbcLine[] =
    "5FA9DD883F9B0E0C1F1CAB12113C2B41231B71864A40A8CBEAADB29338D437754A5105FB0FB2F77E";
inline constexpr char kPolishLine[] =
    "52D8D5FA39EA06706E1BD717674D2B49526C7FF43C33D9B799A0C4E04DA241764A5105FB0F89F4A2A8E0B4B42C9E82C9449B567B"
    "F"
    "B8A";
// "Zażółć gęślą jaźń" in Windows-1250, and its decoded file.
inline constexpr char kPolishPayloadHex[] = "5A61BFF3B3E62067EA9C6CB9206A619FF1";
inline constexpr char kPolishDecodedFileHex[] = "EFBBBF5A61C5BCC3B3C582C4872067C499C59B6CC485206A61C5BAC584";

}  // namespace testing_support
