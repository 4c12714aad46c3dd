// Web URLs and mail addresses in text the user selected, and the program to
// start for a web URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rorur {

enum class UrlKind { None, Web, Mail };

struct UrlFound {
    std::u16string Url;
    UrlKind Kind = UrlKind::None;
};

// The URL or address in a selection: leading TAB, space, '"', '(', ')', '<',
// '>' are skipped, the result starts at the first "http://", "https://",
// "ftp://" or "mailto:" (ignoring case) when there is one, and ends before the
// first TAB, CR, LF, space, '"', '(', ')', '<' or '>' (in a web URL, parentheses
// that pair up are kept), without the '.', ',', ';', '!' or '?' that
// ends a sentence after it. Web for the three web schemes; mail for "mailto:"
// or exactly one '@'; otherwise none.
UrlFound UrlFromSelection(std::u16string_view text);

// Length of the web or mailto: URL that `text` starts with, by the rules
// above; 0 when it does not start with one.
std::size_t UrlLengthAt(std::u16string_view text);

// How to start the browser for a web URL, without a shell: `Program` with the
// URL as its one argument. With `URLApp` empty the desktop's handler opens it
// (`DesktopHandler`; "xdg-open" is the program that does so). Absent when the
// text is not a web URL or holds spaces or control characters, so that nothing
// but a URL ever reaches the program.
struct UrlLaunch {
    std::u16string Program;
    std::vector<std::u16string> Arguments;
    bool DesktopHandler = false;
};
std::optional<UrlLaunch> UrlLaunchCommand(std::u16string_view url, std::u16string_view urlApp);

}  // namespace rorur
