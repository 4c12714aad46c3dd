/*
 * Pins down the string helpers that other text code builds on: number parsing, bounded copying,
 * joining, comparison, wildcard matching, searching and sort keys. The tests are independent of
 * each other and share no state. Several of them fix conventions that are easy to get wrong, such
 * as what a limit counts and what a search returns when it finds nothing.
 */
#include "text/strings.h"

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace rorur {
namespace {

TEST(StrToInt, ParsesSignAndDigitsOnly) {
    const struct {
        const char* in;
        int out;
    } cases[] = {
        {"-0500", -500},
        {"x1", 0},
        {"+42abc", 42},
        {"", 0},
        {" 7", 0},
        {"-", 0},
        {"99999999999999", 2147483647},
        {"-99999999999999", -2147483647 - 1},
    };
    // A leading space or letter gives 0, and parsing stops at the first character that is not a
    // digit. Numbers beyond the range of int stick at its ends and do not wrap.
    for (const auto& c : cases) EXPECT_EQ(StrToInt(std::string_view(c.in)), c.out) << c.in;
    EXPECT_EQ(StrToInt(std::u16string_view(u"-12")), -12);
}

TEST(StrCopy, LimitsAndDelimiters) {
    // The limit counts a terminator as well, so 1 leaves room for nothing and 3 for two
    // characters.
    EXPECT_EQ(StrCopyN(std::string_view("abc"), 1), "");
    EXPECT_EQ(StrCopyN(std::string_view("abc"), 3), "ab");
    // The explicit length 4 puts the zero character inside the view. The copy stops there,
    // although the limit would allow more.
    EXPECT_EQ(StrCopyN(std::string_view("a\0bc", 4), 9), "a");
    std::u16string part;
    const std::u16string list = u"/a/x.txt\u00A0/b/y.txt";
    // The result is the number of characters used up, with the delimiter included: 8 for the path
    // and 1 for U+00A0. The last entry has no delimiter after it and returns 8.
    const std::size_t next = StrCopyUntil(list, u'\u00A0', part);
    EXPECT_EQ(part, u"/a/x.txt");
    EXPECT_EQ(next, 9u);
    EXPECT_EQ(StrCopyUntil(std::u16string_view(list).substr(next), u'\u00A0', part), 8u);
    EXPECT_EQ(part, u"/b/y.txt");
}

TEST(StrHelpers, JoinAppendSingleLineFileNameDots) {
    std::u16string dst = u"a";
    const WideOpt b = u"b", none;
    // An absent string is skipped, and the result is the new total length.
    EXPECT_EQ(StrJoin(dst, {&b, &none, &b}), 3u);
    EXPECT_EQ(dst, u"abb");
    // The 5 limits the whole string, not the added piece: "abb" has three characters, so only "cd"
    // fits.
    StrAppendNarrow(dst, "cdef", 5);
    EXPECT_EQ(dst, u"abbcd");
    std::u16string line = u"a\tb\r\nc";
    // The tab becomes a space, while CR and LF vanish without leaving one.
    StrSingleLine(line);
    EXPECT_EQ(line, u"a bc");
    EXPECT_EQ(PathFileName(std::u16string_view(u"C:\\dir/sub\\f.txt")), u"f.txt");
    EXPECT_EQ(PathFileName(std::string_view("plain")), "plain");
    // One dot is removed from the start of a line, even when it is the only one there. The dot at
    // the end of "c." stays.
    EXPECT_EQ(DotUnstuff(u"..a\r\n.b\r\nc.\r\n..."), u".a\r\nb\r\nc.\r\n..");
}

TEST(StrCompare, CaseRules) {
    EXPECT_EQ(StrCompareNoCase(u"Subject", u"SUBJECT"), 0);
    EXPECT_EQ(StrCompareNoCase(u"Straße", u"STRASSE"), 0);  // full case folding
    EXPECT_EQ(StrCompareNoCase(u"ÉTÉ", u"été"), 0);
    EXPECT_NE(StrCompareNoCase(u"ete", u"été"), 0);  // accents still count
    EXPECT_LT(StrCompareNoCase(u"apple", u"Banana"), 0);
    EXPECT_NE(StrCompare(u"a", u"A"), 0);
    EXPECT_EQ(StrCompare(u"x", u"x"), 0);
    EXPECT_LT(StrCompare(u"a", u"b"), 0);
    EXPECT_EQ(StrCompareNoCase(std::string_view("ISO-2022-JP"), std::string_view("iso-2022-jp")), 0);
    EXPECT_NE(StrCompareNoCase(u"To:\u0001", u"To:"), 0);  // ignorable characters are not equal
}

TEST(StrCompare, PrefixNoCase) {
    // 13 is the length of "content-type:", so the text after it plays no part.
    EXPECT_EQ(StrPrefixNoCase(u"Content-Type: x", u"content-type:", 13), 0);
    EXPECT_NE(StrPrefixNoCase(u"Cont", u"content-type:", 13), 0);
    EXPECT_TRUE(StrStartsNoCase(std::string_view("FROM: a"), "From:"));
    EXPECT_FALSE(StrStartsNoCase(std::string_view("Fro"), "From:"));
}

TEST(StrMatchWildcard, Patterns) {
    const struct {
        const char16_t* pattern;
        const char16_t* text;
        bool match;
    } cases[] = {
        {u"*", u"", true},
        {u"*@example.com", u"Joe@EXAMPLE.com", true},
        {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},
        {u"*sale*", u"big SALE now", true},
        {u"a*b*c", u"aXbYbZc", true},
        {u"a*b", u"aXbYc", false},
        {u"É*", u"é", false},  // only ASCII folds
        {u"abc", u"abcd", false},
        {u"**x", u"x", true},
    };
    // Patterns must cover the whole text. "a*b" fails on "aXbYc" because of the trailing "Yc", and
    // "a*b*c" matches "aXbYbZc" only if a star can stretch past a "b" that would fit.
    for (const auto& c : cases)
        EXPECT_EQ(StrMatchWildcard(c.pattern, c.text), c.match)
            << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
}

TEST(StrFind, CaseAndNotFound) {
    EXPECT_EQ(StrFind(u"World", u"Hello world", false), 6u);
    // With case respected nothing matches, and the result is the length of the text, 11.
    EXPECT_EQ(StrFind(u"World", u"Hello world", true), 11u);
    EXPECT_EQ(StrFind(u"", u"abc", true), 0u);
    EXPECT_EQ(StrFind(u"abcd", u"abc", false), 3u);
}

TEST(StrSortKeyNoCase, OrdersAsTheComparisonDoes) {
    const std::u16string texts[] = {u"",
                                    u"a",
                                    u"A",
                                    u"ab",
                                    u"Ab",
                                    u"b",
                                    u"\u00e9t\u00e9",
                                    u"ete",
                                    u"Ete",
                                    u"\u00c9T\u00c9",
                                    u"stra\u00dfe",
                                    u"STRASSE",
                                    u"Re: report",
                                    u"re: Report 2",
                                    u"Zebra",
                                    u"\u00fcber",
                                    u"uber",
                                    u"10",
                                    u"9",
                                    u"\u65e5\u672c"};
    // Every text is paired with every other and with itself, so both directions and equality are
    // covered.
    for (const auto& a : texts)
        for (const auto& b : texts) {
            const int compared = StrCompareNoCase(a, b);
            const int keyed = StrSortKeyNoCase(a).compare(StrSortKeyNoCase(b));
            // Only the signs have to agree. The two comparisons may return different magnitudes.
            EXPECT_EQ(compared < 0, keyed < 0) << Utf16ToUtf8(a) << " / " << Utf16ToUtf8(b);
            EXPECT_EQ(compared == 0, keyed == 0) << Utf16ToUtf8(a) << " / " << Utf16ToUtf8(b);
        }
}

}  // namespace
}  // namespace rorur
