// SMTP replies for the error box: joined lines and enhanced status codes.
#include "net/smtp_reply.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

// Checks the two helpers that prepare a server's refusal for display. One gathers continuation
// lines through Add and joins them with the last line in Finish, which also starts it afresh; the
// other turns the enhanced status code of a reply into words.
TEST(SmtpReplyText, JoinsTheLinesOfAReply) {
    SmtpReplyText reply;
    reply.Add("550-5.7.1 [192.0.2.1] Our system has detected that");
    reply.Add("550-5.7.1 this message is likely unsolicited mail.");
    EXPECT_EQ(reply.Finish("550 5.7.1 It has been blocked."),
              "550 5.7.1 [192.0.2.1] Our system has detected that this message is likely unsolicited mail. It has "
              "been blocked.");
    EXPECT_EQ(reply.Finish("554 no"), "554 no") << "the lines of the reply before are forgotten";
    // Each line is 74 characters, 7400 in all, so the joined text must be cut to stay within 600.
    for (int i = 0; i < 100; ++i) reply.Add("550-" + std::string(70, 'x'));
    EXPECT_LE(reply.Finish("550 end").size(), 600u);
}

TEST(SmtpEnhancedCode, MeaningOfTheCode) {
    // A code of known class but unknown detail, as 5.9.99, still gives its class. A missing or
    // malformed code gives an empty text, as does a first digit of 6 or a part of four digits.
    const struct {
        const char* reply;
        std::u16string meaning;
    } cases[] = {
        {"550 5.1.1 <nobody@rorur.test>: Recipient address rejected",
         u"5.1.1 Bad destination mailbox address (permanent failure)"},
        {"452 4.2.2 Mailbox full", u"4.2.2 Mailbox full (temporary failure: sending again later may work)"},
        {"535 5.7.8 Error: authentication failed", u"5.7.8 Authentication credentials invalid (permanent failure)"},
        {"550 5.7.27 null MX", u"5.7.27 Sender address has null MX (permanent failure)"},
        {"550 5.9.99 odd", u"5.9.99 (permanent failure)"},
        {"550 5.1.1", u"5.1.1 Bad destination mailbox address (permanent failure)"},
        {"550 Mailbox unavailable", u""},
        {"550 5.1.1x", u""},
        {"550 6.1.1 not a class", u""},
        {"550 5.1234.1 too long", u""},
        {"550", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(SmtpEnhancedCodeMeaning(c.reply), c.meaning) << c.reply;
}

}  // namespace
}  // namespace rorur
