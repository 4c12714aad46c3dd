#include "text/compact_text.h"

#include <gtest/gtest.h>
#include <string>

#include "text/codepage.h"
#include "text/utf8.h"

namespace rorur {
namespace {

struct WideCase {
    const char* name;
    std::u16string text;
    bool utf8;  // held as plain UTF-8 bytes
};

// Every UTF-16 string comes back as it was, in the form that takes least room.
TEST(CompactTextTest, WideTextComesBackUnchanged) {
    const WideCase cases[] = {
        {"empty", u"", true},
        {"ascii", u"Hello team,\r\n.\r\n", true},
        {"latin", u"M\u00FCller \u00E9t\u00E9", true},
        {"punctuation", u"see you \u2014 \u20AC 5", true},
        {"pair", u"a\U0001F600b", true},
        {"escaped bytes",
         u"a\xDC80\xDCFF"
         u"b",
         false},
        {"lone high", u"a\xD800", false},
        {"high before ascii",
         u"\xD83D"
         u"x",
         false},
        {"low then high", u"\xDE00\xD83D", false},
        {"japanese", u"\u65E5\u672C\u8A9E\u306E\u30E1\u30FC\u30EB", false},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CompactText text(c.text);
        EXPECT_EQ(text.Wide(), c.text);
        EXPECT_EQ(text.Utf8().has_value(), c.utf8);
        if (c.utf8) {
            EXPECT_EQ(*text.Utf8(), Utf16ToUtf8(c.text));
        }
        EXPECT_TRUE(text == c.text);
        EXPECT_EQ(text.empty(), c.text.empty());
    }
}

TEST(CompactTextTest, HeldInTheSmallerForm) {
    const std::u16string ascii(1000, u'a');
    const std::u16string kanji(1000, u'\u65E5');
    EXPECT_LT(CompactText(ascii).HeldBytes(), 1100u);
    EXPECT_LT(CompactText(kanji).HeldBytes(), 2100u);  // UTF-16, not three bytes each
}

// Bytes read as UTF-8 give the text of the lossless conversion, held exactly
// as that text would be, so equal texts compare equal whichever way they came.
TEST(CompactTextTest, Utf8BytesReadAsTheLosslessConversion) {
    const std::string inputs[] = {
        "plain ascii\r\n",   "caf\xC3\xA9 \xE2\x80\x94 ok",
        "\xF0\x9F\x98\x80",  "stray \x80 and \xFF bytes",
        "overlong \xC0\xAF", "encoded surrogate \xED\xA0\x80",
        "cut \xE2\x80",      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
    };
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(bytes);
        const CompactText text = CompactText::FromUtf8(bytes);
        EXPECT_EQ(text.Wide(), Utf8ToUtf16(bytes));
        EXPECT_TRUE(text == CompactText(Utf8ToUtf16(bytes)));
        EXPECT_EQ(Utf16ToUtf8(text.Wide()), bytes);  // the file's bytes again
    }
}

TEST(CompactTextTest, LocalCodePageBytesRoundTrip) {
    const std::string sjis = "\x93\xFA\x96\x7B abc \xFF";  // "Nihon" in CP932, a stray byte
    ASSERT_TRUE(CodePage::SetLocal("CP932"));
    EXPECT_EQ(CompactFromLocal(sjis).Wide(), StrToWide(sjis));
    EXPECT_EQ(CompactToLocal(CompactFromLocal(sjis)), sjis);
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
    const std::string utf8 = "caf\xC3\xA9 \xED\xA0\x80";
    EXPECT_EQ(CompactToLocal(CompactFromLocal(utf8)), utf8);
}

TEST(CompactTextTest, AbsentStaysAbsent) {
    EXPECT_FALSE(WideOf(std::nullopt).has_value());
    EXPECT_EQ(WideOf(CompactText()), u"");
}

}  // namespace
}  // namespace rorur
