/*
 * Runs one action from the command line to its end and returns an exit status. BatchMain parses
 * the words, opens and loads the session, then either hands over to the import or export, or
 * starts a command on the cycle. ConsoleHost is what the cycle calls back: it only notes timers
 * and the socket, and its Run loop waits on them and passes each event back to the cycle. Status 2
 * is for a run that could not start, 1 for errors during the work.
 */
#include "core/batch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mail_list.h"

#include "core/app_files.h"
#include "core/app_session.h"
#include "core/batch_move.h"
#include "core/child_environment.h"
#include "core/console_output.h"
#include "core/cycle.h"
#include "core/desktop_notification.h"

namespace rorur {
namespace {

using Clock = std::chrono::steady_clock;

std::string Narrow(std::u16string_view text) { return StrToNarrow(text); }

// A host on the console: boxes and questions are printed, the session's
// progress as ConsoleOutput's mode says, timers and the socket are served by
// Run(). The deletion warning is answered Yes only with --yes; a failed save
// goes on saving and is remembered for the exit status. There is no mail
// list on the console, and of the notices only the new-mail count is printed.
class ConsoleHost final : public TimerHost, public DialogHost, public StatusHost, public NoticeHost {
public:
    ConsoleHost(const AppState& app, ConsoleOutput& out, bool yes) : app_(app), out_(out), yes_(yes) {}
    bool SaveFailed() const { return saveFailed_; }
    // One object fills four of the roles, and the cycle keeps calling it through them, so it has
    // to outlive the session.
    Host Jobs() { return {*this, *this, *this, *this, noList_}; }

    // Starting a timer that already runs replaces its interval and counts again from now.
    void StartTimer(TimerId id, int intervalMs) override {
        timers_[id] = {std::chrono::milliseconds(intervalMs), Clock::now() + std::chrono::milliseconds(intervalMs)};
    }
    void StopTimer(TimerId id) override { timers_.erase(id); }
    void WatchSocket(int fd) override { fd_ = fd; }
    void UnwatchSocket() override { fd_ = -1; }
    void MessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon) override {
        // Only information boxes are dropped in quiet mode; warnings and errors are still printed.
        if (icon == BoxIcon::Information && out_.Mode() == ConsoleMode::Quiet) return;
        out_.BoxShown(text);
        out_.Line(Narrow(caption) + ": " + Narrow(text));
    }
    bool AskYesNo(std::u16string_view text, std::u16string_view caption, BoxIcon) override {
        bool answer = yes_;
        // Matches the start of the question SaveAll asks. If that wording changes, a failed save
        // is answered by --yes like any other question and SaveFailed stays false.
        if (text.rfind(u"Save File error", 0) == 0) {
            saveFailed_ = true;
            answer = true;  // save what can be saved
        }
        out_.Line(Narrow(caption) + ": " + Narrow(text) + (answer ? " [Yes]" : " [No: give --yes]"));
        return answer;
    }
    std::optional<PasswordAnswer> AskPassword(std::u16string_view title) override {
        // Without a terminal nothing is read from standard input: the password comes from the
        // environment or the session is not opened.
        if (!::isatty(STDIN_FILENO)) {
            if (const auto password = SecretVariable(kPasswordVariable))
                return PasswordAnswer{StrToWide(*password), true};
            out_.Line(Narrow(title) + ": no password stored, none given in RORUR_PASSWORD; session not opened");
            return std::nullopt;
        }
        std::cerr << "Password for " << Narrow(title) << ": " << std::flush;
        termios old{};
        ::tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::string line;
        // The result is kept so that the old terminal mode is restored before a failed read
        // returns; otherwise the shell would be left without echo.
        const bool got = static_cast<bool>(std::getline(std::cin, line));
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
        // The Enter key was not echoed, so the line is ended here.
        std::cerr << '\n';
        // End of input gives no answer, while an empty line counts as an empty password.
        if (!got) return std::nullopt;
        return PasswordAnswer{StrToWide(line), true};
    }
    void NewMailReport(int count) override {
        out_.EndLine();
        std::cout << "New mail: " << count;
        // The separator also records whether a bracket was opened: it becomes ", " after the first
        // account. With a count of 3, two new in Home and one in Work, the line is "New mail: 3
        // (Home 2, Work 1)"; with no account flagged it is just "New mail: 3".
        const char* sep = " (";
        for (int i = kFirstAccountIndex; i < app_.table.Count(); ++i) {
            const MailBox& box = app_.table[i];
            if (!box.NewMail) continue;
            std::cout << sep << Narrow(box.Name.value_or(u"Untitled")) << ' ' << MailBoxCountNew(box);
            sep = ", ";
        }
        std::cout << (*sep == ',' ? ")\n" : "\n");
    }
    void SetStatus(StatusPart part, std::u16string_view text) override {
        if (part != STATUS_SESSION) return;
        out_.Status(text);
        // Before Run there is no cycle to show, so only the text goes out.
        if (cycle_) out_.Refresh(app_, *cycle_);
    }

    // Serves timers, the socket and a dial under way until the cycle is idle
    // with no timer left.
    void Run(Cycle& cycle) {
        // Stays set after Run returns, so status lines during the final save refresh the display
        // too.
        cycle_ = &cycle;
        for (;;) {
            // Only pacing timers keep the loop alive; any other timer may still be running when it
            // ends.
            if (!cycle.SessionOpen() && !HasRunTimer() && !cycle.DialUp().Waiting()) return;
            // A pacing tick that waits for nothing is due at once.
            if (cycle.PacingIdle())
                for (auto& [id, t] : timers_)
                    if (IsPacing(id)) t.due = std::min(t.due, Clock::now());
            auto next = Clock::time_point::max();
            for (const auto& [id, t] : timers_) next = std::min(next, t.due);
            int wait = -1;
            if (next != Clock::time_point::max()) {
                // A timer due in 250 ms gives a wait of 250; one overdue by 30 ms gives -30,
                // raised to 0 because a negative timeout would make poll wait without limit.
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
                wait = static_cast<int>(std::max<long long>(0, ms));
            }
            pollfd p{fd_, POLLIN, 0};
            const int n = fd_ >= 0 ? ::poll(&p, 1, wait) : (wait > 0 ? ::poll(nullptr, 0, wait) : 0);
            // poll also reports a hang-up or socket error here, so the cycle is called for those
            // as well as for data.
            if (n > 0 && fd_ >= 0) cycle.OnSocketReady();
            const auto now = Clock::now();
            for (auto it = timers_.begin(); it != timers_.end();) {
                const TimerId id = it->first;
                if (it->second.due > now) {
                    ++it;
                    continue;
                }
                // Set before the callback, which may erase this entry. Counting from now means
                // missed ticks are not made up: a 100 ms timer served 350 ms late fires once and
                // is next due 100 ms later.
                it->second.due = now + it->second.interval;
                cycle.OnTimer(id);  // may start or stop timers: look again from the start
                // The callback may have erased the entry the iterator points to, so the place is
                // found again by id. Going on with the next greater id lets each timer fire at
                // most once per pass.
                it = timers_.upper_bound(id);
            }
        }
    }

private:
    struct Timer {
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    // The timers that step a run or finish a session.
    static bool IsPacing(TimerId id) {
        // A new timer that steps a run has to be added here; otherwise Run may return before it
        // fires, and an idle pacing wait is not cut short for it.
        return id == TIMER_POLL || id == TIMER_SEND_RUN || id == TIMER_SEND_NOW || id == TIMER_CHECK_RUN ||
               id == TIMER_UPDATE_RUN;
    }
    bool HasRunTimer() const {
        for (const auto& [id, t] : timers_)
            if (IsPacing(id)) return true;
        return false;
    }
    std::map<TimerId, Timer> timers_;
    int fd_ = -1;
    ListHost noList_;
    const AppState& app_;
    ConsoleOutput& out_;
    const Cycle* cycle_ = nullptr;
    bool yes_;
    bool saveFailed_ = false;
};

int Usage() {
    std::cerr << kBatchUsage;
    return 2;
}

// The import or export the options ask for; none when they do not fit.
std::optional<BatchMoveRequest> MoveRequestOf(const std::string& action, const std::optional<std::string>& from,
                                              const std::optional<std::string>& to,
                                              const std::optional<std::string>& format,
                                              const std::optional<std::string>& account) {
    BatchMoveRequest request;
    request.kind = action == "import" ? BatchMoveKind::Import : BatchMoveKind::Export;
    const std::optional<std::string>& path = request.kind == BatchMoveKind::Import ? from : to;
    // The path for this direction must be given and the other one must not: import with both
    // --from and --to is refused.
    if (!path || (request.kind == BatchMoveKind::Import ? to : from)) return std::nullopt;
    request.path = *path;
    if (format) {
        request.format = MailFolderFormatNamed(*format);
        if (!request.format) return std::nullopt;
    }
    // An import may leave the format open, but an export may not, and BatchMoveRun relies on that
    // when it reads the format.
    if (request.kind == BatchMoveKind::Export && (!request.format || *request.format == MailFolderFormat::Mh))
        return std::nullopt;
    if (account) request.account = StrToWide(*account);
    return request;
}

void PrintSummary(const AppState& app) {
    for (int i = kFirstAccountIndex; i < app.table.Count(); ++i) {
        const MailBox& box = app.table[i];
        std::cout << (box.Name && !box.Name->empty() ? Narrow(*box.Name) : "Untitled") << ": " << box.Items.size()
                  << " listed, " << MailBoxCountNew(box) << " new, " << MailBoxCountUnread(box) << " unread, "
                  << box.MailCnt << " on the server\n";
    }
    const int queued = [&] {
        int n = 0;
        const MailBox& out = app.table[kOutboxIndex];
        for (std::size_t k = 0; k < out.Items.size(); ++k) {
            const auto& item = out.Items[k];
            // A slot can be empty, hence the test before the mark is read; the true or false
            // result adds 1 or 0.
            n += item && item->mark == MailMark::Send;
        }
        return n;
    }();
    std::cout << "[Outbox]: " << queued << " waiting to be sent\n";
}

}  // namespace

int BatchMain(const std::vector<std::string>& args) {
    std::string action;
    std::optional<std::string> account;
    bool yes = false;
    bool verbose = false;
    bool notify = false;
    std::optional<std::string> from, to, format;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option that takes a value matches only when a word follows, so a trailing --account
        // ends in the usage text. A second --batch does too, since the action is already set; for
        // other repeated options the last value wins.
        if (args[i] == "--batch" && i + 1 < args.size() && action.empty()) {
            action = args[++i];
        } else if (args[i] == "--yes") {
            yes = true;
        } else if (args[i] == "--verbose") {
            verbose = true;
        } else if (args[i] == "--notify") {
            notify = true;
        } else if (args[i] == "--from" && i + 1 < args.size()) {
            from = args[++i];
        } else if (args[i] == "--to" && i + 1 < args.size()) {
            to = args[++i];
        } else if (args[i] == "--format" && i + 1 < args.size()) {
            format = args[++i];
        } else if (args[i] == "--account" && i + 1 < args.size()) {
            account = args[++i];
        } else if (args[i] == "--profile-dir" && i + 1 < args.size()) {
            ++i;  // read by ProfileDirArgument
        } else if (args[i].rfind("--profile-dir=", 0) == 0) {
        } else {
            return Usage();
        }
    }
    // "send" runs the same command as "update"; the box chosen further down makes the difference.
    static const std::map<std::string, Command> kCommands = {{"check", Command::CheckAccount},
                                                             {"check-all", Command::CheckAll},
                                                             {"update", Command::UpdateAccount},
                                                             {"update-all", Command::UpdateAll},
                                                             {"send", Command::UpdateAccount}};
    const auto command = kCommands.find(action);
    std::optional<BatchMoveRequest> move;
    if (action == "import" || action == "export") {
        move = MoveRequestOf(action, from, to, format, account);
        if (!move) return Usage();
    } else if (command == kCommands.end() || from || to || format) {
        return Usage();
    }

    // Each of these objects refers to earlier ones, so the order of declaration also makes them go
    // away in the right order.
    AppState app;
    ConsoleOutput out(ConsoleModeFor(verbose, ::isatty(STDERR_FILENO) == 1), STDERR_FILENO);
    ConsoleHost host(app, out, yes);
    AppSession session(app, host.Jobs());
    session.Status().SetErrorSink([&out](std::u16string_view text) { out.Error(text); });
    switch (session.Open(args)) {
    case AppSession::OpenResult::Opened:
        break;
    case AppSession::OpenResult::NoFolder:
        std::cerr << "Initialisation error: no folder for the profile\n";
        return 2;
    case AppSession::OpenResult::Locked:
        std::cerr << "Rorur is already running with the profile in " << session.ProgramFolder().string() << '\n';
        return 2;
    case AppSession::OpenResult::Unwritable:
        std::cerr << "The profile folder " << session.ProgramFolder().string() << " cannot be written\n";
        return 2;
    }
    std::u16string error;
    // Must be set before Load, because AppLoad makes the keyring while it reads the profile.
    app.makeKeyring = MakeSecretServiceKeyring;
    if (!session.Load(error)) {
        std::cerr << Narrow(error) << '\n';
        return 2;
    }
    // A move ends here without the cycle or SaveAll; an import saves its own box. It comes before
    // the first-start check, so it also works on a profile with no account.
    if (move) {
        const int status = BatchMoveRun(app, *move, out);
        out.Finish(app);
        return status;
    }
    if (app.firstStart) {
        std::cerr << "No account is set up in " << app.programFolder.string() << '\n';
        return 2;
    }
    if (account) {
        app.current = MailBoxFindByName(app.table, StrToWide(*account));
        // Refuses an unknown name and also a match on the Savebox or Outbox, whose indexes lie
        // below the first account.
        if (app.current < kFirstAccountIndex) {
            std::cerr << "No account named " << *account << '\n';
            return 2;
        }
    }
    // Replaces the account chosen by --account, though that name must still exist.
    if (action == "send") app.current = kOutboxIndex;

    Cycle& cycle = session.TheCycle();
    const std::unique_ptr<DialUpService> dialUp = MakeNetworkManagerDialUp();
    cycle.DialUp().SetService(dialUp.get());
    // The command is a valid entry here: the argument check let only import and export through
    // without one, and those have returned.
    cycle.Execute(command->second);
    host.Run(cycle);

    if (notify) NotifyDesktop(NewMailNoticeFor(app.table));
    // Runs after session errors too, so what the run did before them is still saved.
    const bool saved = SaveAll(app, cycle, host.Jobs());
    out.Finish(app);
    PrintSummary(app);
    // SaveFailed is needed beside the result: the host answers Yes to a failed save, so SaveAll
    // can return true although a file was not written.
    return cycle.SessionErrorCount() > 0 || !saved || host.SaveFailed() ? 1 : 0;
}

}  // namespace rorur
