// The POP3 check and update sessions against every POP3 server of the tests:
// Dovecot, and Mailutils pop3d, whose messages change size between sessions.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "text/codepage.h"

#include "store/mail_list.h"

#include "net/pop3_session.h"
#include "net/session_driver.h"

#include "peers/peer_client.h"
#include "peers/peer_test_util.h"
#include "peers/peers_env.h"
#include "peers/pop_servers.h"

namespace rorur::peers {
namespace {

// Runs check and update sessions against a real POP3 server, once per row of kPopServers, and
// compares the local mail list with what the server holds. A test delivers numbered messages to
// alice, runs a session over the fixture's box and looks at the items, numbers and events it left.
// The sessions of one test share that box, so what one check leaves is the input of the next, and
// marks can only be set once a check has filled the list. Where a second client takes part, it
// changes the mailbox between two sessions or holds it open during one.
std::string Numbered(int n, int bodyLines = 3, std::string_view extraHeader = {}) {
    std::string m = "Message-Id: <peer" + std::to_string(n) +
                    "@rorur.test>\r\n"
                    "From: Bob <bob@rorur.test>\r\nTo: alice@rorur.test\r\n"
                    "Date: Mon, 3 Sep 2001 09:05:07 +0000\r\nSubject: number " +
                    std::to_string(n) + "\r\n";
    m.append(extraHeader).append("\r\n");
    for (int i = 0; i < bodyLines; ++i) m += "line " + std::to_string(i) + " of message " + std::to_string(n) + "\r\n";
    return m;
}

// Must match the Message-Id line that Numbered(n) writes, angle brackets included, since the
// comparisons of whole lists rest on it.
std::u16string Id(int n) { return StrToWide("<peer" + std::to_string(n) + "@rorur.test>"); }

// Show is handed only a view, so the text is copied. Both members add up over all sessions of a
// test until the test resets them.
struct Recorder : SessionEvents {
    std::vector<std::u16string> shown;
    int newMail = 0;
    void Show(std::u16string_view text) override { shown.emplace_back(text); }
    void NewMailCounted() override { ++newMail; }
};

class Pop3Peer : public testing::TestWithParam<PopServer> {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
        env = PeersEnv::Get();
        // Port 0 stands for a server that is not running; its row is skipped rather than failed.
        if (!PopPort(server())) GTEST_SKIP() << server().Name << " not started";
        // The mailbox outlives a test. Clearing it at the start also removes what a failed test
        // left, and makes message numbers begin at 1 as the tests expect.
        PopClear(server(), "alice");
        box.Name = u"alice";
        box.Server = StrToWide(env->Host());
        box.Port = PopPort(server());
        box.User = StrToWide(PopLogin(server(), "alice"));
        box.Pass = StrToWide(env->Password("alice"));
    }
    const PopServer& server() const { return GetParam(); }
    // Each call makes a new session but hands it the same box, so the list and LastNo carry over
    // as between two checks of a mail program. An empty result means success, anything else is the
    // error text.
    std::u16string Run(PopKind kind) {
        const std::unique_ptr<PopSession> session = PopSessionMake(kind, box, savebox, options, events);
        return SessionRunTo(*session, box.Server, static_cast<std::uint16_t>(box.Port));
    }
    // Both ends are included; Deliver(1, 0) delivers nothing, which the round with count 0 relies
    // on.
    void Deliver(int from, int to) {
        for (int n = from; n <= to; ++n) ASSERT_TRUE(PopDeliver(server(), "alice", Numbered(n)));
    }
    // A second client's session: logged in, `commands` answered +OK, QUIT.
    void OtherClient(const std::vector<std::string>& commands) {
        // Our own session may have ended only a moment ago, and a lock still held would make the
        // PASS below fail.
        PopSettle(server(), "alice");
        PeerClient other;
        ASSERT_TRUE(other.Connect(env->Host(), PopPort(server())));
        // In POP3 the server speaks first. Its greeting has to be read here, or it would be taken
        // for the reply to USER.
        ASSERT_TRUE(other.ReadLine());
        // rfind with position 0 can match only at the very start, so a result of 0 means the reply
        // begins with +OK.
        ASSERT_EQ(other.Command("USER " + PopLogin(server(), "alice")).rfind("+OK", 0), 0u);
        ASSERT_EQ(other.Command("PASS " + env->Password("alice")).rfind("+OK", 0), 0u);
        for (const std::string& command : commands) ASSERT_EQ(other.Command(command).rfind("+OK", 0), 0u) << command;
        // DELE only marks a message; the server removes it when the session ends with QUIT.
        ASSERT_EQ(other.Command("QUIT").rfind("+OK", 0), 0u);
    }
    std::vector<std::u16string> Ids() const {
        std::vector<std::u16string> ids;
        for (std::size_t i = 0; i < box.Items.size(); ++i) {
            // An item without an id gives an empty string, so the result keeps one entry per item,
            // in list order.
            ids.push_back(box.Items[i]->MessageId.value_or(u""));
        }
        return ids;
    }

    const PeersEnv* env = nullptr;
    MailBox box, savebox;
    PopOptions options;
    Recorder events;
};

TEST_P(Pop3Peer, ChecksOfNoneOneAndTwoHundredMessages) {
    for (const int count : {0, 1, 200}) {
        PopClear(server(), "alice");
        // The rounds share one box. The list, the last number and the last id all go back to the
        // start, so that the check for 200 does not carry on from the one for 1.
        MailBoxClear(box);
        box.LastNo = 0;
        box.LastMessageId.reset();
        Deliver(1, count);
        EXPECT_EQ(Run(PopKind::Check), u"") << count;
        ASSERT_EQ(box.Items.size(), count);
        EXPECT_EQ(box.MailCnt, count);
        EXPECT_EQ(box.LastNo, count);
        // An empty list has no last item; the index below would be -1.
        if (count == 0) continue;
        const MailItem& last = *box.Items[static_cast<std::size_t>(count - 1)];
        EXPECT_EQ(last.serverNumber, count);
        EXPECT_EQ(last.MessageId, Id(count));
        EXPECT_EQ(last.Subject, StrToWide("number " + std::to_string(count)));
        EXPECT_TRUE(last.UIDL && !last.UIDL->empty());
    }
}

TEST_P(Pop3Peer, ApopLogin) {
    box.APOP = true;
    Deliver(1, 1);
    EXPECT_EQ(Run(PopKind::Check), u"");
    EXPECT_EQ(box.Items.size(), 1u);
    // Finding the masked line shows that the login really went by APOP and not by USER and PASS.
    EXPECT_NE(std::find(events.shown.begin(), events.shown.end(), u"APOP ****"), events.shown.end());
}

TEST_P(Pop3Peer, WrongPasswordIsReported) {
    box.Pass = u"not-the-password";
    const std::u16string error = Run(PopKind::Check);
    // Only the start is compared, as the words after the code are the server's own.
    EXPECT_EQ(error.rfind(u"Username or password error\n\n-ERR [AUTH] ", 0), 0u) << StrToNarrow(error);
}

// While another client (a phone, say) has the mailbox open, a server that
// allows one session at a time refuses the login for now: no word of a
// wrong password.
TEST_P(Pop3Peer, AMailboxInUseIsRefusedForNow) {
    Deliver(1, 1);
    PeerClient other;
    // OtherClient would not do here: it quits before returning, and this session has to stay open
    // while Run tries to log in.
    ASSERT_TRUE(other.Connect(env->Host(), PopPort(server())));
    ASSERT_TRUE(other.ReadLine());
    ASSERT_EQ(other.Command("USER " + PopLogin(server(), "alice")).rfind("+OK", 0), 0u);
    ASSERT_EQ(other.Command("PASS " + env->Password("alice")).rfind("+OK", 0), 0u);
    const std::u16string error = Run(PopKind::Check);
    if (server().OneSession) {
        EXPECT_EQ(
            error.rfind(u"The server refused the login for now; it will be tried again later\n\n-ERR [IN-USE] ", 0), 0u)
            << StrToNarrow(error);
        EXPECT_EQ(box.Items.size(), 0u);
    } else {
        EXPECT_EQ(error, u"");
        EXPECT_EQ(box.Items.size(), 1u);
    }
    other.Command("QUIT");
}

TEST_P(Pop3Peer, OnlyNewMailIsAddedByTheNextCheck) {
    Deliver(1, 2);
    ASSERT_EQ(Run(PopKind::Check), u"");
    // Keeps the pointer itself: the comparison below asks for the same object, not for one with
    // equal contents.
    const MailItemPtr first = box.Items[0];
    Deliver(3, 3);
    // Drops what the first check counted, so that the 1 expected below comes from the second
    // alone.
    events.newMail = 0;
    ASSERT_EQ(Run(PopKind::Check), u"");
    EXPECT_EQ(Ids(), (std::vector<std::u16string>{Id(1), Id(2), Id(3)}));
    EXPECT_EQ(box.Items[0], first) << "known items stay as they are";
    EXPECT_EQ(events.newMail, 1);
    EXPECT_TRUE(box.Items[2]->isNew);
    EXPECT_FALSE(box.Items[0]->isNew);
}

TEST_P(Pop3Peer, NewMailInALargeMailboxGetsTheServersUniqueId) {
    Deliver(1, 40);
    ASSERT_EQ(Run(PopKind::Check), u"");
    Deliver(41, 41);
    ASSERT_EQ(Run(PopKind::Check), u"");
    ASSERT_EQ(box.Items.size(), 41u);
    PeerClient other;
    ASSERT_TRUE(other.Connect(env->Host(), PopPort(server())));
    other.ReadLine();
    other.Command("USER " + PopLogin(server(), "alice"));
    other.Command("PASS " + env->Password("alice"));
    const std::string reply = other.Command("UIDL 41");
    other.Command("QUIT");
    ASSERT_EQ(reply.rfind("+OK 41 ", 0), 0u) << reply;
    // The prefix "+OK 41 " is seven characters long; the unique id is the rest of the reply.
    EXPECT_EQ(box.Items[40]->UIDL, StrToWide(reply.substr(7)));
}

TEST_P(Pop3Peer, UidlResynchronisesAfterDeletionsBehindTheClientsBack) {
    Deliver(1, 5);
    ASSERT_EQ(Run(PopKind::Check), u"");
    box.Items[0]->mark = MailMark::Read;  // a state the re-synchronisation must keep
    // Another client deletes messages 2 and 4.
    OtherClient({"DELE 2", "DELE 4"});
    // The server now holds 5 - 2 + 1 = 4 messages, fewer than the five in the list although one is
    // new, so a comparison of counts alone would miss it.
    Deliver(6, 6);
    ASSERT_EQ(Run(PopKind::Check), u"");
    EXPECT_EQ(Ids(), (std::vector<std::u16string>{Id(1), Id(3), Id(5), Id(6)}));
    // Server numbers close up after a deletion: messages 1, 3, 5 and 6 must now carry the numbers
    // 1, 2, 3 and 4.
    for (std::size_t i = 0; i < box.Items.size(); ++i) EXPECT_EQ(box.Items[i]->serverNumber, i + 1);
    EXPECT_EQ(box.Items[0]->mark, MailMark::Read);
    EXPECT_EQ(box.LastNo, 4);
}

TEST_P(Pop3Peer, UpdateDownloadsAndDeletes) {
    Deliver(1, 4);
    ASSERT_EQ(Run(PopKind::Check), u"");
    // Message 1 is to be fetched, 2 and 3 deleted; message 4 stays unmarked and must survive,
    // moving from number 4 to 2.
    box.Items[0]->mark = MailMark::Download;
    box.Items[1]->mark = MailMark::Delete;
    box.Items[2]->mark = MailMark::Delete;
    ASSERT_EQ(Run(PopKind::Update), u"");
    EXPECT_EQ(Ids(), (std::vector<std::u16string>{Id(1), Id(4)}));
    EXPECT_TRUE(box.Items[0]->complete);
    ASSERT_TRUE(box.Items[0]->Body);
    EXPECT_NE(box.Items[0]->Body->Wide().find(u"line 2 of message 1"), std::u16string::npos);
    EXPECT_EQ(box.Items[1]->serverNumber, 2);
    // Asks the server itself, since the local list could be right while the deletions never took
    // effect there.
    EXPECT_EQ(PopCount(server(), "alice"), 2u);
    // The next check finds the list in step with the server: nothing new.
    events.newMail = 0;
    ASSERT_EQ(Run(PopKind::Check), u"");
    EXPECT_EQ(Ids(), (std::vector<std::u16string>{Id(1), Id(4)}));
    EXPECT_EQ(events.newMail, 0);
}

TEST_P(Pop3Peer, UpdateDeletesTheMarkedMessageAfterAnotherClientDeletedOne) {
    // B and C share one Message-Id (a list copy); B is marked; another
    // client deletes A before the update, so C moves under B's number.
    Deliver(1, 1);
    for (const char* subject : {"B", "C"}) {
        ASSERT_TRUE(PopDeliver(server(), "alice",
                               "Message-Id: <dup@rorur.test>\r\nFrom: Bob <bob@rorur.test>\r\nSubject: " +
                                   std::string(subject) + "\r\n\r\nbody\r\n"));
    }
    Deliver(4, 4);
    ASSERT_EQ(Run(PopKind::Check), u"");
    ASSERT_EQ(box.Items.size(), 4u);
    // This is B, number 2 in the list. After the other client's deletion B is number 1 and C is
    // number 2 with the same Message-Id, so neither the old number nor that id is enough to pick
    // the right one.
    box.Items[1]->mark = MailMark::Delete;
    OtherClient({"DELE 1"});
    EXPECT_EQ(Run(PopKind::Update), u"");
    const std::vector<std::string> left = PopMessages(server(), "alice");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& m) { return m.find("Subject: C") != std::string::npos; }),
              1)
        << "C is still on the server";
    ASSERT_EQ(box.Items.size(), 2u);
    EXPECT_EQ(box.Items[0]->Subject, u"C");
    EXPECT_EQ(box.Items[0]->serverNumber, 1);
    EXPECT_EQ(box.Items[1]->serverNumber, 2);
}

// Messages 2 and 3 carry one X-UIDL line of their own (as a message passed
// along the way it was stored does), which Mailutils takes for their unique
// id: the server lists one id twice. Another client deletes a message, and
// the update deletes the marked one and no other.
TEST_P(Pop3Peer, AUniqueIdListedTwiceDeletesOnlyTheMarkedMessage) {
    // All values are the message numbers at delivery, counted from 1. In the last row message 1
    // goes first, the marked 2 moves to number 1, and its twin 3 must stay along with 4.
    const struct {
        int otherDeletes, marked;
        std::vector<int> left;
    } cases[] = {
        {1, 3, {2, 4}},     // the numbers moved: the marked copy is 2 now
        {2, 2, {1, 3, 4}},  // the marked copy is gone: the other stays
        {1, 2, {3, 4}},
    };
    for (const auto& c : cases) {
        // Labels a failure with both numbers in one: 13, 22 and 12 for the three rows.
        SCOPED_TRACE(c.otherDeletes * 10 + c.marked);
        PopClear(server(), "alice");
        MailBoxClear(box);
        box.LastNo = 0;
        box.LastMessageId.reset();
        Deliver(1, 1);
        for (int n : {2, 3}) ASSERT_TRUE(PopDeliver(server(), "alice", Numbered(n, 3, "X-UIDL: passed-along\r\n")));
        Deliver(4, 4);
        ASSERT_EQ(Run(PopKind::Check), u"");
        ASSERT_EQ(box.Items.size(), 4u);
        box.Items[static_cast<std::size_t>(c.marked - 1)]->mark = MailMark::Delete;
        OtherClient({"DELE " + std::to_string(c.otherDeletes)});
        const std::u16string error = Run(PopKind::Update);
        // The session may succeed or give up with this one error; the messages left on the server
        // decide the case either way.
        EXPECT_TRUE(error.empty() || error.rfind(u"Mail numbers not synchronised", 0) == 0) << StrToNarrow(error);
        std::vector<int> left;
        for (const std::string& m : PopMessages(server(), "alice")) {
            const std::size_t at = m.find("Subject: number ");
            // 16 is the length of "Subject: number "; atoi then reads the digits and stops at the
            // line end.
            if (at != std::string::npos) left.push_back(std::atoi(m.c_str() + at + 16));
        }
        EXPECT_EQ(left, c.left);
    }
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores, so each Name in the table has to be unique and keep to these.
INSTANTIATE_TEST_SUITE_P(Servers, Pop3Peer, testing::ValuesIn(kPopServers),
                         [](const testing::TestParamInfo<PopServer>& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace rorur::peers
