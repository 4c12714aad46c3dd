// A message sent over SMTP (Postfix, SASL by Dovecot) and fetched back over
// POP3 (Dovecot). The SMTP cases of every server are in
// smtp_servers_peer_test.cpp.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "text/base64.h"
#include "text/codepage.h"
#include "text/multipart.h"
#include "text/utf8.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_session.h"
#include "net/session_driver.h"
#include "net/smtp_session.h"

#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur::peers {
namespace {

// Sends a mail from alice to bob through SMTP, fetches it again with a POP3 check and compares it
// with what went out. SetUp enters alice's account in the table, Mail puts a new item into the
// outbox, and Send runs one SMTP session for it. A test changes the item between Mail and Send,
// and must wait for the delivery before it checks bob's mailbox.
class SmtpPeer : public testing::Test {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
        env = PeersEnv::Get();
        // Bob's mailbox must start empty, as the test waits for one message and expects exactly
        // one item.
        ClearMailbox("bob");
        account = MailBoxTableAdd(table);
        MailBox& a = table[account];
        a.Name = u"alice";
        a.UserName = u"Alice";
        a.MailAddress = StrToWide(env->Address("alice"));
        a.SmtpServer = StrToWide(env->Host());
        a.SmtpPort = env->Port("SMTP_NOTLS_PORT");
        a.User = u"alice";
        a.Pass = StrToWide(env->Password("alice"));
        a.SmtpAuth = true;
    }
    MailItemPtr Mail(const std::string& to) {
        auto item = std::make_shared<MailItem>();
        item->To = StrToWide(to);
        item->Subject = u"peer test";
        item->Body = u"Hello Bob\r\n";
        item->MailBoxName = u"alice";
        item->mark = MailMark::Send;
        MailBoxAppend(table.Outbox(), item);
        return item;
    }
    std::u16string Send(const MailItemPtr& item) {
        SmtpSession session(table, account, item, SmtpEndMode::Single, options, events);
        std::u16string error;
        // Start can fail before there is a connection. Its error is returned like one of the
        // session, so callers compare a single string, which is empty on success.
        if (!session.Start(error)) return error;
        const MailBox& a = table[account];
        return SessionRunTo(session, a.SmtpServer, static_cast<std::uint16_t>(a.SmtpPort));
    }

    const PeersEnv* env = nullptr;
    MailBoxTable table;
    int account = 0;
    SmtpOptions options;
    SessionEvents events;
};

TEST_F(SmtpPeer, AttachmentAndNonAsciiHeadersComeBackOverPop3) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "rorur-peer-attachment.bin";
    std::string bytes;
    // 7 and 256 share no factor, so the bytes run through all 256 values, among them zero, CR and
    // LF, which would show damage by any text conversion.
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7 % 256);
    // The stream is a temporary: it is closed at the end of this statement, so the file is
    // complete before the session reads it.
    std::ofstream(file, std::ios::binary) << bytes;

    const std::u16string subject = W("Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u65e5\u672c");
    const MailItemPtr item = Mail(env->Address("bob"));
    item->To = W("Zo\u00eb <") + StrToWide(env->Address("bob")) + u">";
    item->Subject = subject;
    // The line ".." is a single dot in its stored form, with the leading dot doubled; the text
    // shown at the end must have "." there.
    item->Body = W("Sch\u00f6ne Gr\u00fc\u00dfe\r\n..\r\nEnde\r\n");
    item->Attach = StrToWide(file.string());
    ASSERT_EQ(Send(item), u"");
    // The SMTP server accepts a mail before it is delivered, so a check right away could find
    // nothing.
    ASSERT_TRUE(WaitForMessages("bob", 1));

    MailBox bob, savebox;
    bob.User = u"bob";
    bob.Pass = StrToWide(env->Password("bob"));
    PopOptions popOptions;
    // The attachment is compared in full, so the check has to fetch more than the header and the
    // first lines.
    popOptions.fetchWhole = true;
    PopCheckSession check(bob, savebox, popOptions, events);
    ASSERT_EQ(SessionRunTo(check, StrToWide(env->Host()), env->Port("POP3_PORT")), u"");
    ASSERT_EQ(bob.Items.size(), 1u);
    const MailItem& got = *bob.Items[0];
    EXPECT_EQ(got.Subject, subject);
    EXPECT_EQ(got.From, StrToWide("Alice <" + env->Address("alice") + ">"));
    EXPECT_EQ(got.To, item->To);
    // Neither Mail nor this test sets an id; the one compared is what the item holds after
    // sending.
    EXPECT_EQ(got.MessageId, item->MessageId);
    EXPECT_TRUE(got.hasAttachments);

    std::vector<MimePart> parts;
    // One part is the text, the other the attachment. A different count ends the test here, before
    // parts[1] is used.
    ASSERT_EQ(MultipartParse(got.ContentType, WideOf(got.Body), parts), 2u);
    EXPECT_EQ(parts[1].FileName, u"rorur-peer-attachment.bin");
    EXPECT_EQ(Base64Decode(StrToNarrow(MimePartText(parts[1], got.Body->Wide()))), bytes);
    std::vector<MimePart> shownParts;
    const std::u16string text =
        MailBodyText({WideOf(got.Body), got.ContentType, got.Encoding, true}, kMailBodyDecoded, shownParts);
    EXPECT_NE(text.find(W("Sch\u00f6ne Gr\u00fc\u00dfe\r\n.\r\nEnde")), std::u16string::npos) << StrToNarrow(text);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace rorur::peers
