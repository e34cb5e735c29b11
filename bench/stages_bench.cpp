// Throughput of each stage of a decode, and of the whole decode in memory.

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include "RSALib.h"
#include "codepage.h"
#include "hex.h"
#include "md5.h"
#include "rc4.h"
#include "rc4_md5.h"

namespace {

constexpr std::size_t kPayload = 8 << 20;

// Log lines in Windows-1250, mostly ASCII with Polish words, as in real logs.
const std::string& PolishText()
{
    static const std::string text = [] {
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
        for (std::size_t n = 0; s.size() < kPayload; ++n) {
            s += lines[n % std::size(lines)];
        }
        s.resize(kPayload);
        return s;
    }();
    return text;
}

const std::string& ProtectedLine()
{
    static const std::string line = [] {
        std::string result;
        protect::EncryptText(PolishText(), "rxkB7Przesylanie", result, true);
        return result;
    }();
    return line;
}

void SetBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

void HexDecoding(benchmark::State& state)
{
    const std::string& line = ProtectedLine();
    std::string out(line.size() / 2, '\0');
    for (auto _ : state) {
        bool ok = protect::DecodeHexPairs(reinterpret_cast<const std::uint8_t*>(line.data()), line.size() / 2,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state, line.size());
}
BENCHMARK(HexDecoding);

protect::Rc4 FixedKeyRc4()
{
    const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return protect::Rc4(key, sizeof key);
}

void Rc4(benchmark::State& state)
{
    std::string data = PolishText();
    protect::Rc4 rc4 = FixedKeyRc4();
    for (auto _ : state) {
        rc4.Process(reinterpret_cast<std::uint8_t*>(data.data()), data.size());
        benchmark::ClobberMemory();
    }
    SetBytes(state, data.size());
}
BENCHMARK(Rc4);

void Md5(benchmark::State& state)
{
    const std::string& data = PolishText();
    for (auto _ : state) {
        protect::Md5 md5;
        md5.Update(data.data(), data.size());
        benchmark::DoNotOptimize(md5.Final());
    }
    SetBytes(state, data.size());
}
BENCHMARK(Md5);

// Deciphering and hashing interleaved, against Rc4 and Md5 one after the other.
void Rc4AndMd5Interleaved(benchmark::State& state)
{
    std::string data = PolishText();
    protect::Rc4 rc4 = FixedKeyRc4();
    for (auto _ : state) {
        protect::Md5 md5;
        protect::DecipherAndHash(rc4, md5, reinterpret_cast<std::uint8_t*>(data.data()), data.size());
        benchmark::DoNotOptimize(md5.Final());
    }
    SetBytes(state, data.size());
}
BENCHMARK(Rc4AndMd5Interleaved);

void Windows1250ToUtf8(benchmark::State& state)
{
    const std::string& data = PolishText();
    std::string out(data.size() * protect::zqMaxUtf8PerAnsiByte, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(protect::AnsiToUtf8(data.data(), data.size(), out.data()));
    }
    SetBytes(state, data.size());
}
BENCHMARK(Windows1250ToUtf8);

// Counts what it is given, so that the decode's own work is what is measured.
class CountingStream final : public protect::ByteStream {
public:
    void WriteBuffer(const void*, std::size_t count) override { written += count; }
    std::size_t written = 0;
};

void WholeDecodeInMemory(benchmark::State& state)
{
    const std::string& line = ProtectedLine();
    for (auto _ : state) {
        protect::MemoryStream in{line};
        CountingStream sink;
        protect::AnsiToUtf8Stream utf8(sink);
        bool ok = protect::ReadProtectedText(in, utf8, "rxkB7Przesylanie");
        if (!ok) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(sink.written);
    }
    SetBytes(state, line.size());
}
BENCHMARK(WholeDecodeInMemory)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
