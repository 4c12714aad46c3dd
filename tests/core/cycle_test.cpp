#include "core/cycle.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"
#include "store/safe_file.h"
#include "store/store_test_util.h"

#include "core/app_files.h"
#include "core/console_output.h"
#include "core/settings_io.h"

#include "fake_servers.h"

namespace rorur {
namespace {

using testing_support::FakeHost;
using testing_support::FakeMailbox;
using testing_support::FakePop3Server;

std::string Message(int n) {
    const std::string s = std::to_string(n);
    return "From: a" + s + "@example.com\r\nSubject: s" + s + "\r\nMessage-Id: <" + s +
           "@example.com>\r\nDate: Mon, 21 Dec 2026 10:00:00 +0000\r\n\r\nbody " + s;
}

class CycleTest : public testing::Test {
protected:
    CycleTest()
        : status_(
              [this](StatusPart part, std::u16string_view text) {
                  host_.status[part] = std::u16string(text);
                  statusLines_.emplace_back(text);
              },
              std::filesystem::temp_directory_path() / "rorur-cycle-test.log"),
          cycle_(app_, host_.Jobs(), status_) {
        app_.settings.dialAtCheck = false;
        app_.settings.RasCheckEndDisCon = false;
        cycle_.SetConnector([this](int index, Protocol protocol, const std::optional<std::u16string>&, int,
                                   std::u16string& error) -> std::unique_ptr<SocketConnection> {
            connections_.push_back((protocol == Protocol::Smtp ? "smtp " : "pop ") + std::to_string(index));
            auto it = servers_.find(protocol == Protocol::Smtp ? -index : index);
            if (it == servers_.end()) {
                error = u"Connection failed";
                return nullptr;
            }
            active_ = it->second.get();
            return active_->Accept();
        });
    }

    // An account with a server holding `messages` messages; empty name: no server.
    int AddAccount(const char16_t* name, int messages, bool reachable = true) {
        const int index = MailBoxTableAdd(app_.table);
        MailBox& box = app_.table[index];
        box.Name = name;
        box.Server = u"pop.example.com";
        box.User = u"joe";
        box.Pass = u"secret";
        box.NoPipelining = true;  // the transcripts below are one command at a time
        auto& mailbox = mailboxes_[index];
        for (int i = 1; i <= messages; ++i) mailbox.messages.push_back(Message(index * 100 + i));
        if (reachable) servers_[index] = std::make_unique<FakePop3Server>(mailbox);
        return index;
    }

    // Serves the open session and fires the run timers until nothing moves
    // (or `until` holds).
    void Run(const std::function<bool()>& until = {}) {
        // Counts the passes in a row that brought the server no new command. Three of them end the
        // loop, so a server that stays silent does not hang the test; the limit of 100000 passes
        // catches a cycle that goes on for ever.
        int still = 0;
        for (int i = 0; i < 100000 && still < 3; ++i) {
            if (until && until()) return;
            if (cycle_.SessionOpen()) {
                const std::size_t before = active_ ? active_->commands.size() : 0;
                // The server speaks first, so that the client finds a greeting or a reply to read.
                // The second Serve, after the client's step, takes in the commands that step has
                // sent.
                if (active_) active_->Serve();
                cycle_.OnSocketReady();
                if (active_) active_->Serve();
                // Progress is measured in commands received: from 4 to 5 counts as movement and
                // resets `still`, while a pass that only delivers bytes counts as a still one.
                const bool moved = active_ && active_->commands.size() != before;
                still = moved ? 0 : still + 1;
                continue;
            }
            still = 0;
            std::optional<TimerId> due;
            // One timer is fired per pass, the first one set in this order. TIMER_TIMEOUT,
            // TIMER_AUTO_CHECK and TIMER_RAS_WAIT are not in the list, so a test that needs one of
            // them fires it by hand and can look at the state before it.
            for (TimerId id : {TIMER_POLL, TIMER_SEND_NOW, TIMER_CHECK_RUN, TIMER_UPDATE_RUN, TIMER_SEND_RUN})
                if (!due && host_.timers.count(id)) due = id;
            // No session and none of these timers: the run is over, or it waits for something the
            // test must supply, such as a dial event.
            if (!due) return;
            cycle_.OnTimer(*due);
        }
    }

    // The list runs on over several sessions, so a test that looks at one session clears it first.
    // For an account added as unreachable `at` throws, since there is no server to ask.
    std::vector<std::string>& Commands(int index) { return servers_.at(index)->commands; }

    // An SMTP server for the account and a message to send from it.
    MailItemPtr AddSmtp(int index, const char16_t* to) {
        auto& mailbox = mailboxes_[-index];
        mailbox.smtp = true;
        servers_[-index] = std::make_unique<FakePop3Server>(mailbox);
        MailBox& box = app_.table[index];
        box.SmtpServer = u"smtp.example.com";
        box.MailAddress = u"joe@example.com";
        auto item = std::make_shared<MailItem>();
        item->To = to;
        item->Subject = u"hello";
        item->Body = u"Hi there.\r\n";
        item->MailBoxName = box.Name;
        item->mark = MailMark::Send;
        MailBoxAppend(app_.table.Outbox(), item);
        return item;
    }

    AppState app_;
    FakeHost host_;
    StatusLog status_;
    Cycle cycle_;
    std::map<int, FakeMailbox> mailboxes_;
    std::map<int, std::unique_ptr<FakePop3Server>> servers_;
    FakePop3Server* active_ = nullptr;
    std::vector<std::string> connections_;
    std::vector<std::u16string> statusLines_;  // every status text, in order
};

TEST_F(CycleTest, CheckAllSkipsExemptAccountsAndReportsOnce) {
    const int a = AddAccount(u"A", 2);
    const int b = AddAccount(u"B", 1);
    const int c = AddAccount(u"C", 1);
    app_.table[b].exemptFromCheckAll = true;
    cycle_.Execute(Command::CheckAll);
    Run();
    EXPECT_EQ(Commands(a).front(), "USER joe");
    EXPECT_EQ(Commands(a).back(), "QUIT");
    EXPECT_TRUE(Commands(b).empty());
    EXPECT_EQ(Commands(c).back(), "QUIT");
    EXPECT_EQ(app_.table[a].Items.size(), 2u);
    EXPECT_EQ(app_.table[c].Items.size(), 1u);
    EXPECT_TRUE(cycle_.Idle());
    EXPECT_EQ(cycle_.State().newMailCount, 3);
    // The shown account (A) is not flagged; C is, and counts in the title.
    EXPECT_EQ(host_.entries.count(a), 0u);
    EXPECT_EQ(host_.entries[c], u"C *");
    EXPECT_EQ(host_.title, u"Rorur - [Accounts with Unread mail: 1]");
    EXPECT_EQ(host_.beeps, 1);
    EXPECT_TRUE(host_.boxes.empty());
    EXPECT_EQ(host_.timers.count(TIMER_CHECK_RUN), 0u);
}

// The list of the shown account is re-sorted once at the end of a check run
// that added to it, as LvAutoSort and thread view say.
TEST_F(CycleTest, ACheckThatAddsToTheShownListResortsItOnce) {
    const int a = AddAccount(u"A", 2);
    const int b = AddAccount(u"B", 1);
    app_.current = a;
    app_.settings.LvAutoSort = AutoSort::Savebox;
    cycle_.Execute(Command::CheckAll);
    Run();
    EXPECT_TRUE(host_.resorts.empty());

    app_.settings.LvAutoSort = AutoSort::All;
    app_.settings.LvSortItem = -SORT_DATE;
    mailboxes_[a].messages.push_back(Message(a * 100 + 3));
    cycle_.Execute(Command::CheckAll);
    Run();
    ASSERT_EQ(host_.resorts.size(), 1u);
    EXPECT_EQ(host_.resorts[0].key, -SORT_DATE);
    EXPECT_TRUE(host_.resorts[0].selectFirstUnread);

    // New mail only in an account that is not shown: the list stays.
    app_.settings.threadView = true;
    mailboxes_[b].messages.push_back(Message(b * 100 + 2));
    cycle_.Execute(Command::CheckAll);
    Run();
    EXPECT_EQ(host_.resorts.size(), 1u);
    mailboxes_[a].messages.push_back(Message(a * 100 + 4));
    cycle_.Execute(Command::CheckAccount);
    Run();
    ASSERT_EQ(host_.resorts.size(), 2u);
    EXPECT_EQ(host_.resorts[1].key, SORT_THREAD);
}

// An account removed while a run is on a later one: the session and the run
// keep their accounts, and none is skipped.
TEST_F(CycleTest, AnAccountRemovedDuringARunSkipsNoOther) {
    const int a = AddAccount(u"A", 1);
    const int b = AddAccount(u"B", 1);
    AddAccount(u"C", 1);
    AddAccount(u"D", 1);
    cycle_.Execute(Command::CheckAll);
    Run([&] { return cycle_.SessionOpen() && cycle_.SessionBox() == b; });
    ASSERT_EQ(cycle_.SessionBox(), b);
    MailBoxTableRemove(app_.table, a);
    cycle_.AccountRemoved(a);
    EXPECT_EQ(cycle_.SessionBox(), b - 1);
    Run();
    EXPECT_TRUE(cycle_.Idle());
    for (const char16_t* name : {u"B", u"C", u"D"}) {
        const int index = MailBoxFindByName(app_.table, name);
        EXPECT_EQ(app_.table[index].Items.size(), 1u) << StrToNarrow(name);
    }
}

TEST_F(CycleTest, AFailureEndsTheRunUnlessErrorsAreIgnored) {
    for (const int ignore : {0, 1}) {
        SCOPED_TRACE(ignore);
        servers_.clear();
        while (app_.table.Count() > kFirstAccountIndex) MailBoxTableRemove(app_.table, app_.table.Count() - 1);
        host_.boxes.clear();
        app_.settings.ignoreCheckErrors = ignore;
        AddAccount(u"Down", 0, false);
        const int up = AddAccount(u"Up", 1);
        cycle_.CheckAll();
        Run();
        if (ignore) {
            EXPECT_TRUE(host_.boxes.empty());
            EXPECT_EQ(Commands(up).back(), "QUIT");
        } else {
            ASSERT_EQ(host_.boxes.size(), 1u);
            EXPECT_EQ(host_.boxes[0], u"Error - Down: Connection failed");
            EXPECT_TRUE(Commands(up).empty());
            EXPECT_EQ(host_.status[STATUS_SESSION], u"Connection failed");
        }
        EXPECT_TRUE(cycle_.Idle());
    }
}

// A server's refused certificate is asked about once per server and
// certificate: the POP3 and SMTP connections to one server share the
// question, and a Trust given on one of them carries over to the other.
TEST_F(CycleTest, ARefusedCertificateIsAskedAboutOncePerServer) {
    std::string shown;
    for (int i = 0; i < 32; ++i) shown += std::string(i ? ":" : "") + "AB";
    const std::u16string refusal = u"Server certificate not trusted: it is self-signed\nSHA-256 fingerprint: " +
                                   std::u16string(shown.begin(), shown.end());
    const std::u16string server = u"mail.example.com";
    cycle_.SetConnector([&](int, Protocol protocol, const std::optional<std::u16string>&, int, std::u16string& error) {
        connections_.push_back(protocol == Protocol::Smtp ? "smtp" : "pop");
        error = refusal;
        return std::unique_ptr<SocketConnection>();
    });
    const int a = AddAccount(u"A", 0);
    MailBox& box = app_.table[a];
    AddSmtp(a, u"ann@example.com");
    box.Server = server;
    box.SmtpServer = server;
    const int other = AddAccount(u"Other", 0);
    app_.table[other].Server = u"pop.other.example";

    app_.current = a;
    cycle_.CheckAccount();
    Run();
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0], u"Error - A: " + refusal);
    // The same server's SMTP connection shows the same certificate: no box,
    // the status line says it.
    app_.current = kOutboxIndex;
    cycle_.UpdateAccount(false);
    Run();
    EXPECT_EQ(connections_, (std::vector<std::string>{"pop", "smtp"}));
    EXPECT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.status[STATUS_SESSION].substr(0, 31), u"Server certificate not trusted:");
    EXPECT_FALSE(box.SmtpCertFingerprint);
    // After a Trust on the POP3 connection, the SMTP one's refusal takes it over.
    box.PopCertFingerprint = std::u16string(shown.begin(), shown.end());
    app_.table.Outbox().Items[0]->mark = MailMark::Send;
    cycle_.UpdateAccount(false);
    Run();
    EXPECT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(box.SmtpCertFingerprint, box.PopCertFingerprint);
    // Another server with that certificate is asked about.
    app_.current = other;
    cycle_.CheckAccount();
    Run();
    EXPECT_EQ(host_.boxes.size(), 2u);
}

// An automatic check whose login is refused for now (the server wants logins
// further apart) says so on the status line only, checks the other accounts,
// and tries again next time; a refused password still stops it with a box,
// and a check by hand always shows the box.
TEST_F(CycleTest, AnAutomaticCheckRefusedForNowGoesOnAndTriesAgainNextTime) {
    const int a = AddAccount(u"A", 1);
    const int b = AddAccount(u"B", 1);
    app_.settings.AutoCheck = true;
    app_.settings.AutoCheckTime = 1;
    cycle_.ApplyAutoCheck();
    const struct {
        const char* reply;
        bool goesOn;
        const char16_t* text;
    } cases[] = {
        {"-ERR [LOGIN-DELAY] wait 5 minutes", true,
         u"The server refused the login for now; it will be tried again later\n\n-ERR [LOGIN-DELAY] wait 5 minutes"},
        {"-ERR [IN-USE] mailbox locked", true,
         u"The server refused the login for now; it will be tried again later\n\n-ERR [IN-USE] mailbox locked"},
        {"-ERR [AUTH] bad password", false, u"Username or password error\n\n-ERR [AUTH] bad password"},
    };
    const auto forget = [&](int index) {
        MailBoxClear(app_.table[index]);
        app_.table[index].LastNo = 0;
        app_.table[index].LastMessageId.reset();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        forget(a);
        forget(b);
        host_.boxes.clear();
        mailboxes_[a].passReply = c.reply;
        const int errors = cycle_.SessionErrorCount();
        cycle_.OnTimer(TIMER_AUTO_CHECK);
        Run();
        EXPECT_EQ(cycle_.SessionErrorCount(), errors + 1);
        EXPECT_TRUE(cycle_.Idle());
        EXPECT_EQ(app_.table[a].Items.size(), 0u);
        EXPECT_EQ(app_.table[b].Items.size(), c.goesOn ? 1 : 0);
        if (c.goesOn) EXPECT_TRUE(host_.boxes.empty());
        else EXPECT_EQ(host_.boxes, std::vector<std::u16string>{u"Error - A: " + std::u16string(c.text)});

        mailboxes_[a].passReply.clear();
        cycle_.OnTimer(TIMER_AUTO_CHECK);
        Run();
        EXPECT_EQ(app_.table[a].Items.size(), 1u) << "the next automatic check gets in";

        forget(a);
        mailboxes_[a].passReply = c.reply;
        host_.boxes.clear();
        cycle_.CheckAll();
        Run();
        EXPECT_EQ(host_.boxes, std::vector<std::u16string>{u"Error - A: " + std::u16string(c.text)});
    }
    EXPECT_TRUE(host_.passwordTitles.empty());
}

TEST_F(CycleTest, StopDuringAnUpdateForgetsTheDeletions) {
    const int a = AddAccount(u"A", 3);
    app_.settings.ExpertMode = true;
    cycle_.CheckAccount();
    Run();
    ASSERT_EQ(app_.table[a].Items.size(), 3u);
    for (int k = 0; k < 3; ++k) app_.table[a].Items[static_cast<std::size_t>(k)]->mark = MailMark::Delete;
    Commands(a).clear();
    cycle_.UpdateAccount(false);
    ASSERT_TRUE(cycle_.SessionOpen());
    // Serve until the first deletion has been asked for, then stop.
    for (int i = 0; i < 100 && std::find(Commands(a).begin(), Commands(a).end(), "DELE 1") == Commands(a).end(); ++i) {
        active_->Serve();
        cycle_.OnSocketReady();
    }
    cycle_.Stop();
    Run();
    const auto& cmds = Commands(a);
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[cmds.size() - 2], "RSET");
    EXPECT_EQ(cmds.back(), "QUIT");
    EXPECT_EQ(app_.table[a].Items.size(), 3u);  // nothing removed; the marks stay
    EXPECT_EQ(app_.table[a].Items[0]->mark, MailMark::Delete);
    EXPECT_TRUE(host_.boxes.empty());
    EXPECT_FALSE(cycle_.SessionOpen());
}

TEST_F(CycleTest, AnUpdateDeletesAndRenumbers) {
    const int a = AddAccount(u"A", 5);
    cycle_.CheckAccount();
    Run();
    app_.table[a].Items[1]->mark = MailMark::Delete;
    app_.table[a].Items[3]->mark = MailMark::Delete;
    cycle_.UpdateAccount(false);
    ASSERT_EQ(host_.questions.size(), 1u);
    EXPECT_EQ(host_.questions[0], u"Update account: Warning!  This will delete mail from the server");
    Run();
    EXPECT_EQ(servers_[a]->deleted, (std::set<int>{2, 4}));
    ASSERT_EQ(app_.table[a].Items.size(), 3u);
    EXPECT_EQ(app_.table[a].Items[2]->serverNumber, 3);
    EXPECT_EQ(app_.table[a].MailCnt, 3);
    EXPECT_TRUE(host_.boxes.empty());
}

// A server with neither TOP nor UIDL: a second check knows the mail of the
// first and reports none of it as new.
TEST_F(CycleTest, WithoutTopAndUidlASecondCheckFindsNothingNew) {
    const int a = AddAccount(u"A", 2);
    mailboxes_[a].refuseTop = mailboxes_[a].refuseUidl = true;
    cycle_.Execute(Command::CheckAccount);
    Run();
    EXPECT_EQ(cycle_.State().newMailCount, 2);
    const MailItem* first = app_.table[a].Items[0].get();
    for (const bool anotherArrived : {false, true}) {
        if (anotherArrived) mailboxes_[a].messages.push_back(Message(a * 100 + 3));
        cycle_.Execute(Command::CheckAccount);
        Run();
        EXPECT_EQ(cycle_.State().newMailCount, anotherArrived ? 1 : 0);
        ASSERT_EQ(app_.table[a].Items.size(), anotherArrived ? 3 : 2);
        EXPECT_EQ(app_.table[a].Items[0].get(), first);
    }
    EXPECT_EQ(app_.table.Savebox().Items.size(), 0u);
}

// Mail downloaded whole is never lost because the server stops listing it:
// it moves to the Savebox, unless the user marked it for deletion, and the
// files written afterwards agree. Header-only items just leave the list.
struct UnlistedCase {
    const char* name;
    bool withoutTopAndUidl;            // every check retrieves whole messages
    bool statSaysEmpty;                // "+OK 0 0" with the messages still there; else another program deleted them
    std::vector<std::u16string> kept;  // the Savebox afterwards
};
void PrintTo(const UnlistedCase& c, std::ostream* os) { *os << c.name; }

class UnlistedMailTest : public CycleTest, public testing::WithParamInterface<UnlistedCase> {};

TEST_P(UnlistedMailTest, DownloadedMailMovesToTheSavebox) {
    const UnlistedCase& c = GetParam();
    const int a = AddAccount(u"A", 3);
    app_.current = a;
    FakeMailbox& server = mailboxes_[a];
    server.uids = {"a1", "a2", "a3"};
    server.refuseTop = server.refuseUidl = c.withoutTopAndUidl;
    cycle_.Execute(Command::CheckAccount);
    Run();
    MailBox& box = app_.table[a];
    ASSERT_EQ(box.Items.size(), 3u);
    box.Items[0]->mark = box.Items[1]->mark = MailMark::Download;
    cycle_.Execute(Command::UpdateAccount);
    Run();
    ASSERT_TRUE(box.Items[1]->complete);
    box.Items[1]->mark = MailMark::Delete;  // downloaded, and to go all the same

    if (c.statSaysEmpty) {
        server.statReply = "+OK 0 0";
    } else {
        server.messages = {Message(a * 100 + 4)};
        server.uids = {"a4"};
    }
    cycle_.Execute(Command::CheckAccount);
    Run();
    EXPECT_TRUE(host_.boxes.empty());
    ASSERT_EQ(box.Items.size(), c.statSaysEmpty ? 0 : 1);
    if (!c.statSaysEmpty) {
        EXPECT_EQ(box.Items[0]->Subject, u"s" + StrToWide(std::to_string(a * 100 + 4)));
    }
    const auto subjects = [](const MailBox& list) {
        std::vector<std::u16string> all;
        for (std::size_t i = 0; i < list.Items.size(); ++i) {
            const MailItem& item = *list.Items[i];
            EXPECT_NE(item.Body->Wide().find(u"body"), std::u16string::npos) << "with its body";
            all.push_back(item.Subject.value_or(u""));
        }
        return all;
    };
    EXPECT_EQ(subjects(app_.table.Savebox()), c.kept);
    EXPECT_EQ(app_.table.Savebox().Items[0]->MailBoxName, u"A");
    EXPECT_NE(std::find(statusLines_.begin(), statusLines_.end(),
                        u"[A] " + StrToWide(std::to_string(c.kept.size())) +
                            u" mail no longer on the server moved to the Savebox"),
              statusLines_.end());

    test::TempDir dir;
    app_.programFolder = app_.dataFolder = dir.path();
    ASSERT_TRUE(SaveAll(app_, cycle_, host_.Jobs()));
    MailBox savedSavebox, savedAccount;
    ASSERT_TRUE(MailBoxLoad(dir.path() / kSaveboxFileName, savedSavebox));
    ASSERT_TRUE(MailBoxLoad(MailBoxFilePath(dir.path(), 0), savedAccount));
    EXPECT_EQ(subjects(savedSavebox), c.kept);
    EXPECT_EQ(savedAccount.Items.size(), box.Items.size());
}

INSTANTIATE_TEST_SUITE_P(Servers, UnlistedMailTest,
                         testing::Values(UnlistedCase{"StatSaysEmpty", false, true, {u"s201"}},
                                         UnlistedCase{"DeletedElsewhere", false, false, {u"s201"}},
                                         UnlistedCase{
                                             "DeletedElsewhereWithoutTopAndUidl", true, false, {u"s201", u"s203"}}),
                         [](const testing::TestParamInfo<UnlistedCase>& row) { return std::string(row.param.name); });

TEST_F(CycleTest, TimeOutEndsTheSession) {
    const int a = AddAccount(u"A", 0);
    // The server sends no greeting, so the session stays open with nothing to read.
    mailboxes_[a].silent = true;
    app_.settings.TimeoutInterval = 0;  // counts as one minute
    cycle_.CheckAccount();
    ASSERT_TRUE(cycle_.SessionOpen());
    EXPECT_EQ(host_.timers[TIMER_TIMEOUT], 60000);
    // Run never fires this timer; firing it here makes the minute pass at once.
    cycle_.OnTimer(TIMER_TIMEOUT);
    EXPECT_FALSE(cycle_.SessionOpen());
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0], u"Error - A: Connection timed-out");
}

// A server that answers one short line at a time, each well within the idle
// time-out, cannot hold a session open for ever: it ends with a time-out once
// the session is too long for what it moved. A session moving mail at a
// fair rate goes on.
TEST_F(CycleTest, ASessionTooSlowForItsLengthTimesOut) {
    for (const bool dripping : {true, false}) {
        SCOPED_TRACE(dripping);
        host_.boxes.clear();
        const int a = AddAccount(dripping ? u"Drip" : u"Fair", 0);
        mailboxes_[a].silent = true;  // its lines are pushed by hand: login, STAT, LIST, and a TOP without end
        cycle_.CheckAccount();
        ASSERT_TRUE(cycle_.SessionOpen());
        EXPECT_EQ(host_.timers[TIMER_SESSION_PACE], kSessionPaceTickMs);
        for (const char* line : {"+OK hi\r\n", "+OK\r\n", "+OK\r\n", "+OK 1 100\r\n", "-ERR\r\n", "+OK 1 100\r\n",
                                 "+OK\r\n", "Subject: endless\r\n\r\n"}) {
            active_->Push(line);
            cycle_.OnSocketReady();
        }
        // One tick of the pace timer is ten seconds: an hour of lines.
        int ticks = 0;
        for (; ticks < 360 && cycle_.SessionOpen(); ++ticks) {
            active_->Push(dripping ? std::string("x\r\n") : std::string(1000, 'x') + "\r\n");
            cycle_.OnSocketReady();
            cycle_.OnTimer(TIMER_SESSION_PACE);
        }
        if (dripping) {
            EXPECT_FALSE(cycle_.SessionOpen());
            EXPECT_LT(ticks, 30) << "ended soon after the grace of one idle time-out";
            ASSERT_EQ(host_.boxes.size(), 1u);
            EXPECT_EQ(host_.boxes[0].rfind(u"Error - Drip: Connection timed-out\n\nThe server was too slow: ", 0), 0u)
                << StrToNarrow(host_.boxes[0]);
            EXPECT_EQ(host_.timers.count(TIMER_SESSION_PACE), 0u);
            EXPECT_TRUE(cycle_.Idle());
        } else {
            EXPECT_TRUE(cycle_.SessionOpen());
            EXPECT_TRUE(host_.boxes.empty());
            cycle_.Stop();
        }
    }
}

TEST_F(CycleTest, BytesWithoutALineDoNotHoldTheSessionOpen) {
    const int a = AddAccount(u"A", 0);
    mailboxes_[a].silent = true;
    cycle_.CheckAccount();
    ASSERT_TRUE(cycle_.SessionOpen());
    host_.timers.erase(TIMER_TIMEOUT);  // so that a restart shows
    // The greeting arrives in three pieces, "+", "O" and "K ready" with its line end, and only the
    // last one completes a line.
    active_->Push("+");
    cycle_.OnSocketReady();
    active_->Push("O");
    cycle_.OnSocketReady();
    EXPECT_EQ(host_.timers.count(TIMER_TIMEOUT), 0u) << "a drip of bytes does not restart the time-out";
    active_->Push("K ready\r\n");
    cycle_.OnSocketReady();
    EXPECT_EQ(host_.timers.count(TIMER_TIMEOUT), 1u) << "a complete line does";
}

TEST_F(CycleTest, UpdateAllAsksOnceAndShowsTheAccountOnNo) {
    AddAccount(u"A", 0);
    const int b = AddAccount(u"B", 2);
    app_.current = b;
    cycle_.CheckAccount();
    Run();
    app_.table[b].Items[1]->mark = MailMark::Delete;
    host_.answerYes = false;
    Commands(b).clear();
    cycle_.UpdateAll(false);
    ASSERT_EQ(host_.questions.size(), 1u);
    EXPECT_EQ(host_.questions[0], u"B: Warning!  This will delete mail from the server");
    EXPECT_EQ(host_.shownBox, b);
    EXPECT_TRUE(Commands(b).empty());
    EXPECT_TRUE(cycle_.Idle());
}

TEST_F(CycleTest, NothingToUpdateIsSaid) {
    AddAccount(u"A", 0);
    cycle_.UpdateAll(false);
    cycle_.UpdateAccount(false);
    ASSERT_EQ(host_.boxes.size(), 2u);
    EXPECT_EQ(host_.boxes[0], u"Update all accounts: There is no marked mail");
    EXPECT_EQ(host_.boxes[1], u"Update account: There is no marked mail");
}

TEST_F(CycleTest, PasswordQuestion) {
    const int a = AddAccount(u"", 1);
    // With no saved password the cycle has to ask. The host has no typed answer yet, which counts
    // as cancelling.
    app_.table[a].Pass.reset();
    cycle_.CheckAccount();  // cancelled: no session, no box
    EXPECT_EQ(host_.passwordTitles, (std::vector<std::u16string>{u"Untitled"}));
    EXPECT_FALSE(cycle_.SessionOpen());
    EXPECT_TRUE(host_.boxes.empty());
    host_.typedPassword = PasswordAnswer{u"typed", true};
    cycle_.CheckAccount();
    Run();
    // The second command of the session, after USER, carries the typed password.
    EXPECT_EQ(Commands(a)[1], "PASS typed");
    EXPECT_EQ(app_.table[a].TmpPass, u"typed");  // kept for the run of the program
    EXPECT_FALSE(app_.table[a].Pass.has_value());
}

TEST_F(CycleTest, NoNewMailIsToldOnlyWhenAsked) {
    AddAccount(u"A", 0);
    app_.settings.ShowNoMailMessage = true;
    cycle_.CheckAll();
    Run();
    EXPECT_EQ(host_.boxes, (std::vector<std::u16string>{u"Rorur: No new mail!"}));
    // The automatic check never says so.
    host_.boxes.clear();
    app_.settings.AutoCheck = true;
    app_.settings.AutoCheckTime = 2;
    cycle_.ApplyAutoCheck();
    EXPECT_EQ(host_.timers[TIMER_AUTO_CHECK], 60000);
    cycle_.OnTimer(TIMER_AUTO_CHECK);
    EXPECT_EQ(host_.timers.count(TIMER_CHECK_RUN), 0u);  // one minute of two
    cycle_.OnTimer(TIMER_AUTO_CHECK);
    EXPECT_EQ(host_.timers.count(TIMER_CHECK_RUN), 1u);
    Run();
    EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(CycleTest, StopDuringTheLookUpReturnsToIdle) {
    const int a = AddAccount(u"A", 1);
    bool stopped = false;
    cycle_.SetConnector([&](int, Protocol, const std::optional<std::u16string>&, int, std::u16string&) {
        // A box opened while the name is looked up lets the user press Stop.
        EXPECT_TRUE(cycle_.Resolving());
        cycle_.Stop();
        stopped = true;
        return servers_[a]->Accept();
    });
    cycle_.CheckAll();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(cycle_.SessionOpen());
    EXPECT_TRUE(cycle_.Idle());
    EXPECT_TRUE(host_.boxes.empty());
    EXPECT_EQ(host_.watched, -1);
    Run();
    EXPECT_TRUE(Commands(a).empty());  // the connection made after Stop is not used
}

TEST_F(CycleTest, CheckAfterUpdateAndTheShiftFlag) {
    const int a = AddAccount(u"A", 2);
    cycle_.CheckAccount();
    Run();
    app_.table[a].Items[0]->mark = MailMark::Download;
    mailboxes_[a].messages.push_back(Message(299));
    app_.settings.CheckAfterUpdate = true;
    Commands(a).clear();
    cycle_.UpdateAccount(true);  // Shift held: the bodies keep their header lines
    Run();
    // The update, then a check of the same account, then the report.
    EXPECT_EQ(std::count(Commands(a).begin(), Commands(a).end(), "STAT"), 1);
    EXPECT_EQ(Commands(a).front(), "USER joe");
    EXPECT_EQ(std::count(Commands(a).begin(), Commands(a).end(), "USER joe"), 2);
    ASSERT_EQ(app_.table[a].Items.size(), 3u);
    const auto body = WideOf(app_.table[a].Items[0]->Body);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->rfind(u"From: a201@example.com", 0), 0u) << std::string(body->begin(), body->end());
    EXPECT_EQ(cycle_.State().newMailCount, 1);
    EXPECT_TRUE(cycle_.Idle());
}

// The check after an update cannot start (the password question is
// cancelled, the server cannot be reached): the run does not end in "No new
// mail!".
TEST_F(CycleTest, AFollowUpCheckThatCannotStartSaysNothingAboutNewMail) {
    const int a = AddAccount(u"A", 1);
    cycle_.CheckAccount();
    Run();
    app_.table[a].Items[0]->mark = MailMark::Download;
    app_.settings.CheckAfterUpdate = true;
    app_.settings.ShowNoMailMessage = true;
    for (bool unreachable : {false, true}) {
        SCOPED_TRACE(unreachable ? "unreachable" : "password question cancelled");
        app_.table[a].Items[0]->mark = MailMark::Download;
        app_.table[a].Items[0]->status = MailStatus::HeaderOnly;
        app_.table[a].Pass = u"secret";
        host_.boxes.clear();
        host_.typedPassword.reset();
        int connections = 0;
        cycle_.SetConnector([&](int, Protocol, const std::optional<std::u16string>&, int,
                                std::u16string& error) -> std::unique_ptr<SocketConnection> {
            if (++connections == 1) {
                // The update: afterwards the password is gone (typed with
                // "Do not save" and forgotten) or the server is gone.
                if (!unreachable) app_.table[a].Pass.reset();
                return (active_ = servers_.at(a).get())->Accept();
            }
            error = u"Connection failed";
            return nullptr;
        });
        cycle_.UpdateAccount(false);
        Run();
        EXPECT_TRUE(cycle_.Idle());
        EXPECT_EQ(std::count(host_.boxes.begin(), host_.boxes.end(), u"Rorur: No new mail!"), 0);
        if (unreachable) {
            EXPECT_EQ(host_.boxes, (std::vector<std::u16string>{u"Error - A: Connection failed"}));
        }
    }
}

TEST_F(CycleTest, UpdateAllSendsTheOutboxAndGoesOn) {
    const int a = AddAccount(u"A", 0);
    const int b = AddAccount(u"B", 1);
    app_.current = b;
    cycle_.CheckAccount();
    Run();
    app_.table[b].Items[0]->mark = MailMark::Download;
    connections_.clear();
    const MailItemPtr mail = AddSmtp(a, u"ann@example.com");
    const MailItemPtr second = AddSmtp(a, u"bea@example.com");
    int saves = 0;
    cycle_.SetOutboxSaver([&saves] { ++saves; });
    cycle_.UpdateAll(false);
    Run();
    // A's mails go out, then the run goes on to B's download.
    EXPECT_EQ(connections_, (std::vector<std::string>{"smtp " + std::to_string(a), "pop " + std::to_string(b)}));
    EXPECT_TRUE(app_.table[b].Items[0]->complete);
    EXPECT_EQ(mail->status, MailStatus::Sent);
    EXPECT_EQ(second->status, MailStatus::Sent);
    ASSERT_EQ(mailboxes_[-a].received.size(), 2u);
    EXPECT_NE(mailboxes_[-a].received[0].find("Subject: hello\r\n"), std::string::npos);
    // "SendBox.dat" is written once, when the run is over, not after each mail.
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(host_.boxes.empty());
    EXPECT_TRUE(cycle_.Idle());
}

TEST_F(CycleTest, PopBeforeSmtpLogsInAndWaits) {
    const int a = AddAccount(u"A", 2);
    app_.table[a].PopBeforeSmtp = true;
    app_.settings.PopBeforeSmtpWait = 300;
    const MailItemPtr mail = AddSmtp(a, u"ann@example.com");
    cycle_.UpdateAll(false);
    // The login-only session first.
    for (int i = 0; i < 50 && cycle_.SessionOpen(); ++i) {
        active_->Serve();
        cycle_.OnSocketReady();
    }
    EXPECT_EQ(Commands(a), (std::vector<std::string>{"USER joe", "PASS secret", "QUIT"}));
    EXPECT_EQ(app_.table[a].Items.size(), 0u);  // nothing listed
    // Three run ticks of 100 ms with no session, then the SMTP session. The
    // pause is a real wait, which a host must not hurry; the tick after it
    // waits for nothing.
    cycle_.OnTimer(TIMER_POLL);
    int ticks = 0;
    while (!cycle_.SessionOpen() && ticks < 10) {
        EXPECT_EQ(cycle_.PacingIdle(), ticks == 3) << "before tick " << ticks;
        cycle_.OnTimer(host_.timers.count(TIMER_UPDATE_RUN) ? TIMER_UPDATE_RUN : TIMER_SEND_RUN);
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);  // three waiting, the fourth sends
    Run();
    EXPECT_EQ(connections_.back(), "smtp " + std::to_string(a));
    EXPECT_EQ(mail->status, MailStatus::Sent);
}

TEST_F(CycleTest, SendErrorsAndMailWithoutAccount) {
    const int a = AddAccount(u"A", 0);
    const MailItemPtr refused = AddSmtp(a, u"reject@example.com");
    app_.settings.ignoreSendErrors = true;
    cycle_.UpdateAll(false);
    Run();
    EXPECT_EQ(refused->status, MailStatus::SendError);
    EXPECT_TRUE(host_.boxes.empty());  // ignored: status line only
    EXPECT_FALSE(host_.status[STATUS_SESSION].empty());
    // A mail whose account is gone is never sent by a run.
    refused->MailBoxName = u"Gone";
    refused->mark = MailMark::Send;
    connections_.clear();
    cycle_.UpdateAll(false);
    Run();
    EXPECT_TRUE(connections_.empty());
    EXPECT_TRUE(cycle_.Idle());
}

bool NoRoom() { return false; }

// No room for the record of a mail to send: it does not go, keeps its mark,
// and the run ends there with the save error in a box, although send errors
// are ignored; the next account's mail is not tried.
TEST_F(CycleTest, NoRoomForTheSentRecordEndsTheRunBeforeTheMailGoes) {
    test::TempDir data;
    app_.dataFolder = data.path();
    app_.settings.ignoreSendErrors = true;
    const int a = AddAccount(u"A", 0), b = AddAccount(u"B", 0);
    const MailItemPtr first = AddSmtp(a, u"ann@example.com"), second = AddSmtp(b, u"bob@example.com");
    SafeFileSetRoomHook(NoRoom);
    cycle_.UpdateAll(false);
    Run();
    SafeFileSetRoomHook(nullptr);
    EXPECT_TRUE(mailboxes_[-a].received.empty());
    EXPECT_EQ(connections_, (std::vector<std::string>{"smtp " + std::to_string(a)}));
    EXPECT_EQ(first->mark, MailMark::Send);
    EXPECT_EQ(second->mark, MailMark::Send);
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_NE(host_.boxes[0].find(u": Save File error\nThere is no room on the disk"), std::u16string::npos);
    EXPECT_EQ(cycle_.SessionErrorCount(), 1);
    EXPECT_TRUE(cycle_.Idle());
}

}  // namespace
}  // namespace rorur

namespace rorur {
namespace {

TEST_F(CycleTest, NewMailGoesToTheDesktopWithCountsPerAccount) {
    AddAccount(u"Home", 2);
    AddAccount(u"Work", 1);
    AddAccount(u"Quiet", 0);
    // With the window in front a check by hand sends no notification, so the window has to be
    // behind others here.
    host_.inFront = false;
    cycle_.CheckAll();
    Run();
    ASSERT_EQ(host_.notices.size(), 1u);
    const NewMailNotice& notice = host_.notices[0];
    EXPECT_EQ(notice.summary, u"New mail has arrived: 3 messages");
    EXPECT_EQ(notice.body, u"Home: 2 new messages\nWork: 1 new message");
    // "Quiet" got nothing and is left out of both the text and the account list, while the total
    // in the summary is 2 + 1 = 3.
    ASSERT_EQ(notice.accounts.size(), 2u);
    EXPECT_EQ(notice.first, notice.accounts[0].index);
    // The next check with nothing new sends nothing; new mail again sends one more.
    cycle_.CheckAll();
    Run();
    EXPECT_EQ(host_.notices.size(), 1u);
    mailboxes_[notice.accounts[1].index].messages.push_back(Message(999));
    cycle_.CheckAll();
    Run();
    // Mail not yet looked at stays new, so the replacing notification counts it too.
    ASSERT_EQ(host_.notices.size(), 2u);
    // Work's count is its message from the first check plus the one added now, 1 + 1 = 2. Home
    // gained nothing in this check and is not named, and the summary follows the body.
    EXPECT_EQ(host_.notices[1].body, u"Work: 2 new messages");
    EXPECT_EQ(host_.notices[1].summary, u"New mail has arrived: 2 messages");
}

TEST_F(CycleTest, AHandCheckWithTheWindowInFrontNeedsNoNotification) {
    AddAccount(u"Home", 1);
    host_.inFront = true;
    cycle_.CheckAll();
    Run();
    EXPECT_TRUE(host_.notices.empty());
}

// The sound setting, the file it names, whether the player could play it,
// and what the cycle then asks for.
struct SoundCase {
    const char* name;
    // Used for both the new-mail and the end-of-run setting, so one row covers the two events.
    int enabled;
    const char16_t* file;
    // The host's answer when it is asked to play. False makes the cycle fall back to a beep.
    bool plays;
    // Counts requests, not successes: the row whose file cannot be played expects 1 request and 1
    // beep.
    int sounds;
    int beeps;
};

class CycleSoundTest : public CycleTest, public testing::WithParamInterface<SoundCase> {};

TEST_P(CycleSoundTest, NewMailAndRunEndSounds) {
    const SoundCase& c = GetParam();
    const int a = AddAccount(u"A", 1);
    app_.settings.NewMailSound = c.enabled;
    app_.settings.NewMailSoundFile = c.file;
    app_.settings.ExecEndSound = c.enabled;
    app_.settings.ExecEndSoundFile = c.file;
    host_.soundPlays = c.plays;
    cycle_.CheckAccount();
    Run();
    ASSERT_EQ(static_cast<int>(host_.sounds.size()), c.sounds);
    EXPECT_EQ(host_.beeps, c.beeps);
    if (c.sounds) {
        EXPECT_EQ(host_.sounds[0].first, SoundEvent::NewMail);
        EXPECT_EQ(host_.sounds[0].second, c.file);
    }
    // An update run ends with the end sound.
    app_.table[a].Items[0]->mark = MailMark::Delete;
    host_.sounds.clear();
    host_.beeps = 0;
    cycle_.UpdateAccount(false);
    Run();
    ASSERT_EQ(static_cast<int>(host_.sounds.size()), c.sounds);
    EXPECT_EQ(host_.beeps, c.beeps);
    if (c.sounds) {
        EXPECT_EQ(host_.sounds[0].first, SoundEvent::RunEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CycleSoundTest,
                         testing::Values(SoundCase{"Off", 0, u"", true, 0, 0},
                                         SoundCase{"ThemeSound", 1, u"", true, 1, 0},
                                         SoundCase{"File", 1, u"/sounds/ding.wav", true, 1, 0},
                                         SoundCase{"FailingFileBeeps", 1, u"/missing.wav", false, 1, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rorur

namespace rorur {
namespace {

// A dial-up service that does what the test says and records what it was asked.
class FakeDialUp : public DialUpService {
public:
    bool Present() override {
        ++asked;
        return present;
    }
    std::vector<std::u16string> ListEntries() override { return entries; }
    // Another program's link (connected), or ours once it reported up.
    bool AnyConnected() override {
        ++asked;
        return connected || up;
    }
    bool Dial(std::u16string_view entry, const DialCredentials& credentials, std::u16string& error) override {
        dials.emplace_back(entry);
        secrets.emplace_back(std::u16string(credentials.user) + u":" + std::u16string(credentials.password));
        if (!startError.empty()) {
            error = startError;
            return false;
        }
        holding = true;
        if (connectAtOnce) {
            pending.push_back({DialEvent::Connected, {}});
        } else {
            pending.push_back({DialEvent::OpeningPort, {}});
        }
        return true;
    }
    void HangUp() override {
        if (holding) ++hangUps;
        holding = up = false;
    }
    bool Holding() const override { return holding; }
    int Fd() override { return holding ? 99 : -1; }
    std::vector<DialProgress> Process() override {
        std::vector<DialProgress> out;
        out.swap(pending);
        for (const auto& p : out) {
            if (p.event == DialEvent::Failed || p.event == DialEvent::Disconnected) holding = up = false;
            if (p.event == DialEvent::Connected) up = true;
        }
        return out;
    }

    bool present = true, connected = false, holding = false, up = false, connectAtOnce = true;
    std::u16string startError;
    std::vector<std::u16string> entries, dials;
    std::vector<std::u16string> secrets;  // "user:password" of each dial
    std::vector<DialProgress> pending;
    // `asked` grows in Present and AnyConnected, but not when the entries are listed or a dial is
    // made.
    int asked = 0, hangUps = 0;
};

class DialUpTest : public CycleTest {
protected:
    DialUpTest() {
        app_.settings.dialAtCheck = true;
        app_.settings.RasNoCheck = true;
        app_.settings.RasWaitSec = 5;
        app_.rasInfo = {{u"Office VPN", u"joe", u"", 0}, {u"Mobile", u"joe.m", u"sim-pin", 0}};
        cycle_.DialUp().SetService(&dialUp_);
    }
    int DialAccount(const char16_t* name, const char16_t* entry, int reCon = 0) {
        const int index = AddAccount(name, 1);
        app_.table[index].connectMode = ConnectMode::DialUp;
        app_.table[index].RasEntry = entry;
        app_.table[index].redialForAccount = reCon;
        return index;
    }
    FakeDialUp dialUp_;
};

TEST_F(DialUpTest, WithoutAServiceOrWithEnableLanNothingIsAsked) {
    const int a = DialAccount(u"A", u"Office VPN");
    app_.settings.lanOnly = true;
    cycle_.CheckAccount();
    Run();
    EXPECT_EQ(dialUp_.asked, 0);
    EXPECT_EQ(Commands(a).back(), "QUIT");
    // No NetworkManager: every account is reachable, as before.
    app_.settings.lanOnly = false;
    dialUp_.present = false;
    Commands(a).clear();
    cycle_.CheckAccount();
    Run();
    EXPECT_TRUE(dialUp_.dials.empty());
    EXPECT_EQ(Commands(a).back(), "QUIT");
}

TEST_F(DialUpTest, ACheckDialsWaitsChecksAndHangsUp) {
    const int a = DialAccount(u"A", u"Office VPN");
    app_.settings.RasCheckEndDisCon = true;
    dialUp_.connectAtOnce = false;
    cycle_.CheckAccount();
    EXPECT_EQ(dialUp_.dials, std::vector<std::u16string>{u"Office VPN"});
    EXPECT_EQ(host_.status[STATUS_SESSION], u"[A] Opening port...");
    EXPECT_TRUE(Commands(a).empty());  // waiting: no session yet
    EXPECT_TRUE(cycle_.DialUp().Waiting());
    EXPECT_EQ(host_.watched, 99);
    for (const auto& [step, text] : {std::pair{DialEvent::ConnectingDevice, u"[A] Connecting device..."},
                                     std::pair{DialEvent::VerifyingUser, u"[A] Verifying user..."}}) {
        dialUp_.pending.push_back({step, {}});
        cycle_.OnSocketReady();
        EXPECT_EQ(host_.status[STATUS_SESSION], text);
        EXPECT_TRUE(cycle_.DialUp().Waiting());
    }
    dialUp_.pending.push_back({DialEvent::Connected, {}});
    cycle_.OnSocketReady();
    Run();
    EXPECT_EQ(Commands(a).back(), "QUIT");
    EXPECT_EQ(dialUp_.hangUps, 1);  // RasCheckEndDisCon
}

TEST_F(DialUpTest, ALinkAlreadyUpIsUsed) {
    // Another program's link, and redialForAccount 0: no dial.
    const int a = DialAccount(u"A", u"Office VPN");
    dialUp_.connected = true;
    cycle_.CheckAll();
    Run();
    EXPECT_TRUE(dialUp_.dials.empty());
    EXPECT_EQ(Commands(a).back(), "QUIT");
    // Our own entry still up, redialForAccount 1: no second dial.
    dialUp_.connected = false;
    app_.table[a].redialForAccount = true;
    cycle_.CheckAll();
    Run();
    ASSERT_EQ(dialUp_.dials.size(), 1u);
    cycle_.CheckAll();
    Run();
    EXPECT_EQ(dialUp_.dials.size(), 1u);
    EXPECT_EQ(dialUp_.hangUps, 0);
}

TEST_F(DialUpTest, ReconnectHangsUpPausesAndDialsTheOtherEntry) {
    const int a = DialAccount(u"A", u"Office VPN");
    const int b = DialAccount(u"B", u"Mobile", 1);
    app_.table[b].Pass = u"secret";
    cycle_.CheckAll();
    // A dialled at once and checked; B needs the other entry: hang up, pause.
    for (int i = 0; i < 100 && !host_.timers.count(TIMER_RAS_WAIT); ++i) {
        if (cycle_.SessionOpen()) {
            active_->Serve();
            cycle_.OnSocketReady();
            active_->Serve();
        } else if (host_.timers.count(TIMER_CHECK_RUN)) {
            cycle_.OnTimer(TIMER_CHECK_RUN);
        }
    }
    EXPECT_EQ(Commands(a).back(), "QUIT");
    EXPECT_EQ(dialUp_.hangUps, 1);
    EXPECT_EQ(host_.timers[TIMER_RAS_WAIT], 5000);
    EXPECT_EQ(dialUp_.dials, std::vector<std::u16string>{u"Office VPN"});
    cycle_.OnTimer(TIMER_CHECK_RUN);  // still pausing
    EXPECT_TRUE(Commands(b).empty());
    cycle_.OnTimer(TIMER_RAS_WAIT);
    EXPECT_EQ(dialUp_.dials, (std::vector<std::u16string>{u"Office VPN", u"Mobile"}));
    // Each dial with its own entry's user and password.
    EXPECT_EQ(dialUp_.secrets, (std::vector<std::u16string>{u"joe:", u"joe.m:sim-pin"}));
    Run();
    EXPECT_EQ(Commands(b).back(), "QUIT");
}

TEST_F(DialUpTest, AnAutomaticCheckDoesNotDial) {
    const int a = DialAccount(u"A", u"Office VPN");
    app_.settings.AutoCheck = true;
    app_.settings.AutoCheckTime = 1;
    cycle_.ApplyAutoCheck();
    cycle_.OnTimer(TIMER_AUTO_CHECK);
    Run();
    EXPECT_TRUE(dialUp_.dials.empty());
    EXPECT_TRUE(Commands(a).empty());
    EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(DialUpTest, StopDuringADialEndsTheWait) {
    const int a = DialAccount(u"A", u"Office VPN");
    dialUp_.connectAtOnce = false;
    cycle_.CheckAccount();
    ASSERT_TRUE(cycle_.DialUp().Waiting());
    cycle_.Stop();
    EXPECT_FALSE(cycle_.DialUp().Waiting());
    EXPECT_EQ(dialUp_.hangUps, 1);
    // The service may report success just after Stop. The event must not bring back the check that
    // was given up.
    dialUp_.pending.push_back({DialEvent::Connected, {}});
    cycle_.OnSocketReady();
    Run();
    EXPECT_TRUE(Commands(a).empty());
}

TEST_F(DialUpTest, ShutdownEndsAWaitAndTheRunThatWaited) {
    // Check all: A's dial under way, then B's pause after A's link went down.
    app_.settings.RasEndDisCon = false;
    const int a = DialAccount(u"A", u"Office VPN");
    const int b = DialAccount(u"B", u"Mobile", 1);
    dialUp_.connectAtOnce = false;
    cycle_.CheckAll();
    Run([&] { return cycle_.DialUp().Waiting(); });
    ASSERT_TRUE(cycle_.DialUp().Waiting());
    cycle_.Shutdown();
    EXPECT_FALSE(cycle_.DialUp().Waiting());
    EXPECT_EQ(dialUp_.hangUps, 1);
    EXPECT_TRUE(cycle_.Idle());
    dialUp_.pending.push_back({DialEvent::Connected, {}});
    cycle_.OnSocketReady();
    Run();
    EXPECT_TRUE(Commands(a).empty());
    EXPECT_TRUE(Commands(b).empty());
    EXPECT_EQ(dialUp_.dials.size(), 1u);  // and B is not dialled after it

    dialUp_.connectAtOnce = true;
    cycle_.CheckAll();
    Run([&] { return host_.timers.count(TIMER_RAS_WAIT) > 0; });
    ASSERT_TRUE(cycle_.DialUp().Waiting());  // B's pause
    cycle_.Shutdown();
    EXPECT_FALSE(cycle_.DialUp().Waiting());
    EXPECT_FALSE(host_.timers.count(TIMER_RAS_WAIT));
    Run();
    EXPECT_EQ(dialUp_.dials, (std::vector<std::u16string>{u"Office VPN", u"Office VPN"}));
    EXPECT_TRUE(Commands(b).empty());
}

// The failures of a dial: status text, the box unless ignoreCheckErrors, no session.
struct DialFailure {
    const char* name;
    const char16_t* startError;  // the dial cannot start
    DialProgress later;          // else: what the dial reports
    const char16_t* text;
};

class DialUpFailureTest : public DialUpTest, public testing::WithParamInterface<DialFailure> {};

TEST_P(DialUpFailureTest, EndsWithoutASession) {
    const DialFailure& f = GetParam();
    for (const int ignore : {0, 1}) {
        SCOPED_TRACE(ignore);
        host_.boxes.clear();
        app_.settings.ignoreCheckErrors = ignore;
        const int a = DialAccount(ignore ? u"B" : u"A", u"Office VPN");
        dialUp_.startError = f.startError;
        dialUp_.connectAtOnce = false;
        cycle_.CheckAccount();
        if (!*f.startError) {
            dialUp_.pending.push_back(f.later);
            cycle_.OnSocketReady();
        }
        Run();
        EXPECT_TRUE(Commands(a).empty());
        EXPECT_FALSE(cycle_.DialUp().Waiting());
        EXPECT_NE(host_.status[STATUS_SESSION].find(f.text), std::u16string::npos)
            << StrToNarrow(host_.status[STATUS_SESSION]);
        if (ignore) {
            EXPECT_TRUE(host_.boxes.empty());
        } else {
            EXPECT_EQ(host_.boxes, std::vector<std::u16string>{u"Error: " + std::u16string(f.text)});
        }
        app_.current = a + 1;
    }
}

// The first row fails inside Dial. The other three start a dial and end through an event, so both
// ways out of the wait are covered.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialUpFailureTest,
    testing::Values(DialFailure{"CannotStart", u"Activation refused", {}, u"Activation refused"},
                    DialFailure{"LoginFailed", u"", {DialEvent::Failed, u"Login failed"}, u"Login failed"},
                    DialFailure{"LineDropped", u"", {DialEvent::Failed, u""}, u"Dial-up was cut or line dropped"},
                    DialFailure{"Disconnected", u"", {DialEvent::Disconnected, {}}, u"Dial-up disconnected"}),
    [](const auto& row) { return std::string(row.param.name); });

// A send that needs the link waits for the dial, whichever way it was started.
enum class SendPath { SendNow, SendNowAfterPopLogin, OutboxRun, UpdateAll };
enum class DialOutcome { Connected, Failed, Stopped };

struct SendDialCase {
    const char* name;
    SendPath path;
    DialOutcome outcome;
};

class DialUpSendTest : public DialUpTest, public testing::WithParamInterface<SendDialCase> {
protected:
    // Brings a send to the point where it waits for the link, by the way the row names. It is
    // called again for the second attempt, so it must not rely on the state of the first.
    void StartSend(const MailItemPtr& mail) {
        switch (GetParam().path) {
        case SendPath::SendNow:
        // Starts like SendNow; what differs is the account, which the test has set to log in by
        // POP first.
        case SendPath::SendNowAfterPopLogin:
            cycle_.SendNow(mail);
            break;
        case SendPath::OutboxRun:
            // On the outbox, an update of the current account is a send run.
            app_.current = kOutboxIndex;
            cycle_.UpdateAccount(false);
            break;
        case SendPath::UpdateAll:
            cycle_.UpdateAll(false);
            break;
        }
        Run([this] { return cycle_.DialUp().Waiting(); });
    }
};

TEST_P(DialUpSendTest, WaitsForTheLink) {
    const SendDialCase& c = GetParam();
    app_.settings.RasCheckEndDisCon = true;  // the end of a run hangs up: never while a send waits
    // A run that ignores send errors waits too; a dial that fails ends it even so.
    app_.settings.ignoreSendErrors = c.outcome == DialOutcome::Failed;
    const int a = DialAccount(u"A", u"Office VPN");
    if (c.path == SendPath::SendNowAfterPopLogin) app_.table[a].PopBeforeSmtp = true;
    const MailItemPtr mail = AddSmtp(a, u"ann@example.com");
    dialUp_.connectAtOnce = false;
    const std::string smtp = "smtp " + std::to_string(a);

    StartSend(mail);
    ASSERT_TRUE(cycle_.DialUp().Waiting());
    EXPECT_FALSE(cycle_.Idle());  // Stop is offered, and a second send is barred
    EXPECT_EQ(dialUp_.dials, std::vector<std::u16string>{u"Office VPN"});
    EXPECT_TRUE(connections_.empty());
    EXPECT_EQ(dialUp_.hangUps, 0);

    switch (c.outcome) {
    case DialOutcome::Connected:
        dialUp_.pending.push_back({DialEvent::Connected, {}});
        cycle_.OnSocketReady();
        Run();
        ASSERT_FALSE(connections_.empty());
        EXPECT_EQ(connections_.back(), smtp);
        EXPECT_EQ(mail->status, MailStatus::Sent);
        EXPECT_EQ(mailboxes_[-a].received.size(), 1u);
        EXPECT_EQ(dialUp_.hangUps, 1);  // once the run is over
        EXPECT_TRUE(host_.boxes.empty());
        break;
    case DialOutcome::Failed:
        dialUp_.pending.push_back({DialEvent::Failed, u"Login failed"});
        cycle_.OnSocketReady();
        Run();
        EXPECT_TRUE(connections_.empty());
        EXPECT_EQ(mail->mark, MailMark::Send);
        EXPECT_NE(host_.status[STATUS_SESSION].find(u"Login failed"), std::u16string::npos);
        EXPECT_EQ(host_.boxes, std::vector<std::u16string>{u"Error: Login failed"});
        EXPECT_EQ(dialUp_.dials.size(), 1u);  // the run ended: no dial again for the next mail
        break;
    case DialOutcome::Stopped:
        cycle_.Stop();
        dialUp_.pending.push_back({DialEvent::Connected, {}});
        cycle_.OnSocketReady();
        Run();
        EXPECT_TRUE(connections_.empty());
        EXPECT_EQ(mail->mark, MailMark::Send);
        EXPECT_EQ(dialUp_.hangUps, 1);
        EXPECT_TRUE(host_.boxes.empty());
        break;
    }
    EXPECT_FALSE(cycle_.DialUp().Waiting());
    EXPECT_TRUE(cycle_.Idle());
    for (TimerId id : {TIMER_SEND_NOW, TIMER_SEND_RUN, TIMER_UPDATE_RUN}) EXPECT_EQ(host_.timers.count(id), 0u) << id;
    if (c.outcome == DialOutcome::Connected) return;

    // The mail kept its mark: sending again dials again, and it goes out.
    dialUp_.connectAtOnce = true;
    StartSend(mail);
    Run();
    EXPECT_EQ(dialUp_.dials.size(), 2u);
    EXPECT_EQ(mail->status, MailStatus::Sent);
}

// The rows are a selection: Stopped is tried for SendNow and the outbox run, Connected and Failed
// for all four ways.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialUpSendTest,
    testing::Values(SendDialCase{"SendNowConnected", SendPath::SendNow, DialOutcome::Connected},
                    SendDialCase{"SendNowFailed", SendPath::SendNow, DialOutcome::Failed},
                    SendDialCase{"SendNowStopped", SendPath::SendNow, DialOutcome::Stopped},
                    SendDialCase{"PopLoginConnected", SendPath::SendNowAfterPopLogin, DialOutcome::Connected},
                    SendDialCase{"PopLoginFailed", SendPath::SendNowAfterPopLogin, DialOutcome::Failed},
                    SendDialCase{"OutboxRunConnected", SendPath::OutboxRun, DialOutcome::Connected},
                    SendDialCase{"OutboxRunFailed", SendPath::OutboxRun, DialOutcome::Failed},
                    SendDialCase{"OutboxRunStopped", SendPath::OutboxRun, DialOutcome::Stopped},
                    SendDialCase{"UpdateAllConnected", SendPath::UpdateAll, DialOutcome::Connected},
                    SendDialCase{"UpdateAllFailed", SendPath::UpdateAll, DialOutcome::Failed}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DialUpTest, AnEntryMissingFromTheListIsReported) {
    // Neither of the two entries set up by the fixture has this name, so there is nothing to dial.
    const int a = DialAccount(u"A", u"Nowhere");
    cycle_.CheckAccount();
    Run();
    EXPECT_TRUE(Commands(a).empty());
    EXPECT_EQ(host_.boxes, std::vector<std::u16string>{u"Error: No dial-up setting available"});
}

// --- the batch program's console output -------------------------------------

// What a ConsoleOutput wrote into a pipe.
struct ConsolePipe {
    int fds[2] = {-1, -1};
    // Non-blocking because the same object keeps the write end open: on an empty pipe a blocking
    // read would wait for ever, whereas this one fails and ends the loop in Read.
    ConsolePipe() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~ConsolePipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Takes out what it returns, so a second call yields only what was written since the first.
    // The test with two outputs on one pipe depends on this.
    std::string Read() const {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
        return all;
    }
};

TEST_F(CycleTest, ConsoleShowsOneProgressLineOnATerminalAndNothingElsewhere) {
    const int a = AddAccount(u"A", 3);
    app_.current = a;
    for (const ConsoleMode mode : {ConsoleMode::Progress, ConsoleMode::Quiet}) {
        ConsolePipe pipe;
        ConsoleOutput out(mode, pipe.fds[1]);
        app_.table[a].LastNo = -1;  // the whole mailbox again
        cycle_.Execute(Command::CheckAll);
        // Stepped by hand instead of with Run, because Refresh has to be called between the steps,
        // as a program's main loop would do.
        for (int i = 0; i < 1000 && !cycle_.Idle(); ++i) {
            // Null on the first passes: the command may only have set a timer, with no connection
            // made yet.
            if (active_) active_->Serve();
            cycle_.OnSocketReady();
            out.Refresh(app_, cycle_);
            if (!cycle_.SessionOpen() && host_.timers.count(TIMER_POLL)) cycle_.OnTimer(TIMER_POLL);
            if (host_.timers.count(TIMER_CHECK_RUN)) cycle_.OnTimer(TIMER_CHECK_RUN);
        }
        out.Finish(app_);
        const std::string written = pipe.Read();
        if (mode == ConsoleMode::Progress) {
            // "\r" goes back to the start of the line and "\x1b[K" clears it to its end, so a
            // shorter text leaves no remains of a longer one.
            EXPECT_EQ(written.rfind("\r\x1b[KA: ", 0), 0u) << written;
            EXPECT_NE(written.find("\r\x1b[KA: 3 of 3 messages"), std::string::npos) << written;
            // Finish closes the progress line; without the line end, whatever is printed next
            // would be stuck to it.
            EXPECT_EQ(written.back(), '\n');
            EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << "one line, rewritten";
        } else {
            EXPECT_EQ(written, "");
        }
    }
}

TEST(ConsoleOutput, ErrorsAreWrittenOnceAndStatusLinesOnlyWhenVerbose) {
    ConsolePipe pipe;
    ConsoleOutput quiet(ConsoleMode::Quiet, pipe.fds[1]);
    quiet.Status(u"STAT\r\n");
    quiet.Error(u"Server disconnected");
    // An error is held back at first, since a box with the same text may follow. BoxShown then
    // drops it, and only the line that names the account is written.
    quiet.Error(u"Username or password error");
    EXPECT_TRUE(quiet.BoxShown(u"Username or password error"));  // the box says it, with the account
    quiet.Line("Error - Alice: Username or password error");
    quiet.Finish(AppState());
    // The status line is absent in quiet mode, and the error that no box took up is written with
    // the plain "Error: " in front.
    EXPECT_EQ(pipe.Read(), "Error: Server disconnected\nError - Alice: Username or password error\n");

    ConsoleOutput verbose(ConsoleMode::Verbose, pipe.fds[1]);
    verbose.Status(u"STAT\r\n");
    verbose.Status(u"+OK 3 300");
    verbose.Error(u"Server disconnected");  // shown as a status line already
    verbose.Finish(AppState());
    // The line end of "STAT\r\n" is reduced to a single "\n", and the reply without one gets it,
    // so each status text fills exactly one line.
    EXPECT_EQ(pipe.Read(), "STAT\n+OK 3 300\n");

    // The first argument asks for verbose output and the second says whether progress can be
    // shown; with neither, the output is quiet.
    EXPECT_EQ(ConsoleModeFor(true, false), ConsoleMode::Verbose);
    EXPECT_EQ(ConsoleModeFor(false, true), ConsoleMode::Progress);
    EXPECT_EQ(ConsoleModeFor(false, false), ConsoleMode::Quiet);
    // The rate is shown without its fraction, 4100.4 as 4100.
    EXPECT_EQ(ConsoleProgressText({"Alice", "messages", 1200, 5000, 4100.4}), "Alice: 1200 of 5000 messages, 4100/s");
}

}  // namespace
}  // namespace rorur
