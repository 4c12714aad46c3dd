// The check, update and send cycle: at most one network session at a time,
// runs over the accounts paced by 100 ms timers, Stop, the automatic check,
// the session time-out and the report at the end of a run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/command.h"
#include "core/host.h"
#include "core/status_log.h"
#include "net/pop3_session.h"
#include "net/session.h"
#include "net/socket.h"

namespace rorur {

// Session kinds as LogSessionStart names them.
enum class SessionKind { Check, Update, Send };

struct CycleState {
    bool busy = false;        // the session slot is taken (set-up or open)
    int sessionBox = -1;      // table index served; 1 for SMTP; -1 none
    bool runActive = false;
    bool multiRun = false;
    bool autoRun = false;
    bool loginOnly = false;
    bool afterUpdate = false;
    bool keepHeader = false;
    int position = 0;
    int waitTicks = 0;
    int newMailCount = -1;
    bool checkAfterUpdateDone = false;
    int autoMinutes = 0;
    MailItemPtr sendNowItem;
    std::optional<std::u16string> typedPassword;
    bool doNotSave = true;
    bool resolving = false;
    bool boxOpen = false;
};

// Opens the connection of a session; the default resolves the server (with
// the address cache of IPCache) and connects. Tests hand in socket pairs.
using Connector = std::function<std::unique_ptr<SocketConnection>(
    int index, bool smtp, const std::optional<std::u16string>& server, int port, std::u16string& error)>;

class Cycle final : private SessionEvents {
public:
    Cycle(AppState& app, Host& host, StatusLog& status);
    ~Cycle() override;
    Cycle(const Cycle&) = delete;
    Cycle& operator=(const Cycle&) = delete;

    void SetConnector(Connector connector) { connector_ = std::move(connector); }
    // Writes "SendBox.dat" after a send when AutoSave = 1.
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
    // The automatic check's timer follows AutoCheck (start-up, options).
    void ApplyAutoCheck();

    bool SessionOpen() const { return state_.busy; }
    // Session errors reported since the start (shown or not).
    int SessionErrorCount() const { return sessionErrors_; }
    bool Idle() const { return !state_.busy && !state_.runActive; }
    const CycleState& State() const { return state_; }
    CycleState& MutableState() { return state_; }

    // Ends the session at `index` (EndSession).
    void EndSession(int index);
    // For an exit: RSET and QUIT unshown, the connection closed, the cycle idle.
    void Shutdown();

    // Starters; false when no session was started.
    bool StartCheckSession(int index, bool loginOnly);
    bool StartUpdateSession(int index);
    bool StartSendSession(const MailItemPtr& mail, int mode);

    // The report of the end of a run and the status texts (see notify.cpp).
    void SessionError(std::u16string_view text, int index);
    void EndOfRun();
    void NotifyNewMail(int count);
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
    void OutboxSave() override;

    void TickCheckRun();
    void TickUpdateRun();
    void TickSendRun();
    void TickSendNow();
    void TickAutoCheck();
    void TickPoll();
    void FinishSingleSession();
    bool UpdateAfterCheck(int index, bool afterRun);
    bool ConfirmUpdateAll(bool ask, bool tellNone);
    void ClearNewMailFlags();

    bool AskSessionPassword(int index, bool smtp);
    bool StartPopSession(int index, PopKind kind, bool loginOnly);
    // The access token of an account that signs in with OAuth 2.0; false with the reason.
    bool PrepareOAuth(MailBox& box, bool smtp, std::optional<OAuthCredentials>& credentials, std::u16string& error);
    // A session that could not be opened; false.
    bool SetUpFailed(int index, const std::u16string& error);
    bool OpenConnection(int index, bool smtp, const std::optional<std::u16string>& server, int port,
                        std::u16string& error);
    std::unique_ptr<SocketConnection> DefaultConnect(int index, bool smtp,
                                                     const std::optional<std::u16string>& server, int port,
                                                     std::u16string& error);
    void BeginPoll();
    void EndPendingSession();
    void HandleLine(std::string_view line, bool& stop);
    void StopRunTimers();
    bool HasWork(const MailBox& box) const;
    bool HasMarkedToSend(int account) const;
    void SetStatusAccount();

    AppState& app_;
    Host& host_;
    StatusLog& status_;
    CycleState state_;
    Connector connector_;
    std::function<void()> outboxSaver_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<SocketConnection> connection_;
    // Resolved addresses while IPCache = 1, with the name they were resolved from.
    // Resolved addresses while IPCache = 1 (POP3 and SMTP apart), with the
    // name they were resolved from, so that a changed server is looked up anew.
    std::map<std::pair<const MailBox*, bool>, std::pair<std::u16string, SocketAddress>> addressCache_;
    bool endPending_ = false;
    std::vector<std::string> greeting_;  // read in the clear before STLS/STARTTLS
    bool stopDuringSetUp_ = false;
    int sessionErrors_ = 0;
    std::u16string pendingError_;
};

// The password a session would use without asking: for POP3 Pass, else
// TmpPass; for SMTP AUTH with its own user SmtpPass, else SmtpTmpPass.
const std::optional<std::u16string>& StoredSessionPassword(const MailBox& box, bool smtp);

}  // namespace rorur
