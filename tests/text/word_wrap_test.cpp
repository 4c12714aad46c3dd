#include "text/word_wrap.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/utf8.h"

namespace rorur {
namespace {

const CodePage& Cp(const char* name) { return *CodePage::Open(name); }

WordWrapOptions Width(int w) {
    WordWrapOptions o;
    o.Width = w;
    return o;
}

TEST(WordWrap, WordsAndSpaces) {
    const CodePage& u8 = Cp("UTF-8");
    const std::pair<const char16_t*, const char16_t*> width10[] = {
        {u"aaaa bbbb cccc", u"aaaa bbbb \r\ncccc"},
        {u"aaaa bbbb\r\ncccc dddd eeee", u"aaaa bbbb\r\ncccc dddd \r\neeee"},
        {u"don't stop me now", u"don't \r\nstop me \r\nnow"},
        // Umlauts and accents are letters of their word: no break inside it.
        {u"Gr\u00fc\u00dfe zur\u00fcck", u"Gr\u00fc\u00dfe \r\nzur\u00fcck"},
        {u"caf\u00e9 cr\u00e8me br\u00fbl\u00e9e", u"caf\u00e9 \r\ncr\u00e8me \r\nbr\u00fbl\u00e9e"},
        {u"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440\u0443 \u0432\u0441\u0435\u043c",
         u"\u041f\u0440\u0438\u0432\u0435\u0442 \r\n\u043c\u0438\u0440\u0443 \u0432\u0441\u0435\u043c"},
        {u"", u""},
    };
    for (const auto& [text, wrapped] : width10) EXPECT_EQ(WordWrap(text, Width(10), u8), wrapped);
    EXPECT_EQ(WordWrap(u"abcdefghij", Width(5), u8), u"abcdefghij");
    EXPECT_EQ(WordWrap(u"aaaa bbbb cccc", Width(0), u8), u"aaaa bbbb cccc");
    EXPECT_EQ(WordWrap(u"aaaa bbbb cccc", Width(-3), u8), u"aaaa bbbb cccc");
}

TEST(WordWrap, LineBreakRulesAtWidth70) {
    const CodePage& u8 = Cp("UTF-8");
    const std::u16string seventy(70, u'a');
    const std::u16string sixtyNine = std::u16string(34, u'a') + u" " + std::u16string(34, u'b');
    struct Case {
        std::u16string text, wrapped;
    };
    const Case cases[] = {
        {seventy + u",x", seventy + u",\r\nx"},      // ',' hangs as the 71st character
        {seventy + u"-x", seventy + u"\r\n-x"},      // '-' starts the next line
        {sixtyNine + u"(x", sixtyNine + u"\r\n(x"},  // '(' may not end a line
        {sixtyNine + u"-x", sixtyNine + u"-\r\nx"},  // '-' may be the 70th
        {sixtyNine.substr(0, 68) + u"(x", sixtyNine.substr(0, 68) + u"(x"},
    };
    for (const auto& c : cases) EXPECT_EQ(WordWrap(c.text, WordWrapOptions{}, u8), c.wrapped) << Utf16ToUtf8(c.text);
}

TEST(WordWrap, QuotedLines) {
    const CodePage& u8 = Cp("UTF-8");
    WordWrapOptions o = Width(10);
    const std::u16string text = u"> aaaa bbbb cccc\r\nX> aaaa bbbb cccc";
    EXPECT_EQ(WordWrap(text, o, u8), u"> aaaa bbbb cccc\r\nX> aaaa \r\nbbbb cccc");
    o.QuotationBreak = false;
    EXPECT_EQ(WordWrap(text, o, u8), u"> aaaa \r\nbbbb cccc\r\nX> aaaa \r\nbbbb cccc");
    o.QuotationBreak = true;
    o.Prefix = u"";  // no quotation mark: no line counts as quoted
    EXPECT_EQ(WordWrap(u"aaaa bbbb cccc", o, u8), u"aaaa bbbb \r\ncccc");
    o.Prefix = u"Q:";
    EXPECT_EQ(WordWrap(u"q: aaaa bbbb cccc", o, u8), u"q: aaaa bbbb cccc");  // ignoring case
}

TEST(WordWrap, Tabs) {
    const CodePage& u8 = Cp("UTF-8");
    EXPECT_EQ(WordWrap(u"ab\tcd\tef", Width(10), u8), u"ab\tcd\r\n\tef");
    EXPECT_EQ(WordWrap(u"\tx", Width(4), u8), u"\t\r\nx");  // no empty line before a leading TAB
}

TEST(WordWrap, WideCharactersInUtf8) {
    const CodePage& u8 = Cp("UTF-8");
    EXPECT_EQ(CharColumns(U'あ', u8), 2);
    EXPECT_EQ(CharColumns(U'Ａ', u8), 2);
    EXPECT_EQ(CharColumns(U'é', u8), 1);
    EXPECT_EQ(CharColumns(U'😀', u8), 2);
    EXPECT_EQ(WordWrap(W("あいうえお"), Width(6), u8), W("あいう\r\nえお"));
    // wideNotAtLineEnd/wideMayHang hold width-2 characters: '「' may not end a line, '。' hangs.
    WordWrapOptions o = Width(6);
    o.wideNotAtLineEnd = W("「");
    o.wideMayHang = W("。");
    EXPECT_EQ(WordWrap(W("あい「う"), o, u8), W("あい\r\n「う"));
    EXPECT_EQ(WordWrap(W("あいう。え"), o, u8), W("あいう。\r\nえ"));
    // A surrogate pair is never split.
    EXPECT_EQ(WordWrap(W("😀😀😀😀"), Width(4), u8), W("😀😀\r\n😀😀"));
}

TEST(WordWrap, DoubleByteCodePage) {
    const CodePage& sjis = Cp("CP932");
    EXPECT_EQ(CharColumns(U'あ', sjis), 2);
    EXPECT_EQ(CharColumns(U'ｱ', sjis), 1);  // half-width katakana: one byte
    EXPECT_EQ(CharColumns(U'😀', sjis), 1);  // not in the code page: '?'
    EXPECT_EQ(WordWrap(W("ｱｲｳｴｵｶｷ"), Width(6), sjis), W("ｱｲｳｴｵｶ\r\nｷ"));
    EXPECT_EQ(WordWrap(W("あいうえ"), Width(6), sjis), W("あいう\r\nえ"));
    WordWrapOptions o = Width(6);
    o.wideMayHang = W("ａ");  // width-2 members compare ignoring case
    EXPECT_EQ(WordWrap(W("あいうＡ"), o, sjis), W("あいうＡ"));
    // A single-byte code page: everything is one column.
    EXPECT_EQ(WordWrap(W("±±±±±±±"), Width(6), Cp("CP1252")), W("±±±±±±\r\n±"));
    EXPECT_EQ(WordWrap(W("éé ééé ééé"), Width(7), Cp("CP1252")), W("éé ééé \r\nééé"));
}

// Letters and digits of every script make words; a URL is never broken.
TEST(WordWrap, WordsOfEveryScriptAndUrls) {
    const CodePage& u8 = Cp("UTF-8");
    const std::pair<const char*, const char*> width10[] = {
        {"о французских винах", "о \r\nфранцузских \r\nвинах"},
        {"ελληνικά γράμματα", "ελληνικά \r\nγράμματα"},
        {"naïve café résumé", "naïve \r\ncafé \r\nrésumé"},
        {"l\u2019été est là", "l\u2019été est \r\nlà"},
        {"١٢٣ ٦٧٨٩٠ ١", "١٢٣ ٦٧٨٩٠ \r\n١"},
        {"see https://host/a-b/c.html now", "see \r\nhttps://host/a-b/c.html \r\nnow"},
        {"x mailto:someone@host.example y", "x \r\nmailto:someone@host.example \r\ny"},
        {"ภาษาไทยยาวมาก", "ภาษาไทยยาว\r\nมาก"},
    };
    for (const auto& [text, wrapped] : width10) EXPECT_EQ(Utf16ToUtf8(WordWrap(W(text), Width(10), u8)), wrapped);
    // At the default width a long link stays whole on its own line.
    const std::u16string url = u"https://example.com/" + std::u16string(80, u'a') + u"?q=1&r=(2)";
    EXPECT_EQ(WordWrap(u"Link: " + url + u" end", WordWrapOptions{}, u8), u"Link: \r\n" + url + u" \r\nend");
}

TEST(WordWrap, LoneLineEndsAndNarrowWidths) {
    const CodePage& u8 = Cp("UTF-8");
    EXPECT_EQ(WordWrap(u"aaaa bbbb\ncccc dddd", Width(10), u8), u"aaaa bbbb\ncccc dddd");
    EXPECT_EQ(WordWrap(u"x\r", Width(10), u8), u"x\r");
    EXPECT_EQ(WordWrap(W("--あ"), Width(1), u8), W("-\r\n-\r\nあ"));
}

}  // namespace
}  // namespace rorur
