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
    std::size_t end = start;
    while (end < text.size() && !EndsUrl(text[end])) ++end;
    UrlFound found;
    found.Url.assign(text.substr(start, end - start));
    if (found.Url.empty()) return found;
    if (StartsWithScheme(found.Url, false))
        found.Kind = UrlKind::Web;
    else if (StrStartsNoCase(found.Url, kMailScheme) || std::count(found.Url.begin(), found.Url.end(), u'@') == 1)
        found.Kind = UrlKind::Mail;
    return found;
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
