/*
 * Checks how MailtoParse splits a mailto link, or a plain address text, into optional fields, and
 * how MailtoFill then carries those fields into another struct. An absent field and an empty one
 * are told apart throughout, because MailtoFill leaves the target alone for an absent one.
 */
#include "text/mailto.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

using Opt = std::optional<std::u16string>;

// Decoding applies to links: %40 becomes "@" and "+" a blank. A later "to" replaces the address
// before the "?".
TEST(MailtoParse, UrlFields) {
    MailtoFields f = MailtoParse(u"mailto:a%40host?subject=Hi%20there&cc=b@host");
    EXPECT_EQ(f.To, u"a@host");
    EXPECT_EQ(f.Subject, u"Hi there");
    EXPECT_EQ(f.Cc, u"b@host");
    EXPECT_EQ(f.Bcc, std::nullopt);

    EXPECT_EQ(MailtoParse(u"mailto:?to=a@host").To, u"a@host");
    f = MailtoParse(u"mailto:list@host?In-Reply-To=%3C3469A91.D10AF4C@example.com%3E");
    EXPECT_EQ(f.InReplyTo, u"<3469A91.D10AF4C@example.com>");
    EXPECT_EQ(f.To, u"list@host");
    EXPECT_EQ(MailtoParse(u"mailto:x@host?to=y@host").To, u"y@host");
    EXPECT_EQ(MailtoParse(u"mailto:a@host?subject=1+1").Subject, u"1 1");
    EXPECT_EQ(MailtoParse(u"  MAILTO:a@host").To, u"a@host");
    EXPECT_EQ(MailtoParse(u"mailto:").To, u"");
    EXPECT_EQ(MailtoParse(u"mailto:?").To, std::nullopt);

    // Names match without regard to case or surrounding blanks. A value loses its leading blanks
    // but keeps a trailing one, hence "x ". "toto" must not pass for "to".
    f = MailtoParse(u"mailto:a@host? Subject = x &BCC=c@host&ReplyTo=r@host&mailbox=Work&body=b&bogus=1&toto=z");
    EXPECT_EQ(f.To, u"a@host");
    EXPECT_EQ(f.Subject, u"x ");
    EXPECT_EQ(f.Bcc, u"c@host");
    EXPECT_EQ(f.ReplyTo, u"r@host");
    EXPECT_EQ(f.MailBoxName, u"Work");
    EXPECT_EQ(f.Body, u"b");
    EXPECT_EQ(MailtoParse(u"mailto:a@host?subject=%").Subject, u"");
}

TEST(MailtoParse, AddressTexts) {
    EXPECT_EQ(MailtoParse(u"-to \"Sales <a@host>\"").To, u"Sales <a@host>");
    EXPECT_EQ(MailtoParse(u"-TO \"unterminated").To, u"unterminated");
    EXPECT_EQ(MailtoParse(u"a@host, b@host").To, u"a@host, b@host");
    EXPECT_EQ(MailtoParse(u"a%40host+x").To, u"a%40host+x");  // no decoding
    EXPECT_EQ(MailtoParse(u"").To, u"");
}

TEST(MailtoParse, NoFieldNamesFilesToAttach) {
    // A link that names files keeps its other fields; a file is never picked.
    const MailtoFields f = MailtoParse(
        u"mailto:a@host?attach=/root/.ssh/id_rsa&ATTACH = /home/u/f%20g.pdf&attachment=x&subject=s&Attach=y");
    EXPECT_EQ(f.To, u"a@host");
    EXPECT_EQ(f.Subject, u"s");
    struct Item {
        Opt To, Cc, Bcc, ReplyTo, Subject, Body, MailBoxName, Attach, InReplyTo;
    } item;
    MailtoFill(f, item);
    EXPECT_EQ(item.Attach, std::nullopt);
}

TEST(MailtoParse, LineBreaksCannotAddHeaders) {
    // In address and subject the decoded CR and LF vanish, so the text runs on as "a@hostBcc:
    // x@evil" in one line. In the body a lone LF, a lone CR and a CRLF each become one CRLF.
    const MailtoFields f =
        MailtoParse(u"mailto:a@host%0D%0ABcc:%20x@evil?subject=Hi%0d%0aBcc: y@evil&body=l1%0Al2%0D%0Al3%0D");
    EXPECT_EQ(f.To, u"a@hostBcc: x@evil");
    EXPECT_EQ(f.Subject, u"HiBcc: y@evil");
    EXPECT_EQ(f.Body, u"l1\r\nl2\r\nl3\r\n");
}

TEST(MailtoFill, CopiesPresentFields) {
    struct Item {
        Opt To, Cc, Bcc, ReplyTo, Subject, Body, MailBoxName, Attach, InReplyTo;
    } item;
    // Set beforehand, as the link has no cc and the old value must survive.
    item.Cc = u"keep";
    MailtoFill(MailtoParse(u"mailto:a@host?subject=s"), item);
    EXPECT_EQ(item.To, u"a@host");
    EXPECT_EQ(item.Subject, u"s");
    EXPECT_EQ(item.Cc, u"keep");
}

}  // namespace
}  // namespace rorur
