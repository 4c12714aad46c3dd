// A send run killed at every step: after each kill, the next run must send
// what was not sent, lose nothing and end cleanly. Steps are the cycle's
// steps (each received chunk handled) and the steps of every file write.
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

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

// The step at which the process kills itself (0: never), and the count so far.
int g_killAt = 0;
int g_steps = 0;
void KillPoint() {
    if (g_killAt != 0 && ++g_steps == g_killAt) ::raise(SIGKILL);
}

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
// error or a failed save.
bool BatchRun(const fs::path& dir, FakeMailbox& mailbox, int current, Command command) {
    AppState app;
    std::u16string error;
    if (!AppLoad(app, Folders(dir), error)) return false;
    FakeHost host;
    StatusLog status([](StatusPart, std::u16string_view) {}, dir / "Zavo.log");
    Cycle cycle(app, host, status);
    cycle.SetOutboxSaver([&app] { SaveOutbox(app); });
    FakePop3Server server(mailbox);
    cycle.SetConnector(
        [&server](int, bool, const std::optional<std::u16string>&, int, std::u16string&) { return server.Accept(); });
    app.current = current;
    cycle.Execute(command);
    Drive(cycle, host, server);
    const bool saved = SaveAll(app, cycle, host);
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

// A profile with one account and kMails mails marked for sending.
void PrepareOutbox(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    AppState app;
    std::u16string error;
    ASSERT_TRUE(AppLoad(app, Folders(dir), error));
    MailBox& account = app.table[kFirstAccountIndex];
    account.Name = u"Home";
    account.SmtpServer = u"smtp.example.com";
    account.MailAddress = u"me@example.com";
    app.settings.RasCon = 0;
    app.settings.RasCheckEndDisCon = 0;
    for (int i = 0; i < kMails; ++i) {
        auto mail = std::make_shared<MailItem>();
        mail->MailBoxName = u"Home";
        mail->To = u"ann@example.com";
        mail->Subject = u"mail " + std::u16string(1, static_cast<char16_t>(u'0' + i));
        mail->Body = std::u16string(20000, u'x') + u"\r\n.. a dot line\r\n";
        mail->Status = MAIL_HEADER_ONLY;
        mail->Mark = MAIL_MARK_SEND;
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

FakeMailbox LoggingSmtpServer(const fs::path& log) {
    FakeMailbox mailbox;
    mailbox.smtp = true;
    mailbox.delivered = [log](const std::string& data) {
        const std::size_t at = data.find("Subject: ");
        std::ofstream(log, std::ios::app) << data.substr(at + 9, data.find("\r\n", at) - at - 9) << '\n';
    };
    return mailbox;
}

TEST(CrashSweep, SendKilledAtEveryStep) {
    SweepFolder temp;
    const fs::path dir = temp.path() / "profile";
    const fs::path log = temp.path() / "delivered";
    int killPoints = 0, lost = 0, duplicates = 0, deadEnds = 0;
    for (int step = 1;; ++step) {
        PrepareOutbox(dir);
        fs::remove(log);
        FakeMailbox first = LoggingSmtpServer(log);
        if (!KilledAt(step, [&] { BatchRun(dir, first, kOutboxIndex, Command::UpdateAccount); })) break;
        ++killPoints;
        // The next run sends whatever is still marked, and ends cleanly.
        FakeMailbox second = LoggingSmtpServer(log);
        const bool clean = BatchRun(dir, second, kOutboxIndex, Command::UpdateAccount);
        AppState after;
        std::u16string error;
        ASSERT_TRUE(AppLoad(after, Folders(dir), error));
        int stillMarked = 0;
        const MailBox& outbox = after.table.Outbox();
        for (int i = 0; i < outbox.ItemCount; ++i)
            stillMarked += outbox.Items[static_cast<std::size_t>(i)]->Mark == MAIL_MARK_SEND;
        deadEnds += !clean || stillMarked != 0 || outbox.ItemCount != kMails;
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
              << deadEnds << " dead ends\n";
    EXPECT_GT(killPoints, 20);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(deadEnds, 0);
    // Only a kill between the server's acceptance and the one write that
    // records it sends a mail again: one kill point per mail.
    EXPECT_LE(duplicates, kMails);
}

}  // namespace
}  // namespace rorur
