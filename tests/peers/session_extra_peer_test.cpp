// More of the sessions against the test servers: how much of a message a
// check takes (TOP with 0 or 100 lines, or everything), and a send run of two
// messages over one connection with Cc, Bcc, priority, receipts and an
// attachment whose file name is not ASCII, read back from the mailboxes.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "text/codepage.h"
#include "text/multipart.h"
#include "text/utf8.h"

#include "store/mail_list.h"

#include "net/pop3_session.h"
#include "net/session_driver.h"
#include "net/smtp_session.h"

#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur::peers {
namespace {

// An attachment whose name is not ASCII (RFC 2231 on the wire).
const char kFileName[] = "R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";

std::string LongMessage(int n) {
    std::string m = "Message-Id: <long" + std::to_string(n) +
                    "@rorur.test>\r\nFrom: bob@rorur.test\r\n"
                    "Subject: long " +
                    std::to_string(n) + "\r\n\r\n";
    for (int i = 1; i <= 150; ++i) m += "body line " + std::to_string(i) + "\r\n";
    return m;
}

// The messages of `user` as a ListDownload check lists them.
MailBox FetchAll(const PeersEnv& env, const std::string& user) {
    MailBox box, savebox;
    box.User = StrToWide(user);
    box.Pass = StrToWide(env.Password(user));
    PopOptions options;
    options.ListDownload = 1;
    options.Fill.withHeader = true;  // keep the header lines to look at them
    SessionEvents events;
    PopSession check(PopKind::Check, box, savebox, options, events);
    EXPECT_EQ(SessionRunTo(check, StrToWide(env.Host()), env.Port("POP3_PORT")), u"");
    return box;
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
        SCOPED_TRACE(c.listGetLine * 10 + c.listDownload);
        MailBox box, savebox;
        box.User = u"alice";
        box.Pass = StrToWide(env.Password("alice"));
        PopOptions options;
        options.ListGetLine = c.listGetLine;
        options.ListDownload = c.listDownload;
        SessionEvents events;
        PopSession check(PopKind::Check, box, savebox, options, events);
        ASSERT_EQ(SessionRunTo(check, StrToWide(env.Host()), env.Port("POP3_PORT")), u"");
        ASSERT_EQ(box.ItemCount, 1);
        const MailItem& item = *box.Items[0];
        EXPECT_EQ(item.Subject, u"long 1");
        const std::u16string body = item.Body.value_or(u"");
        EXPECT_EQ(body.find(u"body line 1\r\n") != std::u16string::npos, c.hasLine1);
        EXPECT_EQ(body.find(u"body line 100\r\n") != std::u16string::npos, c.hasLine100);
        EXPECT_EQ(body.find(u"body line 150\r\n") != std::u16string::npos, c.hasLine150);
        EXPECT_EQ(item.Download, c.download);
    }
}

TEST(SessionExtraPeer, TwoMessagesOverOneConnectionWithEverything) {
    RORUR_REQUIRE_PEERS();
    const PeersEnv& env = *PeersEnv::Get();
    ClearMailbox("alice");
    ClearMailbox("bob");
    MailBoxTable table;
    const int account = MailBoxTableAdd(table);
    MailBox& a = table[account];
    a.Name = u"alice";
    a.UserName = u"Alice";
    a.MailAddress = StrToWide(env.Address("alice"));
    a.SmtpServer = StrToWide(env.Host());
    a.SmtpPort = env.Port("SMTP_NOTLS_PORT");
    a.User = u"alice";
    a.Pass = StrToWide(env.Password("alice"));
    a.SmtpAuth = 1;
    a.SmtpAuthType = 2;  // LOGIN

    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / kFileName;
    std::ofstream(file, std::ios::binary) << "attached bytes\n";
    auto make = [&](const char16_t* subject) {
        auto item = std::make_shared<MailItem>();
        item->To = StrToWide(env.Address("bob"));
        item->Subject = subject;
        item->Body = u"Hello\r\n";
        item->MailBoxName = u"alice";
        item->Mark = MAIL_MARK_SEND;
        MailBoxAppend(table.Outbox(), item);
        return item;
    };
    const MailItemPtr first = make(u"first");
    first->Cc = StrToWide("Alice <" + env.Address("alice") + ">");
    first->Priority = 1;
    first->ReadReceipt = 1;
    first->DeliveryReceipt = 1;
    first->Attach = StrToWide(file.string());
    const MailItemPtr second = make(u"second");
    second->Bcc = StrToWide(env.Address("alice"));
    second->Priority = 5;

    SmtpOptions options;
    SessionEvents events;
    SmtpSession session(table, account, first, SMTP_END_CONTINUE, options, events);
    std::u16string error;
    ASSERT_TRUE(session.Start(error)) << StrToNarrow(error);
    ASSERT_EQ(SessionRunTo(session, a.SmtpServer, static_cast<std::uint16_t>(a.SmtpPort)), u"");
    EXPECT_EQ(first->Status, MAIL_SENT);
    EXPECT_EQ(second->Status, MAIL_SENT);  // the same connection went on with it
    ASSERT_TRUE(WaitForMessages("bob", 2));
    ASSERT_TRUE(WaitForMessages("alice", 2));  // the Cc of the first, the Bcc of the second

    MailBox bob = FetchAll(env, "bob");
    ASSERT_EQ(bob.ItemCount, 2);
    // Postfix may deliver the two in either order.
    const bool inOrder = bob.Items[0]->Subject == u"first";
    const MailItem& one = *bob.Items[inOrder ? 0 : 1];
    const MailItem& two = *bob.Items[inOrder ? 1 : 0];
    EXPECT_EQ(one.Subject, u"first");
    EXPECT_EQ(one.Cc, first->Cc);
    const std::u16string head1 = one.Body.value_or(u"");
    EXPECT_NE(head1.find(u"X-Priority: 1"), std::u16string::npos);
    EXPECT_NE(head1.find(u"Disposition-Notification-To:"), std::u16string::npos);
    EXPECT_NE(head1.find(u"Return-Receipt-To:"), std::u16string::npos);
    std::vector<MimePart> parts;
    ASSERT_EQ(MultipartParse(one.ContentType, one.Body, parts), 2u);
    EXPECT_EQ(parts[1].FileName, W(kFileName));
    EXPECT_EQ(two.Subject, u"second");
    const std::u16string head2 = two.Body.value_or(u"");
    EXPECT_NE(head2.find(u"X-Priority: 5"), std::u16string::npos);
    EXPECT_EQ(head2.find(u"Bcc:"), std::u16string::npos);  // never in the header
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace rorur::peers
