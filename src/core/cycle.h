// The check, update and send cycle: at most one network session at a time
// (SessionSlot), runs over the accounts paced by 100 ms timers, Stop, the
// automatic check, the session time-out and the report at the end of a run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/sent_journal.h"

#include "net/session.h"
#include "net/smtp_session.h"

#include "core/app_state.h"
#include "core/command.h"
#include "core/dialup.h"
#include "core/host.h"
#include "core/session_factory.h"
#include "core/session_slot.h"
#include "core/status_log.h"

namespace rorur {

// What the running run is. A run is the work of one command: one session
// (Check account, Update account), or a walk over the accounts paced by the
// 100 ms timers. The kind says how its sessions end and how it reports.
enum class RunKind {
    None,          // no run
    Check,         // one session that ends quietly: Check account, the check after an update,
                   // the update after a check (CheckEndExec)
    Update,        // one update or send (Update account, Send now): the end sound, and
                   // CheckAfterUpdate's check of the account
    CheckAll,      // Check all accounts
    AutoCheck,     // the automatic check: as CheckAll, but "No new mail!" is not said
    UpdateAll,     // Update all accounts, and the Outbox send run
    UpdateMarked,  // the update of the accounts with marks after a check run (CheckEndExec);
                   // becomes UpdateAll when it sends
    SendNowLogin,  // the POP login before "Send now" (POP before SMTP)
};

// A run over several accounts: the end of a session goes on with the next
// one, and an error ends the run unless errors are ignored.
bool RunOverAccounts(RunKind kind);
// A run that ends with the end sound (ExecEndSound).
bool RunEndsWithSound(RunKind kind);

struct RunState {
    RunKind kind = RunKind::None;
    bool keepHeader = false;          // the Shift key of an update: received mail keeps its header
    int position = 0;                 // the table index the run is at
    int waitTicks = 0;                // ticks to wait before going on (POP before SMTP)
    int newMailCount = -1;            // new messages counted; -1: the run does not count
    bool checkedAfterUpdate = false;  // UpdateAll: the account at `position` had its check
    int autoMinutes = 0;              // minutes since the last automatic check
    MailItemPtr sendNowItem;
};

// One connection of an account: its POP3 or its SMTP server.
struct SessionConnection {
    int account = -1;
    Protocol protocol = Protocol::Pop3;
};

// Runs the commands of the cycle: which account is next, what a run does
// after each session, Stop, the automatic check, the report at the end. The
// open session itself is the SessionSlot's.
class Cycle final : private SessionEvents, private SessionOwner {
public:
    Cycle(AppState& app, const Host& host, StatusLog& status);
    ~Cycle() override;
    Cycle(const Cycle&) = delete;
    Cycle& operator=(const Cycle&) = delete;

    void SetConnector(Connector connector) { slot_.SetConnector(std::move(connector)); }
    // Writes "SendBox.dat" at the end of a run that sent mail, when AutoSave = 1.
    void SetOutboxSaver(std::function<void()> saver) { outboxSaver_ = std::move(saver); }

    // The cycle's commands (check, update, stop); `shift` is the Shift key of
    // the update commands. False for a command that is not the cycle's.
    bool Execute(Command command, bool shift = false);
    void CheckAccount();
    void CheckAll();
    void UpdateAccount(bool shift);
    void UpdateAll(bool shift);
    void Stop();
    // "Send now" of one Outbox mail.
    void SendNow(const MailItemPtr& mail);
    // Timer ticks and socket readiness, from the host.
    void OnTimer(TimerId id);
    void OnSocketReady();
    // Dialling the account's network link before its sessions.
    DialUpControl& DialUp() { return dial_; }
    // The automatic check's timer follows AutoCheck (start-up, options).
    void ApplyAutoCheck();
    // The account at `index` left the table: a session or run on a later
    // account keeps serving it.
    void AccountRemoved(int index);

    bool SessionOpen() const { return slot_.Busy(); }
    // The session open now, if any (for progress reports).
    const Session* OpenSession() const { return slot_.OpenSession(); }
    // The table index the open (or just ended) session serves; -1 none.
    int SessionBox() const { return slot_.Box(); }
    // The account and protocol the last session connected for (a refused
    // certificate's box offers that connection first); account -1: none yet.
    SessionConnection LastConnection() const { return {connectionAccount_, connectionProtocol_}; }
    bool Resolving() const { return slot_.Resolving(); }
    // Session errors reported since the start (shown or not).
    int SessionErrorCount() const { return sessionErrors_; }
    // No session, no run, and no command waiting for its link.
    bool Idle() const { return !slot_.Busy() && !RunOverAccounts(run_.kind) && !dial_.Waiting(); }
    const RunState& State() const { return run_; }
    // The run's 100 ms pacing waits for nothing now: no session is open, no
    // link is being dialled or paused for, no POP before SMTP pause runs. A
    // host may then fire the pacing timers at once; the steps keep their order.
    bool PacingIdle() const { return !slot_.Busy() && !dial_.Waiting() && run_.waitTicks == 0; }

    // Ends the session at `index`. An error ends a run over the accounts
    // unless the settings ignore errors or `passing` says the run goes on.
    void EndSession(int index, bool passing = false);
    // For an exit: RSET and QUIT unshown, the connection closed, a wait for
    // a dial-up link ended (its activation taken down), the cycle idle.
    void Shutdown();

    // Starters; false when no session was started.
    // `kind`: FetchKind::Check, or FetchKind::Login for POP before SMTP.
    bool StartCheckSession(int index, FetchKind kind);
    bool StartUpdateSession(int index);
    bool StartSendSession(const MailItemPtr& mail, SmtpEndMode mode);

    // The report of the end of a run and the status texts (see cycle_report.cpp).
    // Shows and logs a session's error; in a box unless the settings ignore
    // errors or it is `passing` (the status line says it, nothing waits).
    void SessionError(std::u16string_view text, int index, bool passing = false);
    // A refused certificate is asked about once per server and certificate in
    // a session: false for a repeated refusal, which then only takes the
    // user's Trust over to this connection when another connection to that
    // server keeps this certificate's fingerprint.
    bool CertificateFirstRefusal(const std::string& fingerprint);
    void RefreshStatusBar(const MailBox* box);
    void RefreshTitle();
    // Yes without asking in expert mode.
    bool ConfirmBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon);

private:
    SessionEvents& events() { return *this; }
    // SessionEvents, forwarded to the status line, the log and the host.
    void Show(std::u16string_view text) override;
    void Progress(std::u16string_view text) override;
    void StatusChanged() override;
    void Busy(bool on) override;
    void ListCleared() override;
    void ListExpect(int rows) override;
    void ListAddReceived(const MailItemPtr& item, bool firstOfCheck, bool noticePending) override;
    void ListItemChanged(const MailItem& item) override;
    void ListItemRemoved(const MailItem& item) override;
    void ListPainting(bool on) override;
    void NewMailCounted() override;
    bool NewMailUnacknowledged() override;
    bool MailSending(const MailItem& item, std::u16string& error) override;
    bool MailSent(const MailItem& item, std::u16string& error) override;
    // Moves the downloaded mail to the Savebox and says so (cycle_report.cpp).
    void MailNoLongerOnServer(const MailItemPtr& item) override;
    void CommandsSent() override;
    static std::u16string SentRecordLostText();
    // The record of a sent mail could not be kept: the run ends at once,
    // whatever the settings say about send errors, with the error in a box.
    void SentRecordFailed();
    // Counts and shows a session's error; in a box when `boxed`.
    void ReportSessionError(std::u16string_view text, int index, bool boxed);
    // The Outbox written once mail was sent (and AutoSave = 1).
    void SaveOutboxAfterRun();
    // SessionOwner
    void SessionStopped(int index, std::u16string error) override;
    void SessionFailed(int index, std::u16string text) override;
    void SessionClosed() override;

    void TickCheckRun();
    void TickUpdateRun();
    void TickSendRun();
    void TickSendNow();
    // One mail sent on its own (Send now): the send started as an Update.
    void SendSingle(const MailItemPtr& mail, SmtpEndMode mode);
    // The link a send waited for did not come up: the run ends.
    void SendDialFailed();
    void LoginBeforeSending();
    void TickAutoCheck();
    void TickPoll();
    void FinishSingleSession();
    bool UpdateAfterCheck(int index, bool afterRun);
    bool ConfirmUpdateAll(bool ask, bool tellNone);
    void ClearNewMailFlags();
    // The run is over: the kind goes back to None; returns the kind it had.
    RunKind EndRun();
    // The end-of-run touches of a run of `kind` (the Outbox written after
    // sending, hang-up, menus, tray picture, re-sort, end sound).
    void EndOfRun(RunKind kind);
    // EndOfRun, then the new-mail report of the run.
    void ReportRun(RunKind kind);
    void NotifyNewMail(int count, RunKind kind);

    bool AskSessionPassword(int index, Protocol protocol, std::optional<std::u16string>& typed);
    bool StartFetchSession(int index, FetchKind kind);
    // The access token of an account that signs in with OAuth 2.0; false with the reason.
    bool PrepareOAuth(MailBox& box, Protocol protocol, std::optional<OAuthCredentials>& credentials,
                      std::u16string& error);
    // Keeps a refresh token the provider replaced (keyring and profile).
    void SaveRefreshToken();
    // A session that could not be opened; false.
    bool SetUpFailed(int index, const std::u16string& error);
    void StopRunTimers();
    // Whether the session of `index` may start now (dialAtCheck); on Wait a run's
    // next tick asks again, and a single command gives `resume` to run once
    // the link is up.
    DialAnswer DialFor(int index, std::function<void()> resume = {});
    bool HasWork(const MailBox& box) const;
    bool HasMarkedToSend(int account) const;
    void SetStatusAccount();

    AppState& app_;
    Host host_;
    StatusLog& status_;
    SessionSlot slot_;
    RunState run_;
    bool boxOpen_ = false;  // a box of the cycle is up: no new run starts
    std::function<void()> outboxSaver_;
    bool outboxUnsaved_ = false;  // mail was sent since "SendBox.dat" was last written
    SentJournalWriter sentJournal_;
    // The record of sent mail could not be kept: the save error, until reported.
    std::u16string sentRecordError_;
    int sessionErrors_ = 0;
    int movedToSavebox_ = 0;  // downloaded mail of this session that the server no longer lists
    // The connection the last session was opened for (a certificate refusal names no server).
    int connectionAccount_ = -1;
    Protocol connectionProtocol_ = Protocol::Pop3;
    std::set<std::pair<std::u16string, std::string>> certificatesAsked_;  // server, fingerprint
    DialUpControl dial_;
    std::function<void()> afterDial_;  // a single command waiting for its link
};

// The password a session would use without asking: for POP3 Pass, else
// TmpPass; for SMTP AUTH with its own user SmtpPass, else SmtpTmpPass.
const std::optional<std::u16string>& StoredSessionPassword(const MailBox& box, Protocol protocol);

}  // namespace rorur
