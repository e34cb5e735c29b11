/*
 * Shared fixtures for the tests: a throwaway temporary folder, whole-file byte reads and writes,
 * writers of protected logs and of fixed sets of logs, a decoder slowed at each progress report,
 * and hex and random-byte helpers. The log writers build a payload text, pass it through EncodeLog
 * into an in-memory stream and write the stream's bytes with WriteFile. BytesToHex writes
 * upper-case digits, the form the reference digests are compared in, and HexToBytes reads that
 * form back.
 */
#include "test_support.h"

#include "encode_command.h"
#include "utf8_path.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

TempDir::TempDir()
{
    // A random name is drawn again whenever create_directory returns false because the folder
    // already exists. Each TempDir therefore owns a folder it created itself.
    std::random_device random;
    do {
        path_ = std::filesystem::temp_directory_path() / ("logivorn-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is simply left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so names are sorted to let tests compare them with
    // literal lists.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    // Binary mode writes the bytes as given, with no CRLF translation on Windows.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // The state is checked after writing, so both a failed open and a short write throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

logivorn::Decoder SlowDecoder()
{
    // Each progress report sleeps 40 ms before it is forwarded, so a decode with k reports takes
    // at least k × 40 ms. The stop token is passed through unchanged, so cancelling still ends the
    // decode.
    return
        [](const std::filesystem::path& input, const logivorn::ReadProgress& progress, std::stop_token stop) {
            return logivorn::DecodeLogFile(
                input,
                [&](std::uint64_t consumed, std::uint64_t total) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                    progress(consumed, total);
                },
                stop);
        };
}

void WriteLog(const std::filesystem::path& path, std::size_t payloadSize)
{
    std::string payload;
    // Numbered lines are appended until the payload reaches at least payloadSize, then it is cut
    // to exactly that size. The last line may end mid-way, and a size of 0 gives an empty payload.
    for (std::size_t n = 0; payload.size() < payloadSize; ++n) {
        payload += "2026-12-01 08:14:02 [INFO ] wiersz " + std::to_string(n) + "\n";
    }
    payload.resize(payloadSize);
    protect::MemoryStream log;
    logivorn::EncodeLog(payload, log);
    WriteFile(path, log.Data());
}

void WriteLogOfText(const std::filesystem::path& path, std::string_view text)
{
    protect::MemoryStream log;
    logivorn::EncodeLog(text, log);
    WriteFile(path, log.Data());
}

void WriteArchiveOfThreeLogs(const std::filesystem::path& path)
{
    WriteFile(
        path,
        HexToBytes(
            "504B03041400000000000060815D0F92958050000000500000000A000000323032362F612E7A71733546413944443838"
            "3346"
            "394230453043314631434142313231313343324234313233314237313836344134304138434245414144423239333338"
            "4434"
            "3337373534413531303546423046423246373745504B03041400000008000060815D9F0AC03F4B0000006C0000001800"
            "0000"
            "323032362F677275647A6965E42F7A61BEA288862E7A71730DCAB901C0300804B095303EBE120CEC3F52D2A892707BCB"
            "E68D"
            "4952239D536DC7D4D05C08617DB68BFBEEED288B487A184227E36F4839245BB41E8BE4F4A142815F8CFF0051A2565B9E"
            "1F50"
            "4B03041400000800000060815DF32C0C210200000002000000080000007AC582792E7A71735859504B03041400000000"
            "0000"
            "60815D954DF6100900000009000000090000006E6F7465732E7478746E6F742061206C6F67504B010214031400000000"
            "0000"
            "60815D0F92958050000000500000000A0000000000000000000000800100000000323032362F612E7A7173504B010214"
            "0314"
            "00000008000060815D9F0AC03F4B0000006C000000180000000000000000000000800178000000323032362F67727564"
            "7A69"
            "65E42F7A61BEA288862E7A7173504B010214031400000800000060815DF32C0C21020000000200000008000000000000"
            "0000"
            "0000008001F90000007AC582792E7A7173504B010214031400000000000060815D954DF6100900000009000000090000"
            "0000"
            "000000000000008001210100006E6F7465732E747874504B05060000000004000400EB000000510100000000"));
}

std::vector<std::filesystem::path> WriteThirtyLogs(const std::filesystem::path& folder)
{
    // "stare" must exist before index 7 is written into it.
    std::filesystem::create_directories(folder / "stare");
    std::vector<std::filesystem::path> logs;
    for (int n = 0; n < 30; ++n) {
        // Names count from 10, so n = 7 gives stare/żółć-17.zqs. PathFromUtf8 keeps the Polish
        // letters intact in the path.
        const std::filesystem::path log =
            folder / (n == 7 ? "stare" : "") / sys::PathFromUtf8("żółć-" + std::to_string(n + 10) + ".zqs");
        // Indexes 4, 14 and 24 get "XY" followed by kAbcLine.
        if (n % 10 == 4) {
            WriteFile(log, "XY" + std::string(kAbcLine));
        } else if (n == 5 || n == 15) {
            // Indexes 5 and 15 get only the first 60 characters of kAbcLine.
            WriteFile(log, std::string(kAbcLine).substr(0, 60));
        } else {
            // The others are valid logs of n × 3001 payload bytes: n = 0 gives an empty payload
            // and n = 29 gives 87029 bytes.
            WriteLog(log, std::size_t(n) * 3001);
        }
        logs.push_back(log);
    }
    return logs;
}

std::string HexToBytes(std::string_view hex)
{
    std::string bytes;
    // The input is read two digits at a time, so "4A" becomes the byte 0x4A and a trailing odd
    // digit is ignored.
    for (std::size_t n = 0; n + 1 < hex.size(); n += 2) {
        bytes += char(std::stoi(std::string(hex.substr(n, 2)), nullptr, 16));
    }
    return bytes;
}

std::string BytesToHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        // The high nibble comes first: byte 0x4A gives "4A", and 0x0F gives "0F" with its leading
        // zero kept.
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string RandomBytes(std::size_t size, std::mt19937& random)
{
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        // Each byte takes the low 8 bits of one mt19937 output, so the same seed always gives the
        // same bytes.
        b = char(random());
    }
    return bytes;
}

std::string Utf16LittleEndian(std::string_view ascii, bool mark)
{
    // FF FE is the little-endian byte-order mark. Each char is followed by a zero byte, so "ab"
    // becomes FF FE 61 00 62 00, which is correct only for ASCII input.
    std::string wide = mark ? "\xFF\xFE" : "";
    for (char c : ascii) {
        wide += std::string{c, '\0'};
    }
    return wide;
}

}  // namespace testing_support
