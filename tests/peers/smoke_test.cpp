// The test servers themselves: logins, delivery and the refusals that later
// tests rely on, spoken by hand.
#include <gtest/gtest.h>

#include "peers/peer_client.h"
#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur::peers {
namespace {

// substr stops at the end of `s`, so a text shorter than the prefix gives false.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Speaks POP3 to the Dovecot port by hand, without the client's session code, so a failure here
// points to the servers or their setup. The mailbox is empty at the start of each test.
class Pop3Server : public testing::Test {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
        env = PeersEnv::Get();
        ClearMailbox("alice");
    }
    // Connects and reads the greeting.
    std::string Greet(PeerClient& client, const std::string& host = "") {
        // The helper returns a value, so it cannot use ASSERT_TRUE: after a failed connection the
        // test goes on, with that failure recorded.
        EXPECT_TRUE(client.Connect(host.empty() ? env->Host() : host, env->Port("POP3_PORT")));
        return client.ReadLine().value_or("");
    }
    const PeersEnv* env = nullptr;
};

TEST_F(Pop3Server, UserPassStatQuit) {
    const std::string first = MakeMessage("one", "first\r\n");
    const std::string second = MakeMessage("two", "second\r\nbody\r\n");
    ASSERT_TRUE(DeliverMessage("alice", first));
    ASSERT_TRUE(DeliverMessage("alice", second));
    PeerClient pop;
    EXPECT_TRUE(StartsWith(Greet(pop), "+OK"));
    EXPECT_TRUE(StartsWith(pop.Command("USER alice"), "+OK"));
    EXPECT_TRUE(StartsWith(pop.Command("PASS " + env->Password("alice")), "+OK"));
    // STAT gives the number of messages and their total size, which must equal the length of the
    // two texts as delivered.
    EXPECT_EQ(pop.Command("STAT"), "+OK 2 " + std::to_string(first.size() + second.size()));
    EXPECT_TRUE(StartsWith(pop.Command("QUIT"), "+OK"));
    EXPECT_FALSE(pop.ReadLine());  // the server closes
}

TEST_F(Pop3Server, ApopWithTheGreetingTimestamp) {
    PeerClient pop;
    const std::string greeting = Greet(pop);
    const auto open = greeting.find('<'), close = greeting.find('>', open);
    // When '<' is missing, `open` is npos and the search for '>' from there fails too, so this one
    // test covers both.
    ASSERT_NE(close, std::string::npos) << greeting;
    // The stamp includes its angle brackets: APOP's digest is the MD5 of the bracketed stamp
    // followed directly by the password.
    const std::string stamp = greeting.substr(open, close - open + 1);
    EXPECT_EQ(pop.Command("APOP alice " + Md5Hex(stamp + "wrong")), "-ERR [AUTH] Authentication failed.");
    // Sent on the same connection: a refused APOP does not end the session, and the stamp of the
    // greeting still holds.
    EXPECT_TRUE(StartsWith(pop.Command("APOP alice " + Md5Hex(stamp + env->Password("alice"))), "+OK"));
    EXPECT_EQ(pop.Command("STAT"), "+OK 0 0");
}

TEST_F(Pop3Server, WrongPasswordIsRefused) {
    PeerClient pop;
    Greet(pop);
    pop.Command("USER alice");
    // The reply is compared whole, because the client's tests look for its [AUTH] code.
    EXPECT_EQ(pop.Command("PASS not-" + env->Password("alice")), "-ERR [AUTH] Authentication failed.");
}

TEST_F(Pop3Server, NumbersDeliveredMessagesInOrder) {
    // The three are written in quick succession, and only the rising times in their file names
    // keep them in order.
    for (const char* subject : {"a", "b", "c"}) ASSERT_TRUE(DeliverMessage("alice", MakeMessage(subject, "x")));
    PeerClient pop;
    Greet(pop);
    pop.Command("USER alice");
    pop.Command("PASS " + env->Password("alice"));
    for (const char* n : {"1", "2", "3"}) {
        ASSERT_TRUE(StartsWith(pop.Command(std::string("TOP ") + n + " 0"), "+OK"));
        // The list has to be read to its end, or the next command would take a leftover header
        // line for its reply.
        const auto header = pop.ReadDotList();
        // Number "2" gives 'a' + 1, so the second message must have the subject "b".
        const std::string subject = std::string("Subject: ") + static_cast<char>('a' + (n[0] - '1'));
        EXPECT_NE(std::find(header.begin(), header.end(), subject), header.end()) << n;
    }
}

TEST_F(Pop3Server, StlsOnlyOnTheFirstLoopbackAddress) {
    // The same port on two addresses: the usual host offers STLS, the other one must not.
    for (const auto& [host, stls] : {std::pair{env->Host(), true}, std::pair{env->Value("POP3_NOTLS_HOST"), false}}) {
        PeerClient pop;
        Greet(pop, host);
        ASSERT_TRUE(StartsWith(pop.Command("CAPA"), "+OK")) << host;
        const auto capa = pop.ReadDotList();
        EXPECT_EQ(std::find(capa.begin(), capa.end(), "STLS") != capa.end(), stls) << host;
    }
}

// Speaks SMTP by hand. The protocol answers in order, so each reply must be read before the next
// command is judged; Hello takes the greeting and Reply takes one whole reply per command.
class SmtpServer : public testing::Test {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
        env = PeersEnv::Get();
        ClearMailbox("alice");
    }
    // Connects, reads the greeting, says EHLO; returns the EHLO reply.
    std::vector<std::string> Hello(PeerClient& smtp, const char* port_key = "SMTP_PORT") {
        EXPECT_TRUE(smtp.Connect(env->Host(), env->Port(port_key)));
        // The greeting is taken off first, otherwise it would be returned as the reply to EHLO.
        EXPECT_TRUE(StartsWith(smtp.ReadSmtpReply().back(), "220"));
        smtp.Send("EHLO client.rorur.test\r\n");
        return smtp.ReadSmtpReply();
    }
    std::string Reply(PeerClient& smtp, std::string_view command) {
        smtp.Send(std::string(command) + "\r\n");
        const auto lines = smtp.ReadSmtpReply();
        // In a reply of several lines the last one closes it, so that is the line whose code is
        // judged. No reply gives an empty string.
        return lines.empty() ? std::string() : lines.back();
    }
    const PeersEnv* env = nullptr;
};

TEST_F(SmtpServer, AuthPlainAndDeliveryToTheMaildir) {
    PeerClient smtp;
    const auto ehlo = Hello(smtp);
    // The hyphen after 250 marks a line that others follow, so these comparisons also fix that
    // neither line is the last of the reply.
    EXPECT_NE(std::find(ehlo.begin(), ehlo.end(), "250-AUTH PLAIN LOGIN CRAM-MD5 XOAUTH2 OAUTHBEARER"), ehlo.end());
    EXPECT_NE(std::find(ehlo.begin(), ehlo.end(), "250-STARTTLS"), ehlo.end());
    // The length of 7 is needed: one NUL, five letters, one NUL. Without it the string would end
    // at the first NUL. PLAIN expects an empty identity, the user and the password, parted by
    // NULs.
    const std::string plain = Base64(std::string("\0alice\0", 7) + env->Password("alice"));
    EXPECT_TRUE(StartsWith(Reply(smtp, "AUTH PLAIN " + plain), "235"));
    EXPECT_TRUE(StartsWith(Reply(smtp, "MAIL FROM:<" + env->Address("bob") + ">"), "250"));
    EXPECT_TRUE(StartsWith(Reply(smtp, "RCPT TO:<" + env->Address("alice") + ">"), "250"));
    EXPECT_TRUE(StartsWith(Reply(smtp, "DATA"), "354"));
    // No Message-ID and no Date: the server must not add them for us.
    EXPECT_TRUE(StartsWith(Reply(smtp, MakeMessage("smoke", "hello over smtp\r\n") + "."), "250"));
    EXPECT_TRUE(StartsWith(Reply(smtp, "QUIT"), "221"));

    // The file may appear in the Maildir a little after the server has accepted the message.
    ASSERT_TRUE(WaitForMessages("alice", 1));
    const std::string delivered = MailboxMessages("alice").at(0);
    // Dovecot stores delivered mail with LF line ends.
    EXPECT_NE(delivered.find("Subject: smoke\n\nhello over smtp\n"), std::string::npos) << delivered;
    EXPECT_EQ(delivered.find("Message-ID:"), std::string::npos) << delivered;
    EXPECT_EQ(delivered.find("\nDate:"), std::string::npos) << delivered;
}

TEST_F(SmtpServer, RefusesRejectAndUnknownRecipients) {
    PeerClient smtp;
    Hello(smtp);
    Reply(smtp, "MAIL FROM:<" + env->Address("bob") + ">");
    // A refused recipient does not end the transaction: after both refusals alice is still
    // accepted under the same MAIL FROM.
    EXPECT_TRUE(StartsWith(Reply(smtp, "RCPT TO:<reject-me@rorur.test>"), "554"));
    EXPECT_TRUE(StartsWith(Reply(smtp, "RCPT TO:<nobody@rorur.test>"), "550"));
    EXPECT_TRUE(StartsWith(Reply(smtp, "RCPT TO:<" + env->Address("alice") + ">"), "250"));
}

TEST_F(SmtpServer, RefusesBareLineFeedInData) {
    PeerClient smtp;
    Hello(smtp);
    Reply(smtp, "MAIL FROM:<" + env->Address("bob") + ">");
    Reply(smtp, "RCPT TO:<" + env->Address("alice") + ">");
    ASSERT_TRUE(StartsWith(Reply(smtp, "DATA"), "354"));
    // The LF after "bare" has no CR before it. The refusal comes as the answer to the finished
    // data, after the closing dot.
    EXPECT_TRUE(StartsWith(Reply(smtp, "Subject: x\r\n\r\nbare\nline feed\r\n."), "550"));
}

TEST_F(SmtpServer, StartTlsOfferedExceptOnThePlainPort) {
    // The names are keys of the environment file, which Hello turns into port numbers.
    for (const auto& [port, offered] : {std::pair{"SMTP_PORT", true}, std::pair{"SMTP_NOTLS_PORT", false}}) {
        PeerClient smtp;
        const auto ehlo = Hello(smtp, port);
        EXPECT_EQ(std::find(ehlo.begin(), ehlo.end(), "250-STARTTLS") != ehlo.end(), offered) << port;
        // The login methods are the same on both ports, so only STARTTLS tells them apart here.
        EXPECT_NE(std::find(ehlo.begin(), ehlo.end(), "250-AUTH PLAIN LOGIN CRAM-MD5 XOAUTH2 OAUTHBEARER"), ehlo.end())
            << port;
    }
}

}  // namespace
}  // namespace rorur::peers
