/*
 * Checks how a URL or mail address is picked out of selected text, and how the program that opens
 * it is chosen. UrlFromSelection returns the text it found along with its kind, and
 * UrlLaunchCommand turns a URL and a configured command into a program and arguments, or into
 * nothing when it refuses.
 */
#include "text/url_find.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

TEST(UrlFromSelection, KindsAndBounds) {
    struct Case {
        const char16_t* selection;
        const char16_t* url;
        UrlKind kind;
    };
    // Text with a known scheme is found anywhere in the selection, but a bare address counts only
    // as the first word: "write to user@host." gives "write". Kind None still carries that first
    // word. A closing parenthesis is dropped unless its opening partner lies within the URL.
    const Case cases[] = {
        {u"see <http://host/a>.", u"http://host/a", UrlKind::Web},
        {u"(user@host)", u"user@host", UrlKind::Mail},
        {u"a@b@c", u"a@b@c", UrlKind::None},
        {u"  \"HTTPS://Host/x?y=1\" more", u"HTTPS://Host/x?y=1", UrlKind::Web},
        {u"Go to ftp://files/x\r\nnext", u"ftp://files/x", UrlKind::Web},
        {u"write mailto:a@host?subject=x now", u"mailto:a@host?subject=x", UrlKind::Mail},
        {u"mailto:", u"mailto:", UrlKind::Mail},
        {u"plain words", u"plain", UrlKind::None},
        {u"http:/broken", u"http:/broken", UrlKind::None},
        {u"\t<>()\"", u"", UrlKind::None},
        {u"", u"", UrlKind::None},
        {u"xhttp://a", u"http://a", UrlKind::Web},
        // Sentence punctuation after a URL is not part of it; paired parentheses are.
        {u"Look at http://host/a.", u"http://host/a", UrlKind::Web},
        {u"http://host/a, and more", u"http://host/a", UrlKind::Web},
        {u"(see http://host/a)", u"http://host/a", UrlKind::Web},
        {u"https://en.wikipedia.org/wiki/Mercury_(planet)", u"https://en.wikipedia.org/wiki/Mercury_(planet)",
         UrlKind::Web},
        {u"(https://en.wikipedia.org/wiki/Mercury_(planet)).", u"https://en.wikipedia.org/wiki/Mercury_(planet)",
         UrlKind::Web},
        {u"http://host/a.html?q=1", u"http://host/a.html?q=1", UrlKind::Web},
        {u"write to user@host.", u"write", UrlKind::None},
        {u"user@host.", u"user@host", UrlKind::Mail},
    };
    for (const auto& c : cases) {
        const UrlFound f = UrlFromSelection(c.selection);
        EXPECT_EQ(f.Url, c.url) << std::u16string_view(c.selection).size();
        EXPECT_EQ(f.Kind, c.kind);
    }
}

TEST(UrlLaunchCommand, ProgramAndOneArgument) {
    using V = std::vector<std::u16string>;
    // An empty command selects the desktop's own handler.
    auto launch = UrlLaunchCommand(u"http://host/a", u"");
    ASSERT_TRUE(launch);
    EXPECT_TRUE(launch->DesktopHandler);
    EXPECT_EQ(launch->Program, u"xdg-open");
    EXPECT_EQ(launch->Arguments, V{u"http://host/a"});

    // The outer spaces and the quotes are removed, and the space inside the quotes stays part of
    // the program path. The URL remains one argument, so ';', '&' and "$(x)" are plain characters
    // in it.
    launch = UrlLaunchCommand(u"https://host/a;b&c=$(x)", u" \"/opt/My Browser/run\" ");
    ASSERT_TRUE(launch);
    EXPECT_FALSE(launch->DesktopHandler);
    EXPECT_EQ(launch->Program, u"/opt/My Browser/run");
    EXPECT_EQ(launch->Arguments, V{u"https://host/a;b&c=$(x)"});

    // The configured browser makes no difference here. The list has a scheme that is not launched,
    // a leading '-' that a program could read as an option, a space, a line break and an empty
    // string.
    for (const char16_t* refused : {u"file:///etc/passwd", u"-http://x", u"http://a b", u"http://a\nb", u""})
        EXPECT_EQ(UrlLaunchCommand(refused, u"firefox"), std::nullopt) << std::u16string_view(refused).size();
}

}  // namespace
}  // namespace rorur
