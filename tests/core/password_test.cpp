/*
 * Checks how passwords are turned into their stored text and back, and how setting texts with line
 * ends, tabs and backslashes are escaped. The current stored form starts with = and depends on a
 * key; an older form without it can still be read. Text is scrambled as bytes of the local code
 * page, so encoding and decoding need the same key and the same code page.
 */
#include "core/password.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "text/codepage.h"

namespace rorur {
namespace {

struct ScrambleCase {
    const char* name;
    const char16_t* key;
    const char16_t* plain;
    const char16_t* stored;  // "=" + Base64(plain XOR MD5(key)), worked out independently
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScrambleCase; failures then print the case name.
void PrintTo(const ScrambleCase& c, std::ostream* os) { *os << c.name; }

// An MD5 mask has 16 bytes, so for the 19 letters of LongerThanTheMask it starts over at the 17th.
// An empty text stays empty, without the =.
const ScrambleCase kScrambles[] = {
    {"Short", u"alice", u"secret", u"=EOGBwH0/"},
    {"EmptyKey", u"", u"x", u"=rA=="},
    {"LongerThanTheMask", u"bob", u"0123456789abcdefXYZ", u"=r6xjj0TaF/1kLZJl+25MvsfECw=="},
    {"EmptyPlain", u"alice", u"", u""},
};

class PasswordScramble : public testing::TestWithParam<ScrambleCase> {};

TEST_P(PasswordScramble, EncodesAndDecodes) {
    const ScrambleCase& c = GetParam();
    EXPECT_EQ(PasswordEncode(c.key, c.plain), c.stored);
    EXPECT_EQ(PasswordDecode(c.key, c.stored), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordScramble, testing::ValuesIn(kScrambles),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PasswordDecode, OlderFormIsComplementedBase64WithoutKey) {
    EXPECT_EQ(PasswordDecode(u"anyone", u"kJObj56MjA=="), u"oldpass");
    EXPECT_EQ(PasswordDecode(u"", u"kJObj56MjA=="), u"oldpass");
    // Re-encoding gives the current form, which reads back the same.
    std::u16string stored = PasswordEncode(u"anyone", PasswordDecode(u"anyone", u"kJObj56MjA=="));
    EXPECT_EQ(stored.front(), u'=');
    EXPECT_EQ(PasswordDecode(u"anyone", stored), u"oldpass");
}

TEST(PasswordDecode, WrongKeyGivesOtherTextNotACrash) {
    EXPECT_NE(PasswordDecode(u"mallory", u"=EOGBwH0/"), u"secret");
}

TEST(PasswordDecode, DamagedStoredFormsAreSafe) {
    // A zero byte ends the password.
    EXPECT_EQ(PasswordDecode(u"k", PasswordEncode(u"k", std::u16string(u"ab\0z", 4))), u"ab");
    // No particular text is promised for damaged input, just that the call returns within the
    // limit.
    for (const char16_t* bad : {u"=", u"=*", u"==", u"=!!!!", u"\u3042", u"\xFFFF"}) {
        EXPECT_LE(PasswordDecode(u"k", bad).size(), kPasswordMax);
    }
}

TEST(PasswordDecode, CutTo255Characters) {
    std::u16string longPlain(400, u'p');
    std::u16string stored = PasswordEncode(u"u", longPlain);
    EXPECT_EQ(PasswordDecode(u"u", stored), std::u16string(kPasswordMax, u'p'));
}

TEST(SecretDecode, ReadsTheWholeSecret) {
    // 2047 letters and a surrogate pair make 2049 units, far beyond the cut of PasswordDecode, and
    // the pair must come back whole.
    const std::u16string token = std::u16string(2047, u't') + u"\U0001F511";
    EXPECT_EQ(SecretDecode(u"u", PasswordEncode(u"u", token)), token);
    EXPECT_EQ(SecretDecode(u"u", u""), u"");
}

TEST(PasswordScramble, MultiByteCodePage) {
    ASSERT_TRUE(CodePage::SetLocal("CP932"));
    // key and plain text are scrambled as their CP932 bytes
    EXPECT_EQ(PasswordEncode(u"日", u"日本"), u"=uR4fgA==");
    EXPECT_EQ(PasswordDecode(u"日", u"=uR4fgA=="), u"日本");
    // The local code page is shared by the whole process, so it goes back to UTF-8 for the tests
    // that follow.
    CodePage::SetLocal("UTF-8");
}

TEST(PasswordProfileKey, DefaultAndOverride) {
    ::unsetenv("RORUR_PASSWORD_KEY");
    const std::u16string builtIn = PasswordProfileKey();
    EXPECT_EQ(builtIn.size(), 4u);
    // Pins the built-in key through its result: with another key, forms already stored would no
    // longer read back.
    EXPECT_EQ(PasswordEncode(builtIn, u"hidden"), u"=c1Tl6xKp");
    ::setenv("RORUR_PASSWORD_KEY", "", 1);
    EXPECT_EQ(PasswordProfileKey(), builtIn) << "an empty value keeps the default";
    ::setenv("RORUR_PASSWORD_KEY", "other", 1);
    EXPECT_EQ(PasswordProfileKey(), u"other");
    ::unsetenv("RORUR_PASSWORD_KEY");
}

struct EscapeCase {
    const char* name;
    const char16_t* text;
    const char16_t* stored;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

// Texts that survive Escape then Unescape unchanged.
const EscapeCase kEscapes[] = {
    {"Plain", u"abc", u"abc"},
    {"Backslash", u"a\\b", u"a\\\\b"},
    {"LinesAndTabs", u"--\r\n\tJo\r\n", u"--\\n\\tJo\\n"},
    {"BackslashBeforeN", u"\\n", u"\\\\n"},
    {"Empty", u"", u""},
};

class SettingText : public testing::TestWithParam<EscapeCase> {};

TEST_P(SettingText, EscapesAndUnescapes) {
    EXPECT_EQ(EscapeSettingText(GetParam().text), GetParam().stored);
    // Line ends come back as CR LF. The doubled backslash keeps a backslash and n typed in a text
    // apart from an escaped line end.
    EXPECT_EQ(UnescapeSettingText(GetParam().stored), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingText, testing::ValuesIn(kEscapes),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SettingText, LossyCases) {
    EXPECT_EQ(EscapeSettingText(u"a\rb\nc"), u"ab\\nc") << "CR is dropped";
    EXPECT_EQ(UnescapeSettingText(u"a\\xb"), u"ab") << "unknown escape drops both";
    EXPECT_EQ(UnescapeSettingText(u"ab\\"), u"ab") << "a final backslash is dropped";
    // The first two backslashes make one; the third has nothing after it and is dropped.
    EXPECT_EQ(UnescapeSettingText(u"\\\\\\"), u"\\");
}

}  // namespace
}  // namespace rorur
