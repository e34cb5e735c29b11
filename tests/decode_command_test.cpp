// The decode command: reading a log's first line, where the output goes,
// and what an output file holds after success and after failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>

#include "RSALib.h"
#include "decode_command.h"
#include "encode_command.h"
#include "log_decoder.h"
#include "log_reading.h"
#include "errors.h"
#include "first_line.h"
#include "test_support.h"
#include "utf8_path.h"

namespace {

using namespace testing_support;

// Each case rewrites the same file, so the cases share nothing but the folder. They show the
// rules: a line feed or Ctrl-Z ends the line, and a carriage return is dropped wherever it stands.
// A leading byte-order mark is not stripped; its three bytes come back as three code-page
// characters.
TEST(LoadFileToStr, ReadsTheFirstLineByItsRules)
{
    // The name only labels a failing case; content is the raw file bytes and line is the expected
    // UTF-16 result.
    struct Case {
        const char* name;
        std::string content;
        std::u16string line;
    };
    const Case cases[] = {
        {"empty file", "", u""},
        {"empty first line", "\nABCD", u""},
        {"line feed", "AB12\nCD34\n", u"AB12"},
        {"carriage return, line feed", "AB12\r\nCD34", u"AB12"},
        {"no line break", "AB12", u"AB12"},
        {"lone carriage return is dropped", "AB\r12\rX\n", u"AB12X"},
        {"carriage return at the end of the file", "AB12\r", u"AB12"},
        {"Ctrl-Z ends the text",
         "AB\x1A"
         "12\nCD",
         u"AB"},
        {"carriage return before Ctrl-Z", "AB\r\x1A", u"AB"},
        {"byte-order mark belongs to the line",
         "\xEF\xBB\xBF"
         "AB",
         u"\u010F\u00BB\u017CAB"},
        {"code-page characters",
         "\xB3\xF3"
         "d\xBF\n",
         u"łódż"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir / "log.zqs", c.content);
        EXPECT_EQ(logivorn::LoadFileToStr(dir / "log.zqs"), c.line) << c.name;
    }
}

// Each of the 200000 steps adds "AB" except every thousandth, which adds "\r". That gives 199800
// pairs and 200 carriage returns, 399800 bytes before the line feed. Since all are ASCII, one byte
// gives one UTF-16 unit.
TEST(LoadFileToStr, ReadsALongLineAcrossManyBuffers)
{
    TempDir dir;
    std::string line;
    for (int n = 0; n < 200000; ++n) {
        line += n % 1000 == 999 ? "\r" : "AB";
    }
    WriteFile(dir / "log.zqs", line + "\nrest");
    // The reader drops the carriage returns, so the expected size is 399600.
    std::erase(line, '\r');
    EXPECT_EQ(logivorn::LoadFileToStr(dir / "log.zqs").size(), line.size());
}

// The scan for the line's end takes 32 bytes at a time: a stop at every
// place in and around those steps, among bytes that differ from the stops
// only in their high bit.
TEST(KeepFirstLineBytes, FindsEachStopWhereverItLies)
{
    // 100 bytes is three 32-byte steps plus a 4-byte tail, so the stop falls in a step, on its
    // edges and in the tail.
    constexpr std::size_t zqSize = 100;
    // Seven filler bytes repeat out of step with the 32-byte scan, so no stop-like byte sits at a
    // fixed offset within a step.
    const std::string filler =
        "AB\x8A\x9A\x8D"
        "CD";
    for (const char stop : {'\n', '\x1A', '\r'}) {
        for (std::size_t at = 0; at < zqSize; ++at) {
            std::string bytes;
            for (std::size_t n = 0; n < zqSize; ++n) {
                bytes += filler[n % filler.size()];
            }
            // The expectation is taken before the stop is placed, so it holds the filler byte at
            // that position.
            std::string expected = bytes;
            bytes[at] = stop;
            bool ended = false;
            const std::size_t kept = logivorn::KeepFirstLineBytes(bytes.data(), bytes.size(), ended);
            // A carriage return is removed and the scan goes on to the end, leaving 99 bytes and
            // ended false. A line feed or Ctrl-Z keeps only the bytes before it and sets ended.
            if (stop == '\r') {
                expected.erase(at, 1);
                EXPECT_FALSE(ended) << at;
            } else {
                expected.resize(at);
                EXPECT_TRUE(ended) << int(stop) << " at " << at;
            }
            EXPECT_EQ(std::string(bytes.data(), kept), expected) << int(stop) << " at " << at;
        }
    }
}

// Every ".zqs" in the last path element, in any case, becomes ".txt", and a name without one gets
// ".txt" appended. Directory parts are left alone, as "/x.zqs/y.zqs" shows.
TEST(OutputPathFor, ReplacesTheExtensionInTheFileNameOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/dane/a.zqs", "/dane/a.txt"}, {"/dane/A.ZQS", "/dane/A.txt"},
        {"/dane/b.Zqs", "/dane/b.txt"}, {"/x.zqs/y.zqs", "/x.zqs/y.txt"},
        {"a.zqs.zqs", "a.txt.txt"},     {"log.zqs.bak", "log.txt.bak"},
        {"a.log", "a.log.txt"},         {"a.txt", "a.txt.txt"},
        {"/dane/.zqs", "/dane/.txt"},   {"dziennik-łódź.zqs", "dziennik-łódź.txt"},
    };
    for (const auto& [input, output] : cases) {
        EXPECT_EQ(logivorn::OutputPathFor(input), std::filesystem::path(output)) << input;
    }
}

// The output goes beside the input and always starts with EF BB BF. An empty file or an empty
// payload gives just those three bytes, and whatever follows the first line's end is never read as
// payload.
TEST(DecodeLogFile, WritesTheKnownAnswersWithAByteOrderMark)
{
    const std::pair<std::string, std::string> cases[] = {
        {kEmptyPayloadLine, "EFBBBF"},
        {std::string(kAbcLine) + "\r\nsecond line, ignored\n", "EFBBBF616263"},
        {std::string(kPolishLine) + "\n\xFF\xFE garbage", kPolishDecodedFileHex},
        {"", "EFBBBF"},
    };
    TempDir dir;
    for (const auto& [content, decodedHex] : cases) {
        WriteFile(dir / "log.zqs", content);
        // Windows lets nobody read the output while the decode holds it.
        EXPECT_EQ(logivorn::DecodeLogFile(dir / "log.zqs").OutputPath(), dir / "log.txt");
        EXPECT_EQ(BytesToHex(ReadFile(dir / "log.txt")), decodedHex) << content;
    }
    // Only the input and output remain, so no temporary file outlives a successful decode.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"log.txt", "log.zqs"}));
}

// The three lines differ from one another only by a leading byte-order mark, a changed first digit
// and a changed last digit. Each must fail the integrity check.
TEST(DecodeLogFile, FailureLeavesAnExistingOutputExactlyAsItWas)
{
    const char* corrupt[] = {
        "\xEF\xBB\xBF"
        "5FA9DD883F9B0E0C1F1CAB12113C2B41231B71864A40A8CBEAADB29338D437754A5105FB0FB2F77E",
        "6FA9DD883F9B0E0C1F1CAB12113C2B41231B71864A40A8CBEAADB29338D437754A5105FB0FB2F77E",
        "5FA9DD883F9B0E0C1F1CAB12113C2B41231B71864A40A8CBEAADB29338D437754A5105FB0FB2F77F",
    };
    TempDir dir;
    WriteFile(dir / "log.txt", "precious");
    for (const char* content : corrupt) {
        WriteFile(dir / "log.zqs", content);
        try {
            logivorn::DecodeLogFile(dir / "log.zqs");
            ADD_FAILURE() << "decoded " << content;
        } catch (const protect::Error& error) {
            EXPECT_STREQ(error.what(), "Wykryto błąd integralności");
        }
        // The old output is compared byte for byte and the folder listing is checked, so a failed
        // decode neither touches log.txt nor leaves a temporary file.
        EXPECT_EQ(ReadFile(dir / "log.txt"), "precious");
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"log.txt", "log.zqs"}));
    }
    // After the failures, a good log does replace the existing output.
    WriteFile(dir / "log.zqs", kAbcLine);
    logivorn::DecodeLogFile(dir / "log.zqs");
    EXPECT_EQ(ReadFile(dir / "log.txt"),
              "\xEF\xBB\xBF"
              "abc");
}

// The message is built from the UTF-8 form of the path plus the reference text for a missing file,
// so it matches on any system language.
TEST(DecodeLogFile, MissingInputNamesTheFileAndCreatesNothing)
{
    TempDir dir;
    try {
        logivorn::DecodeLogFile(dir / "missing.zqs");
        ADD_FAILURE() << "no error";
    } catch (const protect::Error& error) {
        // The system's own text for the code, in the user's language.
        EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + sys::Utf8Path(dir / "missing.zqs") +
                                                 "\". " + ReferenceMissingFileText());
    }
    // Nothing may appear in the folder, not even an empty output.
    EXPECT_TRUE(dir.Names().empty());
}

// A folder where the output should go makes creation fail.
TEST(DecodeLogFile, UncreatableOutputIsNamedNotItsTemporaryFile)
{
    TempDir dir;
    WriteFile(dir / "log.zqs", kAbcLine);
    std::filesystem::create_directory(dir / "log.txt");
    try {
        logivorn::DecodeLogFile(dir / "log.zqs");
        ADD_FAILURE() << "wrote over a folder";
    } catch (const protect::Error& error) {
        // rfind at position 0 returns 0 only when the message begins with this prefix. The
        // system's explanation after it is left unchecked.
        EXPECT_EQ(std::string(error.what())
                      .rfind("Cannot create file \"" + sys::Utf8Path(dir / "log.txt") + "\". ", 0),
                  0u)
            << error.what();
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"log.txt", "log.zqs"}));
}

// The callback receives bytes consumed and the total, and any exception it throws aborts the
// decode.
TEST(DecodeLogFile, ProgressCanStopADecodeAndNothingIsLeft)
{
    TempDir dir;
    WriteLog(dir / "big.zqs", 2'000'000);
    WriteFile(dir / "big.txt", "old");
    std::uint64_t seenTotal = 0;
    auto stopHalfway = [&](std::uint64_t consumed, std::uint64_t total) {
        seenTotal = total;
        // The callback throws as soon as more than half of the total has been consumed.
        if (consumed > total / 2) {
            throw protect::Error("stopped");
        }
    };
    EXPECT_THROW(logivorn::DecodeLogFile(dir / "big.zqs", stopHalfway), protect::Error);
    // The total reported to progress is the input file's size in bytes.
    EXPECT_EQ(seenTotal, std::filesystem::file_size(dir / "big.zqs"));
    EXPECT_EQ(ReadFile(dir / "big.txt"), "old");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.txt", "big.zqs"}));
}

// What the deciphering half gives, handed to the checking half as it comes.
class ToChecking final : public protect::ByteStream {
public:
    // Chooses, once at construction, whether every write goes to Header or to Push.
    enum class What { Header, Payload };
    ToChecking(logivorn::LogChecking& checking, What what) : checking_(checking), what_(what) {}
    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        const std::span bytes(static_cast<const std::uint8_t*>(buffer), count);
        what_ == What::Header ? checking_.Header(bytes) : checking_.Push(bytes);
    }

private:
    logivorn::LogChecking& checking_;
    What what_;
};

// A log pushed through the two halves in pieces of any size decodes as
// DecodeLog reads it: the same bytes, the same verdict, the same failure.
TEST(LogDecoder, PushedLogsDecodeAsReadOnes)
{
    // A fixed seed keeps the 100000 random bytes, and so the big log, the same on each run.
    std::mt19937 random(5);
    const std::string big = RandomBytes(100'000, random);
    protect::MemoryStream bigLog;
    logivorn::EncodeLog(protect::AnsiToUtf8(big), bigLog);
    // The logs cover line endings, carriage returns inside the hex, a Ctrl-Z, and a line cut to 60
    // characters. They also include an empty file, a too-short line, one digit replaced at offset
    // 70, and a large log that spans many pieces.
    const std::string logs[] = {
        kAbcLine,
        kPolishLine,
        std::string(kAbcLine) + "\r\nsecond line\n",
        std::string(kAbcLine) +
            "\x1A"
            "garbage",
        "5FA9DD\r\r883F9B0E0C1F1CAB12113C2B41231B71864A40A8CBEAADB29338D437754A5105FB0FB2F77E",
        std::string(kAbcLine).substr(0, 60),
        "",
        kEmptyPayloadLine,
        "XY",
        std::string(kAbcLine).replace(70, 1, "0"),
        bigLog.Data(),
    };
    for (const std::string& log : logs) {
        protect::MemoryStream in(log);
        protect::MemoryStream read;
        // This stays empty when DecodeLog throws IntegrityError. Comparing the two optionals
        // therefore checks both the verdict and whether each path failed.
        std::optional<bool> readVerified;
        try {
            readVerified = logivorn::DecodeLog(in, log.size(), read).Verified();
        } catch (const protect::IntegrityError&) {
        }
        // Pieces run from one byte up to 1 MiB, which hands most logs over in a single push.
        for (std::size_t piece : {1, 3, 64, 4096, 1 << 20}) {
            protect::MemoryStream pushed;
            logivorn::LogChecking checking(pushed);
            ToChecking header(checking, ToChecking::What::Header);
            ToChecking payload(checking, ToChecking::What::Payload);
            logivorn::LogDeciphering deciphering(header, payload);
            bool wanted = true;
            // Push returning false means the deciphering wants no more input, so the loop stops
            // feeding the rest.
            for (std::size_t at = 0; at < log.size() && wanted; at += piece) {
                std::string part = log.substr(at, piece);
                wanted = deciphering.Push({reinterpret_cast<std::uint8_t*>(part.data()), part.size()});
            }
            std::optional<bool> pushedVerified;
            try {
                pushedVerified = checking.Finish(deciphering.Finish());
            } catch (const protect::IntegrityError&) {
            }
            EXPECT_EQ(pushedVerified, readVerified) << log.substr(0, 20) << ", pieces of " << piece;
            // An optional<bool> tests as true whenever it holds a value. The bytes are therefore
            // compared after any decode that returned, verified or not.
            if (readVerified) {
                EXPECT_TRUE(pushed.Data() == read.Data()) << log.substr(0, 20) << ", pieces of " << piece;
            }
        }
    }
}

// Every character here exists in Windows-1250, so the encoder accepts it and the decoder restores
// the identical UTF-8 with its byte-order mark.
TEST(EncodeLog, RoundTripsThroughTheDecoder)
{
    TempDir dir;
    protect::MemoryStream log;
    logivorn::EncodeLog(
        "\xEF\xBB\xBF"
        "Zażółć gęślą jaźń\r\n€ – „cytat”",
        log);
    WriteFile(dir / "log.zqs", log.Data());
    logivorn::DecodeLogFile(dir / "log.zqs");
    EXPECT_EQ(ReadFile(dir / "log.txt"),
              "\xEF\xBB\xBF"
              "Zażółć gęślą jaźń\r\n€ – „cytat”");
}

// Gives its text a few bytes at a time, so that characters and the
// byte-order mark fall across the pieces a reader gets.
class TrickleStream final : public protect::ByteStream {
public:
    // Read hands back at most 7 bytes per call, whatever count the reader asks for.
    explicit TrickleStream(std::string text) : text_(std::move(text)) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        return text_.Read(buffer, std::min<std::size_t>(count, 7));
    }

private:
    protect::MemoryStream text_;
};

TEST(EncodeLog, ReadsTheTextInPiecesWhateverTheirBoundaries)
{
    std::string text;
    for (int line = 0; text.size() < 300000; ++line) {
        text += "Wiersz " + std::to_string(line) + ": zażółć gęślą jaźń – „€”\n";
    }
    protect::MemoryStream whole;
    logivorn::EncodeLog("\xEF\xBB\xBF" + text, whole);
    protect::MemoryStream trickled;
    // The factory overload must produce byte-identical output to the string overload, even when
    // reads split multi-byte characters and the mark.
    logivorn::EncodeLog([&] { return std::make_unique<TrickleStream>("\xEF\xBB\xBF" + text); }, trickled);
    EXPECT_TRUE(whole.Data() == trickled.Data());
    // All but the final byte of the encoded log decrypts to the code-page form of the text without
    // its byte-order mark, so the mark is not encrypted.
    EXPECT_EQ(protect::DecryptText(whole.Data().substr(0, whole.Data().size() - 1), kPassphrase),
              logivorn::Utf8ToAnsi(text));

    // The bad character follows the last line feed, so the message must name line lines + 1.
    const std::size_t lines = std::size_t(std::count(text.begin(), text.end(), '\n'));
    const std::string withBadLast = text + "\xE2\x9C\x93";
    protect::MemoryStream nowhere;
    try {
        logivorn::EncodeLog([&] { return std::make_unique<TrickleStream>(withBadLast); }, nowhere);
        ADD_FAILURE() << "accepted U+2713";
    } catch (const protect::Error& error) {
        EXPECT_EQ(error.what(), "Znaku U+2713 \"\xE2\x9C\x93\" w wierszu " + std::to_string(lines + 1) +
                                    " nie ma w stronie kodowej Windows-1250");
    }
}

// An unmappable character is reported with its code point, its UTF-8 bytes and its line. Malformed
// UTF-8 gets one generic message with the line: a stray byte, an overlong form, a surrogate or a
// cut-off sequence.
TEST(Utf8ToAnsi, NamesTheFirstCharacterItCannotHoldAndItsLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"ok\nok\nsmile \xE2\x9C\x93",
         "Znaku U+2713 \"\xE2\x9C\x93\" w wierszu 3 nie ma w stronie kodowej Windows-1250"},
        {"\xF0\x9F\x98\x80",
         "Znaku U+1F600 \"\xF0\x9F\x98\x80\" w wierszu 1 nie ma w stronie kodowej Windows-1250"},
        {"a\n\xFF", "Nieprawidłowy zapis UTF-8 w wierszu 2"},
        {"\xC0\xAF", "Nieprawidłowy zapis UTF-8 w wierszu 1"},      // overlong "/"
        {"\xED\xA0\x80", "Nieprawidłowy zapis UTF-8 w wierszu 1"},  // a surrogate
        {"\xC5", "Nieprawidłowy zapis UTF-8 w wierszu 1"},          // cut short
    };
    for (const auto& [text, message] : cases) {
        try {
            logivorn::Utf8ToAnsi(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const protect::Error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    // A successful conversion maps each character to its single code-page byte, with € becoming
    // 0x80.
    EXPECT_EQ(logivorn::Utf8ToAnsi("Łódź €"),
              "\xA3\xF3"
              "d\x9F \x80");
}

}  // namespace
