// The session slot of the cycle: starting, polling, ending and stopping a
// session. The runs over the accounts are in cycle_runs.cpp, the reports in
// cycle_report.cpp.
#include "core/cycle.h"

#include "core/oauth_account.h"
#include "core/settings_io.h"

#include "net/pop3_session.h"
#include "net/session_security.h"
#include "net/smtp_session.h"
#include "store/mail_list.h"

namespace rorur {

const std::optional<std::u16string>& StoredSessionPassword(const MailBox& box, bool smtp) {
    auto present = [](const std::optional<std::u16string>& s) { return s && !s->empty(); };
    if (smtp && box.SmtpAuth == 1 && box.AuthUserPass == 1)
        return present(box.SmtpPass) ? box.SmtpPass : box.SmtpTmpPass;
    return present(box.Pass) ? box.Pass : box.TmpPass;
}

Cycle::Cycle(AppState& app, Host& host, StatusLog& status) : SessionEvents(), app_(app), host_(host), status_(status) {}

Cycle::~Cycle() {
    if (connection_) SocketClose(*connection_);
}

void Cycle::SetStatusAccount() {
    const int index = state_.sessionBox;
    if (!app_.narrowMode && index > kOutboxIndex && index < app_.table.Count() && app_.table[index].Name)
        status_.SetAccount(app_.table[index].Name);
    else
        status_.SetAccount(std::nullopt);
}

bool Cycle::AskSessionPassword(int index, bool smtp) {
    state_.typedPassword.reset();
    MailBox& box = app_.table[index];
    const auto& stored = StoredSessionPassword(box, smtp);
    if (stored && !stored->empty()) return true;
    state_.doNotSave = true;
    const std::u16string title = box.Name && !box.Name->empty() ? *box.Name : u"Untitled";
    state_.boxOpen = true;
    auto answer = host_.AskPassword(title);
    state_.boxOpen = false;
    if (!answer) return false;
    state_.typedPassword = answer->password;
    state_.doNotSave = answer->doNotSave;
    if (answer->doNotSave) {
        if (smtp && box.SmtpAuth == 1 && box.AuthUserPass == 1)
            box.SmtpTmpPass = answer->password;
        else
            box.TmpPass = answer->password;
    }
    return true;
}

std::unique_ptr<SocketConnection> Cycle::DefaultConnect(int index, bool smtp,
                                                        const std::optional<std::u16string>& server, int port,
                                                        std::u16string& error) {
    const MailBox& box = app_.table[index];
    const auto key = std::make_pair(&box, smtp);
    const std::u16string name = server.value_or(u"");
    auto it = addressCache_.find(key);
    if (app_.settings.IPCache != 1 || it == addressCache_.end() || it->second.first != name) {
        auto address = SocketResolve(server, [this](std::u16string_view t) { Show(t); }, error);
        if (!address) return nullptr;
        it = addressCache_.insert_or_assign(key, std::make_pair(name, *address)).first;
    }
    SocketOptions options;
    options.connect_timeout = std::chrono::minutes(std::max(1, app_.settings.TimeoutInterval));
    auto connection = SocketConnect(it->second.second, static_cast<std::uint16_t>(port),
                                    [this](std::u16string_view t) { Show(t); }, error, options);
    if (!connection) {
        addressCache_.erase(key);  // the next try looks the name up again
        return nullptr;
    }
    // TLS from the start, or STLS/STARTTLS, before the session sees a line: no
    // password goes out in the clear when the account asks for security. The
    // greeting read in the clear reaches the session once it runs.
    const SessionSecurity security =
        SessionSecurityMake(box, smtp, app_.settings.SendHelo, !smtp && app_.settings.SocLog == 1);
    if (!SocketSecure(*connection, security, [this](std::u16string_view t) { Show(t); },
                      std::chrono::minutes(std::max(1, app_.settings.TimeoutInterval)), greeting_, error))
        return nullptr;
    return connection;
}

bool Cycle::OpenConnection(int index, bool smtp, const std::optional<std::u16string>& server, int port,
                           std::u16string& error) {
    // Boxes opened during the look-up may let the user press Stop; the
    // connection made after that is not used.
    state_.resolving = true;
    stopDuringSetUp_ = false;
    greeting_.clear();
    connection_ = connector_ ? connector_(index, smtp, server, port, error)
                             : DefaultConnect(index, smtp, server, port, error);
    state_.resolving = false;
    if (stopDuringSetUp_) {
        if (connection_) SocketClose(*connection_);
        connection_.reset();
        error.clear();
        return false;
    }
    if (!connection_) return false;
    session_->SetSender([this](const SessionCommand& command) {
        return connection_ && SocketSend(*connection_, command.bytes) == 0;
    });
    return true;
}

void Cycle::BeginPoll() {
    host_.StartTimer(TIMER_TIMEOUT, std::max(1, app_.settings.TimeoutInterval) * 60000);
    host_.WatchSocket(connection_->NativeHandle());
    host_.UpdateMenus();
    host_.SetTrayIcon(TrayPicture::Busy);
    host_.SetBusyCursor(false);
    if (greeting_.empty()) return;
    // The lines that came before STLS/STARTTLS, then whatever TLS holds already.
    const std::vector<std::string> greeting = std::move(greeting_);
    greeting_.clear();
    bool stop = false;
    for (const std::string& line : greeting) {
        HandleLine(line, stop);
        if (stop) break;
    }
    if (endPending_) {
        EndPendingSession();
        return;
    }
    if (connection_ && connection_->HasBufferedInput()) OnSocketReady();
}

void Cycle::EndPendingSession() {
    endPending_ = false;
    const int index = state_.sessionBox;
    const std::u16string error = std::move(pendingError_);
    pendingError_.clear();
    EndSession(index);
    if (!error.empty()) {
        SessionError(error, index);
    } else {
        state_.sessionBox = -1;
        host_.UpdateMenus();
    }
}

bool Cycle::PrepareOAuth(MailBox& box, bool smtp, std::optional<OAuthCredentials>& credentials,
                         std::u16string& error) {
    bool saveProfile = false;
    const bool ok = OAuthSessionPrepare(box, smtp, credentials, error, saveProfile);
    // A provider that hands out a new refresh token may stop taking the old one.
    if (saveProfile) SettingsSave(app_.programFolder, app_.settings, app_.table, app_.rasInfo, false);
    return ok;
}

bool Cycle::StartPopSession(int index, PopKind kind, bool loginOnly) {
    state_.busy = true;
    MailBox& box = app_.table[index];
    if (kind == PopKind::Check) box.NewMail = 0;
    if (OAuthMechanismOf(box) == OAuthMechanism::None && !AskSessionPassword(index, false)) {
        state_.busy = false;
        return false;
    }
    if (status_.Logging()) status_.LogSessionStart(kind == PopKind::Check ? u"recv" : u"exec");
    state_.sessionBox = index;
    SetStatusAccount();
    host_.SetBusyCursor(true);
    PopOptions options = PopOptionsMake(app_.settings, state_.keepHeader);
    options.LoginOnly = loginOnly;
    options.TypedPassword = state_.typedPassword;
    state_.loginOnly = loginOnly;
    std::u16string error;
    const bool signedIn = PrepareOAuth(box, false, options.OAuth, error);
    session_ = std::make_unique<PopSession>(kind, box, app_.table.Savebox(), options, events());
    if (!signedIn || !OpenConnection(index, false, box.Server, box.Port, error)) return SetUpFailed(index, error);
    BeginPoll();
    return true;
}

bool Cycle::SetUpFailed(int index, const std::u16string& error) {
    host_.SetBusyCursor(false);
    const bool stopped = stopDuringSetUp_;
    stopDuringSetUp_ = false;
    if (stopped) {
        // Stopped while connecting: the cycle is idle already, and a mail to
        // send keeps its mark for the next run.
        session_.reset();
        return false;
    }
    EndSession(index);
    SessionError(error, index);
    return false;
}

bool Cycle::StartCheckSession(int index, bool loginOnly) {
    if (state_.busy || index < kFirstAccountIndex || index >= app_.table.Count()) return false;
    return StartPopSession(index, PopKind::Check, loginOnly);
}

bool Cycle::StartUpdateSession(int index) {
    if (state_.busy || index < kOutboxIndex || index >= app_.table.Count()) return false;
    if (index == kOutboxIndex) {
        if (MailBoxNextMarked(app_.table.Outbox(), -1, MAIL_MARK_SEND) < 0) return false;
        state_.multiRun = state_.runActive = true;
        state_.keepHeader = false;
        state_.waitTicks = 0;
        state_.position = kOutboxIndex;
        host_.StartTimer(TIMER_SEND_RUN, kRunTickMs);
        return true;
    }
    if (!HasWork(app_.table[index])) return false;
    return StartPopSession(index, PopKind::Update, false);
}

bool Cycle::StartSendSession(const MailItemPtr& mail, int mode) {
    if (state_.busy || !mail) return false;
    const int index = mail->MailBoxName ? MailBoxFindByName(app_.table, *mail->MailBoxName) : -1;
    if (index < kFirstAccountIndex) {
        EndSession(kOutboxIndex);
        SessionError(u"No account specified", kOutboxIndex);
        return false;
    }
    if (app_.settings.RasCon == 1 && !host_.DialUp(index)) {
        EndSession(kOutboxIndex);
        host_.UpdateMenus();
        return false;
    }
    state_.busy = true;
    MailBox& account = app_.table[index];
    if (account.SmtpAuth == 1 && OAuthMechanismOf(account) == OAuthMechanism::None &&
        !AskSessionPassword(index, true)) {
        state_.busy = false;
        EndSession(kOutboxIndex);
        host_.UpdateMenus();
        return false;
    }
    if (status_.Logging()) status_.LogSessionStart(u"send");
    state_.sessionBox = kOutboxIndex;
    status_.SetAccount(std::nullopt);
    host_.SetBusyCursor(true);
    state_.afterUpdate = true;
    SmtpOptions options = SmtpOptionsMake(app_.settings);
    options.TypedPassword = state_.typedPassword;
    std::u16string error;
    const bool signedIn = account.SmtpAuth != 1 || PrepareOAuth(account, true, options.OAuth, error);
    auto smtp = std::make_unique<SmtpSession>(app_.table, index, mail, mode, options, events());
    const bool ready = signedIn && smtp->Start(error);
    session_ = std::move(smtp);
    if (!ready || !OpenConnection(index, true, account.SmtpServer, account.SmtpPort, error))
        return SetUpFailed(kOutboxIndex, error);
    BeginPoll();
    return true;
}

void Cycle::OnSocketReady() {
    if (!connection_) return;
    int result;
    do {
        bool stop = false;
        result = SocketPoll(*connection_, [this, &stop](std::string_view line) {
            HandleLine(line, stop);
            return !stop;
        });
        if (endPending_) {
            // The step said stop: end the session now that the layer is done.
            EndPendingSession();
            return;
        }
    } while (result == SOCKET_RECEIVED && connection_ && connection_->HasBufferedInput());

    switch (result) {
    case SOCKET_RECEIVED:
        host_.StartTimer(TIMER_TIMEOUT, std::max(1, app_.settings.TimeoutInterval) * 60000);
        break;
    case SOCKET_IDLE:
        break;
    case SOCKET_CLOSED:
        if (session_ && session_->Finished()) {
            host_.UnwatchSocket();
            SocketClose(*connection_);
            connection_.reset();
            session_.reset();
            host_.StopTimer(TIMER_TIMEOUT);
            state_.busy = false;
            RefreshStatusBar(nullptr);
            host_.StartTimer(TIMER_POLL, 1);  // the next tick finishes the session
        } else {
            const int index = state_.sessionBox;
            EndSession(index);
            SessionError(u"Server disconnected", index);
        }
        break;
    default: {
        const int index = state_.sessionBox;
        const std::u16string text = SocketResultText(result);
        EndSession(index);
        SessionError(text, index);
        break;
    }
    }
}

void Cycle::HandleLine(std::string_view line, bool& stop) {
    if (!session_) {
        stop = true;
        return;
    }
    std::u16string error;
    const int index = state_.sessionBox;
    if (session_->Step(line, error, index == app_.current) == StepResult::Continue) return;
    stop = true;
    endPending_ = true;
    pendingError_ = std::move(error);
}

void Cycle::TickPoll() {
    if (state_.busy) {
        OnSocketReady();  // a host without readiness reports polls through TIMER_POLL
        return;
    }
    host_.StopTimer(TIMER_POLL);
    if (state_.multiRun) {
        state_.sessionBox = -1;
        host_.UpdateMenus();
        return;
    }
    FinishSingleSession();
}

void Cycle::FinishSingleSession() {
    const int index = state_.sessionBox;
    if (app_.settings.CheckEndExec == 1 && UpdateAfterCheck(index, false)) return;
    if (state_.afterUpdate && app_.settings.CheckAfterUpdate == 1 && index != kOutboxIndex) {
        state_.afterUpdate = false;
        if (StartCheckSession(index, false)) return;
    }
    state_.sessionBox = -1;
    EndOfRun();
    NotifyNewMail(state_.newMailCount);
}

void Cycle::EndSession(int index) {
    if (state_.busy && !state_.resolving && connection_) {
        host_.UnwatchSocket();
        SocketClose(*connection_);
    }
    connection_.reset();
    host_.StopTimer(TIMER_TIMEOUT);
    if (index == kOutboxIndex && session_) session_->Abort();
    session_.reset();
    state_.busy = false;
    host_.StopTimer(TIMER_POLL);
    if (state_.multiRun) {
        const bool ignore = (app_.settings.SocIgnoreError == 1 && index > kOutboxIndex) ||
                            (app_.settings.SendIgnoreError == 1 && index == kOutboxIndex);
        if (ignore) return;
        StopRunTimers();
        host_.StopTimer(TIMER_SEND_NOW);
        host_.StopTimer(TIMER_RAS_WAIT);
        state_.runActive = state_.multiRun = state_.afterUpdate = state_.keepHeader = false;
    }
    EndOfRun();
}

void Cycle::StopRunTimers() {
    host_.StopTimer(TIMER_SEND_RUN);
    host_.StopTimer(TIMER_CHECK_RUN);
    host_.StopTimer(TIMER_UPDATE_RUN);
}

void Cycle::Stop() {
    StopRunTimers();
    host_.StopTimer(TIMER_SEND_NOW);
    host_.StopTimer(TIMER_TIMEOUT);
    host_.StopTimer(TIMER_RAS_WAIT);
    state_.runActive = state_.multiRun = state_.autoRun = state_.afterUpdate = state_.keepHeader = false;
    state_.newMailCount = -1;
    if (!state_.busy && app_.settings.RasCheckEndDisCon == 1) host_.HangUp();
    if (state_.busy && !state_.resolving && connection_ && session_) {
        if (session_->State() != SESSION_START && session_->State() != SESSION_FINISHED) {
            session_->Stop();  // RSET and QUIT, shown; the server's close ends it
            return;
        }
        host_.UnwatchSocket();
        SocketClose(*connection_);
        connection_.reset();
        session_.reset();
        state_.busy = false;
        state_.sessionBox = -1;
        RefreshStatusBar(nullptr);
        EndOfRun();
        return;
    }
    if (!state_.busy || state_.resolving) {
        stopDuringSetUp_ = state_.resolving;
        state_.busy = false;
        state_.sessionBox = -1;
        EndOfRun();
    }
}

void Cycle::Shutdown() {
    if (!state_.busy || state_.resolving) return;
    host_.StopTimer(TIMER_POLL);
    StopRunTimers();
    host_.StopTimer(TIMER_SEND_NOW);
    host_.StopTimer(TIMER_TIMEOUT);
    host_.StopTimer(TIMER_RAS_WAIT);
    state_.runActive = state_.afterUpdate = false;
    state_.newMailCount = -1;
    if (connection_) {
        SocketSend(*connection_, "RSET\r\n");
        SocketSend(*connection_, "QUIT\r\n");
        host_.UnwatchSocket();
        SocketClose(*connection_);
    }
    connection_.reset();
    session_.reset();
    state_.busy = false;
    state_.sessionBox = -1;
    if (app_.settings.RasCheckEndDisCon == 1) host_.HangUp();
    host_.UpdateMenus();
}

// --- SessionEvents --------------------------------------------------------

void Cycle::Show(std::u16string_view text) { status_.ShowStatus(text, STATUS_SESSION); }
void Cycle::Progress(std::u16string_view text) { status_.ShowProgress(text); }
void Cycle::StatusChanged() { RefreshStatusBar(nullptr); }
void Cycle::Busy(bool on) { host_.SetBusyCursor(on); }
void Cycle::ListCleared() { host_.ListCleared(); }
void Cycle::ListExpect(int rows) { host_.ListExpect(rows); }
void Cycle::ListAddReceived(const MailItemPtr& item, bool firstOfCheck, bool noticePending) {
    app_.listChanged = true;
    host_.ListAddReceived(item, firstOfCheck, noticePending);
}
void Cycle::ListItemChanged(const MailItem& item) { host_.ListItemChanged(item); }
void Cycle::ListItemRemoved(const MailItem& item) { host_.ListItemRemoved(item); }
void Cycle::ListPainting(bool on) { host_.ListPainting(on); }
void Cycle::NewMailCounted() {
    if (state_.newMailCount >= 0) ++state_.newMailCount;
}
bool Cycle::NewMailUnacknowledged() { return app_.newMailIconPending || host_.NewMailBoxShowing(); }
void Cycle::OutboxSave() {
    if (outboxSaver_) outboxSaver_();
}

}  // namespace rorur
