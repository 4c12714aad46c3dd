/*
 * Runs HtmlMakeSafe, HtmlPlainText, HtmlTokenize and HtmlTagAttributes on markup built in memory
 * and checks both the verdict and the resulting text. The helpers at the top build deep or long
 * markup and measure what comes back: NestingOf counts open tags through the tokenizer, and Words
 * reduces markup to its visible characters through HtmlPlainText. The HtmlMakeSafe tests therefore
 * lean on the other two functions, so a fault in the tokenizer or in the plain text can show up
 * there first. Limits are taken from the kHtml constants, so most inputs grow with them.
 */
#include "text/html_safe.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "text/html_tokens.h"
#include "text/utf8.h"

namespace rorur {
namespace {

std::u16string Repeat(std::u16string_view piece, std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

std::u16string NestedTables(std::size_t levels) {
    return Repeat(u"<table><tr><td>", levels) + u"deep" + Repeat(u"</td></tr></table>", levels);
}

// The most tables open at once, and the most elements of any kind, counting
// a start tag open until its end tag (the markup the tests give is written
// with every end tag).
struct Nesting {
    std::size_t Tables = 0;
    std::size_t Elements = 0;
};
// Keeps running counts and records their peaks after each token. An element without an end tag,
// such as img or br, would stay counted to the end, so pass it markup where every start tag is
// closed. One table with one cell gives Tables 1 and Elements 3.
Nesting NestingOf(std::u16string_view html) {
    Nesting most;
    std::size_t tables = 0, elements = 0;
    HtmlTokenize(html, [&](const HtmlToken& token) {
        const bool table = token.Name == u"table";
        if (token.Kind == HtmlTokenKind::StartTag) {
            tables += table;
            ++elements;
        } else if (token.Kind == HtmlTokenKind::EndTag) {
            // The counts are unsigned, so a stray end tag at zero must subtract nothing; otherwise
            // the count would wrap to a huge number and become the peak.
            tables -= table && tables > 0;
            elements -= elements > 0;
        }
        most.Tables = std::max(most.Tables, tables);
        most.Elements = std::max(most.Elements, elements);
    });
    return most;
}

// The words a text shows, blanks aside.
std::u16string Words(std::u16string_view html) {
    std::u16string words = HtmlPlainText(html);
    // Flattening turns cell borders, which read as a blank, into block borders, which read as a
    // line break. Dropping both lets the text before and after be compared.
    std::erase_if(words, [](char16_t c) { return c == u' ' || c == u'\n'; });
    return words;
}

TEST(HtmlMakeSafe, NestedTablesAreFlattenedBelowTheDepthBoundAndKeepTheirText) {
    // 25 levels lie just far enough beyond the table bound to be cut, and 3000 levels open 9000
    // elements, which also strains the element bound.
    for (const std::size_t levels : {std::size_t{25}, std::size_t{3000}}) {
        SCOPED_TRACE(levels);
        const std::u16string html = NestedTables(levels);
        const HtmlSafeText safe = HtmlMakeSafe(html);
        ASSERT_EQ(safe.Safety, HtmlSafety::Bounded);
        const Nesting nesting = NestingOf(safe.Text);
        // Equality, not a mere upper limit: flattening has to begin exactly at the bound and leave
        // the outer tables as tables.
        EXPECT_EQ(nesting.Tables, kHtmlMaxTableDepth);
        EXPECT_LE(nesting.Elements, kHtmlMaxDepth);
        EXPECT_EQ(Words(safe.Text), u"deep");
        // Bounded markup stays as it is.
        EXPECT_EQ(HtmlMakeSafe(safe.Text).Safety, HtmlSafety::Unchanged);
    }
    // Up to the bound nothing changes.
    EXPECT_EQ(HtmlMakeSafe(NestedTables(kHtmlMaxTableDepth)).Safety, HtmlSafety::Unchanged);
}

TEST(HtmlMakeSafe, AnOrdinaryNewsletterIsLeftAsItIs) {
    // Gathers habits of real mail that must not count as excess: four tables inside one another, a
    // ">" inside a quoted alt text, unquoted attributes, a style sheet within a conditional
    // comment, and td, tr, p and li left without end tags.
    const std::u16string html =
        u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Winter</title>"
        u"<style>body{margin:0} td.head, td.foot {font: 12px Arial, sans-serif} a > b {color:#c00}</style>"
        u"<!--[if mso]><style>td{padding:0}</style><![endif]--></head>"
        u"<body bgcolor=\"#eeeeee\"><center>"
        u"<table width=\"600\" cellpadding=\"0\"><tr><td class=head colspan=\"2\">"
        u"<table><tr><td><table><tr><td><table><tr><td><img src=\"cid:logo\" alt='Logo > us'/></td>"
        u"<td>News<br>of the week</td></tr></table></td></tr></table></td></tr></table></td></tr>"
        u"<tr><td>Our <b>picks<td>for <i>you</i>"
        u"<tr><td><p>One<p>Two &amp; three<ul><li>a<li>b</ul></td><td rowspan=2>&nbsp;</td></tr>"
        u"<tr><td class=foot><a href=\"https://shop.example/?a=1&b=2\">Unsubscribe</a></td></tr>"
        u"</table></center></body></html>";
    const HtmlSafeText safe = HtmlMakeSafe(html);
    EXPECT_EQ(safe.Safety, HtmlSafety::Unchanged);
    EXPECT_EQ(safe.Text, html);
}

TEST(HtmlMakeSafe, EachBoundCutsOnlyWhatGoesBeyondIt) {
    struct Case {
        const char* name;
        std::u16string html;
        std::u16string kept;     // must be in the result
        std::u16string dropped;  // must not be
    };
    // 4000 rules against 6000 paragraphs make 24 million pairs to match, while the same sheet with
    // one paragraph makes 4000. The first must lose the sheet and the second, at the end of this
    // test, must keep it.
    std::u16string styles = u"<style>";
    for (int i = 0; i < 4000; ++i) styles += u".c" + Utf8ToUtf16(std::to_string(i)) + u"{color:red}";
    styles += u"</style>";
    // Each kept text ends exactly at a bound and each dropped text goes one step past it or holds
    // the old value. A ul with its li takes two levels, hence kHtmlMaxDepth / 2. In the last case
    // table, tr and td each turn into a div, which gives the three opening divs before the first
    // x. That case is read again by its index below, so it has to stay at position 5.
    const Case cases[] = {
        {"a wide span is cut", u"<table><tr><td colspan=\"100000\" class=x>a</td></tr></table>",
         u"<td colspan=\"100\" class=x>", u"100000"},
        {"a tall span is cut", u"<table><tr><td ROWSPAN=65534>a</td></tr></table>", u"<td ROWSPAN=100>", u"65534"},
        {"deep blocks lose their innermost tags", Repeat(u"<div>", 3000) + u"x" + Repeat(u"</div>", 3000),
         Repeat(u"<div>", kHtmlMaxDepth) + u"x" + Repeat(u"</div>", kHtmlMaxDepth),
         Repeat(u"<div>", kHtmlMaxDepth + 1)},
        {"deep lists too", Repeat(u"<ul><li>", 2000) + u"x", Repeat(u"<ul><li>", kHtmlMaxDepth / 2) + u"x",
         Repeat(u"<ul><li>", kHtmlMaxDepth / 2 + 1)},
        {"many rules on many elements lose the style sheet", styles + Repeat(u"<p class=c1>x</p>", 6000),
         u"<p class=c1>x</p>", u"<style>"},
        {"tables beyond the cell budget are flattened",
         u"<table>" + Repeat(u"<tr><td>x</td></tr>", kHtmlCellBudget + 1) +
             u"</table><table><tr><td>y</td></tr></table>",
         u"<div><div><div>x</div></div>", u"<td>x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HtmlSafeText safe = HtmlMakeSafe(c.html);
        EXPECT_EQ(safe.Safety, HtmlSafety::Bounded);
        EXPECT_NE(safe.Text.find(c.kept), std::u16string::npos);
        EXPECT_EQ(safe.Text.find(c.dropped), std::u16string::npos);
        // Holds for the lost style sheet too, since HtmlPlainText leaves style content out of both
        // sides.
        EXPECT_EQ(Words(safe.Text), Words(c.html));
    }
    // A table within the budget after one beyond it is still laid out.
    const HtmlSafeText mixed = HtmlMakeSafe(cases[5].html);
    EXPECT_NE(mixed.Text.find(u"<table><tr><td>y"), std::u16string::npos);
    // Few rules, or few elements, keep the style sheet.
    EXPECT_EQ(HtmlMakeSafe(styles + u"<p>x</p>").Safety, HtmlSafety::Unchanged);
}

TEST(HtmlMakeSafe, TooLongATextIsGivenAsItsPlainText) {
    // The repeated paragraph is 23 characters long, so a count of the limit divided by 20
    // overshoots the limit by about 15 percent. The assertion below confirms it.
    const std::u16string html = u"<p>Dear reader,</p>" + Repeat(u"<p>news &amp; views</p>", kHtmlMaxLength / 20);
    ASSERT_GT(html.size(), kHtmlMaxLength);
    const HtmlSafeText safe = HtmlMakeSafe(html);
    EXPECT_EQ(safe.Safety, HtmlSafety::TooLarge);
    EXPECT_TRUE(safe.Text.starts_with(u"Dear reader,\nnews & views\nnews & views"))
        << Utf16ToUtf8(safe.Text.substr(0, 80));
}

TEST(HtmlPlainText, ShowsTheTextAsTheLayoutWould) {
    struct Case {
        std::u16string_view html;
        std::u16string_view text;
    };
    // The expected texts fix the spacing rules: a run of blanks and line breaks becomes one blank,
    // a new cell gives a blank, a new row or block a line break, and three br in a row shrink to
    // two line breaks. A no-break space is kept as a character. An unknown entity stays as typed,
    // while the numbers 0 and D800, which name no valid character, become U+FFFD.
    const Case cases[] = {
        {u"<html><head><title>T</title><style>p{}</style></head><body><p>One  two\r\nthree</p></body>",
         u"One two three"},
        {u"a<br>b<div>c</div>d<br><br><br>e", u"a\nb\nc\nd\n\ne"},
        {u"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", u"a b\nc"},
        {u"&lt;&amp;&gt; &#65;&#x42; &euro; &nbsp;x &unknown; & alone", u"<&> AB \u20ac \u00a0x &unknown; & alone"},
        {u"&#x1F600; &#0; &#xD800;", u"\U0001F600 \uFFFD \uFFFD"},
        {u"x<script>var a = '<p>';</script>y", u"xy"},
        {u"<a title=\"1 > 0\">link</a> <!-- <p>hidden</p> --> end", u"link end"},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlPlainText(c.html), c.text) << Utf16ToUtf8(c.html);
}

TEST(HtmlTokenize, TokensJoinToTheTextAndTagsEndOutsideQuotes) {
    // Near misses are mixed in: "< p>" and "<2" open no tag because a letter must follow the "<",
    // and "<p unclosed" has no ">", so both end up as Text. The style content is RawText, so its
    // ">" ends nothing.
    const std::u16string html =
        u"a<b class='x>y' id=z>c</b ><!-- x --><style>p > q {}</style>< p>1 <2<img src=\"a\"/><p unclosed";
    std::u16string joined;
    std::vector<HtmlTokenKind> kinds;
    std::vector<std::u16string> names;
    HtmlTokenize(html, [&](const HtmlToken& token) {
        joined += token.Source;
        kinds.push_back(token.Kind);
        names.push_back(token.Name);
    });
    // No character may be lost or doubled, so that markup can be rebuilt from the tokens.
    EXPECT_EQ(joined, html);
    using K = HtmlTokenKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Text, K::StartTag, K::Text, K::EndTag, K::Other, K::StartTag, K::RawText,
                                     K::EndTag, K::Text, K::StartTag, K::Text}));
    EXPECT_EQ(names[1], u"b");
    EXPECT_EQ(names[9], u"img");
    // Covers a name in capitals, blanks around "=", a name without a value, and a quote inside an
    // unquoted value, which is an ordinary character there.
    const std::vector<HtmlAttribute> attributes = HtmlTagAttributes(u"<td COLSPAN = \"2\" nowrap class=a'b>");
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[0].Name, u"colspan");
    EXPECT_EQ(attributes[0].Value, u"2");
    EXPECT_FALSE(attributes[1].HasValue);
    EXPECT_EQ(attributes[2].Value, u"a'b");
}

}  // namespace
}  // namespace rorur
