// HtmlPlainText: the text of an HTML text without its markup.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "text/html_safe.h"
#include "text/html_tokens.h"

namespace rorur {
namespace {

// Elements that begin a line of their own.
constexpr std::array kBlockElements = {u"address", u"article", u"blockquote", u"br",     u"caption", u"dd", u"div",
                                       u"dl",      u"dt",      u"footer",     u"form",   u"h1",      u"h2", u"h3",
                                       u"h4",      u"h5",      u"h6",         u"header", u"hr",      u"li", u"ol",
                                       u"p",       u"pre",     u"section",    u"table",  u"tr",      u"ul"};
// Elements whose content is not shown.
constexpr std::array kHiddenElements = {u"script", u"title"};

// Names match exactly, case included, and without '&' and ';', so "&AMP;" is not resolved and
// stays as written.
constexpr std::pair<std::u16string_view, char16_t> kEntities[] = {
    {u"amp", u'&'},        {u"lt", u'<'},         {u"gt", u'>'},         {u"quot", u'"'},        {u"apos", u'\''},
    {u"nbsp", u'\u00a0'},  {u"copy", u'\u00a9'},  {u"reg", u'\u00ae'},   {u"trade", u'\u2122'},  {u"hellip", u'\u2026'},
    {u"mdash", u'\u2014'}, {u"ndash", u'\u2013'}, {u"lsquo", u'\u2018'}, {u"rsquo", u'\u2019'},  {u"ldquo", u'\u201c'},
    {u"rdquo", u'\u201d'}, {u"bull", u'\u2022'},  {u"euro", u'\u20ac'},  {u"middot", u'\u00b7'}, {u"laquo", u'\u00ab'},
    {u"raquo", u'\u00bb'}, {u"shy", u'\u00ad'},   {u"zwnj", u'\u200c'},  {u"zwj", u'\u200d'},
};

void AppendCodePoint(char32_t c, std::u16string& out) {
    // NUL, lone surrogate values and anything above U+10FFFF can only come from numeric
    // references; they become U+FFFD so that the output stays valid UTF-16.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    // Beyond the BMP the value is split into a surrogate pair: U+1F600 leaves 0xF600, whose upper
    // bits give 0xD83D and lower ten bits 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

// The entity at `at` ('&') resolved and appended; the length it took, 0
// when it is no entity known here (the '&' then stands for itself).
std::size_t AppendEntity(std::u16string_view text, std::size_t at, std::u16string& out) {
    const std::size_t semicolon = text.find(u';', at + 1);
    // At most nine characters may stand between '&' and ';', enough for "#x10FFFF". The bound also
    // keeps the number below from overflowing: at most eight decimal or seven hex digits fit
    // char32_t.
    if (semicolon == std::u16string_view::npos || semicolon - at > 10) return 0;
    const std::u16string_view name = text.substr(at + 1, semicolon - at - 1);
    if (name.size() >= 2 && name[0] == u'#') {
        const bool hex = name[1] == u'x' || name[1] == u'X';
        char32_t value = 0;
        std::size_t digits = 0;
        for (std::size_t i = hex ? 2 : 1; i < name.size(); ++i, ++digits) {
            const char16_t c = name[i];
            int digit = -1;
            if (c >= u'0' && c <= u'9') digit = c - u'0';
            else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
            // Nothing has been appended yet, so the caller can still write the '&' and read on
            // after it.
            if (digit < 0) return 0;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        }
        // Reached by "&#x;", which has a prefix but no digits.
        if (digits == 0) return 0;
        AppendCodePoint(value, out);
        return semicolon - at + 1;
    }
    for (const auto& [entity, c] : kEntities)
        if (name == entity) {
            out += c;
            return semicolon - at + 1;
        }
    return 0;
}

// Builds the plain text with blanks collapsed. A run of blanks is only remembered in blank_ and
// written as one space when a visible character follows, so no line starts or ends with one, and a
// run split by tags still counts once.
class PlainWriter {
public:
    void Text(std::u16string_view text) {
        for (std::size_t at = 0; at < text.size(); ++at) {
            // A no-break space is not a blank here, so it is kept and never collapsed.
            if (HtmlIsBlank(text[at])) {
                blank_ = true;
                continue;
            }
            if (blank_ && !out_.empty() && out_.back() != u'\n') out_ += u' ';
            blank_ = false;
            if (text[at] == u'&') {
                if (const std::size_t taken = AppendEntity(text, at, out_)) {
                    // The loop adds the last step itself. The resolved character is not read
                    // again: "&amp;lt;" gives "&lt;", not '<'.
                    at += taken - 1;
                    continue;
                }
            }
            out_ += text[at];
        }
    }
    // A block ends the line; a line break may leave one empty line.
    void LineBreak(bool empty) {
        blank_ = false;
        // With `empty`, "a<br><br><br>b" gives "a", one empty line and "b"; without it, "</p><p>"
        // ends the line just once. Breaks before the first text write nothing.
        if (!out_.empty() && !out_.ends_with(empty ? u"\n\n" : u"\n")) out_ += u'\n';
    }
    std::u16string Take() {
        while (!out_.empty() && out_.back() == u'\n') out_.pop_back();
        // Moves the text out, so this is the last call on a writer.
        return std::move(out_);
    }

private:
    std::u16string out_;
    bool blank_ = false;
};

}  // namespace

std::u16string HtmlPlainText(std::u16string_view html) {
    PlainWriter writer;
    std::u16string hiddenUntil;  // the end tag that ends hidden content
    HtmlTokenize(html, [&](const HtmlToken& token) {
        // While an element is hidden, every token is dropped up to its end tag; when that never
        // comes, the rest of the text is dropped too.
        if (!hiddenUntil.empty()) {
            if (token.Kind == HtmlTokenKind::EndTag && token.Name == hiddenUntil) hiddenUntil.clear();
            return;
        }
        switch (token.Kind) {
        case HtmlTokenKind::Text:
            writer.Text(token.Source);
            break;
        case HtmlTokenKind::StartTag:
            // A self-closing tag hides nothing, as no end tag would follow it. A cell only leaves
            // a pending blank, which separates it from the cell before but vanishes at the start
            // of a row's line.
            if (HtmlNameIn(token.Name, kHiddenElements) && !token.SelfClosing) hiddenUntil = token.Name;
            else if (HtmlNameIn(token.Name, kBlockElements)) writer.LineBreak(token.Name == u"br");
            else if (token.Name == u"td" || token.Name == u"th") writer.Text(u" ");
            break;
        case HtmlTokenKind::EndTag:
            // The end of a block breaks the line too, so in "<div>a</div>b" the text after it
            // starts a new line.
            if (HtmlNameIn(token.Name, kBlockElements)) writer.LineBreak(false);
            break;
        case HtmlTokenKind::Other:
        // The content of a style element comes as RawText, which is why style needs no place among
        // the hidden elements.
        case HtmlTokenKind::RawText:
            break;
        }
    });
    return writer.Take();
}

}  // namespace rorur
