/*
 * Checks conversion between narrow strings in a code page and UTF-16, in both directions.
 * StrToWide and StrToNarrow take no code page argument and follow the local one, so most tests
 * first swap the local code page through a guard object that puts the old one back. Other tests
 * open a code page by name and call it directly, which leaves the local one alone.
 */
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <random>

#include "text/utf8.h"

namespace rorur {
namespace {

// Restores the local code page after a test that changes it.
struct LocalCodePage {
    // The old name is saved in the initializer list, which runs before the body replaces the local
    // code page.
    explicit LocalCodePage(const char* name) : old(CodePage::Local().Name()) { EXPECT_TRUE(CodePage::SetLocal(name)); }
    ~LocalCodePage() { CodePage::SetLocal(old); }
    std::string old;
};

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

TEST(CodePage, Utf8RoundTripsValidText) {
    LocalCodePage cp("UTF-8");
    // The literal is split after \x9F because a following "e" would be read as one more hex digit
    // of the escape.
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80";
    const std::u16string wide = StrToWide(text);
    EXPECT_EQ(wide, u"Grüße 漢字 \U0001F600");
    EXPECT_EQ(StrToNarrow(wide), text);
}

TEST(CodePage, Utf8KeepsInvalidBytesAsEscapes) {
    LocalCodePage cp("UTF-8");
    // A Latin-1 byte, a cut sequence, an overlong form, an encoded surrogate.
    const std::string bad = "a\xE9z \xE6\xBC \xC0\xAF \xED\xA0\x80";
    const std::u16string wide = StrToWide(bad);
    // An undecodable byte becomes 0xDC00 plus its value, so 0xE9 gives the lone low surrogate
    // 0xDCE9, which narrows back to the same byte.
    EXPECT_EQ(wide.substr(0, 3), (std::u16string{u'a', 0xDCE9, u'z'}));
    EXPECT_EQ(StrToNarrow(wide), bad);
}

TEST(CodePage, EveryByteStringSurvivesTheRoundTrip) {
    // The fixed seed repeats the same byte strings in each run; their lengths go from 0 to 63.
    std::mt19937 rng(7);
    for (const char* name : {"UTF-8", "CP1252", "CP932", "EUC-KR", "ISO-8859-1", "GB18030"}) {
        LocalCodePage cp(name);
        for (int i = 0; i < 300; ++i) {
            const std::string bytes = RandomBytes(rng, rng() % 64);
            ASSERT_EQ(StrToNarrow(StrToWide(bytes)), bytes) << name;
        }
    }
}

TEST(CodePage, Cp932ConvertsAndKnowsLeadBytes) {
    LocalCodePage cp("CP932");
    const std::string sjis =
        "\x8A\xBF\x8E\x9A"
        "a\xB1";  // 漢字 a ｱ
    EXPECT_EQ(StrToWide(sjis), u"漢字aｱ");
    EXPECT_EQ(StrToNarrow(u"漢字aｱ"), sjis);
    const CodePage& local = CodePage::Local();
    EXPECT_TRUE(local.IsLeadByte(0x81));
    EXPECT_TRUE(local.IsLeadByte(0x9F));
    EXPECT_TRUE(local.IsLeadByte(0xE0));
    EXPECT_TRUE(local.IsLeadByte(0xFC));
    EXPECT_FALSE(local.IsLeadByte(0xA0 + 1));  // half-width kana are single bytes
    EXPECT_FALSE(local.IsLeadByte('a'));
    // Offsets count bytes: the two kanji take 0-1 and 2-3, "a" is at 4 and the kana byte 0xB1 at
    // 5.
    EXPECT_EQ(local.CharLength(sjis, 0), 2u);
    EXPECT_EQ(local.CharLength(sjis, 4), 1u);
    EXPECT_EQ(local.CharLength(sjis, 5), 1u);
    EXPECT_EQ(local.CharLength("\x81", 0), 1u);  // a lead byte cut by the end
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
    LocalCodePage cp("CP1252");
    EXPECT_EQ(StrToNarrow(u"a€Ж"), "a\x80?");
    EXPECT_TRUE(CodePage::Local().CanEncode(u"a€"));
    EXPECT_FALSE(CodePage::Local().CanEncode(u"Ж"));
    EXPECT_FALSE(CodePage::Local().IsLeadByte(0x80));
}

TEST(CodePage, Utf8CharLength) {
    const auto utf8 = CodePage::Open("utf8");
    ASSERT_TRUE(utf8);
    EXPECT_TRUE(utf8->IsUtf8());
    const std::string s =
        "\xE6\xBC\xA2"
        "a\xF0\x9F\x98\x80\xE6";
    EXPECT_EQ(utf8->CharLength(s, 0), 3u);
    EXPECT_EQ(utf8->CharLength(s, 3), 1u);
    EXPECT_EQ(utf8->CharLength(s, 4), 4u);
    // Offset 8 holds a three-byte lead with nothing after it, which counts as one byte, so a scan
    // still moves forward without passing the end.
    EXPECT_EQ(utf8->CharLength(s, 8), 1u);
}

TEST(CodePage, UnknownNamesAreRefused) {
    EXPECT_EQ(CodePage::Open("NO-SUCH-CHARSET"), nullptr);
    const std::string before = CodePage::Local().Name();
    EXPECT_FALSE(CodePage::SetLocal("NO-SUCH-CHARSET"));
    EXPECT_EQ(CodePage::Local().Name(), before);
}

TEST(CodePage, StatefulCodePagesEndInTheInitialState) {
    const auto jis = CodePage::Open("ISO-2022-JP");
    ASSERT_TRUE(jis);
    // ESC $ B switches to the two-byte set, "4A" is the character, and ESC ( B returns to ASCII.
    EXPECT_EQ(jis->ToNarrow(u"漢"), "\x1B$B4A\x1B(B");
    EXPECT_EQ(jis->ToWide("\x1B$B4A\x1B(B"), u"漢");
}

}  // namespace
}  // namespace rorur
