// A forgiving HTML tokenizer: text, comments and declarations, start and end
// tags with their attributes, and the raw content of a style element. It
// never fails: whatever is not a tag is text, and a tag left open at the end
// is text as well.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rorur {

enum class HtmlTokenKind {
    Text,      // characters between tags (entities left as they are)
    Other,     // a comment, <!DOCTYPE …>, <?…>
    StartTag,  // <name …> or <name …/>
    EndTag,    // </name …>
    RawText,   // the content of a style element, up to its end tag
};

struct HtmlAttribute {
    std::u16string Name;        // ASCII letters in lower case
    std::u16string_view Value;  // without its quotes; entities left as they are
    bool HasValue = false;
};

struct HtmlToken {
    HtmlTokenKind Kind = HtmlTokenKind::Text;
    std::u16string_view Source;  // the token's characters in the input
    std::u16string Name;         // of a tag, ASCII letters in lower case
    bool SelfClosing = false;    // a start tag written <name … />
};

// The blanks that separate attributes and words in HTML.
inline bool HtmlIsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// True when an element's name is one of `names`.
template <std::size_t N>
bool HtmlNameIn(std::u16string_view name, const std::array<const char16_t*, N>& names) {
    return std::any_of(names.begin(), names.end(), [&](const char16_t* n) { return name == n; });
}

// The attributes of a start tag's source text (duplicates kept in order).
std::vector<HtmlAttribute> HtmlTagAttributes(std::u16string_view tagSource);

// Calls `visit` with every token of `html` in order; the tokens' Source
// pieces join to `html` again.
void HtmlTokenize(std::u16string_view html, const std::function<void(const HtmlToken&)>& visit);

}  // namespace rorur
