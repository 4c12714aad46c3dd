// The SMTP session, driven by scripted transcripts, and its header block.
#include "net/smtp_session.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "text/codepage.h"
#include "text/utf8.h"

#include "store/forward_body.h"
#include "store/mail_list.h"

#include "net/session_script.h"

namespace rorur::test {
namespace {

// The common ground of the SMTP tests: a table with one account, an outbox, recorded events and a
// fixed clock. GoogleTest builds a new one for each test, so changes to the account or the options
// do not leak into the next test. Set them before calling Session.
struct SmtpFixture : ::testing::Test {
    MailBoxTable table;
    // Kept as an index and looked up again on each Account() call, so it still fits after a test
    // adds a second account to the table.
    int account = 0;
    RecordingEvents events;
    SmtpOptions options;

    SmtpFixture() {
        account = MailBoxTableAdd(table);
        MailBox& a = Account();
        a.Name = u"Home";
        a.User = u"alice";
        a.Pass = u"secret";
        a.MailAddress = u"alice@rorur.test";
        a.UserName = u"Alice";
        // A fixed time and zone let the tests compare whole date strings, such as "Sun, 9 Sep 2001
        // 01:46:40 +0000" in the header.
        options.Now = 1000000000;  // 2001-09-09 01:46:40 UTC
        options.TimeZone = u"+0000";
    }
    MailBox& Account() { return table[account]; }
    // Puts a mail ready to be sent into the outbox and returns the same shared item, so a test can
    // read the status and mark the session leaves on it. The account name decides whose mail it
    // is: "Home" is the fixture's account, and another name makes it a mail that this account's
    // session has to pass over.
    MailItemPtr Mail(std::u16string to, std::u16string account_name = u"Home") {
        auto item = std::make_shared<MailItem>();
        item->To = std::move(to);
        item->Subject = u"Hi";
        item->Body = u"Hello\r\n";
        item->MailBoxName = std::move(account_name);
        item->mark = MailMark::Send;
        MailBoxAppend(table.Outbox(), item);
        return item;
    }
    // The session is returned as a prvalue, so it is built directly in the caller's variable
    // without a move. Single ends after the given mail; Continue goes on to the account's other
    // mails in the outbox.
    SmtpSession Session(MailItemPtr item, SmtpEndMode mode = SmtpEndMode::Single) {
        return SmtpSession(table, account, std::move(item), mode, options, events);
    }
};

// The envelope of one message to bob, up to the server's DATA go-ahead.
const Transcript kEnvelope = {
    {"250 ok", "RSET\r\n"},
    {"250 reset", "MAIL FROM:<alice@rorur.test>\r\n"},
    {"250 sender ok", "RCPT TO:<bob@rorur.test>\r\n"},
    {"250 rcpt ok", "DATA\r\n"},
};

// Takes its first argument by value and extends that copy, so shared constants such as kEnvelope
// stay as they are. kEnvelope begins with the reply to HELO and therefore needs a greeting row in
// front of it.
Transcript Join(Transcript a, const Transcript& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs up to DATA, then takes what the session sends after "354".
std::string DataText(SmtpSession& session, const Transcript& before) {
    // The rows have to end with the one that makes the session send DATA, because the next line
    // fed is the 354. Their replies are compared by RunTranscript as usual.
    RunTranscript(session, before);
    std::string sent;
    // RunTranscript left a sender that refers to its own local string, which no longer exists, so
    // a new one has to be set before the next Step. The one set here refers to a local too: after
    // DataText returns, a caller goes on with RunTranscript or with a sender of its own.
    session.SetSender([&sent](const SessionCommand& c) {
        sent += c.bytes;
        return true;
    });
    std::u16string error;
    // Everything sent in this single step is collected: header block, blank line, body and final
    // dot, and with pipelining in the continuing mode also the envelope of the next mail.
    EXPECT_EQ(session.Step("354 go ahead", error, false), StepResult::Continue);
    return sent;
}

// The whole way of one mail: greeting, envelope, text, the reply to the text, and QUIT. The mail
// counts as sent on "250 queued", and the session is finished after the 221.
TEST_F(SmtpFixture, SendsOneMessageAndQuits) {
    MailItemPtr item = Mail(u"Bob <bob@rorur.test>");
    SmtpSession session = Session(item);
    std::u16string error;
    ASSERT_TRUE(session.Start(error));
    const std::string data = DataText(session, Join({{"220 mx ready", "HELO rorur.test\r\n"}}, kEnvelope));
    // The body "Hello" CR LF is followed by a further CR LF and then the dot line, so an empty
    // line stands before the dot even though the body already ended its last line.
    EXPECT_TRUE(data.ends_with("\r\nHello\r\n\r\n.\r\n"));
    RunTranscript(session, {{"250 queued", "QUIT\r\n"}, {"221 bye", ""}}, true);
    EXPECT_EQ(item->status, MailStatus::Sent);
    EXPECT_EQ(item->mark, MailMark::Sent);
    EXPECT_EQ(events.mailsSent, 1);
    EXPECT_TRUE(session.Finished());
    EXPECT_TRUE(events.WasShown(u"Sending body..."));
}

// A hyphen after the code announces a further line of the same reply. A server that sends "220-"
// for ever would keep the session waiting, so the session has its own limit; it then reports the
// last line, says QUIT and marks the mail.
TEST_F(SmtpFixture, EndlessContinuationLinesEndTheSession) {
    MailItemPtr item = Mail(u"bob@rorur.test");
    SmtpSession session = Session(item);
    std::u16string error;
    ASSERT_TRUE(session.Start(error));
    std::string sent;
    session.SetSender([&sent](const SessionCommand& c) {
        sent += c.bytes;
        return true;
    });
    // Counts the lines answered with Continue. The bound of 100000 only keeps the loop finite when
    // the session does not give up by itself; the limit expected of the session is at most 1000.
    int lines = 0;
    while (session.Step("220-still greeting", error, false) == StepResult::Continue && lines < 100000) ++lines;
    EXPECT_LE(lines, 1000);
    EXPECT_EQ(error, u"Reply too long\n\n220-still greeting");
    EXPECT_EQ(sent, "QUIT\r\n");
    EXPECT_EQ(item->mark, MailMark::SendError) << "not sent; marked as failed";
}

// Fills the item and the account with values that each leave a trace in the header block, then
// checks the lines. Several expectations span two or more lines, so they also fix the order and
// that nothing stands between them.
TEST_F(SmtpFixture, HeaderBlockFollowsTheItemAndTheAccount) {
    // The comma and the angle brackets have a meaning in an address line. Each becomes an
    // underscore, so "Smith, <Al>" goes out as "Smith_ _Al_" and cannot be read as a second
    // address.
    Account().UserName = u"Smith, <Al>";
    Account().ReplyTo = u"list@rorur.test";
    MailItemPtr item = Mail(u"bob@rorur.test");
    item->Cc = u"carol@rorur.test";
    // A Bcc recipient gets a RCPT TO like the others, last in the order To, Cc, Bcc, but must not
    // show in the header that all recipients read.
    item->Bcc = u"dave@rorur.test";
    // The accented letter is U+00E9, a single byte E9 in ISO-8859-1, which gives the encoded word
    // "Caf=E9" in the Subject line.
    item->Subject = W("Caf\u00e9");
    item->priority = MailPriority::Highest;
    item->readReceipt = true;
    item->InReplyTo = u"<p@x>";
    SmtpSession session = Session(item);
    const std::string data = DataText(session, {{"220 ready", "HELO rorur.test\r\n"},
                                                {"250 ok", "RSET\r\n"},
                                                {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                                                {"250 ok", "RCPT TO:<bob@rorur.test>\r\n"},
                                                {"250 ok", "RCPT TO:<carol@rorur.test>\r\n"},
                                                {"250 ok", "RCPT TO:<dave@rorur.test>\r\n"},
                                                {"250 ok", "DATA\r\n"}});
    // Adding 2 keeps the CR LF of the last header line but not the blank line. Each line but the
    // first then has CR LF on both sides, and a search with a leading CR LF cannot match in the
    // middle of a line.
    const std::string header = data.substr(0, data.find("\r\n\r\n") + 2);
    // From is the first line, with no CR LF before it, so its position has to be exactly 0.
    EXPECT_EQ(header.find("From: Smith_ _Al_ <alice@rorur.test>\r\n"), 0u) << header;
    EXPECT_NE(header.find("\r\nTo: bob@rorur.test\r\nCc: carol@rorur.test\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nDate: Sun, 9 Sep 2001 01:46:40 +0000\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\r\nSubject: =?ISO-8859-1?Q?Caf=E9?=\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\r\nReply-To: list@rorur.test\r\nIn-Reply-To: <p@x>\r\nMessage-Id: <"), std::string::npos);
    EXPECT_NE(header.find("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain"), std::string::npos) << header;
    EXPECT_NE(header.find("\r\nX-Priority: 1\r\nImportance: High\r\n"), std::string::npos);
    // A read receipt is asked for under two header names, both with the sender's cleaned name and
    // address. Return-Receipt-To is not among them, as checked below.
    EXPECT_NE(header.find("\r\nX-Confirm-Reading-To: Smith_ _Al_ <alice@rorur.test>\r\n"
                          "Disposition-Notification-To: Smith_ _Al_ <alice@rorur.test>\r\n"),
              std::string::npos);
    EXPECT_TRUE(header.ends_with("\r\nX-Mailer: Rorur Ver. 1.0.1.4 Beta 2\r\n"));
    EXPECT_EQ(header.find("Bcc"), std::string::npos);
    EXPECT_EQ(header.find("Return-Receipt-To"), std::string::npos);
    // ASSERT and not EXPECT, because the next line looks into the optional and needs a value
    // there.
    ASSERT_TRUE(item->MessageId);
    // Building the message also writes back to the item: the stored mail then carries the
    // Message-Id and the date it was sent with.
    EXPECT_TRUE(item->MessageId->ends_with(u".alice@rorur.test>"));
    EXPECT_EQ(item->Date, u"09/09/2001 01:46");
}

// The first line of the EHLO reply has a hyphen and gets no answer; only the line with a space
// ends the reply. AUTH LOGIN is offered, yet RSET follows at once, because the account does not
// have SmtpAuth set.
TEST_F(SmtpFixture, GreetsWithEhloAndTheConfiguredDomain) {
    options.greetWithEhlo = true;
    options.SendHelo = u"client.example";
    SmtpSession session = Session(Mail(u"bob@rorur.test"));
    RunTranscript(session, {{"220 ready", "EHLO client.example\r\n"}, {"250-mx", ""}, {"250 AUTH LOGIN", "RSET\r\n"}});
}

// High is the step below Highest. It leaves the header without X-Priority and Importance, while
// the header test shows Highest writing both.
TEST_F(SmtpFixture, PriorityTwoSendsNoPriorityLines) {
    MailItemPtr item = Mail(u"bob@rorur.test");
    item->priority = MailPriority::High;
    SmtpSession session = Session(item);
    const std::string data = DataText(session, Join({{"220 ready", "HELO rorur.test\r\n"}}, kEnvelope));
    EXPECT_EQ(data.find("X-Priority"), std::string::npos);
    EXPECT_EQ(data.find("Importance"), std::string::npos);
}

// The stored body already has its leading dot doubled, so it must go out as "..", not "...". The
// bare LF between "lone" and "feed" becomes CR LF, as SMTP ends its lines with that pair.
TEST_F(SmtpFixture, BodyDotsAndBareLineEndsGoOutSafely) {
    MailItemPtr item = Mail(u"bob@rorur.test");
    item->Body = u"..\r\nlone\nfeed\r\n";  // the stored form of a line "."
    SmtpSession session = Session(item);
    const std::string data = DataText(session, Join({{"220 ready", "HELO rorur.test\r\n"}}, kEnvelope));
    EXPECT_TRUE(data.ends_with("\r\n\r\n..\r\nlone\r\nfeed\r\n\r\n.\r\n")) << data;
}

// Recipients come from whatever lists are there: To has no value at all, and Cc ends in a comma
// and a space, which must not give an empty RCPT TO. With bccMyAddress the account's own address
// follows as the last recipient.
TEST_F(SmtpFixture, RecipientsOfEveryListAndTheSelfCopy) {
    Account().bccMyAddress = true;
    MailItemPtr item = Mail(u"");
    item->To.reset();
    item->Cc = u"Carol <carol@rorur.test>, ";
    SmtpSession session = Session(item);
    RunTranscript(session, {{"220 ready", "HELO rorur.test\r\n"},
                            {"250 ok", "RSET\r\n"},
                            {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                            {"250 ok", "RCPT TO:<carol@rorur.test>\r\n"},
                            {"250 ok", "RCPT TO:<alice@rorur.test>\r\n"},
                            {"250 ok", "DATA\r\n"}});
}

// --- AUTH --------------------------------------------------------------------

struct AuthCase {
    // Also the last part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int authType;  // SmtpAuthType as stored
    Transcript transcript;
};
// Test names print the row's name, not its bytes.
void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class SmtpAuth : public SmtpFixture, public ::testing::WithParamInterface<AuthCase> {};

// Each row ends where RSET is sent, so the state Reset shows that the login is over, or was left
// out, and the envelope can begin. SmtpAuth alone makes the greeting EHLO here; greetWithEhlo
// stays unset.
TEST_P(SmtpAuth, ChoosesTheMechanism) {
    Account().SmtpAuth = true;
    Account().SmtpAuthType = GetParam().authType;
    SmtpSession session = Session(Mail(u"bob@rorur.test"));
    RunTranscript(session, GetParam().transcript);
    EXPECT_EQ(session.State(), SmtpState::Reset);
}

// With the automatic setting CRAM-MD5 wins although it is named last, the older spelling
// "AUTH=LOGIN" is understood, and a reply that names no mechanism leads to CRAM-MD5. A fixed
// setting goes before the offer: PLAIN is used with a server that lists only CRAM-MD5. When EHLO
// is refused the session greets again with HELO and goes on to RSET without any AUTH.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, SmtpAuth,
    ::testing::Values(AuthCase{"CramMd5Preferred",
                               SMTP_AUTH_TYPE_AUTO,
                               {{"220 ready", "EHLO rorur.test\r\n"},
                                {"250-mx", ""},
                                {"250-AUTH LOGIN PLAIN CRAM-MD5", ""},
                                {"250 8BITMIME", "AUTH CRAM-MD5\r\n"},
                                // alice / secret over "<1.2@mx>"
                                {"334 PDEuMkBteD4=", "YWxpY2UgNGVmNDUwNWE3MTdjMzkyMjAwNmZiNTA1ZGVmMGFiZTk=\r\n"},
                                {"235 ok", "RSET\r\n"}}},
                      AuthCase{"LoginAfterEqualSign",
                               SMTP_AUTH_TYPE_AUTO,
                               {{"220 ready", "EHLO rorur.test\r\n"},
                                {"250-mx", ""},
                                {"250 AUTH=LOGIN", "AUTH LOGIN YWxpY2U=\r\n"},
                                {"334 UGFzc3dvcmQ6", "c2VjcmV0\r\n"},
                                {"235 ok", "RSET\r\n"}}},
                      AuthCase{"NoMechanismNamedTriesCramMd5",
                               SMTP_AUTH_TYPE_AUTO,
                               {{"220 ready", "EHLO rorur.test\r\n"},
                                {"250 mx", "AUTH CRAM-MD5\r\n"},
                                {"334 PDEuMkBteD4=", "YWxpY2UgNGVmNDUwNWE3MTdjMzkyMjAwNmZiNTA1ZGVmMGFiZTk=\r\n"},
                                {"235 ok", "RSET\r\n"}}},
                      AuthCase{"PlainByTheSetting",
                               SMTP_AUTH_TYPE_PLAIN,
                               {{"220 ready", "EHLO rorur.test\r\n"},
                                {"250-mx", ""},
                                {"250 AUTH CRAM-MD5", "AUTH PLAIN AGFsaWNlAHNlY3JldA==\r\n"},
                                {"235 ok", "RSET\r\n"}}},
                      AuthCase{"EhloRefusedGreetsWithHelo",
                               SMTP_AUTH_TYPE_AUTO,
                               {{"220 ready", "EHLO rorur.test\r\n"},
                                {"502 what", "HELO rorur.test\r\n"},
                                {"250 hello", "RSET\r\n"}}}),
    [](const ::testing::TestParamInfo<AuthCase>& row) { return std::string(row.param.name); });

TEST_F(SmtpFixture, CramMd5ResponseOfTheRfcExample) {
    // RFC 2195: user tim, password tanstaaftanstaaf.
    Account().SmtpAuth = true;
    // The stored type asks for CRAM-MD5, so it is used although the server offers just LOGIN.
    Account().SmtpAuthType = SMTP_AUTH_TYPE_CRAM_MD5;
    // With this flag the login takes SmtpUser and SmtpPass; the other AUTH tests leave it alone
    // and log in with the account's User and Pass, alice and secret.
    Account().smtpOwnLogin = true;
    Account().SmtpUser = u"tim";
    Account().SmtpPass = u"tanstaaftanstaaf";
    SmtpSession session = Session(Mail(u"bob@rorur.test"));
    RunTranscript(session, {{"220 ready", "EHLO rorur.test\r\n"},
                            {"250 AUTH LOGIN", "AUTH CRAM-MD5\r\n"},
                            {"334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+",
                             "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n"}});
    // The user sees a fixed text for the answer to the challenge, and the AUTH command as it is.
    EXPECT_TRUE(events.WasShown(u"Send password"));
    EXPECT_TRUE(events.WasShown(u"AUTH CRAM-MD5"));
}

// --- error paths ---------------------------------------------------------------

struct SmtpErrorCase {
    const char* name;
    // Changes the account before the mail and the session are made; null leaves the fixture's
    // account as it is.
    std::function<void(MailBox&)> setup;
    Transcript transcript;
    // The whole text the session must end with: its own reason and, where a server reply led to
    // the failure, an empty line and that reply.
    std::u16string error;
};
// Test names print the row's name, not its bytes.
void PrintTo(const SmtpErrorCase& c, std::ostream* os) { *os << c.name; }

// The fixture again serves as the base, so each row starts with a new table, outbox and account.
class SmtpErrors : public SmtpFixture, public ::testing::WithParamInterface<SmtpErrorCase> {};

// Every row must end in the same way whatever the cause: Stop on its last server line, and the
// item marked as failed in both status and mark, so that the mail does not look unsent or sent.
TEST_P(SmtpErrors, FailMarksTheItemAndQuits) {
    const SmtpErrorCase& c = GetParam();
    // A std::function made from nullptr is empty, and calling it would throw
    // std::bad_function_call.
    if (c.setup) c.setup(Account());
    MailItemPtr item = Mail(u"bob@rorur.test");
    SmtpSession session = Session(item);
    const ScriptEnd end = RunTranscript(session, c.transcript);
    EXPECT_EQ(end.result, StepResult::Stop);
    EXPECT_EQ(end.error, c.error);
    EXPECT_EQ(item->status, MailStatus::SendError);
    EXPECT_EQ(item->mark, MailMark::SendError);
}

// Unlike kEnvelope this begins with the greeting and ends with RCPT TO still unanswered. A row
// joined to it is therefore the reply to the recipient: a 550 there gives "RCPT TO failed", a 250
// leads on to DATA.
const Transcript kToData = {{"220 ready", "HELO rorur.test\r\n"},
                            {"250 ok", "RSET\r\n"},
                            {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                            {"250 ok", "RCPT TO:<bob@rorur.test>\r\n"}};

// The rows follow the order of the dialogue, from a refused greeting to a refused DATA, and in
// each the last answer is QUIT. Failures found on the client's side, such as a missing address or
// password, carry no server line. A code that is not a number, "2x0", is treated like the 554
// greeting: not analysed, with the line shown.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, SmtpErrors,
    ::testing::Values(
        SmtpErrorCase{
            "GreetingRefused", nullptr, {{"554 go away", "QUIT\r\n"}}, u"Response not analysed\n\n554 go away"},
        SmtpErrorCase{"NoAddress",
                      [](MailBox& a) { a.MailAddress.reset(); },
                      {{"220 ready", "QUIT\r\n"}},
                      u"Address format error"},
        SmtpErrorCase{"AddressWithoutAt",
                      [](MailBox& a) { a.MailAddress = u"alice"; },
                      {{"220 ready", "QUIT\r\n"}},
                      u"Address format error"},
        SmtpErrorCase{"HeloRefused",
                      nullptr,
                      {{"220 ready", "HELO rorur.test\r\n"}, {"501 bad", "QUIT\r\n"}},
                      u"HELO failed\nPlease check address format\n\n501 bad"},
        SmtpErrorCase{
            "HeloAfterRefusedEhloFails",
            [](MailBox& a) { a.SmtpAuth = true; },
            {{"220 ready", "EHLO rorur.test\r\n"}, {"500 what", "HELO rorur.test\r\n"}, {"501 bad", "QUIT\r\n"}},
            u"HELO failed\nPlease check address format\n\n501 bad"},
        SmtpErrorCase{"LoginRefused",
                      [](MailBox& a) { a.SmtpAuth = true; },
                      {{"220 ready", "EHLO rorur.test\r\n"},
                       {"250 AUTH PLAIN", "AUTH PLAIN AGFsaWNlAHNlY3JldA==\r\n"},
                       {"535 5.7.8 Error: authentication failed", "QUIT\r\n"}},
                      u"Login to SMTP server failed\n\n535 5.7.8 Error: authentication failed"},
        SmtpErrorCase{
            "CramChallengeRefused",
            [](MailBox& a) { a.SmtpAuth = true; },
            {{"220 ready", "EHLO rorur.test\r\n"}, {"250 AUTH CRAM-MD5", "AUTH CRAM-MD5\r\n"}, {"504 no", "QUIT\r\n"}},
            u"Login to SMTP server failed\n\n504 no"},
        SmtpErrorCase{"NoSmtpPassword",
                      [](MailBox& a) {
                          a.SmtpAuth = true;
                          // The login takes the account's ordinary password here. Without one the
                          // session stops after the EHLO reply, before it sends any AUTH command.
                          a.Pass.reset();
                      },
                      {{"220 ready", "EHLO rorur.test\r\n"}, {"250 AUTH PLAIN", "QUIT\r\n"}},
                      u"No password set"},
        SmtpErrorCase{"RsetRefused",
                      nullptr,
                      {{"220 ready", "HELO rorur.test\r\n"}, {"250 ok", "RSET\r\n"}, {"500 no", "QUIT\r\n"}},
                      u"RSET failed\n\n500 no"},
        SmtpErrorCase{"MailFromRefused",
                      nullptr,
                      {{"220 ready", "HELO rorur.test\r\n"},
                       {"250 ok", "RSET\r\n"},
                       {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                       {"553 no", "QUIT\r\n"}},
                      u"MAIL FROM failed\nPlease check address format\n\n553 no"},
        SmtpErrorCase{"RecipientRefused", nullptr, Join(kToData, {{"550 5.1.1 unknown", "QUIT\r\n"}}),
                      u"RCPT TO failed\nPlease check destination address\n\n550 5.1.1 unknown"},
        SmtpErrorCase{"DataRefused", nullptr, Join(kToData, {{"250 ok", "DATA\r\n"}, {"554 no", "QUIT\r\n"}}),
                      u"DATA failed\n\n554 no"},
        SmtpErrorCase{"CodeNotANumber", nullptr, {{"2x0 odd", "QUIT\r\n"}}, u"Response not analysed\n\n2x0 odd"}),
    [](const ::testing::TestParamInfo<SmtpErrorCase>& row) { return std::string(row.param.name); });

// The last point of refusal: envelope and text were accepted step by step, yet only the reply
// after the final dot decides. A 550 there marks the mail as failed.
TEST_F(SmtpFixture, MessageRefusedAfterDataMarksTheItem) {
    MailItemPtr item = Mail(u"bob@rorur.test");
    SmtpSession session = Session(item);
    DataText(session, Join({{"220 ready", "HELO rorur.test\r\n"}}, kEnvelope));
    const ScriptEnd end = RunTranscript(session, {{"550 bare LF", "QUIT\r\n"}});
    EXPECT_EQ(end.error, u"Mail not sent\n\n550 bare LF");
    EXPECT_EQ(item->status, MailStatus::SendError);
}

// The message is built before its envelope goes out.
TEST_F(SmtpFixture, MissingAttachmentFailsBeforeTheEnvelope) {
    MailItemPtr item = Mail(u"bob@rorur.test");
    // A path that does not exist. The build runs on the reply to HELO, so the next command is QUIT
    // in place of RSET, and the error text names the file problem without a server line.
    item->Attach = u"/nonexistent/rorur-attachment.bin";
    SmtpSession session = Session(item);
    const ScriptEnd end = RunTranscript(session, {{"220 ready", "HELO rorur.test\r\n"}, {"250 ok", "QUIT\r\n"}});
    EXPECT_EQ(end.error, u"Attached file was not found");
    EXPECT_EQ(item->status, MailStatus::SendError);
}

// Start checks the mail before anything is sent. With To empty and no other list set it returns
// false with the reason, and no transcript is needed.
TEST_F(SmtpFixture, StartNeedsARecipient) {
    MailItemPtr item = Mail(u"");
    SmtpSession session = Session(item);
    std::u16string error;
    EXPECT_FALSE(session.Start(error));
    EXPECT_EQ(error, u"Destination not set");
}

// One session sends three mails of "Home" in the order of the outbox. The mail of "Work" lies
// between them and has to be passed over with its mark untouched, ready for its own account's
// session.
TEST_F(SmtpFixture, ContinuingModeSendsTheAccountsMessagesOverOneConnection) {
    const int other = MailBoxTableAdd(table);
    table[other].Name = u"Work";
    MailItemPtr first = Mail(u"b1@rorur.test");
    MailItemPtr foreign = Mail(u"w@rorur.test", u"Work");
    MailItemPtr second = Mail(u"b2@rorur.test");
    MailItemPtr third = Mail(u"b3@rorur.test");
    SmtpSession session = Session(first, SmtpEndMode::Continue);
    Transcript t = {{"220 ready", "HELO rorur.test\r\n"},
                    {"250 ok", "RSET\r\n"},
                    {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                    {"250 ok", "RCPT TO:<b1@rorur.test>\r\n"},
                    {"250 ok", "DATA\r\n"}};
    // The transcript t always belongs to the mail about to be sent. The first pass sends b1 and
    // sets up b2, the second sends b2 and sets up b3; b3 itself goes out in the call after the
    // loop. Each new t opens with "250 queued", the reply to the mail before it.
    for (const char* next : {"b2", "b3"}) {
        DataText(session, t);
        t = {{"250 queued", "RSET\r\n"},
             {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
             {"250 ok", std::string("RCPT TO:<") + next + "@rorur.test>\r\n"},
             {"250 ok", "DATA\r\n"}};
    }
    DataText(session, t);
    // No further mail of the account is left, so the reply to the third one is answered with QUIT
    // where the earlier ones got RSET.
    RunTranscript(session, {{"250 queued", "QUIT\r\n"}});
    EXPECT_EQ(first->status, MailStatus::Sent);
    EXPECT_EQ(second->status, MailStatus::Sent);
    EXPECT_EQ(third->status, MailStatus::Sent);
    EXPECT_EQ(foreign->mark, MailMark::Send);
    EXPECT_EQ(events.mailsSent, 3);
}

// A refusal ends the session for the mail it concerns. The mail before it had its "250 queued" and
// keeps the status Sent, so it would not go out a second time.
TEST_F(SmtpFixture, ContinuingFailureKeepsTheEarlierSends) {
    MailItemPtr first = Mail(u"b1@rorur.test");
    MailItemPtr second = Mail(u"b2@rorur.test");
    SmtpSession session = Session(first, SmtpEndMode::Continue);
    DataText(session, {{"220 ready", "HELO rorur.test\r\n"},
                       {"250 ok", "RSET\r\n"},
                       {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                       {"250 ok", "RCPT TO:<b1@rorur.test>\r\n"},
                       {"250 ok", "DATA\r\n"}});
    RunTranscript(session, {{"250 queued", "RSET\r\n"},
                            {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                            {"250 ok", "RCPT TO:<b2@rorur.test>\r\n"},
                            {"550 no such user", "QUIT\r\n"}});
    EXPECT_EQ(first->status, MailStatus::Sent);
    EXPECT_EQ(second->status, MailStatus::SendError);
}

// --- pipelining (RFC 2920) ----------------------------------------------------

// The greeting and an EHLO reply offering PIPELINING: the rest of the
// envelope goes out with RSET.
Transcript PipelinedEhlo(const std::string& group) {
    // The group is expected only at the last line of the reply. PIPELINING is already known one
    // line earlier, but the hyphen there says that more of the reply is coming.
    return {{"220 ready", "EHLO rorur.test\r\n"},
            {"250-mail.rorur.test", ""},
            {"250-PIPELINING", ""},
            {"250 8BITMIME", group}};
}

// DATA stands last because RFC 2920 lets it only end a group: what follows depends on its reply.
// RunTranscript joins all that is sent in one step, so this compares the bytes and their order,
// not the number of writes.
const char kGroup[] =
    "RSET\r\nMAIL FROM:<alice@rorur.test>\r\nRCPT TO:<bob@rorur.test>\r\nRCPT TO:<carol@rorur.test>\r\nDATA\r\n";

// Five commands went out together, so five replies come in. The first four, for RSET, MAIL FROM
// and two RCPT TO, are read without sending anything; the fifth is the 354 that DataText feeds,
// and it releases the text.
TEST_F(SmtpFixture, PipeliningSendsTheEnvelopeTogether) {
    options.greetWithEhlo = true;
    MailItemPtr item = Mail(u"bob@rorur.test, carol@rorur.test");
    SmtpSession session = Session(item);
    std::u16string error;
    ASSERT_TRUE(session.Start(error));
    const std::string body =
        DataText(session, Join(PipelinedEhlo(kGroup),
                               {{"250 reset", ""}, {"250 sender ok", ""}, {"250 bob ok", ""}, {"250 carol ok", ""}}));
    EXPECT_NE(body.find("Subject: Hi\r\n"), std::string::npos);
    EXPECT_TRUE(session.Extensions().Pipelining);
    RunTranscript(session, {{"250 queued", "QUIT\r\n"}});
    EXPECT_EQ(item->status, MailStatus::Sent);
    // Every reply is shown, as one at a time.
    EXPECT_TRUE(events.WasShown(u"250 carol ok"));
}

// The texts must be those the user gets without pipelining, so each reply has to be matched to its
// own command by counting. A refusal ends the session at once, with the replies behind it unread.
// Only the refused DATA gets a QUIT, as the server then surely does not wait for message text.
TEST_F(SmtpFixture, PipelinedRefusalsGiveTheTextsOfOneAtATime) {
    options.greetWithEhlo = true;
    struct Case {
        const char* name;
        Transcript replies;
        std::u16string error;
    };
    const Case cases[] = {
        // A refused recipient while DATA may be accepted: no QUIT, which the
        // server could take as the message; the connection closes instead.
        {"RecipientRefused",
         {{"250 reset", ""}, {"250 sender ok", ""}, {"250 bob ok", ""}, {"550 no such user", ""}},
         u"RCPT TO failed\nPlease check destination address\n\n550 no such user"},
        {"SenderRefused",
         {{"250 reset", ""}, {"553 sender refused", ""}},
         u"MAIL FROM failed\nPlease check address format\n\n553 sender refused"},
        {"ResetRefused", {{"502 no RSET", ""}}, u"RSET failed\n\n502 no RSET"},
        {"DataRefused",
         {{"250 reset", ""},
          {"250 sender ok", ""},
          {"250 bob ok", ""},
          {"250 carol ok", ""},
          {"554 no valid recipients", "QUIT\r\n"}},
         u"DATA failed\n\n554 no valid recipients"},
    };
    // Each round adds a new mail to the same outbox. In the single mode the session deals with the
    // mail it was given, so the failed ones before it do not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailItemPtr item = Mail(u"bob@rorur.test, carol@rorur.test");
        SmtpSession session = Session(item);
        std::u16string error;
        ASSERT_TRUE(session.Start(error));
        const ScriptEnd end = RunTranscript(session, Join(PipelinedEhlo(kGroup), c.replies));
        EXPECT_EQ(end.result, StepResult::Stop);
        EXPECT_EQ(end.error, c.error);
        EXPECT_EQ(item->status, MailStatus::SendError);
    }
}

// The commands of one mail as a pipelining session sends them; the argument is only the part of
// the recipient before the @.
std::string Group(const char* to, bool reset = true) {
    return std::string(reset ? "RSET\r\n" : "") + "MAIL FROM:<alice@rorur.test>\r\nRCPT TO:<" + to +
           "@rorur.test>\r\nDATA\r\n";
}

// std::min keeps the start from wrapping below zero: for a text of 3 characters and n = 5 it takes
// 3, and the whole text comes back.
std::string Tail(const std::string& text, std::size_t n) { return text.substr(text.size() - std::min(n, text.size())); }

// Three sessions over the same table: two mails in one pipelined connection, then a third mail
// after pipelining was turned off for the account.
TEST_F(SmtpFixture, PipeliningInTheContinuingModeAndWhenTurnedOff) {
    options.greetWithEhlo = true;
    MailItemPtr first = Mail(u"b1@rorur.test");
    MailItemPtr second = Mail(u"b2@rorur.test");
    SmtpSession session = Session(first, SmtpEndMode::Continue);
    // The next mail's RSET and envelope go out right behind the end of a
    // message, before its reply; the last message has nothing behind it.
    const std::string firstOut =
        DataText(session, Join(PipelinedEhlo(Group("b1")), {{"250 ok", ""}, {"250 ok", ""}, {"250 ok", ""}}));
    // The end of the first mail is 5 bytes, CR LF, dot, CR LF, and the second mail's group follows
    // it directly. The tail is cut to just that length, so nothing may stand between or after
    // them.
    EXPECT_EQ(Tail(firstOut, 5 + Group("b2").size()), "\r\n.\r\n" + Group("b2"));
    const std::string secondOut =
        DataText(session, {{"250 queued", ""}, {"250 ok", ""}, {"250 ok", ""}, {"250 ok", ""}});
    // Before this, "250 queued" settled the first mail and three more replies the second mail's
    // RSET, MAIL FROM and RCPT TO, none of them answered. After the second text only the end of
    // the message may stand: there is no third mail to announce.
    EXPECT_EQ(Tail(secondOut, 5), "\r\n.\r\n");
    EXPECT_EQ(first->status, MailStatus::Sent);
    RunTranscript(session, {{"250 queued", "QUIT\r\n"}});
    EXPECT_EQ(second->status, MailStatus::Sent);
    EXPECT_EQ(events.mailsSent, 2);
    // Built ahead on a copy, the mail took its Message-Id when it went.
    EXPECT_NE(second->MessageId, first->MessageId);
    // Checked on its own, because the comparison above would also hold if the second mail had no
    // Message-Id at all.
    EXPECT_TRUE(second->MessageId && !second->MessageId->empty());

    // The account's NoPipelining: one command at a time although offered.
    Account().NoPipelining = true;
    MailItemPtr third = Mail(u"b3@rorur.test");
    SmtpSession single = Session(third);
    std::u16string error;
    ASSERT_TRUE(single.Start(error));
    RunTranscript(single, Join(PipelinedEhlo("RSET\r\n"), {{"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                                                           {"250 ok", "RCPT TO:<b3@rorur.test>\r\n"},
                                                           {"250 ok", "DATA\r\n"}}));
}

// With the next mail's envelope (and its DATA) on its way behind a message,
// every reply is still read in order: each mail gets the text and the mark
// it gets one command at a time, and nothing more is said to a server that
// may be waiting for message text.
TEST_F(SmtpFixture, PipelinedNextEnvelopeAndTheRepliesOfEachMail) {
    options.greetWithEhlo = true;
    struct Case {
        const char* name;
        // Runs after the first text has gone out with the second mail's envelope behind it, and
        // before any reply to them is read; null does nothing.
        std::function<void(SmtpSession&, const MailItemPtr& second)> meanwhile;
        Transcript replies;
        std::u16string error;  // empty: the session ends quietly
        MailStatus firstStatus;
        MailMark secondMark;
    };
    // The replies are read in the order of the commands: first the one to b1's text, then those to
    // b2's RSET, MAIL FROM and RCPT TO. When b1 is refused the session stops there, so b2 keeps
    // its mark Send although its envelope was already on the way. None of the rows expects a QUIT,
    // since b2's DATA may have been accepted by then.
    const Case cases[] = {
        {"MessageRefused",
         nullptr,
         {{"554 refused", ""}},
         u"Mail not sent\n\n554 refused",
         MailStatus::SendError,
         MailMark::Send},
        {"NextRecipientRefused",
         nullptr,
         {{"250 queued", ""}, {"250 ok", ""}, {"250 ok", ""}, {"550 no such user", ""}},
         u"RCPT TO failed\nPlease check destination address\n\n550 no such user",
         MailStatus::Sent,
         MailMark::SendError},
        // The user unmarks the mail whose envelope went ahead: it is not sent,
        // and the connection closes without a word.
        {"NextMailUnmarked",
         [](SmtpSession&, const MailItemPtr& second) { second->mark = MailMark::HeaderOnly; },
         {{"250 queued", ""}},
         u"",
         MailStatus::Sent,
         MailMark::HeaderOnly},
        // Stop while a message's reply is due: the reply is read, so the
        // mail the server took is marked as sent, then the connection closes.
        {"StopBeforeTheReply",
         [](SmtpSession& session, const MailItemPtr&) { EXPECT_TRUE(session.Stop()); },
         {{"250 queued", ""}},
         u"",
         MailStatus::Sent,
         MailMark::Send},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty outbox for every case: a continuing session would otherwise also pick up mails
        // left by an earlier one, such as b2 of the first case, which is still marked Send.
        table.Outbox() = MailBox();
        MailItemPtr first = Mail(u"b1@rorur.test");
        MailItemPtr second = Mail(u"b2@rorur.test");
        SmtpSession session = Session(first, SmtpEndMode::Continue);
        DataText(session, Join(PipelinedEhlo(Group("b1")), {{"250 ok", ""}, {"250 ok", ""}, {"250 ok", ""}}));
        std::string sent;
        // DataText's sender refers to a string that is gone, and meanwhile may call Stop on the
        // session, so a live sender has to be in place first.
        session.SetSender([&sent](const SessionCommand& command) {
            sent += command.bytes;
            return true;
        });
        if (c.meanwhile) c.meanwhile(session, second);
        // Neither unmarking the mail nor Stop may put a command on the wire, as the server could
        // take it as part of the message.
        EXPECT_EQ(sent, "");
        const ScriptEnd end = RunTranscript(session, c.replies);
        // The quiet endings stop as well, only with an empty error text.
        EXPECT_EQ(end.result, StepResult::Stop);
        EXPECT_EQ(end.error, c.error);
        EXPECT_EQ(first->status, c.firstStatus);
        EXPECT_EQ(second->mark, c.secondMark);
        // A mail built ahead but not sent is left as it was.
        if (second->mark != MailMark::SendError) {
            // The Message-Id shows whether the build touched the stored item. It was made on a
            // copy, so a mail that did not go must still have none.
            EXPECT_FALSE(second->MessageId);
        }
    }
}

// No reply to the group has been read, so DATA may already be accepted and a QUIT could become
// message text. Compare StopBeforeTheReply, where Stop returns true because the reply to a
// finished text is still to be read; here nothing is worth waiting for and it returns false.
TEST_F(SmtpFixture, StopWhileDataMayBeAcceptedSendsNothing) {
    options.greetWithEhlo = true;
    MailItemPtr item = Mail(u"bob@rorur.test, carol@rorur.test");
    SmtpSession session = Session(item);
    std::u16string error;
    ASSERT_TRUE(session.Start(error));
    RunTranscript(session, PipelinedEhlo(kGroup));
    std::string sent;
    session.SetSender([&sent](const SessionCommand& c) {
        sent += c.bytes;
        return true;
    });
    EXPECT_FALSE(session.Stop());  // the driver closes the connection
    EXPECT_EQ(sent, "");
}

// --- the extensions of the EHLO reply -----------------------------------------

struct ExtensionCase {
    const char* name;
    // Given without code and separator: the test puts "250-" before each line but the last and
    // "250 " before that one.
    std::vector<std::string> offered;  // the EHLO reply's lines after the first
    // Runs on the finished mail and the options before the session is made; null keeps both as the
    // fixture made them.
    std::function<void(MailItem&, SmtpOptions&)> setup;
    // MAIL FROM and the RCPT TOs as sent, "{size}" standing for the message's
    // size; empty when the mail is refused before its envelope.
    std::string envelope;
    std::vector<std::string> inMessage;  // what the text after DATA holds
    // Compared only when envelope is empty; the other rows leave it empty.
    std::u16string error;                // the text of the refusal
};
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

class SmtpExtensionUse : public SmtpFixture, public ::testing::WithParamInterface<ExtensionCase> {};

// Plays one dialogue by hand, since the envelope is not known as single rows: up to the end of the
// EHLO reply, then either the refusal or the envelope, the text and the final reply.
TEST_P(SmtpExtensionUse, MailGoesAsTheServerTakesItOrIsRefusedUpFront) {
    const ExtensionCase& c = GetParam();
    const std::string oldCodePage = CodePage::Local().Name();
    // The local code page is a setting of the whole process, so the old name is kept and put back
    // on both ways out, after a refusal and at the end. Other tests would otherwise run under
    // UTF-8.
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
    options.greetWithEhlo = true;
    MailItemPtr item = Mail(u"bob@rorur.test");
    if (c.setup) c.setup(*item, options);
    SmtpSession session = Session(item);
    std::u16string error;
    ASSERT_TRUE(session.Start(error));
    std::string sent;
    session.SetSender([&sent](const SessionCommand& command) {
        sent += command.bytes;
        return true;
    });
    // Clears both strings first, so that after each call sent and error hold only what this one
    // server line caused.
    const auto step = [&](const std::string& line) {
        sent.clear();
        error.clear();
        return session.Step(line, error, false);
    };
    step("220 ready");
    EXPECT_EQ(sent, "EHLO rorur.test\r\n");
    step("250-mx.rorur.test");
    // Written as i + 1 < size because size() - 1 would wrap round for an empty list. With
    // {"8BITMIME", "SMTPUTF8"} the loop sends "250-8BITMIME" and the next line "250 SMTPUTF8".
    for (std::size_t i = 0; i + 1 < c.offered.size(); ++i) step("250-" + c.offered[i]);
    // The reply needs a last line with a space even when nothing is offered; HELP fills that
    // place.
    const StepResult afterEhlo = step("250 " + (c.offered.empty() ? std::string("HELP") : c.offered.back()));
    // A mail the server cannot take is refused as soon as the extensions are known. Not even RSET
    // goes out, so the server never sees a sender or recipient of it.
    if (c.envelope.empty()) {
        EXPECT_EQ(afterEhlo, StepResult::Stop);
        EXPECT_EQ(sent, "QUIT\r\n") << "nothing of the mail goes out";
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(item->mark, MailMark::SendError);
        CodePage::SetLocal(oldCodePage);
        return;
    }
    EXPECT_EQ(sent, "RSET\r\n");
    std::string envelope;
    // Each "250 ok" draws the next command: the first answers RSET and brings MAIL FROM, the later
    // ones bring one RCPT TO each until DATA comes. The guard ends the loop if DATA never does,
    // and the comparison below then fails.
    for (int guard = 0; guard < 20; ++guard) {
        step("250 ok");
        if (sent == "DATA\r\n") break;
        envelope += sent;
    }
    step("354 go ahead");
    const std::string message = sent;
    std::string expected = c.envelope;
    const std::size_t size = expected.find("{size}");
    // SIZE states the bytes that follow DATA, up to the final dot.
    if (size != std::string::npos) expected.replace(size, 6, std::to_string(message.size() - 3));
    EXPECT_EQ(envelope, expected);
    for (const std::string& text : c.inMessage) EXPECT_NE(message.find(text), std::string::npos) << text << message;
    // Continue and not Stop: the mail is done, but the session still waits for the reply to its
    // QUIT.
    EXPECT_EQ(step("250 queued"), StepResult::Continue);
    EXPECT_EQ(item->mark, MailMark::Sent);
    CodePage::SetLocal(oldCodePage);
}

// A forwarded multipart mail: its body goes whole, under its own type.
void ForwardedMultipart(MailItem& item, const char* partType) {
    item.hasAttachments = true;
    // The boundary has to be the "b" used in the body below, or the parts could not be found for a
    // change of encoding.
    item.ContentType = u"multipart/mixed; boundary=\"b\"";
    // The line before the first boundary is the text the user's forward begins with, and it has to
    // survive. The part says 8bit and really holds such bytes, so whether it can be sent depends
    // on 8BITMIME and on partType: a text part can be turned into quoted-printable, a
    // message/rfc822 part is refused.
    item.Body = W(std::string("Ann wrote:\r\n\r\n--b\r\nContent-Type: ") + partType +
                  "\r\nContent-Transfer-Encoding: 8bit\r\n\r\nGrüße\r\n--b--\r\n");
}

// A forward that carries an attachment: the user's text first, labelled when
// it is sent as any text body is, the attachment after it as it came.
void ForwardWithAttachment(MailItem& item, SmtpOptions& options) {
    MailItem source;
    source.hasAttachments = true;
    source.ContentType = u"multipart/mixed; boundary=\"s\"";
    // One text part and one base64 attachment. The attachment is plain ASCII already, so it must
    // come out unchanged with 8BITMIME and without it.
    source.Body =
        u"--s\r\nContent-Type: text/plain\r\n\r\nold text\r\n--s\r\nContent-Type: application/pdf\r\n"
        u"Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--s--\r\n";
    // The user's text takes the place of the old text part and quotes it; the attachment comes
    // from source.
    ForwardBodyMake(item, source, W("Grüße\r\n\r\n> old text"), std::tm{});
    options.Mime.BodyCharset = u"UTF-8";
    options.Mime.BodyEncoding = ENCODING_8BIT;
}

// The two letters outside ASCII become C3 BC and C3 9F in UTF-8: raw bytes when the server offers
// 8BITMIME, "=C3=BC=C3=9F" when it does not.
void EightBitBody(MailItem& item, SmtpOptions& options) {
    item.Body = W("Grüße\r\n");
    options.Mime.BodyCharset = u"UTF-8";
    options.Mime.BodyEncoding = ENCODING_8BIT;
}

// BODY=8BITMIME, SIZE and SMTPUTF8 are stated only if the server offers them, and the first and
// last only if the mail needs them: the row with the international domain gets 8BITMIME offered
// and its MAIL FROM stays plain. A domain beyond ASCII can go in its xn-- form to any server, but
// the part before the @ has no such form and needs SMTPUTF8. A label that starts with a hyphen is
// refused even with SMTPUTF8. SIZE without a number sets no limit, yet the size is still stated.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, SmtpExtensionUse,
    ::testing::Values(
        ExtensionCase{"EightBitBodyWith8BitMime",
                      {"8BITMIME"},
                      EightBitBody,
                      "MAIL FROM:<alice@rorur.test> BODY=8BITMIME\r\nRCPT TO:<bob@rorur.test>\r\n",
                      {"Content-Transfer-Encoding: 8bit\r\n",
                       "\r\n\r\nGr\xC3\xBC\xC3\x9F"
                       "e\r\n"},
                      u""},
        ExtensionCase{"EightBitBodyWithout8BitMimeGoesQuotedPrintable",
                      {},
                      EightBitBody,
                      "MAIL FROM:<alice@rorur.test>\r\nRCPT TO:<bob@rorur.test>\r\n",
                      {"Content-Transfer-Encoding: quoted-printable\r\n", "\r\n\r\nGr=C3=BC=C3=9Fe\r\n"},
                      u""},
        ExtensionCase{"EightBitHeaderWordsWithout8BitMimeAreEncoded",
                      {},
                      [](MailItem& item, SmtpOptions& options) {
                          // The header is set to go as raw 8-bit text, which this server does not
                          // take, so the subject falls back to an encoded word. In ISO-8859-1 the
                          // two letters are the single bytes FC and DF.
                          item.Subject = W("Grüße");
                          options.Mime.HeadEncoding = ENCODING_8BIT;
                      },
                      "MAIL FROM:<alice@rorur.test>\r\nRCPT TO:<bob@rorur.test>\r\n",
                      {"Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\n"},
                      u""},
        ExtensionCase{"ForwardedMultipartGoesWholeWith8BitMime",
                      {"8BITMIME"},
                      [](MailItem& item, SmtpOptions&) { ForwardedMultipart(item, "text/plain; charset=UTF-8"); },
                      "MAIL FROM:<alice@rorur.test> BODY=8BITMIME\r\nRCPT TO:<bob@rorur.test>\r\n",
                      {"Content-Type: multipart/mixed; boundary=\"b\"\r\nContent-Transfer-Encoding: 8bit\r\n",
                       "Content-Transfer-Encoding: 8bit\r\n\r\nGr\xC3\xBC\xC3\x9F"
                       "e\r\n--b--\r\n"},
                      u""},
        ExtensionCase{"ForwardedMultipartPartsGoQuotedPrintableWithout8BitMime",
                      {},
                      [](MailItem& item, SmtpOptions&) { ForwardedMultipart(item, "text/plain; charset=UTF-8"); },
                      "MAIL FROM:<alice@rorur.test>\r\nRCPT TO:<bob@rorur.test>\r\n",
                      {"Content-Type: multipart/mixed; boundary=\"b\"\r\nContent-Transfer-Encoding: 7bit\r\n",
                       "\r\n\r\nAnn wrote:\r\n\r\n--b\r\n",
                       "Content-Transfer-Encoding: quoted-printable\r\n\r\nGr=C3=BC=C3=9Fe\r\n--b--\r\n"},
                      u""},
        ExtensionCase{"ForwardTextIsLabelledAndTheAttachmentCarriedWith8BitMime",
                      {"8BITMIME"},
                      ForwardWithAttachment,
                      "MAIL FROM:<alice@rorur.test> BODY=8BITMIME\r\nRCPT TO:<bob@rorur.test>\r\n",
                      {"Content-Transfer-Encoding: 8bit\r\n",
                       "\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                       "Gr\xC3\xBC\xC3\x9F"
                       "e\r\n\r\n> old text\r\n--",
                       "\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--"},
                      u""},
        ExtensionCase{"ForwardTextGoesQuotedPrintableWithout8BitMime",
                      {},
                      ForwardWithAttachment,
                      "MAIL FROM:<alice@rorur.test>\r\nRCPT TO:<bob@rorur.test>\r\n",
                      {"Content-Transfer-Encoding: 7bit\r\n",
                       "\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: "
                       "quoted-printable\r\n\r\nGr=C3=BC=C3=9Fe\r\n",
                       "\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--"},
                      u""},
        ExtensionCase{
            "ForwardWithAFileOfTheUsersGoesWholeAsTheFirstPart",
            {"8BITMIME"},
            [](MailItem& item, SmtpOptions& options) {
                // First the same forward as in the rows above, then a file of the user's own on
                // top. The forward is already a multipart body, so it becomes the first part of a
                // new outer multipart and the file follows it.
                ForwardWithAttachment(item, options);
                const auto file = std::filesystem::temp_directory_path() / "rorur-forward-note.txt";
                // Opened in binary mode so that the CR LF is written as it stands on every
                // platform. The file has to exist before the session builds the message, as a
                // missing one would end in a refusal.
                std::FILE* f = std::fopen(file.c_str(), "wb");
                std::fputs("a note\r\n", f);
                std::fclose(f);
                item.Attach = W(file.string());
            },
            "MAIL FROM:<alice@rorur.test> BODY=8BITMIME\r\nRCPT TO:<bob@rorur.test>\r\n",
            {"Content-Type: multipart/mixed; boundary=\"-----_MULTIPART_",
             "\r\nContent-Type: multipart/mixed; boundary=\"", "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n--",
             "\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--",
             "rorur-forward-note.txt"},
            u""},
        ExtensionCase{"ForwardedEightBitMessagePartWithout8BitMimeIsRefused",
                      {},
                      [](MailItem& item, SmtpOptions&) { ForwardedMultipart(item, "message/rfc822"); },
                      "",
                      {},
                      u"The mail holds 8-bit text that the server does not take (it does not offer 8BITMIME). The "
                      u"mail was not sent."},
        ExtensionCase{"SizeIsStated",
                      {"SIZE 10000"},
                      nullptr,
                      "MAIL FROM:<alice@rorur.test> SIZE={size}\r\nRCPT TO:<bob@rorur.test>\r\n",
                      {},
                      u""},
        ExtensionCase{"LargerThanSizeIsRefused",
                      {"SIZE 200"},
                      nullptr,
                      "",
                      {},
                      u"Mail too large for the server\nThe mail is 305 bytes; the server takes at most 200 bytes. "
                      u"The mail was not sent."},
        ExtensionCase{"SizeWithoutALimit",
                      {"SIZE"},
                      [](MailItem& item, SmtpOptions&) { item.Body = std::u16string(5000, u'x') + u"\r\n"; },
                      "MAIL FROM:<alice@rorur.test> SIZE={size}\r\nRCPT TO:<bob@rorur.test>\r\n",
                      {},
                      u""},
        ExtensionCase{
            "Utf8LocalPartWithSmtpUtf8",
            {"8BITMIME", "SMTPUTF8"},
            [](MailItem& item, SmtpOptions&) { item.To = W("José <josé@例え.jp>, bob@rorur.test"); },
            "MAIL FROM:<alice@rorur.test> BODY=8BITMIME SMTPUTF8\r\n"
            "RCPT TO:<jos\xC3\xA9@\xE4\xBE\x8B\xE3\x81\x88.jp>\r\nRCPT TO:<bob@rorur.test>\r\n",
            {"\r\nTo: =?ISO-8859-1?Q?Jos=E9?=\r\n <jos\xC3\xA9@\xE4\xBE\x8B\xE3\x81\x88.jp>, bob@rorur.test\r\n"},
            u""},
        ExtensionCase{"Utf8LocalPartWithoutSmtpUtf8IsRefused",
                      {"8BITMIME"},
                      [](MailItem& item, SmtpOptions&) { item.Cc = W("josé@例え.jp"); },
                      "",
                      {},
                      W("Address not accepted by the server\njosé@例え.jp\nAn address with characters beyond ASCII "
                        "before the @ needs SMTPUTF8, which the server does not offer. The mail was not sent.")},
        ExtensionCase{"Utf8ReplyToWithoutSmtpUtf8IsRefused",
                      {},
                      [](MailItem& item, SmtpOptions&) { item.ReplyTo = W("Zoë <zoë@rorur.test>"); },
                      "",
                      {},
                      W("Address not accepted by the server\nzoë@rorur.test\nAn address with characters beyond ASCII "
                        "before the @ needs SMTPUTF8, which the server does not offer. The mail was not sent.")},
        ExtensionCase{"InternationalDomainGoesAsAscii",
                      {"8BITMIME"},
                      [](MailItem& item, SmtpOptions&) { item.To = W("Bob <bob@例え.jp>"); },
                      "MAIL FROM:<alice@rorur.test>\r\nRCPT TO:<bob@xn--r8jz45g.jp>\r\n",
                      {"\r\nTo: Bob <bob@xn--r8jz45g.jp>\r\n"},
                      u""},
        ExtensionCase{"InvalidInternationalDomainIsRefused",
                      {"SMTPUTF8"},
                      [](MailItem& item, SmtpOptions&) { item.To = W("bob@-例え.jp"); },
                      "",
                      {},
                      W("RCPT TO failed\nPlease check destination address\n\nbob@-例え.jp")}),
    [](const ::testing::TestParamInfo<ExtensionCase>& row) { return std::string(row.param.name); });

// A refusal shows the server's whole reply; with ENHANCEDSTATUSCODES also
// what its status code means, kept whole when the text is cut.
TEST_F(SmtpFixture, RefusalShowsTheWholeReplyAndTheEnhancedCode) {
    // Enhanced status codes are learnt from the EHLO reply only; after HELO the session would not
    // know that the server uses them.
    options.greetWithEhlo = true;
    const struct {
        const char* name;
        const char* offered;
        // The lines of one reply. The session joins them: the code and "5.1.1" of the second line
        // are dropped, and "User unknown" follows the first line after a space.
        std::vector<std::string> refusal;
        // In the long case 49 characters of reason, 10 of code and status and 69 of meaning leave
        // room for 127 of the 300 x, which makes 255. The server's text is cut, the meaning is
        // not.
        std::u16string error;
    } cases[] = {
        {"Enhanced",
         "ENHANCEDSTATUSCODES",
         {"550-5.1.1 <bob@rorur.test>: Recipient address rejected:", "550 5.1.1 User unknown"},
         u"RCPT TO failed\nPlease check destination address\n\n550 5.1.1 <bob@rorur.test>: Recipient address "
         u"rejected: User unknown\n5.1.1 Bad destination mailbox address (permanent failure)"},
        {"NotOffered",
         "8BITMIME",
         {"550-5.1.1 <bob@rorur.test>: Recipient address rejected:", "550 5.1.1 User unknown"},
         u"RCPT TO failed\nPlease check destination address\n\n550 5.1.1 <bob@rorur.test>: Recipient address "
         u"rejected: User unknown"},
        // 255 characters in all.
        {"LongReplyKeepsTheMeaning",
         "ENHANCEDSTATUSCODES",
         {"452 4.2.2 " + std::string(300, 'x')},
         u"RCPT TO failed\nPlease check destination address\n\n452 4.2.2 " + std::u16string(127, u'x') +
             u"\n4.2.2 Mailbox full (temporary failure: sending again later may work)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailItemPtr item = Mail(u"bob@rorur.test");
        SmtpSession session = Session(item);
        Transcript t = {{"220 ready", "EHLO rorur.test\r\n"},
                        {"250-mx", ""},
                        {std::string("250 ") + c.offered, "RSET\r\n"},
                        {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                        {"250 ok", "RCPT TO:<bob@rorur.test>\r\n"}};
        // The lines before the last are only collected. The session answers with QUIT when the
        // reply is complete, so the text can hold all of it.
        for (std::size_t i = 0; i + 1 < c.refusal.size(); ++i) t.push_back({c.refusal[i], ""});
        t.push_back({c.refusal.back(), "QUIT\r\n"});
        const ScriptEnd end = RunTranscript(session, t);
        EXPECT_EQ(end.error, c.error);
        EXPECT_LE(end.error.size(), kSessionErrorMax);
    }
}

// A greeting with HELO learns nothing of the server's extensions: a mail
// that needs SMTPUTF8 greets with EHLO, the sender's own domain in its ASCII
// form, while MAIL FROM carries the address as typed.
TEST_F(SmtpFixture, Utf8AddressGreetsWithEhloInTheAsciiForm) {
    // The greeting uses the domain of this address, and EHLO is sent in ASCII before the server
    // has offered anything. Later the mail needs SMTPUTF8 for the recipient, so the sender's
    // domain goes in UTF-8 too and not in the xn-- form.
    Account().MailAddress = W("alice@例え.jp");
    SmtpSession session = Session(Mail(W("josé@rorur.test")));
    RunTranscript(session, {{"220 ready", "EHLO xn--r8jz45g.jp\r\n"},
                            {"250-mx", ""},
                            {"250 SMTPUTF8", "RSET\r\n"},
                            {"250 ok", "MAIL FROM:<alice@\xE4\xBE\x8B\xE3\x81\x88.jp> SMTPUTF8\r\n"},
                            {"250 ok", "RCPT TO:<jos\xC3\xA9@rorur.test>\r\n"}});
}

// In the continuing mode a later mail that needs SMTPUTF8 makes the greeting
// EHLO too, so that it can go over the same connection.
TEST_F(SmtpFixture, LaterMailNeedingSmtpUtf8GreetsWithEhlo) {
    // Nothing in this mail calls for EHLO and greetWithEhlo is unset, so the greeting can come
    // only from the mail behind it. Its own MAIL FROM stays without SMTPUTF8.
    MailItemPtr first = Mail(u"b1@rorur.test");
    MailItemPtr second = Mail(W("josé@rorur.test"));
    SmtpSession session = Session(first, SmtpEndMode::Continue);
    DataText(session, {{"220 ready", "EHLO rorur.test\r\n"},
                       {"250-mx", ""},
                       {"250 SMTPUTF8", "RSET\r\n"},
                       {"250 ok", "MAIL FROM:<alice@rorur.test>\r\n"},
                       {"250 ok", "RCPT TO:<b1@rorur.test>\r\n"},
                       {"250 ok", "DATA\r\n"}});
    // SMTPUTF8 is stated for the second mail alone: the offer is remembered for the connection,
    // the need is decided for each mail.
    RunTranscript(session, {{"250 queued", "RSET\r\n"},
                            {"250 ok", "MAIL FROM:<alice@rorur.test> SMTPUTF8\r\n"},
                            {"250 ok", "RCPT TO:<jos\xC3\xA9@rorur.test>\r\n"}});
    EXPECT_EQ(first->status, MailStatus::Sent);
    // A single mail without such an address greets as ever.
    SmtpSession single = Session(Mail(u"b3@rorur.test"));
    // The second mail still lies in the outbox, but in the single mode the session looks only at
    // the one it was given, so HELO is enough.
    RunTranscript(single, {{"220 ready", "HELO rorur.test\r\n"}});
}

// In the continuing mode a mail too large for the server is refused before
// its RSET; the one sent before it stays sent.
TEST_F(SmtpFixture, OversizedNextMailIsRefusedBeforeItsEnvelope) {
    options.greetWithEhlo = true;
    MailItemPtr first = Mail(u"b1@rorur.test");
    MailItemPtr second = Mail(u"b2@rorur.test");
    // 3002 characters of body alone are above the limit of 2000 the server states below, while the
    // first mail fits.
    second->Body = std::u16string(3000, u'x') + u"\r\n";
    SmtpMessage built;
    std::u16string error;
    // A build writes the Message-Id and date into the item it is given, so the trial build works
    // on a copy and leaves the first mail as it was.
    MailItem copy = *first;
    ASSERT_TRUE(SmtpMessageBuild(Account(), copy, options, SmtpTransfer{}, *options.Now, built, error));
    // The expected MAIL FROM needs the size as a number. Taking it from the same build functions
    // keeps the test free of a figure that changes with each header line.
    const std::string size = std::to_string(SmtpMessageSize(built));
    SmtpSession session = Session(first, SmtpEndMode::Continue);
    DataText(session, {{"220 ready", "EHLO rorur.test\r\n"},
                       {"250-mx", ""},
                       {"250 SIZE 2000", "RSET\r\n"},
                       {"250 ok", "MAIL FROM:<alice@rorur.test> SIZE=" + size + "\r\n"},
                       {"250 ok", "RCPT TO:<b1@rorur.test>\r\n"},
                       {"250 ok", "DATA\r\n"}});
    // The first mail is settled by "250 queued" in the same step in which the second is found too
    // large, so QUIT stands where its RSET would.
    const ScriptEnd end = RunTranscript(session, {{"250 queued", "QUIT\r\n"}});
    EXPECT_EQ(end.result, StepResult::Stop);
    // A prefix test: it fixes the reason and the first two digits of the size, and leaves the rest
    // of the text open.
    EXPECT_EQ(end.error.rfind(u"Mail too large for the server\nThe mail is 34", 0), 0u) << Narrow(end.error);
    EXPECT_EQ(first->status, MailStatus::Sent);
    EXPECT_EQ(second->mark, MailMark::SendError);
}

// The second argument is the best mechanism found so far, so the lines of one reply can be fed in
// turn. CRAM-MD5 is taken before LOGIN and PLAIN wherever it stands in the line, and small letters
// and "=" are accepted. A line with no known mechanism, with another keyword or with the bare code
// returns the earlier result unchanged.
TEST(SmtpAuthLineTest, ReadsTheMechanismByPreference) {
    EXPECT_EQ(SmtpAuthLine("250-AUTH LOGIN PLAIN CRAM-MD5", SmtpAuthMechanism::NoneSeen), SmtpAuthMechanism::CramMd5);
    EXPECT_EQ(SmtpAuthLine("250-auth=login", SmtpAuthMechanism::NoneSeen), SmtpAuthMechanism::Login);
    EXPECT_EQ(SmtpAuthLine("250 AUTH PLAIN", SmtpAuthMechanism::NoneSeen), SmtpAuthMechanism::Plain);
    EXPECT_EQ(SmtpAuthLine("250-AUTH GSSAPI", SmtpAuthMechanism::Login), SmtpAuthMechanism::Login);
    EXPECT_EQ(SmtpAuthLine("250-8BITMIME", SmtpAuthMechanism::Plain), SmtpAuthMechanism::Plain);
    EXPECT_EQ(SmtpAuthLine("250", SmtpAuthMechanism::NoneSeen), SmtpAuthMechanism::NoneSeen);
}

}  // namespace
}  // namespace rorur::test
