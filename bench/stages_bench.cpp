// The time of each stage of a decode alone, and of the whole decode in
// memory, through this system's cipher service (the platform's CryptoAPI on
// Windows, our own on Linux): the figures that show where a decode's time
// goes and what limits it.
//   logivorn_stages [MiB of payload, 64 by default] [runs, 5 by default]
// Prints the median of the runs for each stage, in ms.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "RSALib.h"
#include "codepage.h"
#include "crypt_service.h"
#include "hex.h"
#include "streams.h"
#include "text_reading.h"

namespace {

// Log lines in Windows-1250, mostly ASCII with Polish words, as in real logs.
std::string PolishText(std::size_t size)
{
    const char* lines[] = {
        "2026-12-01 08:14:05 [INFO ] Po\xB3"
        "\xB9"
        "czono z baz\xB9"
        " danych \x84"
        "magazyn\x94"
        " na ho\x9C"
        "cie db-01\x0D"
        "\x0A"
        "",
        "2026-12-01 08:15:41 [WARN ] Kolejka przesy\xB3"
        "ek: 1284 zada\xF1"
        " oczekuje d\xB3"
        "u\xBF"
        "ej ni\xBF"
        " 5 minut\x0D"
        "\x0A"
        "",
        "2026-12-01 08:17:09 [INFO ] U\xBF"
        "ytkownik \xA3"
        "ukasz \xAF"
        "\xF3"
        "\xB3"
        "kiewski zalogowa\xB3"
        " si\xEA"
        " z 10.0.4.17\x0D"
        "\x0A"
        "",
        "2026-12-01 08:21:33 [ERROR] Nie uda\xB3"
        "o si\xEA"
        " wys\xB3"
        "a\xE6"
        " paczki nr 77-512: przekroczono czas oczekiwania (30 s)\x0D"
        "\x0A"
        "",
        "2026-12-01 08:40:00 [INFO ] Raport dzienny: 3912 przesy\xB3"
        "ek, warto\x9C"
        "\xE6"
        " 48 215,60 \x80"
        "\x0D"
        "\x0A"
        "",
    };
    std::string s;
    for (std::size_t n = 0; s.size() < size; ++n) {
        s += lines[n % std::size(lines)];
    }
    s.resize(size);
    return s;
}

void Check(protect::BOOL succeeded)
{
    if (!succeeded) {
        std::fprintf(stderr, "The cipher service failed: %s\n",
                     protect::CryptErrorText(protect::GetLastError()));
        std::exit(1);
    }
}

// A context with an RC4 key under the built-in passphrase, and an MD5 hash.
class Cipher {
public:
    Cipher()
    {
        Check(protect::CryptAcquireContextA(&context_, nullptr, protect::MS_ENHANCED_PROV_A,
                                            protect::PROV_RSA_FULL, protect::CRYPT_VERIFYCONTEXT));
        protect::HCRYPTHASH sha = 0;
        Check(protect::CryptCreateHash(context_, protect::CALG_SHA, 0, 0, &sha));
        const std::string password = "rxkB7Przesylanie";
        Check(protect::CryptHashData(sha, reinterpret_cast<const protect::BYTE*>(password.data()),
                                     protect::DWORD(password.size()), 0));
        Check(protect::CryptDeriveKey(context_, protect::CALG_RC4, sha, 0, &key_));
        Check(protect::CryptCreateHash(context_, protect::CALG_MD5, 0, 0, &md5_));
    }
    ~Cipher() { protect::CryptReleaseContext(context_, 0); }
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // In the blocks a decode uses.
    void Decipher(std::string& data, bool hash)
    {
        ForEachBlock(data, [this, hash](protect::BYTE* block, protect::DWORD length) {
            Check(protect::CryptDecrypt(key_, hash ? md5_ : 0, protect::FALSE, 0, block, &length));
        });
    }
    void Hash(std::string& data)
    {
        ForEachBlock(data, [this](protect::BYTE* block, protect::DWORD length) {
            Check(protect::CryptHashData(md5_, block, length, 0));
        });
    }

private:
    template <typename Step>
    static void ForEachBlock(std::string& data, Step step)
    {
        constexpr std::size_t zqBlock = 256 * 1024;
        for (std::size_t at = 0; at < data.size(); at += zqBlock) {
            step(reinterpret_cast<protect::BYTE*>(data.data() + at),
                 protect::DWORD(std::min(zqBlock, data.size() - at)));
        }
    }

    protect::HCRYPTPROV context_ = 0;
    protect::HCRYPTKEY key_ = 0;
    protect::HCRYPTHASH md5_ = 0;
};

class NullStream final : public protect::ByteStream {
public:
    void WriteBuffer(const void*, std::size_t) override {}
};

// Reads a string in place, so that a run does not pay for copying it.
class ViewStream final : public protect::ByteStream {
public:
    explicit ViewStream(std::string_view data) : data_(data) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        const std::size_t take = std::min(count, data_.size());
        std::copy_n(data_.data(), take, static_cast<char*>(buffer));
        data_.remove_prefix(take);
        return take;
    }

private:
    std::string_view data_;
};

// Runs step over as many bytes as text has, in the blocks a decode uses,
// all taken from text's first block: a decode's blocks are in the cache
// when each step comes to them, having just been read or written.
template <typename Step>
void InBlocks(std::string_view text, std::size_t block, Step step)
{
    for (std::size_t at = 0; at < text.size(); at += block) {
        step(text.data(), std::min(block, text.size() - at));
    }
}

double MedianMs(int runs, const std::function<void()>& stage)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        stage();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string payload = PolishText(mib << 20);
    std::string line;
    protect::EncryptText(payload, "rxkB7Przesylanie", line, true);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "logivorn-stages";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "log.zqs", std::ios::binary) << line;

    Cipher cipher;
    constexpr std::size_t zqBlock = 256 * 1024;
    std::string bytes(zqBlock, '\0');
    std::string utf8(zqBlock * protect::zqMaxUtf8PerAnsiByte, '\0');
    std::string work = payload;
    std::vector<char> buffer(512 * 1024);
    struct Stage {
        const char* name;
        std::function<void()> run;
    };
    const Stage stages[] = {
        {"hex (2 characters a byte)",
         [&] {
             InBlocks(line, 2 * zqBlock, [&](const char* hex, std::size_t size) {
                 protect::DecodeHexPairs(reinterpret_cast<const std::uint8_t*>(hex), size / 2,
                                         reinterpret_cast<std::uint8_t*>(bytes.data()));
             });
         }},
        {"RC4 alone (CryptDecrypt)", [&] { cipher.Decipher(work, false); }},
        {"MD5 alone (CryptHashData)", [&] { cipher.Hash(work); }},
        {"RC4 and MD5 (CryptDecrypt with a hash)", [&] { cipher.Decipher(work, true); }},
        {"code page to UTF-8",
         [&] {
             InBlocks(payload, zqBlock, [&](const char* ansi, std::size_t size) {
                 protect::AnsiToUtf8(ansi, size, utf8.data());
             });
         }},
        {"reading the log (file)",
         [&] {
             sys::FileStream log(folder / "log.zqs", sys::FileStream::Mode::OpenRead);
             while (log.Read(buffer.data(), buffer.size()) != 0) {
             }
         }},
        // A new file goes away when closed, unless kept, as a decode's
        // output does until it is complete.
        {"writing the text (file)",
         [&] {
             std::filesystem::remove(folder / "log.txt");
             sys::FileStream text(folder / "log.txt", sys::FileStream::Mode::CreateNew);
             InBlocks(payload, zqBlock, [&](const char*, std::size_t size) {
                 text.WriteBuffer(utf8.data(), size + size / 50);
             });
             text.Flush();
         }},
        {"whole decode in memory, no file",
         [&] {
             ViewStream in(line);
             NullStream nowhere;
             protect::AnsiToUtf8Stream text(nowhere);
             protect::ReadProtectedText(in, text, "rxkB7Przesylanie");
         }},
    };
    std::printf("Stages of a decode, %zu MiB of payload, median of %d runs:\n", mib, runs);
    for (const Stage& stage : stages) {
        std::printf("  %-40s %8.1f ms\n", stage.name, MedianMs(runs, stage.run));
    }
    std::filesystem::remove_all(folder);
}
