// The POP3 and SMTP sessions over TLS against the test servers: implicit TLS
// and STLS/STARTTLS give the same results as the plain sessions, a server
// without TLS ends the session before any password is sent, and a trusted
// fingerprint lets an account use a certificate nobody vouches for.
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "text/codepage.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_session.h"
#include "net/session_security.h"
#include "net/smtp_session.h"

#include "peers/peer_test_util.h"
#include "peers/peers_env.h"
#include "peers/pop_servers.h"
#include "peers/scoped_cert_file.h"

namespace rorur::peers {
namespace {

// Keeps the lines a session shows, in order, so that a test can ask afterwards what was sent or,
// just as important, what was not.
struct Recorder : SessionEvents {
    std::vector<std::u16string> shown;
    void Show(std::u16string_view text) override { shown.emplace_back(text); }
    // rfind with position 0 tries the start of the text only: "PASS" matches "PASS ****" but not a
    // line that has PASS further on.
    bool Saw(std::u16string_view prefix) const {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const std::u16string& s) { return s.rfind(prefix, 0) == 0; });
    }
};

// The number goes into the Message-Id, the subject and both body lines, so a test can tell which
// message it got and whether the body came through to its second line.
std::string Numbered(int n) {
    return "Message-Id: <tls" + std::to_string(n) +
           "@rorur.test>\r\nFrom: Bob <bob@rorur.test>\r\n"
           "To: alice@rorur.test\r\nSubject: number " +
           std::to_string(n) + "\r\n\r\nline 1 of message " + std::to_string(n) + "\r\nline 2 of message " +
           std::to_string(n) + "\r\n";
}

// One way to reach a server: the security mode has to suit the port, since an implicit TLS port
// expects the handshake at once and a STARTTLS port begins in plain text. SMTP routes leave pop
// null.
struct Route {
    const char* name;
    int security;
    const char* portKey;
    const PopServer* pop = nullptr;  // POP3: the server (Dovecot, Mailutils pop3d with GnuTLS)
};

// GoogleTest finds this by argument lookup and prints the route's name instead of its raw bytes.
void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }
// The name becomes part of the test's name, so it must be unique within the suite and made of
// letters, digits and underscores.
std::string RouteName(const testing::TestParamInfo<Route>& row) { return row.param.name; }

// ---- POP3 -----------------------------------------------------------------

class PopOverTls : public testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
        env = PeersEnv::Get();
        trust.emplace(env->Value("CA_FILE"));
        // A port of 0 means this server is not running. The test is skipped here, before PopClear
        // touches the server's mailbox.
        if (!env->Port(GetParam().portKey)) GTEST_SKIP() << GetParam().portKey << " not started";
        PopClear(pop(), "alice");
        box.Name = u"alice";
        box.Server = u"localhost";
        box.Port = env->Port(GetParam().portKey);
        box.PopSecurity = GetParam().security;
        // The login name is asked of the server's entry because it need not be the same on both
        // servers.
        box.User = StrToWide(PopLogin(pop(), "alice"));
        box.Pass = StrToWide(env->Password("alice"));
    }
    // Dereferences without a check, so each route of this suite has to name its server.
    const PopServer& pop() const { return *GetParam().pop; }
    // Runs one complete session and returns its error text, empty on success. The box lives on
    // between calls, so a later run starts from the list the earlier one left; the recorded lines
    // are cleared so that Saw speaks of the latest run alone.
    std::u16string Run(PopKind kind) {
        events.shown.clear();
        const std::unique_ptr<PopSession> session = PopSessionMake(kind, box, savebox, options, events);
        // The security settings are built from the box on each call, so a fingerprint or mode
        // changed between two runs takes effect in the next.
        return SessionRunSecure(*session, box.Server, static_cast<std::uint16_t>(box.Port),
                                SessionSecurityMake(box, Protocol::Pop3, u"", false));
    }

    const PeersEnv* env = nullptr;
    std::optional<ScopedCertFile> trust;
    MailBox box, savebox;
    PopOptions options;
    Recorder events;
};

TEST_P(PopOverTls, CheckThenApopThenUpdate) {
    // Thirty messages numbered from 1, so message n ends up at index n - 1 and Items[29] is tls30.
    for (int n = 1; n <= 30; ++n) ASSERT_TRUE(PopDeliver(pop(), "alice", Numbered(n)));
    ASSERT_EQ(Run(PopKind::Check), u"");
    ASSERT_EQ(box.Items.size(), 30u);
    EXPECT_EQ(box.Items[29]->MessageId, u"<tls30@rorur.test>");
    EXPECT_TRUE(events.Saw(u"PASS ****"));

    // APOP takes its timestamp from the greeting, which STLS sent in the clear.
    box.APOP = true;
    // One more message shows that the second check adds to the known list: 30 + 1 = 31, with no
    // duplicates of the first thirty.
    ASSERT_TRUE(PopDeliver(pop(), "alice", Numbered(31)));
    ASSERT_EQ(Run(PopKind::Check), u"");
    EXPECT_EQ(box.Items.size(), 31u);
    EXPECT_TRUE(events.Saw(u"APOP ****"));

    // The marks are carried out by the Update run: message 1 gets its body and message 2 goes from
    // both the server and the list, so 31 - 1 = 30 remain on each side. Item 0 keeps its index
    // because the deleted one comes after it.
    box.Items[0]->mark = MailMark::Download;
    box.Items[1]->mark = MailMark::Delete;
    ASSERT_EQ(Run(PopKind::Update), u"");
    // Stops the test before a null body would be dereferenced.
    ASSERT_TRUE(box.Items[0]->Body);
    EXPECT_NE(box.Items[0]->Body->Wide().find(u"line 2 of message 1"), std::u16string::npos);
    EXPECT_EQ(box.Items.size(), 30u);
    EXPECT_EQ(PopCount(pop(), "alice"), 30u);
}

TEST_P(PopOverTls, WrongPasswordGivesThePlainSessionsText) {
    box.Pass = u"not-the-password";
    const std::u16string error = Run(PopKind::Check);
    // The session's own text comes first, then a blank line and the server's answer. Only the
    // start is compared, as the wording after [AUTH] is up to the server.
    EXPECT_EQ(error.rfind(u"Username or password error\n\n-ERR [AUTH] ", 0), 0u) << StrToNarrow(error);
}

TEST_P(PopOverTls, UntrustedCertificateThenItsFingerprintAccepted) {
    // With SetUp's authority given up and a missing file in its place, the first run has to be
    // refused.
    trust.reset();
    ScopedCertFile nothing(env->Value("PEERS_DIR") + "/no-such-authority.pem");
    const std::u16string refusal = Run(PopKind::Check);
    const std::u16string key = u"\nSHA-256 fingerprint: ";
    ASSERT_EQ(refusal.rfind(u"Server certificate not trusted: it is issued by an unknown authority" + key, 0), 0u)
        << StrToNarrow(refusal);
    EXPECT_FALSE(events.Saw(u"USER")) << "nothing of the login before the certificate passed";
    // The fingerprint is taken out of the refusal text itself, so this also proves that the
    // message carries it in a form that can be stored in the account.
    box.PopCertFingerprint = StrToWide(TlsRefusedFingerprint(refusal));
    ASSERT_FALSE(box.PopCertFingerprint->empty());
    // The missing authority file is still in force, so the success of the next run rests on the
    // fingerprint alone. The message gives that run something to list.
    ASSERT_TRUE(PopDeliver(pop(), "alice", Numbered(1)));
    EXPECT_EQ(Run(PopKind::Check), u"");
    EXPECT_EQ(box.Items.size(), 1u);
}

// Each of the two servers is reached both by implicit TLS and by STLS, so each test above runs up
// to four times.
INSTANTIATE_TEST_SUITE_P(
    Routes, PopOverTls,
    testing::Values(Route{"pop3s", SECURITY_TLS, "POP3S_PORT", &kPopServers[0]},
                    Route{"stls", SECURITY_STARTTLS, "POP3_PORT", &kPopServers[0]},
                    Route{"mailutils_pop3s", SECURITY_TLS, "MAILUTILS_POP3S_PORT", &kPopServers[1]},
                    Route{"mailutils_stls", SECURITY_STARTTLS, "MAILUTILS_POP3_PORT", &kPopServers[1]}),
    RouteName);

TEST(PopTlsRefused, ServerWithoutStlsEndsBeforeTheLogin) {
    RORUR_REQUIRE_PEERS();
    const PeersEnv* env = PeersEnv::Get();
    ScopedCertFile trust(env->Value("CA_FILE"));
    MailBox box, savebox;
    // Another host, but the same port key as the STLS route.
    box.Server = StrToWide(env->Value("POP3_NOTLS_HOST"));
    box.Port = env->Port("POP3_PORT");
    box.PopSecurity = SECURITY_STARTTLS;
    box.User = u"alice";
    box.Pass = StrToWide(env->Password("alice"));
    Recorder events;
    PopCheckSession session(box, savebox, PopOptions{}, events);
    const std::u16string error = SessionRunSecure(session, box.Server, static_cast<std::uint16_t>(box.Port),
                                                  SessionSecurityMake(box, Protocol::Pop3, u"", false));
    // The -ERR after the blank line is the server's answer, quoted behind the session's own text.
    EXPECT_EQ(error.rfind(u"Server does not offer STLS\n\n-ERR", 0), 0u) << StrToNarrow(error);
    // Neither half of the login may have gone out: the user name is held back as well as the
    // password.
    EXPECT_FALSE(events.Saw(u"USER"));
    EXPECT_FALSE(events.Saw(u"PASS"));
}

// ---- SMTP -----------------------------------------------------------------

class SmtpOverTls : public testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
        env = PeersEnv::Get();
        trust.emplace(env->Value("CA_FILE"));
        // The tests count bob's messages, so leftovers from earlier runs would spoil the result.
        ClearMailbox("bob");
        account = MailBoxTableAdd(table);
        MailBox& a = table[account];
        a.Name = u"alice";
        a.MailAddress = StrToWide(env->Address("alice"));
        a.SmtpServer = u"localhost";
        a.SmtpPort = env->Port(GetParam().portKey);
        a.SmtpSecurity = GetParam().security;
        a.User = u"alice";
        a.Pass = StrToWide(env->Password("alice"));
        a.SmtpAuth = true;
        // STARTTLS and AUTH are SMTP extensions that a server announces in its answer to EHLO; a
        // HELO greeting would not bring them up.
        options.greetWithEhlo = true;
    }
    // Puts a mail marked for sending into the outbox and returns a shared pointer to the same
    // item, so the test can read the status the session sets on it.
    MailItemPtr Mail() {
        auto item = std::make_shared<MailItem>();
        item->To = StrToWide(env->Address("bob"));
        item->Subject = u"over TLS";
        item->Body = u"Hello Bob\r\n";
        // The same name as the account's, set in SetUp.
        item->MailBoxName = u"alice";
        item->mark = MailMark::Send;
        MailBoxAppend(table.Outbox(), item);
        return item;
    }
    // Runs one session for one mail. Start can fail before there is a connection, and its error is
    // then returned in place of a session result.
    std::u16string Send(const MailItemPtr& item) {
        events.shown.clear();
        SmtpSession session(table, account, item, SmtpEndMode::Single, options, events);
        std::u16string error;
        if (!session.Start(error)) return error;
        const MailBox& a = table[account];
        return SessionRunSecure(session, a.SmtpServer, static_cast<std::uint16_t>(a.SmtpPort),
                                SessionSecurityMake(a, Protocol::Smtp, options.SendHelo, false));
    }

    const PeersEnv* env = nullptr;
    std::optional<ScopedCertFile> trust;
    MailBoxTable table;
    int account = 0;
    SmtpOptions options;
    Recorder events;
};

TEST_P(SmtpOverTls, EveryAuthMechanismSendsAndTheMailArrives) {
    // Each pass sends a new mail, so types 0 to 3 make the four messages waited for below.
    for (int type = 0; type <= 3; ++type) {
        table[account].SmtpAuthType = type;
        const MailItemPtr item = Mail();
        EXPECT_EQ(Send(item), u"") << "SmtpAuthType " << type;
        EXPECT_EQ(item->status, MailStatus::Sent);
    }
    EXPECT_TRUE(WaitForMessages("bob", 4));
    const std::vector<std::string> stored = MailboxMessages("bob");
    // Guards stored[0]. The four mails share one subject, so it does not matter which of them
    // arrived first.
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored[0].find("Subject: over TLS"), std::string::npos);
}

TEST_P(SmtpOverTls, WrongPasswordGivesThePlainSessionsText) {
    table[account].Pass = u"not-the-password";
    table[account].SmtpAuthType = 3;
    const MailItemPtr item = Mail();
    const std::u16string error = Send(item);
    // 535 is SMTP's reply code for failed authentication; the server's wording after it is not
    // compared.
    EXPECT_EQ(error.rfind(u"Login to SMTP server failed\n\n535", 0), 0u) << StrToNarrow(error);
    EXPECT_EQ(item->status, MailStatus::SendError);
}

// Only two routes, with pop left at its null default because these tests do not use it.
INSTANTIATE_TEST_SUITE_P(Routes, SmtpOverTls,
                         testing::Values(Route{"smtps", SECURITY_TLS, "SMTPS_PORT"},
                                         Route{"starttls", SECURITY_STARTTLS, "SMTP_PORT"}),
                         RouteName);

TEST(SmtpTlsRefused, ServerWithoutStartTlsEndsBeforeTheLogin) {
    RORUR_REQUIRE_PEERS();
    const PeersEnv* env = PeersEnv::Get();
    ScopedCertFile trust(env->Value("CA_FILE"));
    MailBoxTable table;
    const int account = MailBoxTableAdd(table);
    MailBox& a = table[account];
    a.Name = u"alice";
    a.MailAddress = StrToWide(env->Address("alice"));
    a.SmtpServer = u"localhost";
    a.SmtpPort = env->Port("SMTP_NOTLS_PORT");
    a.SmtpSecurity = SECURITY_STARTTLS;
    a.User = u"alice";
    a.Pass = StrToWide(env->Password("alice"));
    a.SmtpAuth = true;
    // Subject and body stay empty, since the session must end before it gets to the mail.
    auto item = std::make_shared<MailItem>();
    item->To = StrToWide(env->Address("bob"));
    item->MailBoxName = u"alice";
    item->mark = MailMark::Send;
    MailBoxAppend(table.Outbox(), item);
    Recorder events;
    SmtpSession session(table, account, item, SmtpEndMode::Single, SmtpOptions{}, events);
    std::u16string error;
    ASSERT_TRUE(session.Start(error));
    error = SessionRunSecure(session, a.SmtpServer, static_cast<std::uint16_t>(a.SmtpPort),
                             SessionSecurityMake(a, Protocol::Smtp, u"", false));
    // Compared as a whole: unlike the POP3 refusal, no server answer follows the text.
    EXPECT_EQ(error, u"Server does not offer STARTTLS");
    EXPECT_EQ(item->status, MailStatus::SendError);
    // Saw looks at the start of a line, so a reply such as "250-AUTH PLAIN" would not count, only
    // a command.
    EXPECT_FALSE(events.Saw(u"AUTH"));
}

}  // namespace
}  // namespace rorur::peers
