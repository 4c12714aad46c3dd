// A send run and an update killed at every step, and a send run on a disk
// that fills up at every step: after each, the next runs must finish the
// work, lose nothing, send or delete nothing twice or unmarked, list nothing
// twice and end cleanly. Steps are the cycle's
// steps (each received chunk handled) and the steps of every file write.
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"
#include "store/safe_file.h"
#include "store/store_test_util.h"

#include "core/app_files.h"
#include "core/cycle.h"
#include "core/settings_io.h"

#include "fake_servers.h"

namespace rorur {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeHost;
using testing_support::FakeMailbox;
using testing_support::FakePop3Server;

// The step at which the process kills itself (0: never), the step from which
// the disk is full (0: never), and the count so far.
int g_killAt = 0;
int g_fullAt = 0;
int g_steps = 0;
void KillPoint() {
    ++g_steps;
    if (g_killAt != 0 && g_steps == g_killAt) ::raise(SIGKILL);
}
bool RoomLeft() { return g_fullAt == 0 || g_steps < g_fullAt; }

FolderInputs Folders(const fs::path& dir) {
    FolderInputs folders;
    folders.profileDir = dir;
    folders.getenv = [](const char*) -> const char* { return nullptr; };
    return folders;
}

// Serves the session and fires the run timers until the cycle is idle, with a
// kill point after each step of the client.
void Drive(Cycle& cycle, FakeHost& host, FakePop3Server& server) {
    for (int i = 0; i < 100000; ++i) {
        if (cycle.SessionOpen()) {
            server.Serve();
            cycle.OnSocketReady();
            KillPoint();
            continue;
        }
        std::optional<TimerId> due;
        for (TimerId id : {TIMER_POLL, TIMER_SEND_NOW, TIMER_CHECK_RUN, TIMER_UPDATE_RUN, TIMER_SEND_RUN})
            if (!due && host.timers.count(id)) due = id;
        if (!due) return;
        cycle.OnTimer(*due);
        KillPoint();
    }
}

// One run as the batch program makes it: load everything, run `command` on
// `current` against the fake server, save everything. False after a session
// error or a failed save; the boxes shown go to `boxes`.
bool BatchRun(const fs::path& dir, FakeMailbox& mailbox, int current, Command command,
              std::vector<std::u16string>* boxes = nullptr) {
    AppState app;
    std::u16string error;
    if (!AppLoad(app, Folders(dir), error)) return false;
    FakeHost host;
    StatusLog status([](StatusPart, std::u16string_view) {}, dir / "Zavo.log");
    Cycle cycle(app, host.Jobs(), status);
    cycle.SetOutboxSaver([&app] { SaveOutbox(app); });
    FakePop3Server server(mailbox);
    cycle.SetConnector([&server](int, Protocol, const std::optional<std::u16string>&, int, std::u16string&) {
        return server.Accept();
    });
    app.current = current;
    cycle.Execute(command);
    Drive(cycle, host, server);
    const bool saved = SaveAll(app, cycle, host.Jobs());
    if (boxes) *boxes = host.boxes;
    return saved && cycle.SessionErrorCount() == 0 && host.questions.empty();
}

// A folder for the sweeps in memory where there is one: every run flushes its
// files, and on a disk hundreds of flushes take seconds.
class SweepFolder {
public:
    SweepFolder() {
        const fs::path shm = "/dev/shm";
        const fs::path base = ::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path();
        std::string pattern = (base / "rorur-sweep-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~SweepFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs `run` in a child killed at step `step`; true when the child got that
// far (it was killed), false when it finished first.
template <class Run>
bool KilledAt(int step, Run run) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        g_killAt = step;
        g_steps = 0;
        SafeFileSetStepHook(KillPoint);
        run();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

// ---- sending ---------------------------------------------------------------------

constexpr int kMails = 3;

// A profile with one account and kMails mails marked for sending; with
// `pipelining` the account greets with EHLO and the server offers PIPELINING.
void PrepareOutbox(const fs::path& dir, bool pipelining) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    AppState app;
    std::u16string error;
    ASSERT_TRUE(AppLoad(app, Folders(dir), error));
    MailBox& account = app.table[kFirstAccountIndex];
    account.Name = u"Home";
    account.SmtpServer = u"smtp.example.com";
    account.MailAddress = u"me@example.com";
    app.settings.dialAtCheck = false;
    app.settings.RasCheckEndDisCon = false;
    app.settings.greetWithEhlo = pipelining;
    for (int i = 0; i < kMails; ++i) {
        auto mail = std::make_shared<MailItem>();
        mail->MailBoxName = u"Home";
        mail->To = u"ann@example.com";
        mail->Subject = u"mail " + std::u16string(1, static_cast<char16_t>(u'0' + i));
        mail->Body = std::u16string(20000, u'x') + u"\r\n.. a dot line\r\n";
        mail->status = MailStatus::HeaderOnly;
        mail->mark = MailMark::Send;
        MailBoxAppend(app.table.Outbox(), mail);
    }
    ASSERT_TRUE(SaveOutbox(app));
    ASSERT_TRUE(SettingsSave(dir, app.settings, app.table, app.rasInfo, true));
}

// The subjects the server accepted, with how often.
std::map<std::string, int> Delivered(const fs::path& log) {
    std::map<std::string, int> count;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) ++count[line];
    return count;
}

FakeMailbox LoggingSmtpServer(const fs::path& log, bool pipelining) {
    FakeMailbox mailbox;
    mailbox.smtp = true;
    mailbox.pipelining = pipelining;
    mailbox.delivered = [log](const std::string& data) {
        const std::size_t at = data.find("Subject: ");
        std::ofstream(log, std::ios::app) << data.substr(at + 9, data.find("\r\n", at) - at - 9) << '\n';
    };
    return mailbox;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// What is on disk after the runs: all kMails mails in the Outbox, each sent.
bool AllSent(const fs::path& dir) {
    AppState after;
    std::u16string error;
    if (!AppLoad(after, Folders(dir), error)) return false;
    const MailBox& outbox = after.table.Outbox();
    int sent = 0;
    for (std::size_t i = 0; i < outbox.Items.size(); ++i) sent += outbox.Items[i]->mark == MailMark::Sent;
    return outbox.Items.size() == kMails && sent == kMails;
}

// Where a kill left the send, judged from what is on disk and what the
// server took: a mail accepted but not yet recorded; records that
// "SendBox.dat" does not hold yet; "SendBox.dat" being rewritten.
struct KillPlaces {
    int acceptedUnrecorded = 0, recordedOnly = 0, finalWrite = 0;
};

void Classify(const fs::path& dir, std::size_t delivered, KillPlaces& places) {
    const fs::path dat = dir / "SendBox.dat", bak = dir / "SendBox.dat.bak";
    const bool rewriting = fs::exists(bak);
    const std::string old = test::ReadBytes(rewriting ? bak : dat);
    const std::string journal = fs::exists(dir / "SendBox.sent") ? test::ReadBytes(dir / "SendBox.sent") : "";
    const std::size_t records = Count(journal, "\n");
    const std::size_t known = kMails - Count(old, "X-Mark: 6\r\n") + records;
    places.acceptedUnrecorded += delivered > known;
    places.recordedOnly += records > 0 && !rewriting;
    places.finalWrite += rewriting;
}

class SendSweep : public testing::TestWithParam<bool> {};

TEST_P(SendSweep, KilledAtEveryStep) {
    const bool pipelining = GetParam();
    SweepFolder temp;
    const fs::path dir = temp.path() / "profile";
    const fs::path log = temp.path() / "delivered";
    int killPoints = 0, lost = 0, duplicates = 0, deadEnds = 0;
    KillPlaces places;
    for (int step = 1;; ++step) {
        PrepareOutbox(dir, pipelining);
        fs::remove(log);
        FakeMailbox first = LoggingSmtpServer(log, pipelining);
        if (!KilledAt(step, [&] { BatchRun(dir, first, kOutboxIndex, Command::UpdateAccount); })) break;
        ++killPoints;
        std::size_t delivered = 0;
        for (const auto& [subject, times] : Delivered(log)) delivered += static_cast<std::size_t>(times);
        Classify(dir, delivered, places);
        // The next run sends whatever is still marked, and ends cleanly.
        FakeMailbox second = LoggingSmtpServer(log, pipelining);
        const bool clean = BatchRun(dir, second, kOutboxIndex, Command::UpdateAccount);
        deadEnds += !clean || !AllSent(dir);
        const std::map<std::string, int> count = Delivered(log);
        for (int i = 0; i < kMails; ++i) {
            const auto found = count.find("mail " + std::to_string(i));
            const int times = found == count.end() ? 0 : found->second;
            lost += times == 0;
            duplicates += times > 1 ? times - 1 : 0;
        }
        ASSERT_LT(step, 2000) << "the run never ends";
    }
    std::cout << "send sweep: " << killPoints << " kill points, " << lost << " lost, " << duplicates << " duplicates, "
              << deadEnds << " dead ends; killed " << places.acceptedUnrecorded
              << " times after a 250 before its record, " << places.recordedOnly << " with records only, "
              << places.finalWrite << " in the final write\n";
    EXPECT_GT(killPoints, 20);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(deadEnds, 0);
    // The kills that matter all happened...
    EXPECT_GE(places.acceptedUnrecorded, kMails);
    EXPECT_GE(places.recordedOnly, kMails);
    EXPECT_GT(places.finalWrite, 0);
    // ...and only a kill between the server's acceptance and the one write
    // that records it sends a mail again.
    EXPECT_EQ(duplicates, places.acceptedUnrecorded);
}

// Each mail of kMails sent how often, by subject.
std::vector<int> TimesDelivered(const fs::path& log) {
    const std::map<std::string, int> count = Delivered(log);
    std::vector<int> times;
    for (int i = 0; i < kMails; ++i) {
        const auto found = count.find("mail " + std::to_string(i));
        times.push_back(found == count.end() ? 0 : found->second);
    }
    return times;
}

// The disk fills up at each step of a send run in turn (every later write
// that needs room fails as on a full disk; room reserved before stays
// usable). The run must stop before a mail goes without room for its record
// and say so; once room is made again, the next run sends the rest: every
// mail exactly once, none left behind.
TEST_P(SendSweep, DiskFullAtEveryStep) {
    const bool pipelining = GetParam();
    SweepFolder temp;
    const fs::path dir = temp.path() / "profile";
    const fs::path log = temp.path() / "delivered";
    int fullPoints = 0, lost = 0, duplicates = 0, deadEnds = 0, falseSuccesses = 0, refusals = 0;
    for (int step = 1;; ++step) {
        PrepareOutbox(dir, pipelining);
        fs::remove(log);
        FakeMailbox first = LoggingSmtpServer(log, pipelining);
        g_steps = 0;
        g_fullAt = step;
        SafeFileSetStepHook(KillPoint);
        SafeFileSetRoomHook(RoomLeft);
        std::vector<std::u16string> boxes;
        const bool firstClean = BatchRun(dir, first, kOutboxIndex, Command::UpdateAccount, &boxes);
        const bool filled = g_steps >= step;
        SafeFileSetStepHook(nullptr);
        SafeFileSetRoomHook(nullptr);
        g_fullAt = 0;
        if (!filled) break;
        ++fullPoints;
        int deliveredFirst = 0;
        for (int times : TimesDelivered(log)) deliveredFirst += times;
        // A run that could not send or record everything does not end as a success.
        falseSuccesses += firstClean && deliveredFirst < kMails;
        for (const std::u16string& box : boxes) refusals += box.find(u"Save File error") != std::u16string::npos;

        FakeMailbox second = LoggingSmtpServer(log, pipelining);
        const bool clean = BatchRun(dir, second, kOutboxIndex, Command::UpdateAccount);
        deadEnds += !clean || !AllSent(dir);
        for (int times : TimesDelivered(log)) {
            lost += times == 0;
            duplicates += times > 1 ? times - 1 : 0;
        }
        ASSERT_LT(step, 2000) << "the run never ends";
    }
    std::cout << "full-disk sweep: " << fullPoints << " steps, " << lost << " lost, " << duplicates << " duplicates, "
              << deadEnds << " dead ends, " << falseSuccesses << " false successes, " << refusals
              << " save errors shown\n";
    EXPECT_GT(fullPoints, 20);
    EXPECT_GT(refusals, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(deadEnds, 0);
    EXPECT_EQ(falseSuccesses, 0);
}

INSTANTIATE_TEST_SUITE_P(CrashSweep, SendSweep, testing::Bool(), [](const testing::TestParamInfo<bool>& row) {
    return row.param ? "Pipelined" : "OneAtATime";
});

// ---- updating --------------------------------------------------------------------

// The server's mailbox, kept in a file so that what a killed run committed
// (the deletions at QUIT) is what the next run finds: one unique id a line.
std::vector<std::string> ServerUids(const fs::path& file) {
    std::vector<std::string> uids;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) uids.push_back(line);
    return uids;
}

std::string ServerMessage(const std::string& uid) {
    // u4 and u5 share one Message-Id, as list copies do.
    const std::string id = uid == "u5" ? "u4" : uid;
    return "From: ann@example.com\r\nSubject: " + uid + "\r\nMessage-Id: <" + id + "@example.com>\r\n\r\nbody of " +
           uid;
}

FakeMailbox PersistentPopServer(const fs::path& file) {
    FakeMailbox mailbox;
    mailbox.uids = ServerUids(file);
    for (const std::string& uid : mailbox.uids) mailbox.messages.push_back(ServerMessage(uid));
    mailbox.commitAtQuit = true;
    return mailbox;
}

bool PopRun(const fs::path& dir, const fs::path& serverFile, Command command) {
    FakeMailbox mailbox = PersistentPopServer(serverFile);
    FakeMailbox* at = &mailbox;
    mailbox.committed = [at, serverFile] {
        std::ofstream out(serverFile, std::ios::trunc);
        for (const std::string& uid : at->uids) out << uid << '\n';
    };
    return BatchRun(dir, mailbox, kFirstAccountIndex, command);
}

const std::vector<std::string> kServerUids = {"u1", "u2", "u3", "u4", "u5", "u6"};

// A checked account whose list marks u2 and u5 for deletion and u3 for download.
void PrepareUpdate(const fs::path& dir, const fs::path& serverFile) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream out(serverFile, std::ios::trunc);
        for (const std::string& uid : kServerUids) out << uid << '\n';
    }
    AppState app;
    std::u16string error;
    ASSERT_TRUE(AppLoad(app, Folders(dir), error));
    MailBox& account = app.table[kFirstAccountIndex];
    account.Name = u"Home";
    account.Server = u"pop.example.com";
    account.User = u"joe";
    account.Pass = u"secret";
    app.settings.dialAtCheck = false;
    app.settings.RasCheckEndDisCon = false;
    app.settings.ExpertMode = true;  // the deletion warning is answered Yes
    ASSERT_TRUE(SettingsSave(dir, app.settings, app.table, app.rasInfo, true));
    ASSERT_TRUE(PopRun(dir, serverFile, Command::CheckAccount));
    AppState checked;
    ASSERT_TRUE(AppLoad(checked, Folders(dir), error));
    MailBox& box = checked.table[kFirstAccountIndex];
    ASSERT_EQ(box.Items.size(), 6u);
    box.Items[1]->mark = MailMark::Delete;
    box.Items[4]->mark = MailMark::Delete;
    box.Items[2]->mark = MailMark::Download;
    ASSERT_TRUE(SettingsSave(dir, checked.settings, checked.table, checked.rasInfo, true));
}

TEST(CrashSweep, UpdateKilledAtEveryStep) {
    SweepFolder temp;
    const fs::path dir = temp.path() / "profile";
    const fs::path serverFile = temp.path() / "server";
    const std::vector<std::string> kept = {"u1", "u3", "u4", "u6"};
    int killPoints = 0, lost = 0, wronglyDeleted = 0, deadEnds = 0, duplicates = 0;
    for (int step = 1;; ++step) {
        PrepareUpdate(dir, serverFile);
        if (!KilledAt(step, [&] { PopRun(dir, serverFile, Command::UpdateAccount); })) break;
        ++killPoints;
        // What the user does next: check, update what is still marked, check.
        const bool clean = PopRun(dir, serverFile, Command::CheckAccount) &&
                           PopRun(dir, serverFile, Command::UpdateAccount) &&
                           PopRun(dir, serverFile, Command::CheckAccount);
        const std::vector<std::string> server = ServerUids(serverFile);
        for (const std::string& uid : kept)
            wronglyDeleted += std::find(server.begin(), server.end(), uid) == server.end();
        AppState after;
        std::u16string error;
        ASSERT_TRUE(AppLoad(after, Folders(dir), error));
        const MailBox& box = after.table[kFirstAccountIndex];
        std::map<std::string, int> listed;
        bool downloaded = false;
        for (std::size_t i = 0; i < box.Items.size(); ++i) {
            const MailItem& item = *box.Items[i];
            const std::string uid = StrToNarrow(item.UIDL.value_or(u""));
            ++listed[uid];
            if (uid == "u3") downloaded = item.complete && item.Body && !item.Body->empty();
        }
        for (const std::string& uid : server) lost += listed[uid] == 0;
        for (const auto& [uid, times] : listed) duplicates += times > 1 ? times - 1 : 0;
        lost += !downloaded;
        deadEnds += !clean || server != kept || listed.size() != box.Items.size();
        ASSERT_LT(step, 2000) << "the run never ends";
    }
    std::cout << "update sweep: " << killPoints << " kill points, " << lost << " lost, " << wronglyDeleted
              << " wrongly deleted, " << duplicates << " duplicates, " << deadEnds << " dead ends\n";
    EXPECT_GT(killPoints, 20);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(wronglyDeleted, 0);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(deadEnds, 0);
}

}  // namespace
}  // namespace rorur
