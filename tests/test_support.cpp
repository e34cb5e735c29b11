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
    std::random_device random;
    do {
        path_ = std::filesystem::temp_directory_path() / ("logivorn-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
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
    for (std::size_t n = 0; payload.size() < payloadSize; ++n) {
        payload += "2026-12-01 08:14:02 [INFO ] wiersz " + std::to_string(n) + "\n";
    }
    payload.resize(payloadSize);
    protect::MemoryStream log;
    logivorn::EncodeLog(payload, log);
    WriteFile(path, log.Data());
}

std::vector<std::filesystem::path> WriteThirtyLogs(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "stare");
    std::vector<std::filesystem::path> logs;
    for (int n = 0; n < 30; ++n) {
        const std::filesystem::path log = folder / (n == 7 ? "stare" : "") /
                                          protect::PathFromUtf8("żółć-" + std::to_string(n + 10) + ".zqs");
        if (n % 10 == 4) {
            WriteFile(log, "XY" + std::string(kAbcLine));
        } else if (n == 5 || n == 15) {
            WriteFile(log, std::string(kAbcLine).substr(0, 60));
        } else {
            WriteLog(log, std::size_t(n) * 3001);
        }
        logs.push_back(log);
    }
    return logs;
}

std::string HexToBytes(std::string_view hex)
{
    std::string bytes;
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
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string RandomBytes(std::size_t size, std::mt19937& random)
{
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = char(random());
    }
    return bytes;
}

}  // namespace testing_support
