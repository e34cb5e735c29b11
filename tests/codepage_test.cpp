// The Windows-1250 code page, with the C library's iconv as the reference.

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>

#include "codepage.h"

namespace {

// The byte through iconv, or empty where iconv knows no such character.
std::string IconvUtf8Of(unsigned char byte)
{
    iconv_t converter = iconv_open("UTF-8", "WINDOWS-1250");
    EXPECT_NE(converter, iconv_t(-1));
    char in[1] = {char(byte)};
    char out[8];
    char* inPointer = in;
    char* outPointer = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    const bool converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != std::size_t(-1);
    iconv_close(converter);
    return converted ? std::string(out, outPointer) : std::string();
}

TEST(CodePage, AgreesWithIconvOnEveryDefinedByte)
{
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
        const std::string expected = IconvUtf8Of(static_cast<unsigned char>(b));
        const std::string ours = protect::AnsiToUtf8(std::string(1, char(b)));
        if (expected.empty()) {
            ++undefined;
            continue;
        }
        EXPECT_EQ(ours, expected) << "byte " << b;
    }
    EXPECT_EQ(undefined, 5);
}

TEST(CodePage, UndefinedBytesSurviveTheRoundTripAsC1Controls)
{
    for (unsigned char b : {0x81, 0x83, 0x88, 0x90, 0x98}) {
        EXPECT_EQ(protect::AnsiToUnicode(b), char16_t(b));
        EXPECT_EQ(protect::UnicodeToAnsi(b), b);
    }
    std::string every;
    for (int b = 0; b < 256; ++b) {
        every += char(b);
    }
    EXPECT_EQ(protect::WideToAnsi(protect::AnsiToWide(every)), every);
}

TEST(CodePage, CharactersWithoutAFormBecomeQuestionMarks)
{
    EXPECT_EQ(protect::WideToAnsi(u"a\u00E6b"), "a?b");           // æ is not Central European
    EXPECT_EQ(protect::WideToAnsi(u"\U0001F600!"), "?!");         // one character, two code units
    EXPECT_EQ(protect::WideToAnsi(u"\u20AC\u0142"), "\x80\xB3");  // € and ł are
}

TEST(CodePage, Utf8StreamConvertsPiecesLargerThanItsBuffer)
{
    protect::MemoryStream out;
    protect::AnsiToUtf8Stream utf8(out);
    const std::string text(100000, '\xB9');  // ą
    utf8.Write(text);
    EXPECT_EQ(out.Data().size(), 200000u);
    EXPECT_EQ(out.Data().substr(0, 4), "\xC4\x85\xC4\x85");
}

}  // namespace

namespace {

std::string IconvUtf8(const std::string& text)
{
    iconv_t converter = iconv_open("UTF-8", "WINDOWS-1250");
    std::string in = text;
    std::string out(text.size() * 3 + 8, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    EXPECT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft), std::size_t(-1));
    iconv_close(converter);
    out.resize(out.size() - outLeft);
    return out;
}

// ASCII runs of every length between code-page characters of every width,
// at every alignment: the paths for runs and for single characters meet.
TEST(CodePage, MixedTextAgreesWithIconv)
{
    std::mt19937 random(11);
    const std::string wide = "\xB9\x80\xE6 ";  // ą (2 bytes), € (3), ć (2)
    for (int round = 0; round < 200; ++round) {
        std::string text;
        while (text.size() < 300) {
            text.append(random() % 20, char('a' + random() % 26));
            text += wide[random() % wide.size()];
        }
        text.resize(random() % 300);
        EXPECT_EQ(protect::AnsiToUtf8(text), IconvUtf8(text)) << round;
    }
}

}  // namespace
