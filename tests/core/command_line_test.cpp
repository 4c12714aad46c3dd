/*
 * Checks how a command line is split into an optional account name and a message text, and how an
 * argument list is joined into such a line.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

TEST(ProcessCommandLine, AccountOptionAndMessageRequest) {
    // No value for the account means that /a: was not given. A missing closing quote lets the name
    // run to the end, and /x is dropped while -to stays in the message.
    const struct {
        const char16_t* line;
        std::optional<std::u16string> account;
        const char16_t* message;
    } cases[] = {
        {u"", std::nullopt, u""},
        {u"   ann@example.com", std::nullopt, u"ann@example.com"},
        {u"/a:Work mailto:ann@example.com", u"Work", u"mailto:ann@example.com"},
        {u"/A:\"My Home\"   mailto:x@y", u"My Home", u"mailto:x@y"},
        {u"/a:Work", u"Work", u""},
        {u"/a:\"Open", u"Open", u""},
        {u"/x ann@example.com", std::nullopt, u"ann@example.com"},
        {u"-to \"ann@example.com\"", std::nullopt, u"-to \"ann@example.com\""},
    };
    for (const auto& c : cases) {
        const CommandLineRequest r = ProcessCommandLine(c.line);
        EXPECT_EQ(r.account, c.account);
        EXPECT_EQ(r.message, c.message);
    }
    const std::u16string longName = u"/a:" + std::u16string(300, u'n');
    // A name of 300 letters is cut to 255.
    EXPECT_EQ(ProcessCommandLine(longName).account->size(), 255u);
}

TEST(CommandLineText, LeavesOutTheProgramsOwnOptions) {
    // The quotes go behind /a: and not around the whole argument, so that ProcessCommandLine can
    // read the name back.
    EXPECT_EQ(CommandLineText({"--profile-dir", "/p", "/a:My Home", "mailto:x@y"}), u"/a:\"My Home\" mailto:x@y");
    EXPECT_EQ(ProcessCommandLine(CommandLineText({"/a:My Home", "mailto:x@y"})).account, u"My Home");
    EXPECT_EQ(CommandLineText({"--profile-dir=/p"}), u"");
}

}  // namespace
}  // namespace rorur
