/*
 * Splits markup into tokens in one forward pass and hands each to a callback as soon as its end is
 * known. Tokens and attribute values are views into the caller's text, which must outlive them;
 * only names are copied, in lower case. The tokenizer runs the attribute scan without a list, just
 * to find where a tag ends, and HtmlTagAttributes runs the same scan over a tag's source to
 * collect the attributes, so both read quotes and '>' alike.
 */
#include "text/html_tokens.h"

namespace rorur {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t AsciiLowerOf(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }
// Any other character belongs to the name, so "<o:p>" is named "o:p".
bool EndsName(char16_t c) { return HtmlIsBlank(c) || c == u'/' || c == u'>'; }

// Reads the attributes from `at`, just after a tag's name, up to the '>'
// that ends the tag (a quoted value may hold '>'; a quote left open reads as
// no quote), into `attributes` when given; the index after that '>', npos
// when none follows.
std::size_t ScanAttributes(std::u16string_view tag, std::size_t at, std::vector<HtmlAttribute>* attributes) {
    // A '/' does not end an unquoted value, so "href=a/b" is read whole.
    const auto unquoted = [&](std::size_t from) {
        std::size_t end = from;
        while (end < tag.size() && !HtmlIsBlank(tag[end]) && tag[end] != u'>') ++end;
        return end;
    };
    for (;;) {
        while (at < tag.size() && (HtmlIsBlank(tag[at]) || tag[at] == u'/')) ++at;
        if (at >= tag.size()) return npos;
        if (tag[at] == u'>') return at + 1;
        HtmlAttribute attribute;
        const std::size_t nameStart = at;
        while (at < tag.size() && !HtmlIsBlank(tag[at]) && tag[at] != u'=' && tag[at] != u'>' && tag[at] != u'/') ++at;
        // Thus "<a =x>" has two attributes without values, "=" and "x".
        if (at == nameStart) ++at;  // a stray '=' stands for itself
        if (attributes)
            for (std::size_t i = nameStart; i < at; ++i) attribute.Name += AsciiLowerOf(tag[i]);
        // Looks past the blanks without moving `at`: in "a = b" they belong to one attribute, in
        // "a b" the next round starts a second one.
        std::size_t next = at;
        while (next < tag.size() && HtmlIsBlank(tag[next])) ++next;
        if (next < tag.size() && tag[next] == u'=') {
            at = next + 1;
            while (at < tag.size() && HtmlIsBlank(tag[at])) ++at;
            // Tells "alt" from "alt=" and from an empty quoted value, which all have an empty
            // Value.
            attribute.HasValue = true;
            std::size_t close = npos;
            if (at < tag.size() && (tag[at] == u'"' || tag[at] == u'\'')) close = tag.find(tag[at], at + 1);
            if (close != npos) {
                attribute.Value = tag.substr(at + 1, close - at - 1);
                at = close + 1;
            } else {
                // Only the open quote is skipped: with no second quote anywhere after it, title="a
                // b> gives the value "a" and then an attribute "b".
                const std::size_t start = at < tag.size() && (tag[at] == u'"' || tag[at] == u'\'') ? at + 1 : at;
                at = unquoted(start);
                attribute.Value = tag.substr(start, at - start);
            }
        }
        if (attributes) attributes->push_back(std::move(attribute));
    }
}

// The index of "</name" (ASCII case ignored) at or after `from`; npos when none.
std::size_t FindEndTag(std::u16string_view html, std::size_t from, std::u16string_view name) {
    for (std::size_t at = html.find(u"</", from); at != npos; at = html.find(u"</", at + 2)) {
        // A later "</" would have even less room, so the search can stop.
        if (at + 2 + name.size() > html.size()) return npos;
        bool same = true;
        // Only the text is lowered, so `name` must be given in lower case.
        for (std::size_t i = 0; i < name.size() && same; ++i) same = AsciiLowerOf(html[at + 2 + i]) == name[i];
        // The name must end here, so "</styles" does not match "style"; the end of the text also
        // ends it.
        if (same && (at + 2 + name.size() == html.size() || EndsName(html[at + 2 + name.size()]))) return at;
    }
    return npos;
}

}  // namespace

std::vector<HtmlAttribute> HtmlTagAttributes(std::u16string_view tag) {
    std::vector<HtmlAttribute> attributes;
    std::size_t at = tag.starts_with(u"<") ? 1 : 0;
    if (at < tag.size() && tag[at] == u'/') ++at;
    while (at < tag.size() && !EndsName(tag[at])) ++at;  // the tag's name
    // The result is not needed: attributes read before a missing '>' are still in the list.
    ScanAttributes(tag, at, &attributes);
    return attributes;
}

void HtmlTokenize(std::u16string_view html, const std::function<void(const HtmlToken&)>& visit) {
    std::size_t at = 0;
    // Start of the text not yet handed out. It stays behind `at` when a '<' turns out to be text,
    // so "a < b" comes out as one token.
    std::size_t textStart = 0;
    HtmlToken token;
    const auto flushText = [&](std::size_t end) {
        // Adjacent tags have nothing between them and yield no empty text token.
        if (end <= textStart) return;
        token = HtmlToken{HtmlTokenKind::Text, html.substr(textStart, end - textStart), {}, false};
        visit(token);
    };
    while (at < html.size()) {
        const std::size_t open = html.find(u'<', at);
        if (open == npos || open + 1 >= html.size()) break;
        const char16_t next = html[open + 1];
        std::size_t end = npos;
        HtmlToken tag;
        // Tested before the other "<!" forms, since a comment may hold '>' and ends only at "-->".
        // Left open, it takes the rest of the text.
        if (html.substr(open).starts_with(u"<!--")) {
            const std::size_t close = html.find(u"-->", open + 4);
            end = close == npos ? html.size() : close + 3;
            tag.Kind = HtmlTokenKind::Other;
        } else if (next == u'!' || next == u'?') {
            const std::size_t close = html.find(u'>', open + 2);
            end = close == npos ? html.size() : close + 1;
            tag.Kind = HtmlTokenKind::Other;
        } else if (IsAsciiLetter(next) || (next == u'/' && open + 2 < html.size() && IsAsciiLetter(html[open + 2]))) {
            const bool isEnd = next == u'/';
            std::size_t nameEnd = open + (isEnd ? 2 : 1);
            while (nameEnd < html.size() && !EndsName(html[nameEnd])) tag.Name += AsciiLowerOf(html[nameEnd++]);
            end = ScanAttributes(html, nameEnd, nullptr);
            if (end == npos) break;  // never closed: the rest is text
            tag.Kind = isEnd ? HtmlTokenKind::EndTag : HtmlTokenKind::StartTag;
            // `end` is just after the '>', so this is the character right before it: '/' in
            // "<br/>", a blank in "<br / >".
            tag.SelfClosing = !isEnd && end >= 2 && html[end - 2] == u'/';
        } else {
            at = open + 1;  // a '<' that starts nothing is text
            continue;
        }
        // The text before the tag goes first, to keep the tokens in input order.
        flushText(open);
        tag.Source = html.substr(open, end - open);
        visit(tag);
        at = textStart = end;
        // Style content is not searched for tags, so a '<' or a comment in it stays in one RawText
        // token. Its end tag is left for the next round to read as an ordinary one; without an end
        // tag the content runs to the end.
        if (tag.Kind == HtmlTokenKind::StartTag && tag.Name == u"style" && !tag.SelfClosing) {
            const std::size_t close = FindEndTag(html, at, u"style");
            const std::size_t rawEnd = close == npos ? html.size() : close;
            if (rawEnd > at) {
                token = HtmlToken{HtmlTokenKind::RawText, html.substr(at, rawEnd - at), {}, false};
                visit(token);
            }
            at = textStart = rawEnd;
        }
    }
    // Hands out what is left after the last tag, including a tag that was never closed.
    flushText(html.size());
}

}  // namespace rorur
