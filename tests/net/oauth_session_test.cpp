// Signing in with an access token: the AUTH exchanges of POP3 and SMTP, the
// continuation form for a long token, a refused token answered before the
// final refusal, its renewal and one more AUTH, and the token never shown.
#include <gtest/gtest.h>

#include "text/base64.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_session.h"
#include "net/session_script.h"
#include "net/smtp_session.h"

namespace rorur {
namespace {

using test::RecordingEvents;
using test::RunTranscript;
using test::Transcript;

// The fixtures store this same string in the mailbox and the sessions get it in their options, so
// a test can tell from the mailbox whether a session dropped the token after a refusal.
const std::string kToken = "at-0123456789";
// What a server sends before it refuses a token. The scope in this JSON reappears in the expected
// error texts as "mail", so changing it here means changing those texts too.
const std::string kChallenge = Base64Encode(R"({"status":"401","schemes":"bearer","scope":"mail"})");

// The host and port go into the expected OAUTHBEARER response. XOAUTH2 expectations are built with
// an empty host and port 0 and still match, because that mechanism's response carries neither. No
// renewal is set here, so a refusal leads straight to QUIT; Renewable adds one.
OAuthCredentials Credentials(OAuthMechanism mechanism, std::string token = kToken) {
    return {mechanism, "alice", std::move(token), "mail.example", 995, {}};
}

void ExpectTokenNeverShown(const RecordingEvents& events, const std::string& token) {
    // With nothing shown the loop passes trivially, which is why two of the login tests also look
    // for the masked AUTH line with WasShown. The shown texts are UTF-16, so the token is widened
    // before the search.
    for (const auto& text : events.shown) {
        EXPECT_EQ(text.find(StrToWide(token)), std::u16string::npos);
        EXPECT_EQ(text.find(StrToWide(Base64Encode("user=alice"))), std::u16string::npos);
    }
}

// The session works on the fixture's own mailbox: a token it clears is gone from box as well.
// Tests read that after the run, so box and events have to outlive the session.
struct PopOAuthFixture : ::testing::Test {
    MailBox box, savebox;
    RecordingEvents events;
    PopOAuthFixture() {
        box.User = u"alice";
        box.OAuthAccessToken = kToken;
        box.NoPipelining = true;  // no CAPA before the login in these transcripts
    }
    PopCheckSession Session(OAuthCredentials credentials) {
        PopOptions options;
        options.OAuth = std::move(credentials);
        return PopCheckSession(box, savebox, options, events);
    }
};

// A 13-byte token leaves the response short enough to follow the mechanism name at once, so no
// continuation row appears, and STAT right after +OK proves the login was accepted.
TEST_F(PopOAuthFixture, TokenOnTheCommandLineLogsIn) {
    PopCheckSession session = Session(Credentials(OAuthMechanism::XOAuth2));
    const std::string ir = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", kToken, "", 0);
    RunTranscript(session, {{"+OK ready", "AUTH XOAUTH2 " + ir + "\r\n"}, {"+OK Logged in.", "STAT\r\n"}}, true);
    EXPECT_TRUE(events.WasShown(u"AUTH XOAUTH2 ****"));
    ExpectTokenNeverShown(events, kToken);
}

TEST_F(PopOAuthFixture, LongTokenGoesAfterTheContinuation) {
    // 600 bytes of token alone make 800 characters of Base64, more than the session puts on the
    // AUTH line. It therefore sends the bare mechanism name and holds the response until the
    // server's empty "+ " continuation.
    const std::string token(600, 't');
    PopCheckSession session = Session(Credentials(OAuthMechanism::OAuthBearer, token));
    const std::string ir = OAuthInitialResponse(OAuthMechanism::OAuthBearer, "alice", token, "mail.example", 995);
    RunTranscript(session, {{"+OK ready", "AUTH OAUTHBEARER\r\n"}, {"+ ", ir + "\r\n"}, {"+OK in", "STAT\r\n"}}, true);
    ExpectTokenNeverShown(events, token);
}

TEST_F(PopOAuthFixture, RefusedTokenIsAnsweredAndExplained) {
    PopCheckSession session = Session(Credentials(OAuthMechanism::OAuthBearer));
    const std::string ir = OAuthInitialResponse(OAuthMechanism::OAuthBearer, "alice", kToken, "mail.example", 995);
    // The challenge is no final answer: the client has to reply before the server sends its -ERR.
    // For OAUTHBEARER that reply is "AQ==", the Base64 of a single 0x01 byte, whereas XOAUTH2
    // replies with an empty line. The scope must be remembered from the challenge, since the -ERR
    // that ends the exchange does not repeat it.
    const auto end = RunTranscript(session, {{"+OK ready", "AUTH OAUTHBEARER " + ir + "\r\n"},
                                             {"+ " + kChallenge, "AQ==\r\n"},
                                             {"-ERR [AUTH] Authentication failed.", "QUIT\r\n"}});
    EXPECT_EQ(end.result, StepResult::Stop);
    EXPECT_EQ(end.error,
              u"The sign-in token was refused (expired or revoked); the server asks for the scope \"mail\".");
    // The next session fetches a new token.
    EXPECT_TRUE(box.OAuthAccessToken.empty());
}

// With neither a challenge nor a response code there is no scope to name, so the error is a
// general sentence, a blank line and the server's reply word for word.
TEST_F(PopOAuthFixture, ServerWithoutTheMechanismSaysSo) {
    PopCheckSession session = Session(Credentials(OAuthMechanism::XOAuth2));
    const std::string ir = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", kToken, "", 0);
    const auto end = RunTranscript(
        session, {{"+OK ready", "AUTH XOAUTH2 " + ir + "\r\n"}, {"-ERR Unsupported mechanism", "QUIT\r\n"}});
    EXPECT_EQ(end.error, u"The server refused the sign-in token\n\n-ERR Unsupported mechanism");
}

// A refusal with a response code that blames no token keeps it: a token
// server that is down makes the mail server answer [SYS/TEMP].
TEST_F(PopOAuthFixture, RefusalsForNowOrForGoodKeepTheToken) {
    // Both codes marked forNow promise a later try, in the text and through RefusedForNow.
    // [SYS/PERM] does neither, yet it keeps the token too, because it blames the account.
    const struct {
        const char* reply;
        const char16_t* error;
        bool forNow;
    } cases[] = {
        {"-ERR [SYS/TEMP] Temporary authentication failure",
         u"The server refused the login for now; it will be tried "
         u"again later\n\n-ERR [SYS/TEMP] Temporary authentication "
         u"failure",
         true},
        {"-ERR [IN-USE] Mailbox locked",
         u"The server refused the login for now; it will be tried again later\n\n-ERR [IN-USE] Mailbox locked", true},
        {"-ERR [SYS/PERM] Account disabled", u"The server refused the login\n\n-ERR [SYS/PERM] Account disabled",
         false},
    };
    const std::string ir = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", kToken, "", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // The mailbox is shared by all rounds, so it is filled again; a token lost in one case
        // would otherwise fail the following ones as well.
        box.OAuthAccessToken = kToken;
        PopCheckSession session = Session(Credentials(OAuthMechanism::XOAuth2));
        const auto end = RunTranscript(session, {{"+OK ready", "AUTH XOAUTH2 " + ir + "\r\n"}, {c.reply, "QUIT\r\n"}});
        EXPECT_EQ(end.error, c.error);
        EXPECT_EQ(session.RefusedForNow(), c.forNow);
        EXPECT_EQ(box.OAuthAccessToken, kToken);
    }
}

// A renewal that counts its calls and hands out `kFreshToken`, or fails as told.
struct FakeRenewal {
    OAuthRenewal outcome{true, false, u""};
    int calls = 0;
    // The returned function captures this object's address. The FakeRenewal must stay in place and
    // outlive the session, so the tests declare it before the session.
    OAuthRenew Make() {
        return [this](std::string& token) {
            ++calls;
            // The token is written only on success; a failed renewal leaves the caller's string as
            // it was.
            if (outcome.ok) token = kFreshToken;
            return outcome;
        };
    }
    // Differs from kToken, so the second AUTH row matches only if the session really switched to
    // the renewed token.
    static constexpr const char* kFreshToken = "at-fresh-9876";
};

// Taken by reference, because the stored function counts its calls in the caller's object.
OAuthCredentials Renewable(OAuthMechanism mechanism, FakeRenewal& renewal) {
    OAuthCredentials c = Credentials(mechanism);
    c.renew = renewal.Make();
    return c;
}

const char16_t kSignInAgain[] = u"Sign in again.";
// The text the session builds from kChallenge's scope. It stands alone after a second refusal and
// is followed by the reason when the renewal failed without asking for a new sign-in.
const char16_t kTokenRefused[] =
    u"The sign-in token was refused (expired or revoked); the server asks for the scope \"mail\".";

// A token refused before its expiry is renewed and the AUTH sent once more
// on the same connection; a second refusal ends the session with the first
// one's text, and a refused renewal asks for the sign-in.
struct RenewalCase {
    const char* name;
    OAuthRenewal outcome;
    // Empty when the renewal fails, since the session has then already sent QUIT.
    std::vector<std::string> afterRenewal;  // the server's lines to the second AUTH
    std::u16string error;                   // empty: logged in, no error
};

// The two failed renewals differ in the second flag. When it is set, the renewal's own text
// replaces the refusal; when it is not, that text is added below the refusal after a blank line.
const RenewalCase kPopRenewals[] = {
    {"RenewedTokenLogsIn", {true, false, u""}, {"+OK Logged in."}, u""},
    {"RefusedTwiceEndsWithOneError",
     {true, false, u""},
     {"+ " + kChallenge, "-ERR [AUTH] Authentication failed."},
     kTokenRefused},
    {"RefusedRenewalAsksForTheSignIn", {false, true, kSignInAgain}, {}, kSignInAgain},
    {"UnreachedRenewalSaysWhy",
     {false, false, u"The token endpoint was not reached"},
     {},
     std::u16string(kTokenRefused) + u"\n\nThe token endpoint was not reached"},
};

TEST_F(PopOAuthFixture, RefusedTokenIsRenewedOnce) {
    const std::string first = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", kToken, "", 0);
    const std::string fresh = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", FakeRenewal::kFreshToken, "", 0);
    for (const RenewalCase& c : kPopRenewals) {
        SCOPED_TRACE(c.name);
        // Drops the texts of the previous case, so the checks at the end of the round see this
        // session's output alone.
        events = {};
        FakeRenewal renewal;
        renewal.outcome = c.outcome;
        PopCheckSession session = Session(Renewable(OAuthMechanism::XOAuth2, renewal));
        Transcript rows = {{"+OK ready", "AUTH XOAUTH2 " + first + "\r\n"}, {"+ " + kChallenge, "\r\n"}};
        // The renewal happens on the final -ERR, not on the challenge, which still gets its empty
        // answer first. A successful renewal puts a second AUTH on the same connection; a failed
        // one ends it.
        rows.push_back(
            {"-ERR [AUTH] Authentication failed.", c.outcome.ok ? "AUTH XOAUTH2 " + fresh + "\r\n" : "QUIT\r\n"});
        for (std::size_t i = 0; i < c.afterRenewal.size(); ++i) {
            const bool last = i + 1 == c.afterRenewal.size();
            // A "+ " line is a challenge and gets an empty answer, while "+OK" is not. In the
            // refused-twice case the first line is "+ " and yields an empty line, and the second
            // is last and yields QUIT. The size test guards the look at the second character.
            std::string client =
                c.afterRenewal[i][0] == '+' && c.afterRenewal[i].size() > 1 && c.afterRenewal[i][1] == ' ' ? "\r\n"
                                                                                                           : "";
            // The last line decides the outcome, so it overrides the answer chosen above: STAT
            // after a login, QUIT after an error.
            if (last) client = c.error.empty() ? "STAT\r\n" : "QUIT\r\n";
            rows.push_back({c.afterRenewal[i], client});
        }
        const auto end = RunTranscript(session, rows, true);
        EXPECT_EQ(end.rows, rows.size());
        EXPECT_EQ(end.error, c.error);
        EXPECT_EQ(end.result, c.error.empty() ? StepResult::Continue : StepResult::Stop);
        // Holds for the refused-twice case too: the second refusal must not ask for yet another
        // token, or a server that refuses them all would keep the session going round.
        EXPECT_EQ(renewal.calls, 1);
        ExpectTokenNeverShown(events, kToken);
        ExpectTokenNeverShown(events, FakeRenewal::kFreshToken);
    }
}

// A refusal without a challenge blames the token unless its response code
// says otherwise: [SYS/TEMP] and the like are not worth a renewal.
TEST_F(PopOAuthFixture, OnlyARefusalOfTheTokenRenewsIt) {
    const std::string first = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", kToken, "", 0);
    const std::string fresh = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", FakeRenewal::kFreshToken, "", 0);
    const struct {
        const char* reply;
        // Also picks the expected command: 1 means a second AUTH with the fresh token, 0 means
        // QUIT.
        int calls;
    } cases[] = {{"-ERR [AUTH] Authentication failed.", 1},
                 {"-ERR Authentication failed.", 1},
                 {"-ERR [SYS/TEMP] Temporary authentication failure", 0},
                 {"-ERR [IN-USE] Mailbox locked", 0},
                 {"-ERR [LOGIN-DELAY] Wait", 0},
                 {"-ERR [SYS/PERM] Account disabled", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // New for each case, so the count starts at 0.
        FakeRenewal renewal;
        PopCheckSession session = Session(Renewable(OAuthMechanism::XOAuth2, renewal));
        RunTranscript(session, {{"+OK ready", "AUTH XOAUTH2 " + first + "\r\n"},
                                {c.reply, c.calls ? "AUTH XOAUTH2 " + fresh + "\r\n" : "QUIT\r\n"}});
        EXPECT_EQ(renewal.calls, c.calls);
    }
}

struct SmtpOAuthFixture : ::testing::Test {
    MailBoxTable table;
    // Initialised from table, so table has to be declared before it.
    int account = MailBoxTableAdd(table);
    RecordingEvents events;
    MailItemPtr item = std::make_shared<MailItem>();
    SmtpOAuthFixture() {
        MailBox& a = table[account];
        a.Name = u"Home";
        a.User = u"alice";
        a.MailAddress = u"alice@rorur.test";
        a.SmtpAuth = true;
        a.OAuthAccessToken = kToken;
        item->To = u"bob@rorur.test";
        item->Subject = u"Hi";
        item->Body = u"Hello\r\n";
        // The same name as the account's, which ties the message to that mailbox.
        item->MailBoxName = u"Home";
        item->mark = MailMark::Send;
        MailBoxAppend(table.Outbox(), item);
    }
    SmtpSession Session(OAuthCredentials credentials) {
        SmtpOptions options;
        options.Now = 1000000000;
        options.OAuth = std::move(credentials);
        return SmtpSession(table, account, item, SmtpEndMode::Single, options, events);
    }
};

TEST_F(SmtpOAuthFixture, TokenLogsInAndTheSendGoesOn) {
    SmtpSession session = Session(Credentials(OAuthMechanism::OAuthBearer));
    // The credentials carry port 995 for SMTP as well, so the expected response has to be built
    // with it.
    const std::string ir = OAuthInitialResponse(OAuthMechanism::OAuthBearer, "alice", kToken, "mail.example", 995);
    // "250-mx" is an unfinished multi-line reply, so nothing may be sent after it; AUTH follows
    // the closing "250 " line, which offers the mechanism. RSET shows the session moving on to the
    // message.
    RunTranscript(session, {{"220 ready", "EHLO rorur.test\r\n"},
                            {"250-mx", ""},
                            {"250 AUTH PLAIN OAUTHBEARER", "AUTH OAUTHBEARER " + ir + "\r\n"},
                            {"235 2.7.0 Authentication successful", "RSET\r\n"}});
    EXPECT_TRUE(events.WasShown(u"AUTH OAUTHBEARER ****"));
    ExpectTokenNeverShown(events, kToken);
}

TEST_F(SmtpOAuthFixture, RefusedTokenIsAnsweredAndExplained) {
    SmtpSession session = Session(Credentials(OAuthMechanism::XOAuth2));
    const std::string ir = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", kToken, "", 0);
    const auto end = RunTranscript(session, {{"220 ready", "EHLO rorur.test\r\n"},
                                             {"250 AUTH XOAUTH2", "AUTH XOAUTH2 " + ir + "\r\n"},
                                             {"334 " + kChallenge, "\r\n"},
                                             {"535 5.7.8 Authentication failed", "QUIT\r\n"}});
    EXPECT_EQ(end.result, StepResult::Stop);
    EXPECT_EQ(end.error,
              u"The sign-in token was refused (expired or revoked); the server asks for the scope \"mail\".");
    // The session clears the token in the table's own account, just as the POP3 session does in
    // its mailbox.
    EXPECT_TRUE(table[account].OAuthAccessToken.empty());
}

TEST_F(SmtpOAuthFixture, LongTokenGoesAfterThe334) {
    // 1500 bytes of token make 2000 characters of Base64, too long for the AUTH line here, so the
    // response waits for the empty 334.
    const std::string token(1500, 'x');
    SmtpSession session = Session(Credentials(OAuthMechanism::XOAuth2, token));
    const std::string ir = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", token, "", 0);
    RunTranscript(session, {{"220 ready", "EHLO rorur.test\r\n"},
                            {"250 AUTH XOAUTH2", "AUTH XOAUTH2\r\n"},
                            {"334 ", ir + "\r\n"},
                            {"235 ok", "RSET\r\n"}});
    ExpectTokenNeverShown(events, token);
}

TEST_F(SmtpOAuthFixture, RefusedTokenIsRenewedOnce) {
    const std::string first = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", kToken, "", 0);
    const std::string fresh = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", FakeRenewal::kFreshToken, "", 0);
    const struct {
        const char* name;
        OAuthRenewal outcome;
        // Holds both sides of the exchange, so the client's answers need not be worked out as in
        // the POP3 test.
        Transcript afterRenewal;
        std::u16string error;
    } cases[] = {
        {"RenewedTokenSends", {true, false, u""}, {{"235 2.7.0 Authentication successful", "RSET\r\n"}}, u""},
        {"RefusedTwiceEndsWithOneError",
         {true, false, u""},
         {{"535 5.7.8 Authentication failed", "QUIT\r\n"}},
         u"Login to SMTP server failed\n\n535 5.7.8 Authentication failed"},
        {"RefusedRenewalAsksForTheSignIn", {false, true, kSignInAgain}, {}, kSignInAgain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRenewal renewal;
        renewal.outcome = c.outcome;
        SmtpSession session = Session(Renewable(OAuthMechanism::XOAuth2, renewal));
        // The server refuses with a bare 535 and no 334 challenge. That is enough for a renewal,
        // but leaves no scope to quote, so the refused-twice error is the general login failure
        // with the server's reply.
        Transcript rows = {
            {"220 ready", "EHLO rorur.test\r\n"},
            {"250 AUTH XOAUTH2", "AUTH XOAUTH2 " + first + "\r\n"},
            {"535 5.7.8 Authentication failed", c.outcome.ok ? "AUTH XOAUTH2 " + fresh + "\r\n" : "QUIT\r\n"}};
        rows.insert(rows.end(), c.afterRenewal.begin(), c.afterRenewal.end());
        const auto end = RunTranscript(session, rows);
        EXPECT_EQ(end.rows, rows.size());
        EXPECT_EQ(end.error, c.error);
        EXPECT_EQ(renewal.calls, 1);
    }
}

// A token that could not be checked for now (454) is not renewed.
TEST_F(SmtpOAuthFixture, TemporaryFailureKeepsTheToken) {
    // This renewal would succeed if asked, so the 0 calls below come from the 454 reply and not
    // from a missing renewal.
    FakeRenewal renewal;
    SmtpSession session = Session(Renewable(OAuthMechanism::XOAuth2, renewal));
    const std::string ir = OAuthInitialResponse(OAuthMechanism::XOAuth2, "alice", kToken, "", 0);
    const auto end = RunTranscript(session, {{"220 ready", "EHLO rorur.test\r\n"},
                                             {"250 AUTH XOAUTH2", "AUTH XOAUTH2 " + ir + "\r\n"},
                                             {"454 4.7.0 Temporary authentication failure", "QUIT\r\n"}});
    EXPECT_EQ(end.result, StepResult::Stop);
    EXPECT_EQ(renewal.calls, 0);
}

}  // namespace
}  // namespace rorur
