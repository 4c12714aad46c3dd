// The batch program end to end against the test servers: a profile with one
// account, a check, an update that deletes, and a send fetched back.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

#include "text/utf8.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "core/instance_lock.h"
#include "core/settings_io.h"

#include "peers/peer_client.h"
#include "peers/peer_test_util.h"
#include "peers/peers_env.h"
#include "peers/pop_servers.h"

namespace rorur::peers {
namespace {

struct Result {
    // Stays at -1 when the shell could not be started or did not exit normally, so a test that
    // expects 0, 1 or 2 fails in those cases too.
    int status = -1;
    std::string out;
};

#ifdef RORUR_PROGRAM
// Runs the program through the shell and collects its standard output. The action is left unquoted
// on purpose: "update --yes" has to reach the program as two arguments. Standard error goes to
// stderr.txt inside dir, which therefore must exist before the call, and the next run overwrites
// it, so a test reads that file before it starts another run. Standard input is /dev/null, so a
// question from the program meets end of file instead of blocking the test.
Result RunBatch(const std::filesystem::path& dir, const std::string& action) {
    const std::string command = std::string("'") + RORUR_PROGRAM + "' --batch " + action + " --profile-dir '" +
                                dir.string() + "' 2>'" + (dir / "stderr.txt").string() + "' </dev/null";
    Result r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the child, and it comes after the read loop has seen end of file, so the
    // output is complete and the program is not stopped by a closed pipe.
    const int st = ::pclose(p);
    // pclose returns a wait status, not the exit code. The macros take the code out of it, and a
    // run ended by a signal is mapped to -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

#endif

class BatchPeer : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process get the same path, which is why the folder is removed before it is created: no
        // MailBox0.dat or SendBox.dat of an earlier test may leak in.
        dir_ = std::filesystem::temp_directory_path() / ("rorur-batch-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // After a failure the profile, the log and stderr.txt stay on disk for inspection.
        if (!HasFailure()) std::filesystem::remove_all(dir_);
    }

    // A profile with the accounts "Alice" (and "Bob") on the test servers,
    // POP3 on `pop`.
    void WriteProfile(const PeersEnv& env, bool withBob = false, const PopServer& pop = kPopServers[0]) {
        // The server replies are logged because the tests look for session lines such as "PASS
        // ****" in Zavo.log.
        Settings settings;
        settings.logServerReplies = true;
        settings.dialAtCheck = false;
        MailBoxTable table;
        for (const char* user : {"alice", "bob"}) {
            // Leaving the loop here works because "bob" is the last name. Alice is added first
            // either way, so the tests find her list in MailBox0.dat and Bob's in MailBox1.dat.
            if (std::string(user) == "bob" && !withBob) break;
            MailBox& box = table[MailBoxTableAdd(table)];
            // The program prints this name in its summaries, errors and log prefixes, so the
            // expected strings such as "Alice: 3 listed" and "[Alice] PASS" depend on its exact
            // spelling.
            box.Name = std::string(user) == "alice" ? u"Alice" : u"Bob";
            box.Server = W(env.Host());
            box.Port = PopPort(pop);
            box.User = W(PopLogin(pop, user));
            box.Pass = W(env.Password(user));
            box.SmtpServer = W(env.Host());
            box.SmtpPort = env.Port("SMTP_PORT");
            box.MailAddress = W(env.Address(user));
            box.UserName = *box.Name + u" Example";
            box.SmtpAuth = true;
        }
        // A failed ASSERT returns only from this helper. The calling test goes on, and fails at
        // its later checks as well.
        ASSERT_TRUE(SettingsSave(dir_, settings, table, {}, false));
    }

    std::filesystem::path dir_;
};

// The batch program's check and update on every POP3 server of the tests.
class BatchPopServers : public BatchPeer, public testing::WithParamInterface<PopServer> {};

// Runs once for each entry of kPopServers. The second half builds on the files the first run left
// in dir_, so the order of check, edit and update matters.
TEST_P(BatchPopServers, ChecksThenDeletesOnTheServer) {
    RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
    GTEST_SKIP() << "built without the desktop program";
#else
    const PeersEnv& env = *PeersEnv::Get();
    const PopServer& pop = GetParam();
    // Port 0 stands for a server that is not running here. The skip comes before anything is
    // cleared or delivered.
    if (!PopPort(pop)) GTEST_SKIP() << pop.Name << " not started";
    PopClear(pop, "alice");
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(PopDeliver(pop, "alice", MakeMessage("batch " + std::to_string(i), "x")));
    WriteProfile(env, false, pop);

    Result r = RunBatch(dir_, "check");
    EXPECT_EQ(r.status, 0) << ReadFile(dir_ / "stderr.txt");
    EXPECT_NE(r.out.find("Alice: 3 listed, 3 new, 3 unread, 3 on the server"), std::string::npos) << r.out;
    MailBox box;
    ASSERT_TRUE(MailBoxLoad(dir_ / "MailBox0.dat", box));
    // The size is asserted, not just expected, because the next line indexes into the list.
    ASSERT_EQ(box.Items.size(), 3u);
    EXPECT_EQ(box.Items[1]->Subject, u"batch 2");
    const std::string log = ReadFile(dir_ / "Zavo.log");
    EXPECT_NE(log.find(" (recv)\r\n"), std::string::npos);
    EXPECT_NE(log.find("[Alice] PASS ****"), std::string::npos);
    EXPECT_EQ(log.find(env.Password("alice")), std::string::npos);  // never in the log

    // The deletion is requested the way the program itself would find it: the mark is written into
    // the saved list, and the update run reads it from there. No program may be running on the
    // profile while the file is rewritten.
    box.Items[1]->mark = MailMark::Delete;
    ASSERT_TRUE(MailBoxSave(dir_ / "MailBox0.dat", box, kSaveWithBody));
    // The --yes answers the warning about deleting from the server. Without it nothing would be
    // deleted, as the two-account test shows.
    r = RunBatch(dir_, "update --yes");
    EXPECT_EQ(r.status, 0) << ReadFile(dir_ / "stderr.txt");
    EXPECT_EQ(PopCount(pop, "alice"), 2u);
    MailBox after;
    ASSERT_TRUE(MailBoxLoad(dir_ / "MailBox0.dat", after));
    ASSERT_EQ(after.Items.size(), 2u);
    EXPECT_EQ(after.Items[1]->Subject, u"batch 3");
    // Message numbers on a POP3 server are positions. "batch 3" was number 3, and with "batch 2"
    // gone it is number 2 in the next session, so the saved list has to be renumbered after the
    // deletion.
    EXPECT_EQ(after.Items[1]->serverNumber, 2);
#endif
}

// The server's name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once, which a new entry in kPopServers has to respect.
INSTANTIATE_TEST_SUITE_P(Servers, BatchPopServers, testing::ValuesIn(kPopServers),
                         [](const testing::TestParamInfo<PopServer>& row) { return std::string(row.param.Name); });

TEST_F(BatchPeer, TwoAccountsCheckUpdateAndSend) {
    RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
    GTEST_SKIP() << "built without the desktop program";
#else
    const PeersEnv& env = *PeersEnv::Get();
    ClearMailbox("alice");
    ClearMailbox("bob");
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(DeliverMessage("alice", MakeMessage("to alice " + std::to_string(i), "a")));
    for (int i = 1; i <= 2; ++i) ASSERT_TRUE(DeliverMessage("bob", MakeMessage("to bob " + std::to_string(i), "b")));
    WriteProfile(env, true);

    Result r = RunBatch(dir_, "check-all");
    EXPECT_EQ(r.status, 0) << ReadFile(dir_ / "stderr.txt");
    // Three messages for Alice and two for Bob make 5. The line break in the expected text also
    // proves that nothing follows the account list.
    EXPECT_NE(r.out.find("New mail: 5 (Alice 3, Bob 2)\n"), std::string::npos) << r.out;

    // Marks set by editing the files: delete Alice's second, download Bob's
    // first, and a message from Alice to Bob waiting in the Outbox.
    MailBox alice, bob, outbox;
    ASSERT_TRUE(MailBoxLoad(dir_ / "MailBox0.dat", alice));
    ASSERT_TRUE(MailBoxLoad(dir_ / "MailBox1.dat", bob));
    ASSERT_EQ(alice.Items.size(), 3u);
    ASSERT_EQ(bob.Items.size(), 2u);
    alice.Items[1]->mark = MailMark::Delete;
    bob.Items[0]->mark = MailMark::Download;
    ASSERT_TRUE(MailBoxSave(dir_ / "MailBox0.dat", alice, kSaveWithBody));
    ASSERT_TRUE(MailBoxSave(dir_ / "MailBox1.dat", bob, kSaveWithBody));
    auto mail = std::make_shared<MailItem>();
    mail->To = W(env.Address("bob"));
    mail->Subject = u"from the batch";
    mail->Body = u"Hello Bob.\r\n";
    // Ties the mail to the account with this Name. The log check at the end expects Alice's
    // address in MAIL FROM.
    mail->MailBoxName = u"Alice";
    mail->mark = MailMark::Send;
    MailBoxAppend(outbox, mail);
    ASSERT_TRUE(MailBoxSave(dir_ / "SendBox.dat", outbox, kSaveWithBody));

    // Without --yes the deletion warning is answered No: nothing happens.
    r = RunBatch(dir_, "update-all");
    // A declined warning is not an error: the run still ends with status 0, and Alice keeps her 3
    // messages. The marks must also survive this run, since the next one acts on them without
    // setting them again.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(ReadFile(dir_ / "stderr.txt").find("Alice: Warning!  This will delete mail from the server [No"),
              std::string::npos);
    EXPECT_EQ(MailboxCount("alice"), 3u);

    r = RunBatch(dir_, "update-all --yes");
    EXPECT_EQ(r.status, 0) << ReadFile(dir_ / "stderr.txt");
    EXPECT_EQ(MailboxCount("alice"), 2u);
    // Delivery may finish after the program has ended, so the test waits for Bob's 2 first
    // messages and the new one rather than counting at once.
    ASSERT_TRUE(WaitForMessages("bob", 3));
    MailBox alice2, bob2, outbox2;
    ASSERT_TRUE(MailBoxLoad(dir_ / "MailBox0.dat", alice2));
    ASSERT_TRUE(MailBoxLoad(dir_ / "MailBox1.dat", bob2));
    ASSERT_TRUE(MailBoxLoad(dir_ / "SendBox.dat", outbox2));
    ASSERT_EQ(alice2.Items.size(), 2u);
    // Index 1 held "to alice 2" before the update. Finding "to alice 3" there shows that the right
    // message was removed, not merely that one is missing.
    EXPECT_EQ(alice2.Items[1]->Subject, u"to alice 3");
    ASSERT_EQ(bob2.Items.size(), 2u);
    EXPECT_TRUE(bob2.Items[0]->complete);
    // Once the download is done, the mark is back to the one that belongs to the mail's status. If
    // Download were still set, the next update would fetch the message again.
    EXPECT_EQ(bob2.Items[0]->mark, MarkOfStatus(bob2.Items[0]->status));
    // A sent mail is kept in the Outbox file with a new status, not removed from it.
    ASSERT_EQ(outbox2.Items.size(), 1u);
    EXPECT_EQ(outbox2.Items[0]->status, MailStatus::Sent);
    bool delivered = false;
    for (const std::string& m : MailboxMessages("bob"))
        delivered |= m.find("Subject: from the batch") != std::string::npos;
    EXPECT_TRUE(delivered);

    // The log of the last run: one session of each kind, passwords masked.
    const std::string log = ReadFile(dir_ / "Zavo.log");
    for (const char* kind : {" (exec)\r\n", " (send)\r\n"}) EXPECT_NE(log.find(kind), std::string::npos) << kind;
    EXPECT_NE(log.find("[Alice] PASS ****\r\n"), std::string::npos);
    EXPECT_NE(log.find("[Bob] PASS ****\r\n"), std::string::npos);
    EXPECT_NE(log.find("MAIL FROM:<" + env.Address("alice") + ">"), std::string::npos);
    EXPECT_EQ(log.find(env.Password("alice")), std::string::npos);
    EXPECT_EQ(log.find(env.Password("bob")), std::string::npos);
    // SMTP's AUTH PLAIN sends the user and password as Base64 of NUL, user, NUL, password, so a
    // plain search for the password would miss it in that form. The length 7 (1 + 5 + 1) is given
    // because the string would otherwise end at its first NUL.
    EXPECT_EQ(log.find(Base64(std::string("\0alice\0", 7) + env.Password("alice"))), std::string::npos);
#endif
}

#ifdef RORUR_PROGRAM
// What a check, an update with downloads and deletions, a send and a second
// check leave behind, for one setting of the account's NoPipelining.
struct PipelineRun {
    // Both are taken from the same file, which the second check rewrites, so the first copy has to
    // be read before that check starts.
    std::string listAfterUpdate, listAfterCheck;  // MailBox0.dat
    // Only the sorted subject lines of the messages, so the order in which the server returns them
    // does not count.
    std::vector<std::string> aliceOnServer, bobReceived;
    std::vector<MailStatus> sent;       // status of each Outbox mail
    std::vector<std::string> bobMails;  // as delivered, without Date and Message-Id
    std::string outbox;                 // "SendBox.dat", likewise
};

// The server gives the refilled mailbox new unique ids: the lines that hold
// them are left out of the comparison.
std::string WithoutServerIds(const std::string& file) {
    std::string out;
    std::size_t pos = 0;
    while (pos < file.size()) {
        std::size_t end = file.find('\n', pos);
        // The line's own break is kept with it, and a last line without one runs to the end of the
        // text, so everything but the skipped lines is copied byte for byte.
        end = end == std::string::npos ? file.size() : end + 1;
        if (file.compare(pos, 8, "X-UIDL: ") != 0) out.append(file, pos, end - pos);
        pos = end;
    }
    return out;
}

// The message depends on n alone, with a fixed Date and Message-Id, so both runs start from
// identical mail. The body has n % 7 + 2 lines, from 2 (n = 7) to 8 (n = 6), which gives
// neighbouring messages different sizes.
std::string FixedMessage(int n) {
    const std::string s = std::to_string(n);
    std::string m = "From: Ann <ann@example.org>\r\nTo: alice@rorur.test\r\nSubject: pipelined " + s +
                    "\r\nDate: Mon, 3 Sep 2001 09:05:07 +0200\r\nMessage-Id: <pipe" + s + "@example.org>\r\n\r\n";
    for (int line = 0; line < n % 7 + 2; ++line) m += "Line " + std::to_string(line) + " of message " + s + "\r\n";
    return m;
}

// Plays the whole sequence for one setting. It returns a value, so it can use EXPECT but not
// ASSERT, which needs a void function: after a failure it carries on, and the loops below go by
// the actual list sizes. Both calls share the servers' mailboxes, so they must run one after the
// other.
PipelineRun RunWithPipelining(const PeersEnv& env, const std::filesystem::path& dir, int noPipelining) {
    PipelineRun run;
    std::filesystem::create_directories(dir);
    ClearMailbox("alice");
    ClearMailbox("bob");
    for (int n = 1; n <= 40; ++n) EXPECT_TRUE(DeliverMessage("alice", FixedMessage(n)));
    Settings settings;
    settings.dialAtCheck = false;
    MailBoxTable table;
    MailBox& box = table[MailBoxTableAdd(table)];
    box.Name = u"Alice";
    box.Server = W(env.Host());
    box.Port = env.Port("POP3_PORT");
    box.User = u"alice";
    box.Pass = W(env.Password("alice"));
    box.SmtpServer = W(env.Host());
    box.SmtpPort = env.Port("SMTP_PORT");
    box.MailAddress = W(env.Address("alice"));
    box.SmtpAuth = true;
    box.NoPipelining = noPipelining;
    EXPECT_TRUE(SettingsSave(dir, settings, table, {}, false));

    Result r = RunBatch(dir, "check");
    EXPECT_EQ(r.status, 0) << ReadFile(dir / "stderr.txt");
    MailBox listed, outbox;
    EXPECT_TRUE(MailBoxLoad(dir / "MailBox0.dat", listed));
    EXPECT_EQ(listed.Items.size(), 40u);
    for (std::size_t i = 0; i < listed.Items.size(); ++i) {
        MailItem& item = *listed.Items[i];
        // Download is tested first, so 15 and 30, which divide by both 5 and 3, are downloaded. Of
        // the 40 messages 8 are downloaded (5, 10 to 40), and 13 - 2 = 11 are deleted, which
        // leaves 29 on the server.
        if (item.serverNumber % 5 == 0) item.mark = MailMark::Download;
        else if (item.serverNumber % 3 == 0) item.mark = MailMark::Delete;
    }
    EXPECT_TRUE(MailBoxSave(dir / "MailBox0.dat", listed, kSaveWithBody));
    for (int n = 1; n <= 6; ++n) {
        auto mail = std::make_shared<MailItem>();
        mail->To = W(env.Address("bob"));
        // Mails 1, 3 and 5 name Bob twice, in To and in Cc.
        if (n % 2) mail->Cc = u"Bob Again <" + W(env.Address("bob")) + u">";
        mail->Subject = u"sent " + W(std::to_string(n));
        mail->Body = u"Mail number " + W(std::to_string(n)) + u".\r\n";
        mail->MailBoxName = u"Alice";
        mail->mark = MailMark::Send;
        MailBoxAppend(outbox, mail);
    }
    EXPECT_TRUE(MailBoxSave(dir / "SendBox.dat", outbox, kSaveWithBody));

    r = RunBatch(dir, "update-all --yes");
    EXPECT_EQ(r.status, 0) << ReadFile(dir / "stderr.txt");
    run.listAfterUpdate = WithoutServerIds(ReadFile(dir / "MailBox0.dat"));
    EXPECT_TRUE(WaitForMessages("bob", 6));          // the Cc copies are one delivery with the To
    EXPECT_TRUE(WaitForMessages("alice", 40 - 11));  // 11 deleted
    MailBox sentBox;
    EXPECT_TRUE(MailBoxLoad(dir / "SendBox.dat", sentBox));
    for (std::size_t i = 0; i < sentBox.Items.size(); ++i) run.sent.push_back(sentBox.Items[i]->status);

    r = RunBatch(dir, "check");
    EXPECT_EQ(r.status, 0) << ReadFile(dir / "stderr.txt");
    run.listAfterCheck = WithoutServerIds(ReadFile(dir / "MailBox0.dat"));
    // What was sent carries the dates of the run: only what stays the same is compared.
    const auto subjects = [](const std::vector<std::string>& messages) {
        std::vector<std::string> out;
        for (const std::string& m : messages) {
            // A message without a subject is kept whole, so it shows up as a difference instead of
            // vanishing. When the subject line has no line break, the count passed to substr is
            // oversized and substr stops at the end of the text.
            const std::size_t at = m.find("Subject: ");
            out.push_back(at == std::string::npos ? m : m.substr(at, m.find('\n', at) - at));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    run.aliceOnServer = subjects(MailboxMessages("alice"));
    run.bobReceived = subjects(MailboxMessages("bob"));
    // The mails as written, from our own first header line on, without the
    // lines that carry the moment of sending.
    const auto ours = [](const std::string& text) {
        std::string out;
        // Starting at "From: " drops the headers the servers put on top, such as Received, which
        // differ from one delivery to the next. A text without it gives an empty string.
        std::size_t pos = text.find("From: ");
        while (pos != std::string::npos && pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            end = end == std::string::npos ? text.size() : end + 1;
            if (text.compare(pos, 6, "Date: ") != 0 && text.compare(pos, 12, "Message-Id: ") != 0)
                out.append(text, pos, end - pos);
            pos = end;
        }
        return out;
    };
    for (const std::string& m : MailboxMessages("bob")) run.bobMails.push_back(ours(m));
    std::sort(run.bobMails.begin(), run.bobMails.end());
    run.outbox = ours(ReadFile(dir / "SendBox.dat"));
    return run;
}
#endif

TEST_F(BatchPeer, PipeliningOnAndOffLeaveTheSameFilesAndServer) {
    RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
    GTEST_SKIP() << "built without the desktop program";
#else
    const PeersEnv& env = *PeersEnv::Get();
    // Each run has its own profile folder, so the second cannot pick up lists or logs of the
    // first.
    const PipelineRun piped = RunWithPipelining(env, dir_ / "pipelined", 0);
    const PipelineRun single = RunWithPipelining(env, dir_ / "one-at-a-time", 1);
    // Two empty files would compare equal, so this makes sure there was something to compare.
    EXPECT_FALSE(piped.listAfterUpdate.empty());
    // Compared inside EXPECT_TRUE, so that a difference prints one sentence and not two whole mail
    // files.
    EXPECT_TRUE(piped.listAfterUpdate == single.listAfterUpdate) << "MailBox0.dat after the update differs";
    EXPECT_TRUE(piped.listAfterCheck == single.listAfterCheck) << "MailBox0.dat after the second check differs";
    EXPECT_EQ(piped.aliceOnServer, single.aliceOnServer);
    EXPECT_EQ(piped.bobReceived, single.bobReceived);
    EXPECT_EQ(piped.sent, single.sent);
    EXPECT_EQ(piped.bobMails, single.bobMails);
    EXPECT_EQ(piped.outbox, single.outbox);
    // The comparisons above would also hold if both runs failed in the same way. These last checks
    // pin the absolute results: 6 mails delivered, 6 sent, and 40 - 11 = 29 left.
    EXPECT_EQ(piped.bobMails.size(), 6u);
    EXPECT_EQ(piped.sent, std::vector<MailStatus>(6, MailStatus::Sent));
    EXPECT_EQ(piped.aliceOnServer.size(), 29u);
#endif
}

// Needs no mail server and no saved profile, because the run is turned away before it gets to
// either.
TEST_F(BatchPeer, ASecondRunOnTheSameProfileIsRefused) {
#ifndef RORUR_PROGRAM
    GTEST_SKIP() << "built without the desktop program";
#else
    // The lock is held by this test process, and has to outlive the run below, so it is a local of
    // the test body.
    InstanceLock held;
    ASSERT_TRUE(held.Acquire(dir_));
    const Result r = RunBatch(dir_, "check");
    // Status 2 sets a refused start apart from status 1, which the other tests get for a failed
    // session.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(ReadFile(dir_ / "stderr.txt").find("already running"), std::string::npos);
#endif
}

TEST_F(BatchPeer, ASessionErrorGivesAFailingStatus) {
    RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
    GTEST_SKIP() << "built without the desktop program";
#else
    const PeersEnv& env = *PeersEnv::Get();
    WriteProfile(env);
    // A wrong password in the profile.
    Settings settings;
    MailBoxTable table;
    RasInfoList ras;
    // The saved profile is read back, changed and saved again, with the dial-up list passed
    // through, so only the password differs from what WriteProfile wrote.
    SettingsLoad(dir_, settings, table, ras);
    table[kFirstAccountIndex].Pass = u"wrong";
    ASSERT_TRUE(SettingsSave(dir_, settings, table, ras, false));
    const Result r = RunBatch(dir_, "check");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(ReadFile(dir_ / "stderr.txt").find("Error - Alice: Username or password error"), std::string::npos)
        << ReadFile(dir_ / "stderr.txt");
#endif
}

// A mail larger than the strict server's SIZE is refused before it is
// uploaded, keeps its place marked as failed, and the send run goes on with
// the next mail as after any failed send (ignoreSendErrors), or ends there.
TEST_F(BatchPeer, AMailTooLargeForTheServerIsRefusedUpFront) {
    RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
    GTEST_SKIP() << "built without the desktop program";
#else
    const PeersEnv& env = *PeersEnv::Get();
    if (env.Value("STRICT_SMTP_PORT").empty()) GTEST_SKIP() << "strict SMTP server not started";
    // The limit comes from the environment the server was started with, and both the size of the
    // large mail and the expected error text are derived from it.
    const std::uint64_t limit = std::stoull(env.Value("STRICT_SMTP_SIZE"));
    for (const int ignore : {1, 0}) {
        SCOPED_TRACE(ignore);
        std::error_code ec;
        // The folder is emptied in each round, or the 1.eml of the first round would be taken for
        // a delivery in the second. With the error code argument a folder that cannot be opened
        // gives an empty loop instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(env.Value("STRICT_MAIL_DIR"), ec))
            std::filesystem::remove(entry.path());
        WriteProfile(env);
        Settings settings;
        MailBoxTable table;
        RasInfoList ras;
        SettingsLoad(dir_, settings, table, ras);
        settings.ignoreSendErrors = ignore;
        table[kFirstAccountIndex].SmtpPort = env.Port("STRICT_SMTP_PORT");
        table[kFirstAccountIndex].SmtpAuthType = SMTP_AUTH_TYPE_LOGIN;
        ASSERT_TRUE(SettingsSave(dir_, settings, table, ras, false));
        MailBox outbox;
        // Each body line is 58 characters plus CRLF, 60 bytes. For a limit of 1000 that makes 16
        // lines or 960 bytes: the body alone falls short by less than 60, and the headers take the
        // mail over the limit. The large mail goes first, so the small one shows whether the run
        // went on.
        for (const std::size_t lines : {static_cast<std::size_t>(limit / 60), std::size_t{2}}) {
            auto mail = std::make_shared<MailItem>();
            mail->To = W(env.Address("bob"));
            mail->Subject = lines > 2 ? u"large" : u"small";
            std::u16string body;
            for (std::size_t n = 0; n < lines; ++n) body += std::u16string(58, u'z') + u"\r\n";
            mail->Body = body;
            mail->MailBoxName = u"Alice";
            mail->mark = MailMark::Send;
            MailBoxAppend(outbox, mail);
        }
        ASSERT_TRUE(MailBoxSave(dir_ / "SendBox.dat", outbox, kSaveWithBody));

        const Result r = RunBatch(dir_, "send");
        const std::string errors = ReadFile(dir_ / "stderr.txt");
        EXPECT_NE(errors.find("Mail too large for the server"), std::string::npos) << errors;
        EXPECT_NE(errors.find("the server takes at most " + std::to_string(limit) + " bytes"), std::string::npos)
            << errors;
        MailBox after;
        ASSERT_TRUE(MailBoxLoad(dir_ / "SendBox.dat", after));
        ASSERT_EQ(after.Items.size(), 2u);
        EXPECT_EQ(after.Items[0]->mark, MailMark::SendError);
        // With ignoreSendErrors the small mail is sent after the refusal. Without it the run ends
        // at the large one, and the small mail keeps its Send mark for a later run.
        EXPECT_EQ(after.Items[1]->mark, ignore ? MailMark::Sent : MailMark::Send);
        // The small mail is the only one that can arrive, and only in the round with ignore set to
        // 1. A 2.eml would mean that the large one had been accepted as well.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::path(env.Value("STRICT_MAIL_DIR")) / "1.eml"), ignore == 1);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(env.Value("STRICT_MAIL_DIR")) / "2.eml"));
        // Ignoring the error lets the run continue but does not hide it: both rounds end with
        // status 1.
        EXPECT_EQ(r.status, 1) << "a mail was not sent: " << errors;
    }
#endif
}

// A server that wants an hour between logins (Mailutils pop3d with a login
// delay): the batch program fails with the server's reason, which is not
// taken for a wrong password, and asks for none.
TEST_F(BatchPeer, ALoginDelayRefusalFailsWithTheServersReason) {
    RORUR_REQUIRE_PEERS();
#ifndef RORUR_PROGRAM
    GTEST_SKIP() << "built without the desktop program";
#else
    const PeersEnv& env = *PeersEnv::Get();
    const std::uint16_t port = env.Port("MAILUTILS_DELAY_PORT");
    if (!port) GTEST_SKIP() << "Mailutils pop3d not started";
    {
        // A login (accepted, or refused when an earlier one was within the
        // hour) starts the server's hour.
        PeerClient first;
        ASSERT_TRUE(first.Connect(env.Host(), port));
        ASSERT_TRUE(first.ReadLine());
        // rfind with position 0 matches only at the very start, so this is a test for the prefix
        // "+OK".
        ASSERT_EQ(first.Command("USER " + env.Address("alice")).rfind("+OK", 0), 0u);
        // The reply is not checked, since either answer leaves the account inside its waiting
        // time.
        first.Command("PASS " + env.Password("alice"));
        first.Command("QUIT");
    }
    WriteProfile(env);
    Settings settings;
    MailBoxTable table;
    RasInfoList ras;
    SettingsLoad(dir_, settings, table, ras);
    table[kFirstAccountIndex].Port = port;
    // The same login name as in the session above, so that the program's login is the one that
    // comes too soon.
    table[kFirstAccountIndex].User = W(env.Address("alice"));
    ASSERT_TRUE(SettingsSave(dir_, settings, table, ras, false));

    EXPECT_EQ(RunBatchProgram(dir_, "check"), 1);
    const std::string errors = ReadFile(dir_ / "stderr.txt");
    EXPECT_NE(errors.find("Error - Alice: The server refused the login for now; it will be tried again later"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("-ERR [LOGIN-DELAY] "), std::string::npos) << errors;
    // Leaving out the first letter covers both "Password" and "password", so neither an error
    // about the password nor a question for it can slip through.
    EXPECT_EQ(errors.find("assword"), std::string::npos) << errors;
#endif
}

}  // namespace
}  // namespace rorur::peers
