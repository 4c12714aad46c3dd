// STLS and STARTTLS: the exchange in the clear as transcripts, and securing a
// connection against the test's own TLS server.
#include "net/tls_upgrade.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "text/utf8.h"

#include "net/session_security.h"
#include "net/tls_test_server.h"

namespace rorur {
namespace {

using Result = TlsUpgrade::Result;

// One dialogue with a server. Each entry of lines is handed to one Step call, and last is the
// result expected after the final entry, so a result other than More on an earlier entry fails the
// case.
struct UpgradeCase {
    const char* name;
    Protocol protocol;
    std::vector<std::string> lines;  // from the server, in order
    // Holds the closing "QUIT\r\n" of failed cases too. Joining the commands checks their order
    // and text, but not which server line prompted which command.
    std::string sent;                // every command, joined
    Result last;
    const char* error;  // after Failed
    // Counts the greeting only, not later replies: smtp_starttls_accepted feeds six lines and
    // expects 2. A refusing greeting counts as well, so "-ERR busy" gives 1.
    std::size_t greetingLines;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const UpgradeCase& c, std::ostream* os) { *os << c.name; }

class TlsUpgradeTranscript : public testing::TestWithParam<UpgradeCase> {};

// Plays the server's side line by line with no socket, collecting what the upgrade wants to send.
// The checks after the loop then compare the whole dialogue with the row.
TEST_P(TlsUpgradeTranscript, SendsAndEndsAsTheServerAnswers) {
    const UpgradeCase& c = GetParam();
    // The name given here is the one the SMTP rows expect back in "EHLO example.net"; the POP3
    // rows never show it.
    TlsUpgrade upgrade(c.protocol, "example.net");
    std::string sent;
    std::u16string error;
    // Starting with More lets the check at the top of the loop pass before the first line.
    Result result = Result::More;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        // Tests the result of the previous Step, so no line is fed to an upgrade that has already
        // ended. The result of the last line is left to the comparison with c.last.
        ASSERT_EQ(result, Result::More) << "ended before line " << i;
        // A new command for each line, so that a step with nothing to send adds nothing to sent
        // instead of repeating the bytes of an earlier one.
        SessionCommand command;
        result = upgrade.Step(c.lines[i], command, error);
        sent += command.bytes;
        // Steps that send nothing have no text to compare, and the closing QUIT is left out of
        // this check: the test holds either way, whether or not it is shown.
        if (!command.bytes.empty() && command.bytes != "QUIT\r\n") {
            // An absent shown text is compared as an empty string, which fails here because bytes
            // is known not to be empty.
            EXPECT_EQ(command.shown.value_or(u""), Utf8ToUtf16(command.bytes)) << "commands are shown as sent";
        }
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(result, c.last);
    EXPECT_EQ(error, Utf8ToUtf16(c.error));
    EXPECT_EQ(upgrade.Greeting().size(), c.greetingLines);
}

// Every line has the hyphen of a continued SMTP reply, so the greeting never reaches a final "220
// " line. The case using it expects More for the first 99 lines and Failed on the 100th, which
// pins the limit exactly.
const std::vector<std::string> kLongGreeting = [] {
    std::vector<std::string> lines(100, "220-and more");
    return lines;
}();

// The offer is looked for in the reply to EHLO: "250 starttls" counts although it is in lower case
// and on the last line, while "250-STARTTLSX" does not, as the keyword must match whole. An error
// quotes the server's line after a blank line, except in smtp_not_offered, where no single line
// was the refusal. The lambda at the end turns each name into part of the test's name, so names
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TlsUpgradeTranscript,
                         testing::Values(UpgradeCase{"pop_stls_accepted",
                                                     Protocol::Pop3,
                                                     {"+OK ready <1.2@x>", "+OK Begin TLS"},
                                                     "STLS\r\n",
                                                     Result::StartTls,
                                                     "",
                                                     1},
                                         UpgradeCase{"pop_greeting_refused",
                                                     Protocol::Pop3,
                                                     {"-ERR busy"},
                                                     "QUIT\r\n",
                                                     Result::Failed,
                                                     "Response not analysed\n\n-ERR busy",
                                                     1},
                                         UpgradeCase{"pop_stls_not_offered",
                                                     Protocol::Pop3,
                                                     {"+OK ready", "-ERR Unknown command"},
                                                     "STLS\r\nQUIT\r\n",
                                                     Result::Failed,
                                                     "Server does not offer STLS\n\n-ERR Unknown command",
                                                     1},
                                         UpgradeCase{"smtp_starttls_accepted",
                                                     Protocol::Smtp,
                                                     {"220-mail.example.net", "220 ESMTP", "250-mail.example.net",
                                                      "250-STARTTLS", "250 SIZE 1000", "220 Ready to start TLS"},
                                                     "EHLO example.net\r\nSTARTTLS\r\n",
                                                     Result::StartTls,
                                                     "",
                                                     2},
                                         UpgradeCase{"smtp_offer_on_last_line_any_case",
                                                     Protocol::Smtp,
                                                     {"220 ESMTP", "250 starttls", "220 go"},
                                                     "EHLO example.net\r\nSTARTTLS\r\n",
                                                     Result::StartTls,
                                                     "",
                                                     1},
                                         UpgradeCase{"smtp_not_offered",
                                                     Protocol::Smtp,
                                                     {"220 ESMTP", "250-mail", "250-STARTTLSX", "250 SIZE"},
                                                     "EHLO example.net\r\nQUIT\r\n",
                                                     Result::Failed,
                                                     "Server does not offer STARTTLS",
                                                     1},
                                         UpgradeCase{"smtp_ehlo_refused",
                                                     Protocol::Smtp,
                                                     {"220 ESMTP", "502 EHLO not known"},
                                                     "EHLO example.net\r\nQUIT\r\n",
                                                     Result::Failed,
                                                     "Server does not offer STARTTLS\n\n502 EHLO not known",
                                                     1},
                                         UpgradeCase{"smtp_starttls_refused",
                                                     Protocol::Smtp,
                                                     {"220 ESMTP", "250 STARTTLS", "454 TLS not available"},
                                                     "EHLO example.net\r\nSTARTTLS\r\nQUIT\r\n",
                                                     Result::Failed,
                                                     "Server refused STARTTLS\n\n454 TLS not available",
                                                     1},
                                         UpgradeCase{"smtp_greeting_refused",
                                                     Protocol::Smtp,
                                                     {"554 go away"},
                                                     "QUIT\r\n",
                                                     Result::Failed,
                                                     "Response not analysed\n\n554 go away",
                                                     1},
                                         UpgradeCase{"smtp_endless_greeting", Protocol::Smtp, kLongGreeting, "QUIT\r\n",
                                                     Result::Failed, "Response not analysed\n\n220-and more", 100}),
                         [](const testing::TestParamInfo<UpgradeCase>& row) { return std::string(row.param.name); });

using tlstest::ServerMode;
using tlstest::TestPki;
using tlstest::TlsTestServer;

// A connection to the test server secured as `security` asks.
struct Secured {
    std::unique_ptr<SocketConnection> connection;
    std::vector<std::string> greeting;
    // Texts passed to the callback of SocketSecure, in the order they came.
    std::vector<std::u16string> shown;
    std::u16string error;
    bool ok = false;

    // All the work happens during construction, so a test only inspects the members afterwards.
    // They have their initial values before the body runs, which lets the callback append to shown
    // while SocketSecure is still working.
    Secured(TlsTestServer& server, const SessionSecurity& security) {
        // The descriptor belongs to the caller of TakeClientFd, and is passed straight on to the
        // transport.
        connection = std::make_unique<SocketConnection>(std::make_unique<TcpTransport>(server.TakeClientFd()));
        ok = SocketSecure(
            *connection, security, [this](std::u16string_view t) { shown.emplace_back(t); }, std::chrono::seconds(10),
            greeting, error);
    }
    // Gives the first line that is not empty, or a marker in angle brackets that equals no
    // expected line, so a timeout or a closed connection shows up in the failed comparison instead
    // of hanging the test.
    std::string FirstLine() {
        std::string first;
        while (first.empty()) {
            // Buffered input is asked about first, because bytes already taken from the descriptor
            // no longer make it readable and waiting for them would run into the timeout. The ten
            // seconds are counted anew on each pass.
            if (!connection->HasBufferedInput() &&
                !SocketWaitReady(connection->NativeHandle(), IoStatus::WantRead,
                                 std::chrono::steady_clock::now() + std::chrono::seconds(10)))
                return "<timed out>";
            // Assigning the view copies the characters into first, so the result does not depend
            // on the receive buffer.
            const int r = SocketReceive(*connection, [&](std::string_view line) {
                first = line;
                return false;
            });
            if (r == SOCKET_CLOSED || r < 0) return "<closed>";
        }
        return first;
    }
};

// Takes a plain int so that a test can also pass a value that is no known setting, such as 7.
SessionSecurity PopSecurity(int mode) {
    MailBox box;
    // Both the good and the self-signed certificate carry this name, so a failure in these tests
    // does not come from a host mismatch.
    box.Server = u"localhost";
    box.PopSecurity = mode;
    return SessionSecurityMake(box, Protocol::Pop3, u"", false);
}

// Both modes must give identical results: the line that PopStlsInjected sends in the clear after
// its "+OK" may appear neither in the greeting nor as the first line read over TLS.
TEST(SocketSecure, StlsHandsBackTheGreetingAndDropsWhatCameInTheClear) {
    for (const ServerMode mode : {ServerMode::PopStls, ServerMode::PopStlsInjected}) {
        // Declared before secured, and so destroyed after it: the client's side is gone by the
        // time the server's destructor runs.
        TlsTestServer server(TestPki::Get().good, mode);
        Secured secured(server, PopSecurity(SECURITY_STARTTLS));
        // Stops here on failure, since FirstLine needs a working connection. The message narrows
        // each UTF-16 unit to a char, which is readable for ASCII text only.
        ASSERT_TRUE(secured.ok) << std::string(secured.error.begin(), secured.error.end());
        EXPECT_EQ(secured.greeting, std::vector<std::string>{"+OK POP3 ready <1.2@test>"});
        // The server's greeting over TLS differs from its "+OK POP3 ready <1.2@test>" in the
        // clear, so this comparison tells which of the two was read.
        EXPECT_EQ(secured.FirstLine(), "+OK ready") << "the first line over TLS, nothing from the clear";
        EXPECT_EQ(secured.shown, (std::vector<std::u16string>{u"STLS\r\n", u"Starting TLS..."}));
    }
}

// Covers a rejected certificate with TLS from the start, the same after STLS, and a setting that
// is not known.
TEST(SocketSecure, FailuresCloseTheConnection) {
    struct Row {
        ServerMode mode;
        int security;
        std::u16string error;
    };
    // The fingerprint comes from the test's own calculation, so the one in the message is checked
    // against an independent value.
    const std::u16string untrusted = u"Server certificate not trusted: it is self-signed\nSHA-256 fingerprint: " +
                                     Utf8ToUtf16(TestPki::Get().selfSigned.fingerprint);
    for (const Row& row :
         {Row{ServerMode::Serve, SECURITY_TLS, untrusted}, Row{ServerMode::PopStls, SECURITY_STARTTLS, untrusted},
          Row{ServerMode::Serve, 7, u"Unknown security setting"}}) {
        TlsTestServer server(TestPki::Get().selfSigned, row.mode);
        Secured secured(server, PopSecurity(row.security));
        EXPECT_FALSE(secured.ok);
        EXPECT_EQ(secured.error, row.error);
        // The connection object still exists after a failure, but a negative handle shows that its
        // descriptor has been given up.
        EXPECT_LT(secured.connection->NativeHandle(), 0);
        // Matters most in the PopStls row, where the server did send a greeting before the
        // handshake failed.
        EXPECT_TRUE(secured.greeting.empty());
    }
}

// Without security the greeting must still be there for the caller to read, and nothing is
// reported through the callback.
TEST(SocketSecure, NoneLeavesThePlainConnection) {
    TlsTestServer server(TestPki::Get().good, ServerMode::PlainText);
    Secured secured(server, PopSecurity(SECURITY_NONE));
    ASSERT_TRUE(secured.ok);
    EXPECT_EQ(secured.FirstLine(), "+OK POP3 server ready");
    EXPECT_TRUE(secured.shown.empty());
}

TEST(SessionSecurityMake, TakesTheAccountsSettingsForEachProtocol) {
    MailBox box;
    box.Server = u"pop.example.net";
    box.SmtpServer = u"smtp.example.net";
    // The two protocols get different modes and hosts, so a mix-up between them fails the checks
    // below.
    box.PopSecurity = SECURITY_TLS;
    box.SmtpSecurity = SECURITY_STARTTLS;
    box.PopCertFingerprint = u"AA:BB";
    box.MailAddress = u"ann@example.org";
    const SessionSecurity pop = SessionSecurityMake(box, Protocol::Pop3, u"", false);
    EXPECT_EQ(pop.Mode, SECURITY_TLS);
    EXPECT_EQ(pop.Tls.host, "pop.example.net");
    EXPECT_EQ(pop.Tls.trusted_fingerprint, "AA:BB");
    EXPECT_FALSE(pop.ShowReplies);
    const SessionSecurity smtp = SessionSecurityMake(box, Protocol::Smtp, u"", false);
    EXPECT_EQ(smtp.Mode, SECURITY_STARTTLS);
    EXPECT_EQ(smtp.Tls.host, "smtp.example.net");
    // Only the POP3 fingerprint was set, and it must not be applied to the SMTP server.
    EXPECT_EQ(smtp.Tls.trusted_fingerprint, "");
    EXPECT_EQ(smtp.EhloDomain, "example.org");
    EXPECT_TRUE(smtp.ShowReplies);
    EXPECT_EQ(SessionSecurityMake(box, Protocol::Smtp, u"helo.example.com", false).EhloDomain, "helo.example.com");
    // A line break in the name would end the EHLO early and send "RSET" as a command of its own.
    // Such a name is replaced by "localhost", not by the domain of the mail address.
    EXPECT_EQ(SessionSecurityMake(box, Protocol::Smtp, u"bad\r\nRSET", false).EhloDomain, "localhost");
}

}  // namespace
}  // namespace rorur
