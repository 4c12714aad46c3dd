// How much of a message a check takes from the test Dovecot: TOP with 0 or
// 100 lines, or everything.
#include <gtest/gtest.h>
#include <string>

#include "text/codepage.h"
#include "text/utf8.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_session.h"
#include "net/session_driver.h"

#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur::peers {
namespace {

std::string LongMessage(int n) {
    std::string m = "Message-Id: <long" + std::to_string(n) +
                    "@rorur.test>\r\nFrom: bob@rorur.test\r\n"
                    "Subject: long " +
                    std::to_string(n) + "\r\n\r\n";
    for (int i = 1; i <= 150; ++i) m += "body line " + std::to_string(i) + "\r\n";
    return m;
}

TEST(SessionExtraPeer, TopLinesAndListDownload) {
    RORUR_REQUIRE_PEERS();
    const PeersEnv& env = *PeersEnv::Get();
    ClearMailbox("alice");
    ASSERT_TRUE(DeliverMessage("alice", LongMessage(1)));
    const struct {
        int listGetLine, listDownload;
        bool hasLine1, hasLine100, hasLine150;
        int download;
    } cases[] = {
        {0, 0, false, false, false, 0},  // TOP n 0: the header only
        {100, 0, true, true, false, 0},  // TOP n 100: the first hundred lines
        {100, 1, true, true, true, 1},   // RETR: all of it, and marked downloaded
    };
    for (const auto& c : cases) {
        // The label of a failed row: 0, 1000 or 1001.
        SCOPED_TRACE(c.listGetLine * 10 + c.listDownload);
        // A new box makes every round a first check; with a shared one the message would already
        // be known.
        MailBox box, savebox;
        box.User = u"alice";
        box.Pass = StrToWide(env.Password("alice"));
        PopOptions options;
        options.ListGetLine = c.listGetLine;
        options.fetchWhole = c.listDownload;
        SessionEvents events;
        PopCheckSession check(box, savebox, options, events);
        ASSERT_EQ(SessionRunTo(check, StrToWide(env.Host()), env.Port("POP3_PORT")), u"");
        ASSERT_EQ(box.Items.size(), 1u);
        const MailItem& item = *box.Items[0];
        EXPECT_EQ(item.Subject, u"long 1");
        // A missing body counts as empty text, so the header-only row finds none of the three
        // lines.
        const std::u16string body = WideOf(item.Body).value_or(u"");
        EXPECT_EQ(body.find(u"body line 1\r\n") != std::u16string::npos, c.hasLine1);
        EXPECT_EQ(body.find(u"body line 100\r\n") != std::u16string::npos, c.hasLine100);
        EXPECT_EQ(body.find(u"body line 150\r\n") != std::u16string::npos, c.hasLine150);
        EXPECT_EQ(item.complete, c.download);
    }
}

}  // namespace
}  // namespace rorur::peers
