/*
 * Checks the text work around a mail body: filling templates, quoting, escaping lines for sending
 * and building the command line of a viewer. Each function is given short inputs and the exact
 * result is compared, with most care for line starts, a '%' at the end and text that is missing or
 * empty.
 */
#include "text/body_text.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

// Has just the fields that TemplateFieldsOf reads, so the templates can be tested without a mail
// item of the store.
struct FakeItem {
    std::optional<std::u16string> From, To, Cc, Bcc, Subject, Date, MessageId;
};

TEST(TemplateExpand, ReplyHeaderAndFields) {
    FakeItem item;
    item.From = u"Sales <a@host>";
    item.Date = u"13/03/2001 01:00";
    item.To = u"me@host";
    item.Subject = u"Hi";
    item.MessageId = u"<id@host>";
    const TemplateFields f = TemplateFieldsOf(item);
    EXPECT_EQ(TemplateExpand(u"\r\n%f wrote:\r\n(%d)\r\n", f), u"\r\nSales <a@host> wrote:\r\n(13/03/2001 01:00)\r\n");
    // Letters work in either case. An unknown one such as %q vanishes together with its '%', and
    // so does a single '%' at the end.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"%F|%T|%S|%I", u"Sales <a@host>|me@host|Hi|<id@host>"},
        {u"[%c][%b]", u"[][]"},  // absent fields give nothing
        {u"100%% %q sure", u"100%  sure"},
        {u"end %", u"end "},
        {u"%", u""},
    };
    for (const auto& [tmpl, expanded] : cases) EXPECT_EQ(TemplateExpand(tmpl, f), expanded);
    item.MessageId = u"uidl-1234";  // made from the UIDL: not shown
    EXPECT_EQ(TemplateExpand(u"(%i)", TemplateFieldsOf(item)), u"()");
}

TEST(QuoteText, PrefixOnEveryLine) {
    const std::optional<std::u16string> q = u"> ";
    // A blank line between two others gets the prefix, but blank lines at the end are dropped and
    // one line break is left.
    EXPECT_EQ(QuoteText(u"a\r\n\r\nb\r\n\r\n", q), u"> a\r\n> \r\n> b\r\n");
    EXPECT_EQ(QuoteText(u"one line", q), u"> one line\r\n");
    EXPECT_EQ(QuoteText(u"", q), u"> \r\n");
    EXPECT_EQ(QuoteText(u"\r\n\r\n", q), u"> \r\n");
    // Without a prefix the text stays as it is, and no line break is added.
    EXPECT_EQ(QuoteText(u"a\r\nb", std::nullopt), u"a\r\nb");
    EXPECT_EQ(QuoteText(u"a\r\nb", u""), u"a\r\nb");
}

TEST(SmtpBodyEscape, DotsAndFrom) {
    // Only a CRLF starts a new line here, so "From" after a bare line feed is left alone. The four
    // letters count in any case and need no space behind them, so "fromage" is marked too.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u".\nFrom me", u"..\nFrom me"},
        {u"x\r\nFrom me", u"x\r\n>From me"},
        {u"fromage\r\n.\r\n", u">fromage\r\n..\r\n"},
        {u"FROM", u">FROM"},
        {u"fro", u"fro"},
        {u"a.b\r\n x from", u"a.b\r\n x from"},
        {u"", u""},
    };
    for (const auto& [text, stored] : cases) EXPECT_EQ(SmtpBodyEscape(text), stored);
}

TEST(CommandLineExpand, FileAndPercent) {
    EXPECT_EQ(CommandLineExpand(u"-r %1 %% %x", u"f.txt", false), u"-r f.txt % ");
    EXPECT_EQ(CommandLineExpand(u"%1", u"f.txt", true), u" f.txt");
    EXPECT_EQ(CommandLineExpand(u"x%", u"f", false), u"x");
    EXPECT_EQ(CommandLineExpand(std::nullopt, u"f", false), std::nullopt);
    // An empty template gives no command at all, just like a missing one, whatever the last
    // argument says.
    EXPECT_EQ(CommandLineExpand(u"", u"f", true), std::nullopt);
}

TEST(CommandLineArguments, SplitBeforeExpanding) {
    using V = std::vector<std::u16string>;
    // The path has a space and a '$', so splitting after the file name is filled in would break it
    // in two.
    const std::u16string file = u"/home/u/my mail/$zavo_view.txt";
    EXPECT_EQ(CommandLineArguments(u"-r %1 %% %x", file), (V{u"-r", file, u"%"}));
    // Quotes hold words together and are removed, and an empty pair still counts as an argument.
    EXPECT_EQ(CommandLineArguments(u"--title \"a b\"  --file=%1\t\"\"", file),
              (V{u"--title", u"a b", u"--file=" + file, u""}));
    // With no template the file itself is the only argument.
    EXPECT_EQ(CommandLineArguments(std::nullopt, file), V{file});
    EXPECT_EQ(CommandLineArguments(u"", file), V{file});
    // Shell syntax in the template stays plain text.
    EXPECT_EQ(CommandLineArguments(u"%1;rm -rf x", u"f"), (V{u"f;rm", u"-rf", u"x"}));
}

}  // namespace
}  // namespace rorur
