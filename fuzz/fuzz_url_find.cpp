// URL recognition in arbitrary selections: the result is a piece of the text
// without its end characters, parentheses only in pairs, and only web URLs
// reach the launch command.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/codepage.h"
#include "text/url_find.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = rorur::StrToWide(std::string(reinterpret_cast<const char*>(data), size));
    const rorur::UrlFound found = rorur::UrlFromSelection(text);
    if (text.find(found.Url) == std::u16string::npos) __builtin_trap();
    if (found.Url.find_first_of(u"\t\r\n \"<>") != std::u16string::npos) __builtin_trap();
    // Parentheses stay only in pairs (a link into a wiki page), never a lone closing one at the end.
    int open = 0;
    for (const char16_t c : found.Url) {
        if (c == u'(') ++open;
        if (c == u')' && --open < 0) __builtin_trap();
    }
    if (found.Url.empty() && found.Kind != rorur::UrlKind::None) __builtin_trap();
    const auto launch = rorur::UrlLaunchCommand(found.Url, u"browser");
    if (launch && (found.Kind != rorur::UrlKind::Web || launch->Arguments.size() != 1)) __builtin_trap();
    if (!rorur::UrlLaunchCommand(text, u"")) return 0;
    if (rorur::UrlFromSelection(text).Kind != rorur::UrlKind::Web) __builtin_trap();
    return 0;
}
