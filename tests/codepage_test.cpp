// The Windows-1250 code page, against an independent reference: iconv on
// Linux, the system's own code page on Windows.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codepage.h"
#include "composed_names.h"
#include "test_support.h"

namespace {

using testing_support::ReferenceCodePageToUtf8;

// The five bytes the code page leaves undefined, which our table passes
// through as the C1 controls of the same number. iconv knows no character
// for them; Windows itself maps them as we do.
TEST(CodePage, AgreesWithTheReferenceOnEveryDefinedByte)
{
    std::vector<int> undefined;
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, char(b));
        const std::optional<std::string> expected = ReferenceCodePageToUtf8(byte);
        if (!expected) {
            undefined.push_back(b);
            continue;
        }
        EXPECT_EQ(protect::AnsiToUtf8(byte), *expected) << "byte " << b;
    }
    EXPECT_TRUE(undefined.empty() || undefined == std::vector<int>({0x81, 0x83, 0x88, 0x90, 0x98}));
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

// ASCII runs of every length between code-page characters of every width,
// at every alignment: the paths for runs and for single characters meet.
TEST(CodePage, MixedTextAgreesWithTheReference)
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
        EXPECT_EQ(protect::AnsiToUtf8(text), ReferenceCodePageToUtf8(text)) << round;
    }
}

// Names a Mac wrote decomposed (a letter, then its accent) come out
// composed, as every other system writes them; each system composes them
// its own way (Windows' NormalizeString, our table elsewhere), alike.
TEST(ComposedName, MacNamesComeOutAsOthersWriteThem)
{
    const std::pair<std::string, std::string> cases[] = {
        // "zażółć gęślą jaźń", every Polish letter with an accent, decomposed.
        {"zaz\u0307o\u0301\u0142c\u0301 ge\u0328s\u0301la\u0328 jaz\u0301n\u0301", "zażółć gęślą jaźń"},
        {"Z\u0307O\u0301\u0141C\u0301 E\u0328 A\u0328 S\u0301 Z\u0301 N\u0301", "ŻÓŁĆ Ę Ą Ś Ź Ń"},
        {"Logi klienta/Koszalin e\u0328a\u0328.zqs", "Logi klienta/Koszalin ęą.zqs"},
        {"resume\u0301 nai\u0308ve c\u030Ce\u030Cs\u030C", "resumé naïve čěš"},
        {"zażółć.zqs", "zażółć.zqs"},
        {"\u0301start", "\u0301start"},
        {"q\u0301", "q\u0301"},
        {"plain/a.zqs", "plain/a.zqs"},
        {"", ""},
    };
    for (const auto& [name, composed] : cases) {
        EXPECT_EQ(sys::ComposedName(name), composed) << name;
    }
    // Not UTF-8: as it is.
    EXPECT_EQ(sys::ComposedName("a\xFF\xFEz"), "a\xFF\xFEz");
}

}  // namespace
