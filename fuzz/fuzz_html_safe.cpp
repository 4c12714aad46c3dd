// HTML made safe to lay out, from arbitrary text: the tokens join to the
// input, markup that needs no change is given back as it is, the result
// holds no more tables inside tables than the bound, and a result made
// safe once needs no change a second time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/html_safe.h"
#include "text/html_tokens.h"
#include "text/utf8.h"

namespace {

std::size_t TableNesting(std::u16string_view html) {
    std::size_t open = 0, most = 0;
    rorur::HtmlTokenize(html, [&](const rorur::HtmlToken& token) {
        if (token.Name != u"table") return;
        if (token.Kind == rorur::HtmlTokenKind::StartTag) most = std::max(most, ++open);
        if (token.Kind == rorur::HtmlTokenKind::EndTag && open > 0) --open;
    });
    return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string html = rorur::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
    std::u16string joined;
    rorur::HtmlTokenize(html, [&](const rorur::HtmlToken& token) { joined += token.Source; });
    if (joined != html) __builtin_trap();
    for (const rorur::HtmlAttribute& attribute : rorur::HtmlTagAttributes(html))
        if (attribute.Name.empty()) __builtin_trap();

    const rorur::HtmlSafeText safe = rorur::HtmlMakeSafe(html);
    if ((safe.Safety == rorur::HtmlSafety::TooLarge) != (html.size() > rorur::kHtmlMaxLength)) __builtin_trap();
    if (safe.Safety == rorur::HtmlSafety::Unchanged && safe.Text != html) __builtin_trap();
    if (safe.Safety != rorur::HtmlSafety::TooLarge) {
        if (TableNesting(safe.Text) > rorur::kHtmlMaxTableDepth) __builtin_trap();
        if (rorur::HtmlMakeSafe(safe.Text).Safety != rorur::HtmlSafety::Unchanged) __builtin_trap();
    }
    (void)rorur::HtmlPlainText(html);
    return 0;
}
