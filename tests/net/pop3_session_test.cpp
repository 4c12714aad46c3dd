// The POP3 check and update sessions, driven by scripted transcripts.
#include "net/pop3_session.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/utf8.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_update.h"
#include "net/session_script.h"

namespace rorur::test {
namespace {

// A message as the server sends it, one line a row; the last row is the
// "." with `next` as the client's answer.
void AddMessage(Transcript& t, int id, const std::string& next, const std::string& subject = "Hello") {
    // An empty second field means that the client must send nothing after this line. The answer is
    // expected only once the closing dot has arrived.
    t.push_back({"+OK message follows", ""});
    t.push_back({"Message-Id: <m" + std::to_string(id) + "@example.org>", ""});
    t.push_back({"From: Ann <ann@example.org>", ""});
    t.push_back({"Subject: " + subject, ""});
    t.push_back({"Date: Mon, 3 Sep 2001 09:05:07 +0000", ""});
    t.push_back({"", ""});
    t.push_back({"Body line of " + std::to_string(id), ""});
    // Sent with its dot doubled, as POP3 requires for a line that begins with one.
    t.push_back({"..dot line", ""});
    t.push_back({".", next});
}

// Has to stay in step with the Message-Id line AddMessage writes: the tests use it to say which
// message an item or LastMessageId stands for.
std::string Id(int id) { return "<m" + std::to_string(id) + "@example.org>"; }

// Makes an item as an earlier check would have left it: header only, no body and no Size. The
// missing Size matters for updates, because without it the session does not ask LIST to compare
// sizes.
MailItemPtr ListedItem(int no, int id, const std::string& uidl) {
    auto item = std::make_shared<MailItem>();
    item->serverNumber = no;
    item->MessageId = StrToWide(Id(id));
    item->UIDL = StrToWide(uidl);
    // Differs from the "Hello" of AddMessage, so a test can tell whether an item was filled again
    // from the server.
    item->Subject = u"old";
    return item;
}

// GoogleTest builds a new fixture for each test, so the boxes, events and options start fresh. A
// test sets up box and options first and calls Check() or Update() afterwards.
struct PopFixture : ::testing::Test {
    MailBox box;
    MailBox savebox;
    RecordingEvents events;
    PopOptions options;

    PopFixture() {
        box.Name = u"Home";
        box.User = u"alice";
        box.Pass = u"secret";
        box.NoPipelining = true;  // commands one at a time; pipelining has its own tests
    }
    void Add(MailItemPtr item) { MailBoxAppend(box, std::move(item)); }
    PopCheckSession Check() { return PopCheckSession(box, savebox, options, events); }
    PopUpdateSession Update() { return PopUpdateSession(box, savebox, options, events); }
};

// Ends with the password sent and its reply still due, so the transcript appended to it begins
// with the answer to PASS. There is no CAPA row because the fixture turns pipelining off.
const Transcript kLogin = {
    {"+OK Dovecot ready. <1.2@host>", "USER alice\r\n"},
    {"+OK", "PASS secret\r\n"},
};

Transcript WithLogin(const Transcript& rest) {
    Transcript t = kLogin;
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

// --- login and the error texts ------------------------------------------------

struct PopErrorCase {
    const char* name;
    std::function<void(MailBox&)> setup;
    Transcript transcript;
    std::u16string error;
};
// Test names print the row's name, not its bytes.
void PrintTo(const PopErrorCase& c, std::ostream* os) { *os << c.name; }

// Combines the ready-made box of PopFixture with a row of the table, so a row's setup needs to
// change just the setting it is about.
class PopErrors : public PopFixture, public ::testing::WithParamInterface<PopErrorCase> {};

TEST_P(PopErrors, FailsWithItsTextAndQuits) {
    const PopErrorCase& c = GetParam();
    // Runs before the session is made; rows with nullptr keep the fixture's working login.
    if (c.setup) c.setup(box);
    PopCheckSession session = Check();
    const ScriptEnd end = RunTranscript(session, c.transcript);
    EXPECT_EQ(end.result, StepResult::Stop);
    EXPECT_EQ(end.error, c.error);
    EXPECT_EQ(session.Phase(), SessionPhase::Failed);
}

// 305 characters in all. With the 23 of "Response not analysed" and its two line feeds in front,
// the cut at 255 leaves 232 characters of the reply, so the limit covers the whole error text and
// not the reply alone.
const std::string kLongReply = "-ERR " + std::string(300, 'x');

// A text caused by a server reply is followed by an empty line and that reply. Settings that
// cannot work end the session at the greeting, before USER is sent: a line break in the user name
// would otherwise end the USER line and begin a second command, here DELE 1. A response code that
// the session does not single out, such as XYZ, falls back to the text for wrong credentials.
// RetrRefusedAfterTop shows that a refused TOP is not an error while RETR is still to be tried.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, PopErrors,
    ::testing::Values(
        PopErrorCase{"GreetingRefused", nullptr, {{"-ERR busy", "QUIT\r\n"}}, u"Response not analysed\n\n-ERR busy"},
        PopErrorCase{"NoUser", [](MailBox& b) { b.User.reset(); }, {{"+OK hi", "QUIT\r\n"}}, u"No username set"},
        PopErrorCase{"NoPassword", [](MailBox& b) { b.Pass = u""; }, {{"+OK hi", "QUIT\r\n"}}, u"No password set"},
        PopErrorCase{"UserWithLineBreak",
                     [](MailBox& b) { b.User = u"alice\r\nDELE 1"; },
                     {{"+OK hi", "QUIT\r\n"}},
                     u"Username or password holds a line break"},
        PopErrorCase{"ApopWithoutTimestamp",
                     [](MailBox& b) { b.APOP = true; },
                     {{"+OK ready", "QUIT\r\n"}},
                     u"Server does not accept APOP"},
        PopErrorCase{"UserRefused",
                     nullptr,
                     {{"+OK hi", "USER alice\r\n"}, {"-ERR who", "QUIT\r\n"}},
                     u"Account was not accepted\n\n-ERR who"},
        PopErrorCase{"WrongPassword", nullptr, WithLogin({{"-ERR [AUTH] Authentication failed.", "QUIT\r\n"}}),
                     u"Username or password error\n\n-ERR [AUTH] Authentication failed."},
        // Response codes (RFC 2449): a refusal for now or for good is not a wrong password.
        PopErrorCase{"LoginDelay", nullptr,
                     WithLogin({{"-ERR [LOGIN-DELAY] Logins must be at least 1 minute apart", "QUIT\r\n"}}),
                     u"The server refused the login for now; it will be tried again later\n\n"
                     u"-ERR [LOGIN-DELAY] Logins must be at least 1 minute apart"},
        PopErrorCase{
            "InUse", nullptr, WithLogin({{"-ERR [IN-USE] Mailbox locked", "QUIT\r\n"}}),
            u"The server refused the login for now; it will be tried again later\n\n-ERR [IN-USE] Mailbox locked"},
        PopErrorCase{
            "SysTemp", nullptr, WithLogin({{"-ERR [SYS/TEMP] Try later", "QUIT\r\n"}}),
            u"The server refused the login for now; it will be tried again later\n\n-ERR [SYS/TEMP] Try later"},
        PopErrorCase{"SysPerm", nullptr, WithLogin({{"-ERR [SYS/PERM] Account disabled", "QUIT\r\n"}}),
                     u"The server refused the login\n\n-ERR [SYS/PERM] Account disabled"},
        PopErrorCase{"InUseOnUser",
                     nullptr,
                     {{"+OK hi", "USER alice\r\n"}, {"-ERR [IN-USE] busy", "QUIT\r\n"}},
                     u"The server refused the login for now; it will be tried again later\n\n-ERR [IN-USE] busy"},
        PopErrorCase{"UnknownCodeIsCredentials", nullptr, WithLogin({{"-ERR [XYZ] no", "QUIT\r\n"}}),
                     u"Username or password error\n\n-ERR [XYZ] no"},
        PopErrorCase{"StatRefused", nullptr, WithLogin({{"+OK in", "STAT\r\n"}, {"-ERR no", "QUIT\r\n"}}),
                     u"STAT was not accepted\n\n-ERR no"},
        PopErrorCase{"StatNegativeCount", nullptr, WithLogin({{"+OK in", "STAT\r\n"}, {"+OK -4 0", "QUIT\r\n"}}),
                     u"STAT was not accepted\n\n+OK -4 0"},
        PopErrorCase{"StatCountBeyondAnyList", nullptr,
                     WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 2147483647 0", "QUIT\r\n"}}),
                     u"STAT was not accepted\n\n+OK 2147483647 0"},
        PopErrorCase{"ReplyCutTo255",
                     nullptr,
                     {{kLongReply, "QUIT\r\n"}},
                     (u"Response not analysed\n\n" + StrToWide(kLongReply)).substr(0, 255)},
        PopErrorCase{"RetrRefusedAfterTop", nullptr,
                     WithLogin({{"+OK in", "STAT\r\n"},
                                {"+OK 1 300", "UIDL\r\n"},
                                {"-ERR no uidl", "LIST 1\r\n"},
                                {"+OK 1 300", "TOP 1 100\r\n"},
                                {"-ERR no top", "RETR 1\r\n"},
                                {"-ERR no retr", "QUIT\r\n"}}),
                     u"RETR was not accepted\n\n-ERR no retr"},
        PopErrorCase{
            "UidlLinesBeyondCount",
            [](MailBox& b) {
                // LastNo above the STAT count of 1 sends the check straight to the whole UIDL
                // list. Its second line exceeds the announced count, and the session must stop
                // there instead of storing it.
                b.LastNo = 3;
                b.LastMessageId = Id(3);
            },
            WithLogin(
                {{"+OK in", "STAT\r\n"}, {"+OK 1 300", "UIDL\r\n"}, {"+OK", ""}, {"1 a", ""}, {"2 b", "QUIT\r\n"}}),
            u"Memory Allocation error"}),
    [](const ::testing::TestParamInfo<PopErrorCase>& row) { return std::string(row.param.name); });

// The transcript proves that the real password goes out on the wire, and the events prove that it
// is replaced by asterisks where it is shown.
TEST_F(PopFixture, PasswordsAreMaskedWhereShown) {
    PopCheckSession session = Check();
    RunTranscript(session, WithLogin({{"+OK in", "STAT\r\n"}}));
    EXPECT_TRUE(events.WasShown(u"PASS ****"));
    EXPECT_TRUE(events.WasShown(u"STAT\r\n"));
    // Looks through each recorded text, so a password that leaked into some other line would be
    // found too.
    for (const auto& text : events.shown) EXPECT_EQ(text.find(u"secret"), std::u16string::npos);
}

TEST_F(PopFixture, ApopSendsTheDigestOfTimestampAndPassword) {
    // The example exchange of RFC 1939.
    box.APOP = true;
    // The digest is the MD5 of the timestamp, angle brackets included, followed directly by the
    // password, in lower-case hex. A change to either one, even of a single character, gives
    // another digest.
    box.User = u"mrose";
    box.Pass = u"tanstaaf";
    PopCheckSession session = Check();
    RunTranscript(session, {{"+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>",
                             "APOP mrose c4c9334bac560ecc979e58001b3e22fb\r\n"},
                            {"+OK maildrop has 1 message", "STAT\r\n"}});
    EXPECT_TRUE(events.WasShown(u"APOP ****"));
}

TEST_F(PopFixture, PasswordFallsBackToTheKeptThenTheTypedOne) {
    // An unset Pass makes the session use TmpPass; once that is unset as well, TypedPassword from
    // the options is sent. Each step needs a new session because the password goes out during the
    // login.
    box.Pass.reset();
    box.TmpPass = u"kept";
    PopCheckSession kept = Check();
    RunTranscript(kept, {{"+OK", "USER alice\r\n"}, {"+OK", "PASS kept\r\n"}});
    box.TmpPass.reset();
    options.TypedPassword = u"typed";
    PopCheckSession typed = Check();
    RunTranscript(typed, {{"+OK", "USER alice\r\n"}, {"+OK", "PASS typed\r\n"}});
}

// The reply to PASS is answered with QUIT where a normal check would send STAT, so the mailbox is
// not looked at. The session is finished once the goodbye has been read.
TEST_F(PopFixture, LoginOnlyQuitsAfterTheLogin) {
    options.LoginOnly = true;
    PopCheckSession session = Check();
    RunTranscript(session, WithLogin({{"+OK in", "QUIT\r\n"}, {"+OK bye", ""}}));
    EXPECT_EQ(session.Phase(), SessionPhase::Finished);
    EXPECT_TRUE(events.WasShown(u"+OK bye"));
}

// --- the check ---------------------------------------------------------------

TEST_F(PopFixture, EmptyServerEmptiesTheList) {
    // A count of 0 needs no UIDL to be understood: the one listed item goes, LastNo returns to 0
    // and the session quits directly after STAT.
    Add(ListedItem(1, 1, "u1"));
    box.LastNo = 1;
    box.LastMessageId = Id(1);
    PopCheckSession session = Check();
    RunTranscript(session, WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 0 0", "QUIT\r\n"}}), true);
    EXPECT_EQ(box.Items.size(), 0u);
    EXPECT_EQ(box.LastNo, 0);
    EXPECT_EQ(events.cleared, 1);
}

// A downloaded body is the user's mail: when the server stops listing it
// (it answers that it holds nothing, or another program deleted it), it is
// handed over before it leaves the list, unless the user marked it for
// deletion. Header-only items just go.
TEST_F(PopFixture, DownloadedMailTheServerNoLongerListsIsHandedOver) {
    // Item 1 is complete, item 2 is complete but marked for deletion, and item 3 has its header
    // alone. Of the three, item 1 is the one whose loss would matter to the user. Replacing the
    // box drops the fixture's settings, so the login and NoPipelining are set again.
    const auto fill = [this] {
        box = MailBox();
        box.User = u"alice";
        box.Pass = u"secret";
        box.NoPipelining = true;
        for (int i = 1; i <= 3; ++i) Add(ListedItem(i, i, "u" + std::to_string(i)));
        box.Items[0]->complete = true;
        box.Items[1]->complete = true;
        box.Items[1]->mark = MailMark::Delete;
        box.LastNo = 3;
        box.LastMessageId = Id(3);
        events.unlisted.clear();
    };
    fill();
    PopCheckSession empty = Check();
    RunTranscript(empty, WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 0 0", "QUIT\r\n"}}));
    EXPECT_EQ(box.Items.size(), 0u);
    ASSERT_EQ(events.unlisted.size(), 1u);
    EXPECT_EQ(events.unlisted[0]->MessageId, StrToWide(Id(1)));

    // Another program deleted all but the third.
    fill();
    PopCheckSession moved = Check();
    // The server holds 1 message against a LastNo of 3, so the check asks for all ids and finds u3
    // under number 1. Item 3 is renumbered, items 1 and 2 leave, and again only the first is
    // handed over.
    RunTranscript(
        moved,
        WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 1 300", "UIDL\r\n"}, {"+OK", ""}, {"1 u3", ""}, {".", "QUIT\r\n"}}));
    ASSERT_EQ(box.Items.size(), 1u);
    EXPECT_EQ(box.Items[0]->serverNumber, 1);
    ASSERT_EQ(events.unlisted.size(), 1u);
    EXPECT_EQ(events.unlisted[0]->MessageId, StrToWide(Id(1)));
}

// The server's count equals LastNo, so it is enough to ask whether message 5 is still the one
// remembered. If it is, the check quits without listing anything.
TEST_F(PopFixture, SameLastMessageMeansNothingNew) {
    for (int i = 1; i <= 5; ++i) Add(ListedItem(i, i, "u" + std::to_string(i)));
    box.LastNo = 5;
    box.LastMessageId = Id(5);
    // By its unique id where the item has one, else by its Message-Id.
    PopCheckSession byId = Check();
    RunTranscript(byId, WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 5 1500", "UIDL 5\r\n"}, {"+OK 5 u5", "QUIT\r\n"}}));
    box.Items[4]->UIDL.reset();
    PopCheckSession byMessageId = Check();
    // TOP with 0 lines fetches just the header, which is enough to compare the Message-Id with
    // LastMessageId.
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 5 1500", "TOP 5 0\r\n"}});
    AddMessage(t, 5, "QUIT\r\n");
    RunTranscript(byMessageId, t);
    EXPECT_EQ(box.Items.size(), 5u);
    EXPECT_EQ(events.newMail, 0);
    EXPECT_FALSE(box.NewMail);
}

TEST_F(PopFixture, NewMailAfterTheLastKnownIsListed) {
    Add(ListedItem(1, 1, "u1"));
    box.Items[0]->isNew = true;
    box.LastNo = 1;
    box.LastMessageId = Id(1);
    // Becomes the line count of TOP: the transcript expects "TOP 2 10" where the default would
    // give 100.
    options.ListGetLine = 10;
    PopCheckSession session = Check();
    // First message 1 is confirmed by its id, then the ids are read in one list because two of the
    // three messages are new. Known numbers in that list cost nothing more; LIST and TOP start at
    // message 2.
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 3 900", "UIDL 1\r\n"}, {"+OK 1 u1", "UIDL\r\n"}});
    t.insert(
        t.end(),
        {{"+OK", ""}, {"1 u1", ""}, {"2 u2", ""}, {"3 u3", ""}, {".", "LIST 2\r\n"}, {"+OK 2 321", "TOP 2 10\r\n"}});
    AddMessage(t, 2, "LIST 3\r\n", "=?ISO-8859-1?Q?Caf=E9?=");
    t.push_back({"+OK 3 999999", "TOP 3 10\r\n"});
    AddMessage(t, 3, "QUIT\r\n");
    RunTranscript(session, t, true);
    ASSERT_EQ(box.Items.size(), 3u);
    const MailItem& second = *box.Items[1];
    EXPECT_EQ(second.serverNumber, 2);
    EXPECT_TRUE(second.isNew);
    // TOP brought part of the message, so the item stays incomplete although it already has a body
    // excerpt. Its size comes from the LIST reply.
    EXPECT_FALSE(second.complete);
    EXPECT_EQ(second.UIDL, u"u2");
    EXPECT_EQ(second.Size, u"321");
    EXPECT_EQ(second.Subject, W("Café"));
    EXPECT_FALSE(box.Items[0]->isNew) << "the earlier arrival was acknowledged";
    EXPECT_EQ(box.LastNo, 3);
    EXPECT_EQ(box.LastMessageId, Id(3));
    EXPECT_TRUE(box.NewMail);
    EXPECT_EQ(events.newMail, 2);
    EXPECT_EQ(events.added.size(), 2u);
    EXPECT_EQ(events.expected, 3);
}

// With 2 new messages among 101, two single UIDL questions replace a list of 101 lines. Each id is
// asked just before its message's LIST and TOP.
TEST_F(PopFixture, FewNewInALargeMailboxAskTheirIdsOneByOne) {
    Add(ListedItem(99, 99, "u99"));
    box.LastNo = 99;
    box.LastMessageId = Id(99);
    PopCheckSession session = Check();
    Transcript t =
        WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 101 30000", "UIDL 99\r\n"}, {"+OK 99 u99", "UIDL 100\r\n"}});
    t.insert(t.end(), {{"+OK 100 u100", "LIST 100\r\n"}, {"+OK 100 300", "TOP 100 100\r\n"}});
    AddMessage(t, 100, "UIDL 101\r\n");
    // A refused id is not an error for the check: it goes on with LIST 101 and lists the message
    // without one.
    t.insert(t.end(), {{"-ERR not now", "LIST 101\r\n"}, {"+OK 101 300", "TOP 101 100\r\n"}});
    AddMessage(t, 101, "QUIT\r\n");
    RunTranscript(session, t);
    ASSERT_EQ(box.Items.size(), 3u);
    EXPECT_EQ(box.Items[1]->UIDL, u"u100");
    EXPECT_FALSE(box.Items[2]->UIDL) << "a refused UIDL n leaves the message's own X-UIDL (none)";
}

TEST_F(PopFixture, UnacknowledgedArrivalsKeepTheirNewFlag) {
    Add(ListedItem(1, 1, "u1"));
    box.Items[0]->isNew = true;
    box.LastNo = 1;
    box.LastMessageId = Id(1);
    // Tells the check that the user has not yet looked at the last arrivals. In that case the flag
    // set by an earlier check must survive the next one, even when more mail arrives.
    events.unacknowledged = true;
    PopCheckSession session = Check();
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 2 900", "UIDL 1\r\n"}, {"+OK 1 u1", "UIDL\r\n"}});
    // The refused UIDL list does no harm here, since message 1 was confirmed by its own id;
    // message 2 is simply listed without one.
    t.insert(t.end(), {{"-ERR", "LIST 2\r\n"}, {"+OK 2 300", "TOP 2 100\r\n"}});
    AddMessage(t, 2, "QUIT\r\n");
    RunTranscript(session, t);
    EXPECT_TRUE(box.Items[0]->isNew);
}

// With 4 messages on the server, number 5 cannot be asked about, so the check skips that question
// and matches the whole list by id.
TEST_F(PopFixture, FewerMessagesThanLastNoGoesStraightToUidl) {
    for (int i = 1; i <= 5; ++i) Add(ListedItem(i, i, "u" + std::to_string(i)));
    box.LastNo = 5;
    box.LastMessageId = Id(5);
    PopCheckSession session = Check();
    // Messages 2 and 4 went behind the client's back; a new one came.
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"},
                              {"+OK 4 1200", "UIDL\r\n"},
                              {"+OK", ""},
                              {"1 u1", ""},
                              {"2 u3", ""},
                              {"3 u5", ""},
                              {"4 u6", ""},
                              {".", "LIST 4\r\n"},
                              {"+OK 4 300", "TOP 4 100\r\n"}});
    AddMessage(t, 6, "QUIT\r\n");
    RunTranscript(session, t, true);
    ASSERT_EQ(box.Items.size(), 4u);
    std::vector<int> numbers;
    for (std::size_t i = 0; i < box.Items.size(); ++i) numbers.push_back(box.Items[i]->serverNumber);
    // By id, u1 stays at 1, u3 moves to 2 and u5 to 3; u2 and u4 are no longer listed and leave,
    // which makes the two removals. u6 is unknown, so message 4 alone is fetched.
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(box.Items[1]->MessageId, StrToWide(Id(3)));
    EXPECT_EQ(box.Items[3]->UIDL, u"u6");
    EXPECT_EQ(events.removed, 2);
    EXPECT_EQ(box.LastNo, 4);
}

// The count equals LastNo, yet number 2 now answers u9 instead of u2. Equal counts therefore do
// not prove that nothing changed: one message went and another came.
TEST_F(PopFixture, ChangedLastMessageResynchronises) {
    Add(ListedItem(1, 1, "u1"));
    Add(ListedItem(2, 2, "u2"));
    box.LastNo = 2;
    box.LastMessageId = Id(2);
    PopCheckSession session = Check();
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 2 600", "UIDL 2\r\n"}, {"+OK 2 u9", "UIDL\r\n"}});
    t.insert(t.end(), {{"+OK", ""}, {"1 u2", ""}, {"2 u9", ""}, {".", "LIST 2\r\n"}, {"+OK 2 300", "TOP 2 100\r\n"}});
    AddMessage(t, 9, "QUIT\r\n");
    RunTranscript(session, t);
    ASSERT_EQ(box.Items.size(), 2u);
    // The known message keeps its entry and gets number 1, while u1, absent from the list, is
    // gone. Message 9 is the one that had to be fetched.
    EXPECT_EQ(box.Items[0]->MessageId, StrToWide(Id(2)));
    EXPECT_EQ(box.Items[0]->serverNumber, 1);
    EXPECT_EQ(box.Items[1]->MessageId, StrToWide(Id(9)));
}

// The count fell from 2 to 1 and UIDL is refused, so the numbers cannot be matched by id and
// message 1 is fetched. The list must end up with that message once and with no leftover of the
// old entries.
TEST_F(PopFixture, ServerWithoutUidlListsEverythingAgain) {
    Add(ListedItem(1, 1, "u1"));
    Add(ListedItem(2, 2, "u2"));
    box.LastNo = 2;
    box.LastMessageId = Id(2);
    PopCheckSession session = Check();
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"},
                              {"+OK 1 300", "UIDL\r\n"},
                              {"-ERR unknown", "LIST 1\r\n"},
                              {"+OK 1 300", "TOP 1 100\r\n"}});
    AddMessage(t, 2, "QUIT\r\n");
    RunTranscript(session, t);
    ASSERT_EQ(box.Items.size(), 1u);
    EXPECT_EQ(box.Items[0]->MessageId, StrToWide(Id(2)));
    EXPECT_EQ(box.LastNo, 1);
}

// A server with neither TOP nor UIDL: the last known message is told by the
// header of its RETR, and after a change of numbering every message is
// recognised by its Message-Id and size, so known mail is never new again.
TEST_F(PopFixture, WithoutTopAndUidlKnownMailIsRecognised) {
    // Size and Message-Id are the two marks of identity left without unique ids. The items are
    // complete, so losing one of them has to hand its body over.
    const auto listed = [this](int no, int id) {
        auto item = ListedItem(no, id, "");
        item->UIDL.reset();
        item->Size = u"300";
        item->complete = true;
        return item;
    };
    Add(listed(1, 1));
    Add(listed(2, 2));
    box.LastNo = 2;
    box.LastMessageId = Id(2);
    PopCheckSession same = Check();
    // The refusal of TOP leads to a full RETR just to read the header. As it names message 2, the
    // rest is not needed and nothing is listed.
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 2 600", "TOP 2 0\r\n"}, {"-ERR no TOP", "RETR 2\r\n"}});
    AddMessage(t, 2, "QUIT\r\n");
    RunTranscript(same, t);
    EXPECT_EQ(box.Items.size(), 2u);
    EXPECT_EQ(events.newMail, 0);

    // Another program deleted the first message, and a new one came; a
    // message with a known Message-Id but another size is not the known one.
    Add(listed(3, 3));
    box.LastNo = 3;
    box.LastMessageId = Id(3);
    // Kept to compare addresses later: the item must be the very same object, not a new one with
    // equal contents, or its marks and state would be lost.
    const MailItem* second = box.Items[1].get();
    PopCheckSession moved = Check();
    // A new session does not know of the earlier refusal and tries TOP once more. After that
    // refusal it goes to RETR directly for messages 1 to 3.
    t = WithLogin({{"+OK in", "STAT\r\n"}, {"+OK 3 900", "TOP 3 0\r\n"}, {"-ERR no TOP", "RETR 3\r\n"}});
    AddMessage(t, 4, "UIDL\r\n");
    t.insert(t.end(), {{"-ERR no UIDL", "LIST 1\r\n"}, {"+OK 1 300", "RETR 1\r\n"}});
    AddMessage(t, 2, "LIST 2\r\n");
    // One byte more than the 300 on record. The Message-Id is known, but the size differs, so this
    // counts as new mail and the old item 3 is dropped from the list.
    t.push_back({"+OK 2 301", "RETR 2\r\n"});
    AddMessage(t, 3, "LIST 3\r\n");
    t.push_back({"+OK 3 300", "RETR 3\r\n"});
    AddMessage(t, 4, "QUIT\r\n");
    RunTranscript(moved, t, true);
    ASSERT_EQ(box.Items.size(), 3u);
    EXPECT_EQ(box.Items[0].get(), second) << "the known item stays, with its state";
    EXPECT_EQ(box.Items[0]->serverNumber, 1);
    EXPECT_EQ(box.Items[1]->MessageId, StrToWide(Id(3)));
    EXPECT_EQ(box.Items[1]->serverNumber, 2);
    EXPECT_EQ(box.Items[1]->Size, u"301");
    EXPECT_EQ(box.Items[2]->MessageId, StrToWide(Id(4)));
    // Message 3 with its new size and message 4 are the two arrivals; message 2 was fetched again
    // but recognised.
    EXPECT_EQ(events.newMail, 2);
    EXPECT_EQ(box.LastNo, 3);
    EXPECT_EQ(box.LastMessageId, Id(4));
    // The first and the old third left the list; their bodies were handed over.
    ASSERT_EQ(events.unlisted.size(), 2u);
    EXPECT_EQ(events.unlisted[0]->MessageId, StrToWide(Id(1)));
    EXPECT_EQ(events.unlisted[1]->MessageId, StrToWide(Id(3)));
}

// The second message is asked for with RETR at once, so the refusal costs one extra command per
// session and not one per message.
TEST_F(PopFixture, RefusedTopSwitchesToRetrForTheRestOfTheCheck) {
    PopCheckSession session = Check();
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"},
                              {"+OK 2 600", "UIDL\r\n"},
                              {"-ERR", "LIST 1\r\n"},
                              {"+OK 1 300", "TOP 1 100\r\n"},
                              {"-ERR TOP not supported", "RETR 1\r\n"}});
    AddMessage(t, 1, "LIST 2\r\n");
    t.push_back({"+OK 2 300", "RETR 2\r\n"});
    AddMessage(t, 2, "QUIT\r\n");
    RunTranscript(session, t);
    ASSERT_EQ(box.Items.size(), 2u);
    // RETR brought the full text, so both items count as downloaded although this was a plain
    // check.
    EXPECT_TRUE(box.Items[0]->complete);
    EXPECT_TRUE(box.Items[1]->complete);
}

// The item has the id u1 that the server lists, and still the message is fetched again: with
// LastNo at -1 the old list counts for nothing. The subject changes from "old" to "Hello", and the
// item is not doubled.
TEST_F(PopFixture, LastNoMinusOneStartsAfresh) {
    Add(ListedItem(1, 1, "u1"));
    box.LastNo = -1;
    PopCheckSession session = Check();
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"},
                              {"+OK 1 300", "UIDL\r\n"},
                              {"+OK", ""},
                              {"1 u1", ""},
                              {".", "LIST 1\r\n"},
                              {"+OK 1 300", "TOP 1 100\r\n"}});
    AddMessage(t, 1, "QUIT\r\n");
    RunTranscript(session, t);
    ASSERT_EQ(box.Items.size(), 1u);
    EXPECT_EQ(box.Items[0]->Subject, u"Hello");
}

TEST_F(PopFixture, DroppedMessageStillMovesLastNo) {
    // The rule takes effect when filters are switched on for the box and the rule itself is
    // enabled. Its pattern matches the subject "cheap spam" of message 1 and not the "Hello" of
    // message 2.
    box.filtersOn = true;
    auto rule = std::make_unique<Filter>();
    rule->Enable = 1;
    rule->Action = FILTER_NOT_DOWNLOAD;
    rule->Header1 = u"Subject:";
    rule->Content1 = u"*spam*";
    box.Filters.push_back(std::move(rule));
    PopCheckSession session = Check();
    Transcript t = WithLogin(
        {{"+OK in", "STAT\r\n"}, {"+OK 2 600", "UIDL\r\n"}, {"-ERR", "LIST 1\r\n"}, {"+OK 1 300", "TOP 1 100\r\n"}});
    AddMessage(t, 1, "LIST 2\r\n", "cheap spam");
    t.push_back({"+OK 2 300", "TOP 2 100\r\n"});
    AddMessage(t, 2, "QUIT\r\n");
    RunTranscript(session, t);
    ASSERT_EQ(box.Items.size(), 1u);
    EXPECT_EQ(box.Items[0]->serverNumber, 2);
    // LastNo follows the server's numbering, not the length of the list: one item is listed, but
    // two messages have been dealt with. Were the dropped one left out, the next check would take
    // the numbers for shifted.
    EXPECT_EQ(box.LastNo, 2);
    EXPECT_EQ(events.newMail, 1);
}

// --- the update ----------------------------------------------------------------

TEST_F(PopFixture, UpdateDownloadsTheMarkedMessage) {
    // The unmarked first item must not cause a command. For the second the id is confirmed before
    // RETR, so a moved number is noticed before the download begins.
    Add(ListedItem(1, 1, "u1"));
    Add(ListedItem(2, 2, "u2"));
    box.Items[1]->mark = MailMark::Download;
    PopUpdateSession session = Update();
    Transcript t = WithLogin({{"+OK in", "UIDL 2\r\n"}, {"+OK 2 u2", "RETR 2\r\n"}});
    AddMessage(t, 2, "QUIT\r\n");
    RunTranscript(session, t, true);
    const MailItem& item = *box.Items[1];
    EXPECT_TRUE(item.complete);
    EXPECT_EQ(item.status, MailStatus::Unread);
    // The download mark is used up once the body has arrived, so another update would not fetch
    // the message again.
    EXPECT_EQ(item.mark, MailMark::Unread);
    EXPECT_EQ(item.UIDL, u"u2") << "the server's id survives the refill";
    ASSERT_TRUE(item.Body);
    EXPECT_NE(item.Body->Wide().find(u"Body line of 2"), std::u16string::npos);
    EXPECT_TRUE(events.WasShown(u"Receiving..."));
    ASSERT_FALSE(events.progress.empty());
    EXPECT_EQ(events.progress[0], u"28 byte Recv") << "the first line already shows progress";
}

TEST_F(PopFixture, UpdateRefusesAMessageThatIsNoLongerTheSame) {
    Add(ListedItem(1, 1, "u1"));
    box.Items[0]->UIDL.reset();  // listed before unique ids were kept: the Message-Id decides
    box.Items[0]->mark = MailMark::Download;
    PopUpdateSession session = Update();
    // Without a unique id or a size there is nothing to ask beforehand, so RETR goes out directly
    // and the header of the reply is compared.
    Transcript t = WithLogin({{"+OK in", "RETR 1\r\n"}});
    AddMessage(t, 7, "QUIT\r\n");
    const ScriptEnd end = RunTranscript(session, t);
    EXPECT_EQ(end.error, u"Mail numbers not synchronised\n\nNew and existing numbers must agree");
    // The received text belongs to message 7 and must not end up in item 1. The mark stays, so the
    // wish to download is not lost.
    EXPECT_FALSE(box.Items[0]->Body);
    EXPECT_EQ(box.Items[0]->mark, MailMark::Download);
}

// Each row has one listed message, number 1 with the id u1. The transcript begins with the reply
// to PASS.
struct UpdateErrorCase {
    const char* name;
    MailMark mark;  // of the listed message 1
    Transcript transcript;
    std::u16string error;
    const char* size = nullptr;  // of the listed message 1
};
// Test names print the row's name, not its bytes.
void PrintTo(const UpdateErrorCase& c, std::ostream* os) { *os << c.name; }

class PopUpdateErrors : public PopFixture, public ::testing::WithParamInterface<UpdateErrorCase> {};

TEST_P(PopUpdateErrors, FailsBeforeTouchingTheItem) {
    Add(ListedItem(1, 1, "u1"));
    box.Items[0]->mark = GetParam().mark;
    // Rows with a size make the session ask LIST before it looks at the header; rows without one
    // go to TOP directly.
    if (GetParam().size) box.Items[0]->Size = StrToWide(GetParam().size);
    PopUpdateSession session = Update();
    const ScriptEnd end = RunTranscript(session, WithLogin(GetParam().transcript));
    EXPECT_EQ(end.result, StepResult::Stop);
    EXPECT_EQ(end.error, GetParam().error);
    ASSERT_EQ(box.Items.size(), 1u);
    // The mark must outlast the failure, so that a later update can try again.
    EXPECT_EQ(box.Items[0]->mark, GetParam().mark);
    EXPECT_FALSE(box.Items[0]->Body);
}

// Message 8 stands under the number where message 1 is expected, so its Message-Id cannot match.
Transcript OtherMessageThen(Transcript t, const std::string& next) {
    AddMessage(t, 8, next);
    return t;
}

const std::u16string kNotSynchronised = u"Mail numbers not synchronised\n\nNew and existing numbers must agree";

// The login, then a server that gives no unique ids ("UIDL 1" and "UIDL"
// refused), then `rest`.
Transcript WithoutUids(const std::string& next, Transcript rest) {
    // A refused "UIDL 1" may just mean that the message is gone, so the session asks for the whole
    // list as well. The second refusal shows that there are no ids, and next is the first command
    // of the comparison by size or header.
    Transcript t = {{"+OK in", "UIDL 1\r\n"}, {"-ERR no such command", "UIDL\r\n"}, {"-ERR no such command", next}};
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

// The rows cover the ways in which a marked message cannot be confirmed. A size of 301 against 300
// ends the session at LIST, before any header is read, and a refused LIST counts as a message that
// is gone. In NumberingMovesTwice the list gives number 1 to u9 and then to u1; with such an
// answer the session gives up rather than pick a number to delete.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, PopUpdateErrors,
    ::testing::Values(
        UpdateErrorCase{"RetrRefused",
                        MailMark::Download,
                        {{"+OK in", "UIDL 1\r\n"}, {"+OK 1 u1", "RETR 1\r\n"}, {"-ERR gone", "QUIT\r\n"}},
                        u"RETR was not accepted\n\n-ERR gone"},
        UpdateErrorCase{"TopAndRetrRefused", MailMark::Delete,
                        WithoutUids("TOP 1 0\r\n", {{"-ERR no TOP", "RETR 1\r\n"}, {"-ERR no RETR", "QUIT\r\n"}}),
                        u"RETR was not accepted\n\n-ERR no RETR"},
        UpdateErrorCase{"DeleteTargetChanged", MailMark::Delete,
                        OtherMessageThen(WithoutUids("TOP 1 0\r\n", {}), "QUIT\r\n"), kNotSynchronised},
        UpdateErrorCase{"DeleteTargetOfOtherSize", MailMark::Delete,
                        WithoutUids("LIST 1\r\n", {{"+OK 1 301", "QUIT\r\n"}}), kNotSynchronised, "300"},
        UpdateErrorCase{"DownloadTargetGone", MailMark::Download,
                        WithoutUids("LIST 1\r\n", {{"-ERR no such message", "QUIT\r\n"}}), kNotSynchronised, "300"},
        UpdateErrorCase{"NumberingMovesTwice",
                        MailMark::Delete,
                        {{"+OK in", "UIDL 1\r\n"},
                         {"+OK 1 u9", "UIDL\r\n"},
                         {"+OK", ""},
                         {"1 u9", ""},
                         {"1 u1", ""},
                         {".", "QUIT\r\n"}},
                        kNotSynchronised}),
    [](const ::testing::TestParamInfo<UpdateErrorCase>& row) { return std::string(row.param.name); });

TEST_F(PopFixture, UpdateDeletesAndRenumbers) {
    for (int i = 1; i <= 5; ++i) Add(ListedItem(i, i, "u" + std::to_string(i)));
    box.Items[1]->mark = MailMark::Delete;
    box.Items[3]->mark = MailMark::Delete;
    box.MailCnt = 5;
    box.LastNo = 5;
    box.LastMessageId = Id(5);
    PopUpdateSession session = Update();
    // Message 4 is still called 4 after message 2 was deleted: POP3 numbers stay fixed until the
    // session ends. The box is renumbered only afterwards.
    RunTranscript(session,
                  WithLogin({{"+OK in", "UIDL 2\r\n"},
                             {"+OK 2 u2", "DELE 2\r\n"},
                             {"+OK deleted", "UIDL 4\r\n"},
                             {"+OK 4 u4", "DELE 4\r\n"},
                             {"+OK deleted", "QUIT\r\n"}}),
                  true);
    ASSERT_EQ(box.Items.size(), 3u);
    // The remaining messages are 1, 3 and 5, which is 2 * i + 1 for i from 0 to 2, now under the
    // numbers 1 to 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.Items[i]->serverNumber, i + 1);
        EXPECT_EQ(box.Items[i]->MessageId, StrToWide(Id(2 * i + 1)));
    }
    EXPECT_EQ(box.MailCnt, 3);
    // LastNo falls with the deletions from 5 to 3. If it kept its old value, the next check would
    // find fewer messages than expected and have to match the list again.
    EXPECT_EQ(box.LastNo, 3);
    EXPECT_EQ(events.removed, 2);
}

TEST_F(PopFixture, RefusedDeleSendsRsetAndKeepsTheList) {
    Add(ListedItem(1, 1, "u1"));
    Add(ListedItem(2, 2, "u2"));
    box.Items[0]->mark = MailMark::Delete;
    box.Items[1]->mark = MailMark::Delete;
    PopUpdateSession session = Update();
    // The first deletion was accepted, the second is refused. RSET takes the first one back before
    // QUIT could make it final, so keeping both items in the list agrees with the server.
    const ScriptEnd end = RunTranscript(session, WithLogin({{"+OK in", "UIDL 1\r\n"},
                                                            {"+OK 1 u1", "DELE 1\r\n"},
                                                            {"+OK", "UIDL 2\r\n"},
                                                            {"+OK 2 u2", "DELE 2\r\n"},
                                                            {"-ERR locked", "RSET\r\nQUIT\r\n"}}));
    EXPECT_EQ(end.error, u"Deletion failed\n\n-ERR locked");
    EXPECT_EQ(box.Items.size(), 2u);
}

TEST_F(PopFixture, UpdateVerifiesWithRetrWhenTopIsRefused) {
    Add(ListedItem(1, 1, "u1"));
    Add(ListedItem(2, 2, "u2"));
    box.Items[0]->mark = MailMark::Delete;
    box.Items[1]->mark = MailMark::Delete;
    // Without unique ids the header decides, and with TOP refused that header costs a full RETR
    // before each deletion.
    box.Items[0]->UIDL.reset();
    box.Items[1]->UIDL.reset();
    PopUpdateSession session = Update();
    Transcript t = WithLogin({{"+OK in", "TOP 1 0\r\n"}, {"-ERR no TOP", "RETR 1\r\n"}});
    AddMessage(t, 1, "DELE 1\r\n");
    // For message 2 the session goes to RETR without trying TOP again.
    t.push_back({"+OK", "RETR 2\r\n"});
    AddMessage(t, 2, "DELE 2\r\n");
    t.push_back({"+OK", "QUIT\r\n"});
    RunTranscript(session, t);
    EXPECT_EQ(box.Items.size(), 0u);
}

// --- the update when the numbering has moved ----------------------------------

std::vector<std::string> Uids(const MailBox& box) {
    // Writes each item as number and id, such as "1 uC", with nothing after the space where the id
    // is missing. Expects a list without null entries.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        const MailItem& item = *box.Items[i];
        out.push_back(std::to_string(item.serverNumber) + " " + Narrow(item.UIDL.value_or(u"")));
    }
    return out;
}

TEST_F(PopFixture, SharedMessageIdUnderAMovedNumberIsNotDeleted) {
    // A, B, C, D with B and C one Message-Id (a list copy); B is marked, and
    // another client deleted A: under number 2 the server now has C.
    for (int i = 1; i <= 4; ++i) Add(ListedItem(i, i, std::string("u") + "ABCD"[i - 1]));
    // With equal Message-Ids, a comparison of headers alone would accept C in place of B. Only the
    // unique ids uB and uC tell them apart.
    box.Items[1]->MessageId = u"<dup@x>";
    box.Items[2]->MessageId = u"<dup@x>";
    box.Items[1]->mark = MailMark::Delete;
    box.MailCnt = box.LastNo = 4;
    box.LastMessageId = Id(4);
    PopUpdateSession session = Update();
    // Number 2 answers uC instead of uB, so the whole list is read and B is found under number 1.
    // That is the number to delete; DELE 2 would have removed C.
    RunTranscript(session,
                  WithLogin({{"+OK in", "UIDL 2\r\n"},
                             {"+OK 2 uC", "UIDL\r\n"},
                             {"+OK", ""},
                             {"1 uB", ""},
                             {"2 uC", ""},
                             {"3 uD", ""},
                             {".", "DELE 1\r\n"},
                             {"+OK deleted", "QUIT\r\n"}}),
                  true);
    // A went by the other client and B by this update, so C and D move to 1 and 2, and both counts
    // drop from 4 to 2. D is still the last message, hence the unchanged LastMessageId.
    EXPECT_EQ(Uids(box), (std::vector<std::string>{"1 uC", "2 uD"}));
    EXPECT_EQ(box.MailCnt, 2);
    EXPECT_EQ(box.LastNo, 2);
    EXPECT_EQ(box.LastMessageId, Id(4));
}

// Copies of one message that kept its X-UIDL line: a server that takes that
// line for the unique id lists B and C under one id. Their Message-Ids must
// agree as well before a deletion, and a re-synchronisation gives the shared
// id's numbers to B and C in their order.
TEST_F(PopFixture, AUniqueIdSharedByCopiesDeletesOnlyTheMarkedOne) {
    // The list after A is gone: B and C as 1 and 2 under the same id, D as 3.
    const Transcript resync = {{"+OK", ""}, {"1 dup", ""}, {"2 dup", ""}, {"3 uD", ""}};
    const auto with = [](Transcript t, const Transcript& more) {
        t.insert(t.end(), more.begin(), more.end());
        return t;
    };
    const auto message = [](int id, const std::string& next) {
        Transcript t;
        AddMessage(t, id, next);
        return t;
    };
    // In the first case number 3 answers uD, so C is looked up, gets the second "dup" number and
    // is confirmed by its header before DELE 2. In the second case number 2 answers the expected
    // "dup", but the header names message 3, not B; after the list B is found and confirmed under
    // 1.
    const struct {
        const char* name;
        int marked;  // B (1) or C (2); another client deleted A before the update
        Transcript transcript;
        std::vector<std::string> uids;
        std::u16string error;
    } cases[] = {
        {"the marked copy moved down",
         2,
         with(with(with({{"+OK in", "UIDL 3\r\n"}, {"+OK 3 uD", "UIDL\r\n"}}, resync), {{".", "TOP 2 0\r\n"}}),
              with(message(3, "DELE 2\r\n"), {{"+OK deleted", "QUIT\r\n"}})),
         {"1 dup", "2 uD"},
         u""},
        {"the other copy moved under its number",
         1,
         with(with(with({{"+OK in", "UIDL 2\r\n"}, {"+OK 2 dup", "TOP 2 0\r\n"}}, message(3, "UIDL\r\n")), resync),
              with({{".", "TOP 1 0\r\n"}}, with(message(2, "DELE 1\r\n"), {{"+OK deleted", "QUIT\r\n"}}))),
         {"1 dup", "2 uD"},
         u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the items of the previous case have to go. The counters
        // and LastMessageId are set again below.
        MailBoxClear(box);
        for (int i = 1; i <= 4; ++i) Add(ListedItem(i, i, i == 2 || i == 3 ? "dup" : std::string("u") + "ABCD"[i - 1]));
        // marked is an index into Items, not a message number: index 1 is B with number 2, index 2
        // is C with number 3.
        box.Items[static_cast<std::size_t>(c.marked)]->mark = MailMark::Delete;
        box.MailCnt = box.LastNo = 4;
        box.LastMessageId = Id(4);
        PopUpdateSession session = Update();
        const ScriptEnd end = RunTranscript(session, WithLogin(c.transcript), true);
        EXPECT_EQ(end.error, c.error);
        EXPECT_EQ(Uids(box), c.uids);
    }
}

// The marked copy B went behind the client's back, and C, under one id with
// it, now has B's number: nothing is deleted.
TEST_F(PopFixture, AMissingCopyOfASharedIdIsNotTakenForAnother) {
    for (int i = 1; i <= 4; ++i) Add(ListedItem(i, i, i == 2 || i == 3 ? "dup" : std::string("u") + "ABCD"[i - 1]));
    box.Items[1]->mark = MailMark::Delete;
    box.MailCnt = box.LastNo = 4;
    box.LastMessageId = Id(4);
    PopUpdateSession session = Update();
    // The id agrees, but it is shared by two items, so it proves nothing yet. The header then
    // shows message 3 where B, message 2, is expected.
    Transcript t = WithLogin({{"+OK in", "UIDL 2\r\n"}, {"+OK 2 dup", "TOP 2 0\r\n"}});
    AddMessage(t, 3, "UIDL\r\n");
    // The server lists one "dup" for two items. Given out in list order it falls to B, and the
    // second TOP shows message 3 again, so the session stops instead of deleting C.
    t.insert(t.end(), {{"+OK", ""}, {"1 uA", ""}, {"2 dup", ""}, {"3 uD", ""}, {".", "TOP 2 0\r\n"}});
    AddMessage(t, 3, "QUIT\r\n");
    const ScriptEnd end = RunTranscript(session, t, true);
    EXPECT_EQ(end.error, u"Mail numbers not synchronised\n\nNew and existing numbers must agree");
    EXPECT_EQ(box.Items[1]->mark, MailMark::Delete);
}

TEST_F(PopFixture, NumberingMovedBetweenTwoDeletions) {
    // Message 3 went behind the client's back; 1 and 4 are marked.
    for (int i = 1; i <= 4; ++i) Add(ListedItem(i, i, "u" + std::to_string(i)));
    box.Items[0]->mark = MailMark::Delete;
    box.Items[3]->mark = MailMark::Delete;
    box.Items[1]->mark = MailMark::Download;
    box.MailCnt = box.LastNo = 4;
    box.LastMessageId = Id(4);
    PopUpdateSession session = Update();
    // Downloads come before deletions, whatever the order in the list: message 2 is fetched first,
    // then 1 and 4 are dealt with.
    Transcript t = WithLogin({{"+OK in", "UIDL 2\r\n"}, {"+OK 2 u2", "RETR 2\r\n"}});
    AddMessage(t, 2, "UIDL 1\r\n");
    // Message 1 is missing from the relisting because this session has marked it, not because it
    // was lost elsewhere. The session has to keep that apart from message 3, which is really gone,
    // and finds u4 under number 3.
    t.insert(t.end(), {{"+OK 1 u1", "DELE 1\r\n"},
                       {"+OK deleted", "UIDL 4\r\n"},
                       {"-ERR no such message", "UIDL\r\n"},
                       {"+OK", ""},
                       {"2 u2", ""},  // the deleted message 1 is no longer listed
                       {"3 u4", ""},
                       {".", "DELE 3\r\n"},
                       {"+OK deleted", "QUIT\r\n"}});
    RunTranscript(session, t, true);
    // Messages 1 and 4 were deleted here and 3 elsewhere, so message 2 is left alone under number
    // 1. As the old last message is gone, LastMessageId now names message 2.
    EXPECT_EQ(Uids(box), (std::vector<std::string>{"1 u2"}));
    EXPECT_TRUE(box.Items[0]->complete);
    EXPECT_EQ(box.MailCnt, 1);
    EXPECT_EQ(box.LastNo, 1);
    EXPECT_EQ(box.LastMessageId, Id(2));
}

TEST_F(PopFixture, ServerWithoutUidsNeedsSizeAndMessageIdToAgree) {
    Add(ListedItem(1, 1, "u1"));
    box.Items[0]->Size = u"300";
    box.Items[0]->mark = MailMark::Delete;
    PopUpdateSession session = Update();
    // The size is compared first, being the cheaper question, then the Message-Id through TOP.
    // DELE goes out after both agree; a size alone could belong to another message.
    Transcript t = WithLogin(WithoutUids("LIST 1\r\n", {{"+OK 1 300", "TOP 1 0\r\n"}}));
    AddMessage(t, 1, "DELE 1\r\n");
    t.push_back({"+OK deleted", "QUIT\r\n"});
    RunTranscript(session, t);
    EXPECT_EQ(box.Items.size(), 0u);
}

// --- the check finds a list that does not fit the server ------------------------

TEST_F(PopFixture, CheckRenumbersAListThatRanAheadOfLastNo) {
    // The mailbox file was saved after a check, the profile with LastNo not.
    for (int i = 1; i <= 3; ++i) Add(ListedItem(i, i, "u" + std::to_string(i)));
    // The list holds numbers 2 and 3 beyond LastNo. Trusting LastNo would fetch those two again
    // and list them twice, so the check goes to the whole UIDL list without asking about message 1
    // first.
    box.LastNo = 1;
    box.LastMessageId = Id(1);
    PopCheckSession session = Check();
    // All three ids are known, so QUIT follows the list with no LIST or TOP in between.
    RunTranscript(session, WithLogin({{"+OK in", "STAT\r\n"},
                                      {"+OK 3 900", "UIDL\r\n"},
                                      {"+OK", ""},
                                      {"1 u1", ""},
                                      {"2 u2", ""},
                                      {"3 u3", ""},
                                      {".", "QUIT\r\n"}}));
    EXPECT_EQ(Uids(box), (std::vector<std::string>{"1 u1", "2 u2", "3 u3"})) << "nothing listed twice";
    EXPECT_EQ(box.LastNo, 3);
}

TEST_F(PopFixture, CheckRenumbersGhostsLeftByAnUpdate) {
    // The profile was saved after an update deleted 2 and 4, the mailbox file
    // not: the list still holds all five under their old numbers.
    for (int i = 1; i <= 5; ++i) Add(ListedItem(i, i, "u" + std::to_string(i)));
    // LastNo agrees with the server's count of 3, so the count alone would suggest that nothing
    // changed. The five listed items give the mismatch away.
    box.LastNo = 3;
    box.LastMessageId = Id(5);
    PopCheckSession session = Check();
    RunTranscript(session, WithLogin({{"+OK in", "STAT\r\n"},
                                      {"+OK 3 900", "UIDL\r\n"},
                                      {"+OK", ""},
                                      {"1 u1", ""},
                                      {"2 u3", ""},
                                      {"3 u5", ""},
                                      {".", "QUIT\r\n"}}));
    // u2 and u4 are no longer on the server and leave the list; the others take the numbers the
    // server gives them.
    EXPECT_EQ(Uids(box), (std::vector<std::string>{"1 u1", "2 u3", "3 u5"}));
    EXPECT_EQ(box.LastNo, 3);
}

// Before the greeting and after QUIT there is nothing to take back: Stop
// sends nothing, and the driver closes the connection.
TEST_F(PopFixture, StopBeforeTheGreetingOrAfterQuitSendsNothing) {
    options.LoginOnly = true;
    PopCheckSession session = Check();
    std::string sent;
    const auto record = [&sent](const SessionCommand& c) {
        sent += c.bytes;
        return true;
    };
    // No greeting has been read yet, so a Stop at this point must report false and leave sent
    // empty.
    session.SetSender(record);
    EXPECT_EQ(session.Phase(), SessionPhase::Start);
    EXPECT_FALSE(session.Stop());
    RunTranscript(session, WithLogin({{"+OK in", "QUIT\r\n"}}));
    // Set again because running the transcript puts its own sender in place. Without this line, a
    // command sent by the second Stop would not be recorded.
    session.SetSender(record);
    EXPECT_FALSE(session.Stop());
    EXPECT_EQ(sent, "");
}

TEST_F(PopFixture, StopSendsRsetAndQuit) {
    Add(ListedItem(1, 1, "u1"));
    box.Items[0]->mark = MailMark::Delete;
    PopUpdateSession session = Update();
    // Leaves the session logged in and waiting for the reply to UIDL 1, before any DELE was sent.
    RunTranscript(session, WithLogin({{"+OK in", "UIDL 1\r\n"}}));
    std::string sent;
    session.SetSender([&sent](const SessionCommand& c) {
        sent += c.bytes;
        return true;
    });
    EXPECT_TRUE(session.Stop());
    EXPECT_EQ(sent, "RSET\r\nQUIT\r\n");
    EXPECT_TRUE(session.Finished());
    // The wish to delete stays on the item, so a later update can still carry it out.
    EXPECT_EQ(box.Items[0]->mark, MailMark::Delete);
}

// The check and the update are separate machines: the check lists new mail
// and leaves the marks to the update, which asks no STAT and lists nothing.
TEST_F(PopFixture, CheckAndUpdateOfOneBoxDoOnlyTheirOwnWork) {
    Add(ListedItem(1, 1, "u1"));
    Add(ListedItem(2, 2, "u2"));
    box.Items[0]->mark = MailMark::Delete;
    box.Items[1]->mark = MailMark::Download;
    box.LastNo = 2;
    box.LastMessageId = Id(2);
    PopCheckSession check = Check();
    // Message 3 is the new one. Message 2 is asked about just to confirm the last known number,
    // although it is marked for download.
    Transcript listing = WithLogin({{"+OK in", "STAT\r\n"},
                                    {"+OK 3 300", "UIDL 2\r\n"},
                                    {"+OK 2 u2", "UIDL\r\n"},
                                    {"+OK", ""},
                                    {"1 u1", ""},
                                    {"2 u2", ""},
                                    {"3 u3", ""},
                                    {".", "LIST 3\r\n"},
                                    {"+OK 3 100", "TOP 3 100\r\n"}});
    AddMessage(listing, 3, "QUIT\r\n");
    RunTranscript(check, listing);
    ASSERT_EQ(box.Items.size(), 3u);
    EXPECT_EQ(box.Items[0]->mark, MailMark::Delete);
    EXPECT_EQ(box.Items[1]->mark, MailMark::Download);
    EXPECT_FALSE(box.Items[1]->Body);

    PopUpdateSession update = Update();
    // Runs on the list as the check left it: the download of message 2 comes first, then the
    // deletion of message 1. Message 3 has no mark and causes no command.
    Transcript work = WithLogin({{"+OK in", "UIDL 2\r\n"}, {"+OK 2 u2", "RETR 2\r\n"}});
    AddMessage(work, 2, "UIDL 1\r\n");
    work.insert(work.end(), {{"+OK 1 u1", "DELE 1\r\n"}, {"+OK deleted", "QUIT\r\n"}});
    RunTranscript(update, work);
    ASSERT_EQ(box.Items.size(), 2u);
    EXPECT_EQ(box.Items[0]->serverNumber, 1) << "message 2 moved down after the deletion";
    EXPECT_TRUE(box.Items[0]->complete);
    EXPECT_EQ(box.Items[1]->serverNumber, 2);
}

// --- hostile servers ------------------------------------------------------------

TEST_F(PopFixture, EndlessAnswerToTopEndsAtTheMessageLimit) {
    // A small limit keeps the test short. It must still let message 1 pass, so that there is
    // something listed before the session fails.
    options.MessageSizeLimit = 64 * 1024;
    PopCheckSession session = Check();
    Transcript t = WithLogin(
        {{"+OK in", "STAT\r\n"}, {"+OK 2 600", "UIDL\r\n"}, {"-ERR", "LIST 1\r\n"}, {"+OK 1 300", "TOP 1 100\r\n"}});
    AddMessage(t, 1, "LIST 2\r\n");
    t.insert(t.end(), {{"+OK 2 300", "TOP 2 100\r\n"}, {"+OK", ""}, {"Subject: endless", ""}, {"", ""}});
    RunTranscript(session, t);
    std::string sent;
    session.SetSender([&sent](const SessionCommand& c) {
        sent += c.bytes;
        return true;
    });
    std::u16string error;
    // With its line end each line takes 1000 bytes, so the limit of 65536 is passed after about 65
    // of them. That is fewer than the 100 lines asked for, so it is the size and not the line
    // count that ends the session.
    const std::string line(998, 'x');
    int lines = 0;
    while (session.Step(line, error, false) == StepResult::Continue && lines < 1000) ++lines;
    EXPECT_LT(lines, 70) << "the session ends at the limit";
    // The text gives the limit in whole megabytes, and 64 KB rounds down to 0.
    EXPECT_EQ(error, u"Message too large\n\nThe server sent more than the limit of 0 MB for one message");
    EXPECT_EQ(sent, "QUIT\r\n");
    // Message 1 was completed before the failure; the unfinished message 2 is not listed and does
    // not move LastNo.
    ASSERT_EQ(box.Items.size(), 1u) << "what was listed before stays";
    EXPECT_EQ(box.LastNo, 1);
}

TEST_F(PopFixture, LongAnswerToTopKeepsTheHeaderAndTheLinesAsked) {
    options.ListGetLine = 5;
    PopCheckSession session = Check();
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"},
                              {"+OK 1 300", "UIDL\r\n"},
                              {"-ERR", "LIST 1\r\n"},
                              {"+OK 1 300", "TOP 1 5\r\n"},
                              {"+OK", ""},
                              {"Message-Id: <long@x>", ""},
                              {"", ""}});
    // A server that ignores the line count of TOP and sends 5000 lines instead of 5. The session
    // has to read on to the closing dot to stay in step, but need not store what it reads.
    for (int i = 0; i < 5000; ++i) t.push_back({"line " + std::to_string(i), ""});
    t.push_back({".", "QUIT\r\n"});
    RunTranscript(session, t);
    ASSERT_EQ(box.Items.size(), 1u);
    ASSERT_TRUE(box.Items[0]->Body);
    EXPECT_NE(box.Items[0]->Body->Wide().find(u"line 4"), std::u16string::npos);
    EXPECT_EQ(box.Items[0]->Body->Wide().find(u"line 100"), std::u16string::npos) << "not kept";
}

// A line count at the end of what an int holds asks for every line and
// keeps them all; the margin beyond it must not overflow.
TEST_F(PopFixture, TheLargestLineCountKeepsEveryLine) {
    // Any addition to this value overflows a signed int, which is undefined behaviour in C++ and
    // typically turns the limit negative, so that lines would be dropped.
    options.ListGetLine = INT_MAX;
    PopCheckSession session = Check();
    Transcript t = WithLogin({{"+OK in", "STAT\r\n"},
                              {"+OK 1 300", "UIDL\r\n"},
                              {"-ERR", "LIST 1\r\n"},
                              {"+OK 1 300", "TOP 1 2147483647\r\n"}});
    AddMessage(t, 1, "QUIT\r\n");
    RunTranscript(session, t);
    ASSERT_EQ(box.Items.size(), 1u);
    // With this limit the body line must be kept, just as with a small count that covers it.
    EXPECT_NE(box.Items[0]->Body->Wide().find(u"Body line of 1"), std::u16string::npos);
}

TEST_F(PopFixture, FailedSendEndsWithSendError) {
    PopCheckSession session = Check();
    // The first command is the answer to the greeting, so the failure shows up in the very Step
    // that tried to send it, not at the next reply.
    session.SetSender([](const SessionCommand&) { return false; });
    std::u16string error;
    EXPECT_EQ(session.Step("+OK hi", error, false), StepResult::Stop);
    EXPECT_EQ(error, u"Send error");
}

}  // namespace
}  // namespace rorur::test
