// Recognising URLs and addresses in a selection; the URL program's arguments.
#include "text/url_find.h"

#include <algorithm>

#include "text/strings.h"

namespace rorur {
namespace {

constexpr std::u16string_view kWebSchemes[] = {u"http://", u"https://", u"ftp://"};
constexpr std::u16string_view kMailScheme = u"mailto:";

bool IsLeadingJunk(char16_t c) {
    return c == u'\t' || c == u' ' || c == u'"' || c == u'(' || c == u')' || c == u'<' || c == u'>';
}
bool EndsUrl(char16_t c) { return IsLeadingJunk(c) || c == u'\n' || c == u'\r'; }

bool StartsWithScheme(std::u16string_view s, bool withMail) {
    for (std::u16string_view scheme : kWebSchemes)
        if (StrStartsNoCase(s, scheme)) return true;
    return withMail && StrStartsNoCase(s, kMailScheme);
}

// Cheap test before the case-folded comparison: the schemes start with h, f or m.
bool MayStartScheme(char16_t c) {
    c = static_cast<char16_t>(c | 0x20);
    return c == u'h' || c == u'f' || c == u'm';
}

// Sentence punctuation that follows a URL far more often than it ends one.
bool IsTrailingPunctuation(char16_t c) { return c == u'.' || c == u',' || c == u';' || c == u'!' || c == u'?'; }

// Length of the URL at the start of `text` by the selection rules: up to the
// first character that ends it; in a web URL parentheses that pair up stay
// (the links of encyclopedias hold them) and a ')' without its '(' ends it.
// Punctuation at the end is left out.
std::size_t UrlEnd(std::u16string_view text, bool web) {
    std::size_t end = 0;
    int depth = 0;
    for (; end < text.size(); ++end) {
        const char16_t c = text[end];
        if (web && c == u'(') {
            ++depth;
            continue;
        }
        if (web && c == u')' && depth > 0) {
            --depth;
            continue;
        }
        if (EndsUrl(c)) break;
    }
    while (end > 0 && IsTrailingPunctuation(text[end - 1])) --end;
    return end;
}

}  // namespace

UrlFound UrlFromSelection(std::u16string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsLeadingJunk(text[start])) ++start;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (MayStartScheme(text[i]) && StartsWithScheme(text.substr(i), true)) {
            start = i;
            break;
        }
    }
    const std::u16string_view rest = text.substr(start);
    UrlFound found;
    found.Url.assign(rest.substr(0, UrlEnd(rest, StartsWithScheme(rest, false))));
    if (found.Url.empty()) return found;
    if (StartsWithScheme(found.Url, false)) found.Kind = UrlKind::Web;
    else if (StrStartsNoCase(found.Url, kMailScheme) || std::count(found.Url.begin(), found.Url.end(), u'@') == 1)
        found.Kind = UrlKind::Mail;
    return found;
}

std::size_t UrlLengthAt(std::u16string_view text) {
    if (text.empty() || !MayStartScheme(text[0]) || !StartsWithScheme(text, true)) return 0;
    return UrlEnd(text, StartsWithScheme(text, false));
}

std::optional<UrlLaunch> UrlLaunchCommand(std::u16string_view url, std::u16string_view urlApp) {
    if (!StartsWithScheme(url, false)) return std::nullopt;
    for (char16_t c : url)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    while (!urlApp.empty() && urlApp.front() == u' ') urlApp.remove_prefix(1);
    while (!urlApp.empty() && urlApp.back() == u' ') urlApp.remove_suffix(1);
    if (urlApp.size() >= 2 && urlApp.front() == u'"' && urlApp.back() == u'"')
        urlApp = urlApp.substr(1, urlApp.size() - 2);
    UrlLaunch launch;
    launch.DesktopHandler = urlApp.empty();
    launch.Program = launch.DesktopHandler ? u"xdg-open" : std::u16string(urlApp);
    launch.Arguments.emplace_back(url);
    return launch;
}

}  // namespace rorur
