// The commands of the cycle and the runs over the accounts, paced by the
// 100 ms timers (TIMER_CHECK_RUN, TIMER_UPDATE_RUN, TIMER_SEND_RUN,
// TIMER_SEND_NOW) and the automatic check's minute counter (TIMER_AUTO_CHECK).
#include "store/mail_list.h"

#include "net/smtp_session.h"

#include "core/confirm.h"
#include "core/cycle.h"

namespace rorur {
namespace {

constexpr char16_t kDeleteWarning[] = u"Warning!  This will delete mail from the server";
constexpr char16_t kNoMarkedMail[] = u"There is no marked mail";

}  // namespace

// Marks for sending are left out on purpose: callers that care about them look for them
// separately.
bool Cycle::HasWork(const MailBox& box) const {
    return MailBoxNextMarked(box, -1, MailMark::Download) >= 0 || MailBoxNextMarked(box, -1, MailMark::Delete) >= 0;
}

bool Cycle::HasMarkedToSend(int account) const {
    return MailBoxNextToSendFor(app_.table, app_.table.Outbox(), -1, account) >= 0;
}

bool Cycle::ConfirmBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon) {
    return rorur::ConfirmBox(app_.settings, host_.dialogs, text, caption, icon);
}

bool Cycle::Execute(Command command, bool shift) {
    switch (command) {
    case Command::CheckAccount:
        CheckAccount();
        return true;
    case Command::CheckAll:
        CheckAll();
        return true;
    case Command::UpdateAccount:
        UpdateAccount(shift);
        return true;
    case Command::UpdateAll:
        UpdateAll(shift);
        return true;
    case Command::Stop:
        Stop();
        return true;
    default:
        return false;
    }
}

// The flags are kept while the new-mail box is showing, so a run started meanwhile adds to the
// accounts already flagged instead of starting from none.
void Cycle::ClearNewMailFlags() {
    if (host_.notices.NewMailBoxShowing()) return;
    for (int i = kFirstAccountIndex; i < app_.table.Count(); ++i) app_.table[i].NewMail = false;
}

// Hands back the kind it clears, because the report still depends on it once the run is over.
RunKind Cycle::EndRun() {
    const RunKind kind = run_.kind;
    run_.kind = RunKind::None;
    return kind;
}

void Cycle::ReportRun(RunKind kind) {
    EndOfRun(kind);
    NotifyNewMail(run_.newMailCount, kind);
}

void Cycle::CheckAccount() {
    if (slot_.Busy()) return;
    run_.kind = RunKind::None;
    // When the link has to be waited for, the lambda starts the command over. The run's fields are
    // filled in after Go, so a skipped or waiting dial leaves no half-begun run behind.
    if (DialFor(app_.current, [this] { CheckAccount(); }) != DialAnswer::Go) return;
    run_.kind = RunKind::Check;
    run_.keepHeader = false;
    run_.newMailCount = 0;
    ClearNewMailFlags();
    StartCheckSession(app_.current, FetchKind::Check);
}

void Cycle::CheckAll() {
    if (slot_.Busy() || boxOpen_) return;
    run_.kind = RunKind::CheckAll;
    run_.keepHeader = false;
    run_.newMailCount = 0;
    // The tick raises the position before using it, so a start on the Outbox index makes the first
    // account the first one served.
    run_.position = kOutboxIndex;
    ClearNewMailFlags();
    host_.timers.StartTimer(TIMER_CHECK_RUN, kRunTickMs);
    // Called at once so the first account need not wait for the timer; the automatic check leaves
    // even that first step to the timer.
    TickCheckRun();
}

void Cycle::ApplyAutoCheck() {
    if (app_.settings.AutoCheck) {
        host_.timers.StartTimer(TIMER_AUTO_CHECK, 60000);
    } else {
        host_.timers.StopTimer(TIMER_AUTO_CHECK);
        run_.autoMinutes = 0;
    }
}

void Cycle::TickAutoCheck() {
    if (!app_.settings.AutoCheck) {
        host_.timers.StopTimer(TIMER_AUTO_CHECK);
        run_.autoMinutes = 0;
        return;
    }
    // The timer fires once a minute. With AutoCheckTime 3, the first two ticks raise the counter
    // to 1 and 2, and the third starts the run.
    if (run_.autoMinutes + 1 < app_.settings.AutoCheckTime) {
        ++run_.autoMinutes;
        return;
    }
    // Reset before the busy test: a due check that finds a session running or a box open is
    // dropped, and the next try comes a full period later.
    run_.autoMinutes = 0;
    if (slot_.Busy() || boxOpen_) return;
    run_.kind = RunKind::AutoCheck;
    run_.keepHeader = false;
    run_.newMailCount = 0;
    run_.position = kOutboxIndex;
    ClearNewMailFlags();
    host_.timers.StartTimer(TIMER_CHECK_RUN, kRunTickMs);
}

// One step of the run: while a session is busy the tick does nothing, otherwise it moves on by one
// account and starts at most one session. An exempt account uses up its tick.
void Cycle::TickCheckRun() {
    if (slot_.Busy()) return;
    ++run_.position;
    if (run_.position >= app_.table.Count()) {
        host_.timers.StopTimer(TIMER_CHECK_RUN);
        // Taken before UpdateAfterCheck, which writes a new kind when it starts an update run. In
        // that case the report is left to the end of the update, and newMailCount keeps the
        // check's result until then.
        const RunKind kind = EndRun();
        if (app_.settings.CheckEndExec && UpdateAfterCheck(-1, true)) return;
        ReportRun(kind);
        return;
    }
    if (app_.table[run_.position].exemptFromCheckAll == 1) return;
    const DialAnswer dial = DialFor(run_.position);
    if (dial == DialAnswer::Wait) {
        --run_.position;  // the next tick asks again for this account
        return;
    }
    if (dial == DialAnswer::Skip) {
        EndSession(run_.position);
        host_.status.UpdateMenus();
        return;
    }
    StartCheckSession(run_.position, FetchKind::Check);
}

// Checks for marked mail and asks about deletion before dialling, so a refusal brings up no link.
// If the dial must wait, the lambda repeats the whole command, including those checks and the
// question.
void Cycle::UpdateAccount(bool shift) {
    if (slot_.Busy()) return;
    run_.keepHeader = shift;
    if (app_.current == kSaveboxIndex || app_.current >= app_.table.Count()) return;
    const MailBox& box = app_.table[app_.current];
    const bool deletes = MailBoxNextMarked(box, -1, MailMark::Delete) >= 0;
    if (!HasWork(box) && MailBoxNextMarked(box, -1, MailMark::Send) < 0) {
        host_.dialogs.MessageBox(kNoMarkedMail, u"Update account", BoxIcon::Warning);
        return;
    }
    if (deletes && !ConfirmBox(kDeleteWarning, u"Update account", BoxIcon::Warning)) return;
    run_.kind = RunKind::None;
    if (app_.current >= kFirstAccountIndex &&
        DialFor(app_.current, [this, shift] { UpdateAccount(shift); }) != DialAnswer::Go)
        return;
    run_.kind = RunKind::Update;
    // -1 stands for "no check made" and keeps NotifyNewMail silent; with CheckAfterUpdate the
    // count starts from 0 instead.
    run_.newMailCount = -1;
    if (app_.settings.CheckAfterUpdate) {
        run_.newMailCount = 0;
        ClearNewMailFlags();
    }
    StartUpdateSession(app_.current);
}

// Returns whether an update run has anything to do. One yes to the delete question covers the
// remaining accounts too. A no cancels the whole update, not just that account, and shows its list
// at the first mail marked for deletion. `tellNone` allows the box saying nothing is marked.
bool Cycle::ConfirmUpdateAll(bool ask, bool tellNone) {
    bool work = false;
    for (int i = kFirstAccountIndex; i < app_.table.Count(); ++i) {
        const MailBox& box = app_.table[i];
        if (box.exemptFromCheckAll || !HasWork(box)) continue;
        work = true;
        if (!ask || MailBoxNextMarked(box, -1, MailMark::Delete) < 0) continue;
        const std::u16string caption = box.Name.value_or(u"");
        if (ConfirmBox(kDeleteWarning, caption, BoxIcon::Warning)) break;  // no more questions
        host_.list.ShowMailBox(i);
        host_.list.SelectFirstDeleteMarked();
        return false;
    }
    if (MailBoxNextMarked(app_.table.Outbox(), -1, MailMark::Send) >= 0) work = true;
    if (!work && tellNone) host_.dialogs.MessageBox(kNoMarkedMail, u"Update all accounts", BoxIcon::Warning);
    return work;
}

void Cycle::UpdateAll(bool shift) {
    if (slot_.Busy()) return;
    run_.keepHeader = shift;
    if (!ConfirmUpdateAll(true, true)) return;
    run_.kind = RunKind::UpdateAll;
    run_.position = kOutboxIndex;
    run_.newMailCount = -1;
    if (app_.settings.CheckAfterUpdate) {
        run_.newMailCount = 0;
        ClearNewMailFlags();
    }
    host_.timers.StartTimer(TIMER_UPDATE_RUN, kRunTickMs);
    TickUpdateRun();
}

// A POP before SMTP login on the account at the run's position, then the pause.
void Cycle::LoginBeforeSending() {
    const bool loginOnly = app_.settings.PopBeforeSmtpIsLoginOnly;
    // A full check can find new mail, so its count has to start from 0; a mere login leaves -1 and
    // so no report.
    if (!loginOnly && run_.newMailCount == -1) run_.newMailCount = 0;
    StartCheckSession(run_.position, loginOnly ? FetchKind::Login : FetchKind::Check);
    // The pause is counted in 100 ms ticks, so 3000 gives 30. Ticks return early while the session
    // is busy, so the counting begins after it ends.
    run_.waitTicks = app_.settings.PopBeforeSmtpWait / 100;
}

// Each idle tick first finishes the account at the current position: its Outbox mail goes out one
// per session, then comes the optional check. When nothing is left there, the position moves on
// and the next account's update session is started.
void Cycle::TickUpdateRun() {
    if (slot_.Busy()) return;
    if (run_.waitTicks > 0) {
        --run_.waitTicks;
        return;
    }
    const int count = app_.table.Count();
    if (run_.position > kOutboxIndex && run_.position < count && app_.table[run_.position].exemptFromCheckAll == 0) {
        const int next = MailBoxNextToSendFor(app_.table, app_.table.Outbox(), -1, run_.position);
        if (next >= 0) {
            StartSendSession(app_.table.Outbox().Items[static_cast<std::size_t>(next)], SmtpEndMode::Continue);
            return;
        }
        if (app_.settings.CheckAfterUpdate && !run_.checkedAfterUpdate) {
            StartCheckSession(run_.position, FetchKind::Check);
            // Without this flag the same account would be checked again on each idle tick and the
            // run would not move on.
            run_.checkedAfterUpdate = true;
            return;
        }
    }
    run_.checkedAfterUpdate = false;
    ++run_.position;
    if (run_.position >= count) {
        host_.timers.StopTimer(TIMER_UPDATE_RUN);
        // Mail still marked for sending after the last account goes out in a session on the Outbox
        // itself. If that session starts, the report is not made here.
        if (MailBoxNextMarked(app_.table.Outbox(), -1, MailMark::Send) >= 0 && StartUpdateSession(kOutboxIndex)) return;
        ReportRun(EndRun());
        return;
    }
    MailBox& box = app_.table[run_.position];
    if (box.exemptFromCheckAll) return;
    // No link is brought up for an account that has neither marked mail nor a check to come.
    const DialAnswer dial = HasWork(box) || app_.settings.CheckAfterUpdate ? DialFor(run_.position) : DialAnswer::Go;
    if (dial == DialAnswer::Wait) {
        --run_.position;  // the next tick asks again for this account
        // Stepping back makes the next tick pass through the previous account again; the flag
        // keeps that account from being checked a second time.
        run_.checkedAfterUpdate = true;
        return;
    }
    if (dial == DialAnswer::Skip) {
        EndSession(run_.position);
        host_.status.UpdateMenus();
        return;
    }
    const bool started = StartUpdateSession(run_.position);
    if (box.PopBeforeSmtp && HasMarkedToSend(run_.position)) {
        // An update session that did start takes the place of the separate login, so just the
        // pause before sending is needed.
        if (started) run_.waitTicks = app_.settings.PopBeforeSmtpWait / 100;
        else LoginBeforeSending();
    }
}

void Cycle::TickSendRun() {
    if (slot_.Busy()) return;
    if (run_.waitTicks > 0) {
        --run_.waitTicks;
        return;
    }
    if (run_.position > kOutboxIndex && run_.position < app_.table.Count()) {
        const int next = MailBoxNextToSendFor(app_.table, app_.table.Outbox(), -1, run_.position);
        if (next >= 0) {
            StartSendSession(app_.table.Outbox().Items[static_cast<std::size_t>(next)], SmtpEndMode::Continue);
            return;
        }
    }
    ++run_.position;
    if (run_.position >= app_.table.Count()) {
        host_.timers.StopTimer(TIMER_SEND_RUN);
        ReportRun(EndRun());
        return;
    }
    MailBox& box = app_.table[run_.position];
    // An account with no login to make is left at the current position, and the next tick sends
    // whatever mail it has.
    if (!box.PopBeforeSmtp || !HasMarkedToSend(run_.position)) return;
    const DialAnswer dial = DialFor(run_.position);
    if (dial == DialAnswer::Wait) {
        --run_.position;  // the next tick asks again for this account
        return;
    }
    if (dial == DialAnswer::Skip) {
        EndSession(run_.position);
        host_.status.UpdateMenus();
        return;
    }
    LoginBeforeSending();
}

void Cycle::SendNow(const MailItemPtr& mail) {
    if (slot_.Busy() || !mail) return;
    run_.newMailCount = -1;
    run_.waitTicks = 0;
    run_.sendNowItem = mail;
    // -1 when the mail names no account; the login is then passed over and the mail goes straight
    // to the timer.
    run_.position = mail->MailBoxName ? MailBoxFindByName(app_.table, *mail->MailBoxName) : -1;
    if (run_.position >= kFirstAccountIndex && app_.table[run_.position].PopBeforeSmtp == 1) {
        const DialAnswer dial = DialFor(run_.position, [this, mail] { SendNow(mail); });
        if (dial == DialAnswer::Wait) return;  // sent again once the link is up
        if (dial == DialAnswer::Skip) {
            EndSession(run_.position);
            host_.status.UpdateMenus();
            return;
        }
        run_.kind = RunKind::SendNowLogin;
        const bool loginOnly = app_.settings.PopBeforeSmtpIsLoginOnly;
        if (!loginOnly) run_.newMailCount = 0;
        StartCheckSession(run_.position, loginOnly ? FetchKind::Login : FetchKind::Check);
        run_.waitTicks = app_.settings.PopBeforeSmtpWait / 100;
    }
    // The mail itself is sent by TickSendNow, once any login session has ended and the pause has
    // been counted down.
    host_.timers.StartTimer(TIMER_SEND_NOW, kRunTickMs);
}

void Cycle::TickSendNow() {
    if (slot_.Busy()) return;
    if (run_.waitTicks > 0) {
        --run_.waitTicks;
        return;
    }
    host_.timers.StopTimer(TIMER_SEND_NOW);
    // Taken out of the run before SendSingle, so the run no longer holds the mail while it is
    // being sent.
    MailItemPtr mail = std::move(run_.sendNowItem);
    run_.sendNowItem.reset();
    SendSingle(mail, SmtpEndMode::Single);
}

// Starts the update that follows a check, and returns true if one is under way. With `afterRun` it
// covers all accounts and ignores `index`; otherwise it serves that one account. A count of -1
// means no check was made, so there is nothing to follow.
bool Cycle::UpdateAfterCheck(int index, bool afterRun) {
    if (run_.newMailCount == -1 || slot_.Busy()) return false;
    if (afterRun) {
        // Set around the question so that a timer firing while it is open cannot start an
        // automatic check.
        boxOpen_ = true;
        // Going by the code, CheckEndExecNoDelMsg being set is what makes the delete question
        // appear. No box tells of missing marks, since the user did not ask for this update.
        const bool work = ConfirmUpdateAll(app_.settings.CheckEndExecNoDelMsg, false);
        boxOpen_ = false;
        if (!work) return false;
        run_.kind = RunKind::UpdateMarked;
        run_.keepHeader = false;
        run_.position = kOutboxIndex;
        host_.timers.StartTimer(TIMER_UPDATE_RUN, kRunTickMs);
        return true;
    }
    if (index < kFirstAccountIndex || index >= app_.table.Count() || !HasWork(app_.table[index])) return false;
    if (app_.settings.CheckEndExecNoDelMsg && MailBoxNextMarked(app_.table[index], -1, MailMark::Delete) >= 0) {
        boxOpen_ = true;
        const bool yes = host_.dialogs.AskYesNo(kDeleteWarning, u"Update account", BoxIcon::Warning);
        boxOpen_ = false;
        if (!yes) return false;
    }
    // The update after a check ends as quietly as the check.
    run_.kind = RunKind::Check;
    run_.keepHeader = false;
    return StartUpdateSession(index);
}

void Cycle::OnTimer(TimerId id) {
    switch (id) {
    case TIMER_POLL:
        TickPoll();
        break;
    case TIMER_SEND_RUN:
        TickSendRun();
        break;
    case TIMER_SEND_NOW:
        TickSendNow();
        break;
    case TIMER_CHECK_RUN:
        TickCheckRun();
        break;
    case TIMER_UPDATE_RUN:
        TickUpdateRun();
        break;
    case TIMER_AUTO_CHECK:
        TickAutoCheck();
        break;
    case TIMER_RAS_WAIT:
        dial_.OnPauseEnd();
        break;
    case TIMER_SESSION_PACE:
        slot_.OnPaceTick();
        break;
    case TIMER_TIMEOUT:
        if (!slot_.Busy()) {
            host_.timers.StopTimer(TIMER_TIMEOUT);
        } else {
            // The index is read before the session is ended, so the error can still be reported
            // against the right box.
            const int index = slot_.Box();
            EndSession(index);
            SessionError(u"Connection timed-out", index);
        }
        break;
    default:
        break;
    }
}

}  // namespace rorur
