// The cycle's sessions: starting one in the slot, its end, Stop and the exit,
// and what the sessions report. The runs over the accounts are in
// cycle_runs.cpp, the reports in cycle_report.cpp.
#include "core/cycle.h"

#include "text/codepage.h"

#include "store/mail_list.h"
#include "store/sent_journal.h"

#include "core/app_files.h"
#include "core/keyring.h"
#include "core/oauth_account.h"
#include "core/settings_io.h"

namespace rorur {

const std::optional<std::u16string>& StoredSessionPassword(const MailBox& box, Protocol protocol) {
    auto present = [](const std::optional<std::u16string>& s) { return s && !s->empty(); };
    if (protocol == Protocol::Smtp && box.SmtpAuth && box.smtpOwnLogin)
        return present(box.SmtpPass) ? box.SmtpPass : box.SmtpTmpPass;
    return present(box.Pass) ? box.Pass : box.TmpPass;
}

bool RunOverAccounts(RunKind kind) {
    switch (kind) {
    case RunKind::CheckAll:
    case RunKind::AutoCheck:
    case RunKind::UpdateAll:
    case RunKind::UpdateMarked:
    case RunKind::SendNowLogin:
        return true;
    default:
        return false;
    }
}

bool RunEndsWithSound(RunKind kind) { return kind == RunKind::Update || kind == RunKind::UpdateAll; }

Cycle::Cycle(AppState& app, const Host& host, StatusLog& status)
    : app_(app),
      host_(host),
      status_(status),
      slot_(app, host, *this, [this](std::u16string_view t) { Show(t); }),
      dial_(app, host.timers, host.dialogs, status) {
    dial_.onWaitEnded = [this](bool connected) {
        auto resume = std::move(afterDial_);
        afterDial_ = nullptr;
        // A run's next tick takes the answer; a single command (or Stop) had it here.
        if (!RunOverAccounts(run_.kind)) dial_.ForgetAnswer();
        if (connected && resume) resume();
        host_.status.UpdateMenus();
    };
}

void Cycle::OnSocketReady() {
    if (dial_.Waiting()) {
        dial_.OnReady();
        return;
    }
    slot_.OnSocketReady();
}

DialAnswer Cycle::DialFor(int index, std::function<void()> resume) {
    if (!app_.settings.dialAtCheck) return DialAnswer::Go;
    const DialAnswer answer = dial_.ConnectFor(index, run_.kind == RunKind::AutoCheck);
    if (answer == DialAnswer::Wait) {
        if (resume) afterDial_ = std::move(resume);
        host_.status.UpdateMenus();
    }
    return answer;
}

Cycle::~Cycle() = default;

void Cycle::SetStatusAccount() {
    const int index = slot_.Box();
    if (!app_.narrowMode && index > kOutboxIndex && index < app_.table.Count() && app_.table[index].Name)
        status_.SetAccount(app_.table[index].Name);
    else status_.SetAccount(std::nullopt);
}

void Cycle::AccountRemoved(int index) {
    slot_.AccountRemoved(index);
    if (RunOverAccounts(run_.kind) && run_.position > index) --run_.position;
    if (connectionAccount_ == index) connectionAccount_ = -1;
    else if (connectionAccount_ > index) --connectionAccount_;
}

bool Cycle::AskSessionPassword(int index, Protocol protocol, std::optional<std::u16string>& typed) {
    typed.reset();
    MailBox& box = app_.table[index];
    const auto& stored = StoredSessionPassword(box, protocol);
    if (stored && !stored->empty()) return true;
    const std::u16string title = box.Name && !box.Name->empty() ? *box.Name : u"Untitled";
    boxOpen_ = true;
    auto answer = host_.dialogs.AskPassword(title);
    boxOpen_ = false;
    if (!answer) return false;
    typed = answer->password;
    if (answer->doNotSave) {
        if (protocol == Protocol::Smtp && box.SmtpAuth && box.smtpOwnLogin) box.SmtpTmpPass = answer->password;
        else box.TmpPass = answer->password;
    }
    return true;
}

void Cycle::SaveRefreshToken() {
    KeyringKeepPasswords(app_);
    SettingsSave(app_.programFolder, app_.settings, app_.table, app_.rasInfo, false);
}

bool Cycle::PrepareOAuth(MailBox& box, Protocol protocol, std::optional<OAuthCredentials>& credentials,
                         std::u16string& error) {
    bool saveProfile = false;
    const bool ok = OAuthSessionPrepare(box, protocol, credentials, error, saveProfile);
    // A provider that hands out a new refresh token may stop taking the old one.
    if (saveProfile) SaveRefreshToken();
    if (ok && credentials && OAuthRenewable(box)) {
        // Fetched as the first token was: synchronously, from the session's step.
        credentials->renew = [this, &box](std::string& token) {
            const OAuthTokenResult result = OAuthAccessTokenGet(box, true, token);
            if (result.refreshTokenChanged) SaveRefreshToken();
            return OAuthRenewal{result.ok, result.signInAgain, result.error};
        };
    }
    return ok;
}

bool Cycle::StartFetchSession(int index, FetchKind kind) {
    slot_.Take();
    MailBox& box = app_.table[index];
    const Protocol protocol = FetchProtocolOf(box);
    if (kind != FetchKind::Update) box.NewMail = false;
    std::optional<std::u16string> typed;
    if (OAuthMechanismOf(box) == OAuthMechanism::None && !AskSessionPassword(index, protocol, typed)) {
        slot_.Free();
        return false;
    }
    if (status_.Logging()) status_.LogSessionStart(kind == FetchKind::Update ? u"exec" : u"recv");
    slot_.SetBox(index);
    SetStatusAccount();
    movedToSavebox_ = 0;
    host_.status.SetBusyCursor(true);
    SessionInputs inputs{app_.settings, events(), std::move(typed), std::nullopt};
    std::u16string error;
    inputs.signedIn = PrepareOAuth(box, protocol, inputs.oauth, error);
    MadeSession made =
        SessionMakeFetch(protocol, FetchRequest{kind, box, app_.table.Savebox(), run_.keepHeader}, std::move(inputs));
    if (!made.ready) {
        slot_.Hold(std::move(made.session));
        return SetUpFailed(index, error);
    }
    connectionAccount_ = index;
    connectionProtocol_ = protocol;
    if (!slot_.Open(std::move(made.session), index, protocol, box.Server, box.Port, error))
        return SetUpFailed(index, error);
    return true;
}

bool Cycle::SetUpFailed(int index, const std::u16string& error) {
    host_.status.SetBusyCursor(false);
    if (slot_.TakeStoppedDuringSetUp()) {
        // Stopped while connecting: the cycle is idle already, and a mail to
        // send keeps its mark for the next run.
        slot_.Discard();
        return false;
    }
    EndSession(index);
    SessionError(error, index);
    return false;
}

bool Cycle::StartCheckSession(int index, FetchKind kind) {
    if (slot_.Busy() || index < kFirstAccountIndex || index >= app_.table.Count()) return false;
    return StartFetchSession(index, kind);
}

bool Cycle::StartUpdateSession(int index) {
    if (slot_.Busy() || index < kOutboxIndex || index >= app_.table.Count()) return false;
    if (index == kOutboxIndex) {
        if (MailBoxNextMarked(app_.table.Outbox(), -1, MailMark::Send) < 0) return false;
        // The Outbox send run: Update account on the Outbox, or the end of an update run.
        if (!RunOverAccounts(run_.kind))
            run_.kind = RunEndsWithSound(run_.kind) ? RunKind::UpdateAll : RunKind::UpdateMarked;
        run_.keepHeader = false;
        run_.waitTicks = 0;
        run_.position = kOutboxIndex;
        host_.timers.StartTimer(TIMER_SEND_RUN, kRunTickMs);
        return true;
    }
    if (!HasWork(app_.table[index])) return false;
    return StartFetchSession(index, FetchKind::Update);
}

bool Cycle::StartSendSession(const MailItemPtr& mail, SmtpEndMode mode) {
    if (slot_.Busy() || !mail) return false;
    const int index = mail->MailBoxName ? MailBoxFindByName(app_.table, *mail->MailBoxName) : -1;
    if (index < kFirstAccountIndex) {
        EndSession(kOutboxIndex);
        SessionError(u"No account specified", kOutboxIndex);
        return false;
    }
    // A run's next tick asks again while the link is being made; a single
    // send is started again once it is up.
    const DialAnswer dial =
        RunOverAccounts(run_.kind) ? DialFor(index) : DialFor(index, [this, mail, mode] { SendSingle(mail, mode); });
    if (dial == DialAnswer::Wait) {
        if (!RunOverAccounts(run_.kind)) run_.kind = RunKind::None;
        return false;
    }
    if (dial == DialAnswer::Skip) {
        SendDialFailed();
        return false;
    }
    slot_.Take();
    MailBox& account = app_.table[index];
    std::optional<std::u16string> typed;
    if (account.SmtpAuth && OAuthMechanismOf(account) == OAuthMechanism::None &&
        !AskSessionPassword(index, Protocol::Smtp, typed)) {
        slot_.Free();
        EndSession(kOutboxIndex);
        host_.status.UpdateMenus();
        return false;
    }
    if (status_.Logging()) status_.LogSessionStart(u"send");
    slot_.SetBox(kOutboxIndex);
    status_.SetAccount(std::nullopt);
    host_.status.SetBusyCursor(true);
    // A run that sends ends with the end sound.
    if (run_.kind == RunKind::UpdateMarked) run_.kind = RunKind::UpdateAll;
    SessionInputs inputs{app_.settings, events(), std::move(typed), std::nullopt};
    std::u16string error;
    inputs.signedIn = !account.SmtpAuth || PrepareOAuth(account, Protocol::Smtp, inputs.oauth, error);
    MadeSession made =
        SessionMakeSend(Protocol::Smtp, SendRequest{app_.table, index, mail, mode}, std::move(inputs), error);
    if (!made.ready) {
        slot_.Hold(std::move(made.session));  // its end marks the mail as failed
        return SetUpFailed(kOutboxIndex, error);
    }
    connectionAccount_ = index;
    connectionProtocol_ = Protocol::Smtp;
    if (!slot_.Open(std::move(made.session), index, Protocol::Smtp, account.SmtpServer, account.SmtpPort, error))
        return SetUpFailed(kOutboxIndex, error);
    return true;
}

void Cycle::SendSingle(const MailItemPtr& mail, SmtpEndMode mode) {
    run_.kind = RunKind::Update;
    run_.keepHeader = false;
    StartSendSession(mail, mode);
}

void Cycle::SendDialFailed() {
    // Without the link no mail of the run can go out, whatever ignoreSendErrors
    // says: the run ends (the dial said why) and the mails keep their marks.
    StopRunTimers();
    host_.timers.StopTimer(TIMER_SEND_NOW);
    run_.kind = RunKind::None;
    run_.keepHeader = false;
    EndSession(kOutboxIndex);
    host_.status.UpdateMenus();
}

void Cycle::SessionStopped(int index, std::u16string error) {
    if (!sentRecordError_.empty()) {
        SentRecordFailed();
        return;
    }
    // A login refused for now in an automatic check is no reason to stop and
    // wait for the user: the other accounts are checked, and the next
    // automatic check tries this one again.
    const Session* session = slot_.OpenSession();
    const bool passing = run_.kind == RunKind::AutoCheck && session && session->RefusedForNow();
    EndSession(index, passing);
    if (!error.empty()) {
        SessionError(error, index, passing);
    } else {
        slot_.ClearBox();
        host_.status.UpdateMenus();
    }
}

void Cycle::SessionFailed(int index, std::u16string text) {
    if (!sentRecordError_.empty()) {
        SentRecordFailed();
        return;
    }
    EndSession(index);
    SessionError(text, index);
}

void Cycle::SessionClosed() { RefreshStatusBar(nullptr); }

void Cycle::TickPoll() {
    if (slot_.Busy()) {
        OnSocketReady();  // a host without readiness reports polls through TIMER_POLL
        return;
    }
    host_.timers.StopTimer(TIMER_POLL);
    if (!sentRecordError_.empty()) {
        SentRecordFailed();  // the last mail's record, after the session ended well
        return;
    }
    if (RunOverAccounts(run_.kind)) {
        slot_.ClearBox();
        host_.status.UpdateMenus();
        return;
    }
    FinishSingleSession();
}

void Cycle::FinishSingleSession() {
    const int index = slot_.Box();
    if (app_.settings.CheckEndExec && UpdateAfterCheck(index, false)) return;
    if (run_.kind == RunKind::Update && app_.settings.CheckAfterUpdate && index != kOutboxIndex) {
        run_.kind = RunKind::Check;
        if (StartCheckSession(index, FetchKind::Check)) return;
        // Nothing was checked, so nothing is said about new mail.
        run_.newMailCount = -1;
    }
    slot_.ClearBox();
    ReportRun(EndRun());
}

void Cycle::EndSession(int index, bool passing) {
    slot_.Close(index == kOutboxIndex);
    if (RunOverAccounts(run_.kind)) {
        const bool ignore = passing || (app_.settings.ignoreCheckErrors && index > kOutboxIndex) ||
                            (app_.settings.ignoreSendErrors && index == kOutboxIndex);
        if (ignore) return;
        StopRunTimers();
        host_.timers.StopTimer(TIMER_SEND_NOW);
        host_.timers.StopTimer(TIMER_RAS_WAIT);
        run_.kind = RunKind::None;  // an error ends the run
        run_.keepHeader = false;
    }
    EndOfRun(EndRun());
}

void Cycle::StopRunTimers() {
    host_.timers.StopTimer(TIMER_SEND_RUN);
    host_.timers.StopTimer(TIMER_CHECK_RUN);
    host_.timers.StopTimer(TIMER_UPDATE_RUN);
}

void Cycle::Stop() {
    StopRunTimers();
    host_.timers.StopTimer(TIMER_SEND_NOW);
    host_.timers.StopTimer(TIMER_TIMEOUT);
    host_.timers.StopTimer(TIMER_RAS_WAIT);
    run_.kind = RunKind::None;
    run_.keepHeader = false;
    run_.newMailCount = -1;
    if (dial_.Waiting()) {
        afterDial_ = nullptr;
        dial_.HangUpOwn();  // Stop ends the wait; the session is not started
    }
    if (!slot_.Busy() && app_.settings.RasCheckEndDisCon) dial_.HangUpOwn();
    switch (slot_.Stop()) {
    case SessionSlot::StopOutcome::Quitting:
    case SessionSlot::StopOutcome::Waiting:
        return;
    case SessionSlot::StopOutcome::Closed:
        RefreshStatusBar(nullptr);
        break;
    case SessionSlot::StopOutcome::Freed:
        break;
    }
    EndOfRun(RunKind::None);
}

void Cycle::Shutdown() {
    if (dial_.Waiting() && !slot_.Busy()) {
        // A run or command waiting for its link ends as Stop ends it: the
        // activation under way is taken down and nothing resumes after it.
        Stop();
        return;
    }
    if (!slot_.Busy() || slot_.Resolving()) return;
    host_.timers.StopTimer(TIMER_POLL);
    StopRunTimers();
    host_.timers.StopTimer(TIMER_SEND_NOW);
    host_.timers.StopTimer(TIMER_TIMEOUT);
    host_.timers.StopTimer(TIMER_RAS_WAIT);
    run_.kind = RunKind::None;
    run_.newMailCount = -1;
    slot_.Shutdown();
    if (app_.settings.RasCheckEndDisCon || dial_.Waiting()) dial_.HangUpOwn();
    host_.status.UpdateMenus();
}

// --- SessionEvents --------------------------------------------------------

void Cycle::Show(std::u16string_view text) { status_.ShowStatus(text, STATUS_SESSION); }
void Cycle::Progress(std::u16string_view text) { status_.ShowProgress(text); }
void Cycle::StatusChanged() { RefreshStatusBar(nullptr); }
void Cycle::Busy(bool on) { host_.status.SetBusyCursor(on); }
void Cycle::ListCleared() { host_.list.ListCleared(); }
void Cycle::ListExpect(int rows) { host_.list.ListExpect(rows); }
void Cycle::ListAddReceived(const MailItemPtr& item, bool firstOfCheck, bool noticePending) {
    app_.listChanged = true;
    host_.list.ListAddReceived(item, firstOfCheck, noticePending);
}
void Cycle::ListItemChanged(const MailItem& item) { host_.list.ListItemChanged(item); }
void Cycle::ListItemRemoved(const MailItem& item) { host_.list.ListItemRemoved(item); }
void Cycle::ListPainting(bool on) { host_.list.ListPainting(on); }
void Cycle::NewMailCounted() {
    if (run_.newMailCount >= 0) ++run_.newMailCount;
}
bool Cycle::NewMailUnacknowledged() { return app_.newMailIconPending || host_.notices.NewMailBoxShowing(); }
// One short record per mail, on the disk once the commands that answer the
// same reply are out: "SendBox.dat" is written once the run is over
// (SaveOutboxAfterRun), and until then the records keep a crash from sending
// a mail again. The room for a mail's record is made before its message goes,
// so that a disk that fills up meanwhile cannot refuse the record; a record
// that is refused all the same ends the run before the next mail.
bool Cycle::MailSending(const MailItem& item, std::u16string& error) {
    if (sentRecordError_.empty() && !app_.dataFolder.empty()) {
        if (!sentJournal_.Flush()) sentRecordError_ = SentRecordLostText();
        else if (!sentJournal_.Reserve(app_.dataFolder / kSentJournalFileName, item))
            sentRecordError_ =
                u"Save File error\nThere is no room on the disk for the record of the mail about to "
                u"be sent (\"" +
                StrToWide(kSentJournalFileName) + u"\"): it was not sent. Sending stopped.";
    }
    error = sentRecordError_;
    return error.empty();
}

bool Cycle::MailSent(const MailItem& item, std::u16string& error) {
    outboxUnsaved_ = true;
    if (!app_.dataFolder.empty() && !sentJournal_.Append(app_.dataFolder / kSentJournalFileName, item) &&
        sentRecordError_.empty())
        sentRecordError_ = SentRecordLostText();
    error = sentRecordError_;
    return error.empty();
}

void Cycle::CommandsSent() {
    if (!sentJournal_.Flush() && sentRecordError_.empty()) sentRecordError_ = SentRecordLostText();
}

std::u16string Cycle::SentRecordLostText() {
    return u"Save File error\nThe record of a sent mail could not be written to \"" + StrToWide(kSentJournalFileName) +
           u"\". Sending stopped; unless \"" + StrToWide(kOutboxFileName) +
           u"\" can be saved, that mail will be sent again.";
}

void Cycle::SentRecordFailed() {
    // Whatever ignoreSendErrors says: no further mail may go without its record.
    StopRunTimers();
    host_.timers.StopTimer(TIMER_SEND_NOW);
    host_.timers.StopTimer(TIMER_RAS_WAIT);
    run_.kind = RunKind::None;
    run_.keepHeader = false;
    const std::u16string text = std::move(sentRecordError_);
    sentRecordError_.clear();
    EndSession(kOutboxIndex);
    ReportSessionError(text, kOutboxIndex, true);
}

void Cycle::SaveOutboxAfterRun() {
    const bool flushed = sentJournal_.Flush();
    sentJournal_.Release();
    if (!flushed) ReportSessionError(SentRecordLostText(), kOutboxIndex, true);
    if (!outboxUnsaved_) return;
    outboxUnsaved_ = false;
    if (app_.settings.AutoSave && outboxSaver_) outboxSaver_();
}

}  // namespace rorur
