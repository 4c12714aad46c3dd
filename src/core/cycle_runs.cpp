// The commands of the cycle and the runs over the accounts, paced by the
// 100 ms timers (TIMER_CHECK_RUN, TIMER_UPDATE_RUN, TIMER_SEND_RUN,
// TIMER_SEND_NOW) and the automatic check's minute counter (TIMER_AUTO_CHECK).
#include "core/cycle.h"

#include "core/confirm.h"

#include "net/smtp_session.h"
#include "store/mail_list.h"

namespace rorur {
namespace {

constexpr char16_t kDeleteWarning[] = u"Warning!  This will delete mail from the server";
constexpr char16_t kNoMarkedMail[] = u"There is no marked mail";

}  // namespace

bool Cycle::HasWork(const MailBox& box) const {
    return MailBoxNextMarked(box, -1, MAIL_MARK_DOWNLOAD) >= 0 || MailBoxNextMarked(box, -1, MAIL_MARK_DELETE) >= 0;
}

bool Cycle::HasMarkedToSend(int account) const {
    return MailBoxNextToSendFor(app_.table, app_.table.Outbox(), -1, account) >= 0;
}

bool Cycle::ConfirmBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon) {
    return rorur::ConfirmBox(app_.settings, host_, text, caption, icon);
}

bool Cycle::Execute(Command command, bool shift) {
    switch (command) {
    case Command::CheckAccount: CheckAccount(); return true;
    case Command::CheckAll: CheckAll(); return true;
    case Command::UpdateAccount: UpdateAccount(shift); return true;
    case Command::UpdateAll: UpdateAll(shift); return true;
    case Command::Stop: Stop(); return true;
    default: return false;
    }
}

void Cycle::ClearNewMailFlags() {
    if (host_.NewMailBoxShowing()) return;
    for (int i = kFirstAccountIndex; i < app_.table.Count(); ++i) app_.table[i].NewMail = 0;
}

void Cycle::CheckAccount() {
    if (state_.busy) return;
    state_.autoRun = false;
    if (app_.settings.RasCon == 1 && !host_.DialUp(app_.current)) return;
    state_.multiRun = state_.afterUpdate = state_.keepHeader = false;
    state_.newMailCount = 0;
    ClearNewMailFlags();
    StartCheckSession(app_.current, false);
}

void Cycle::CheckAll() {
    if (state_.busy || state_.boxOpen) return;
    state_.autoRun = false;
    state_.multiRun = true;
    state_.afterUpdate = state_.keepHeader = false;
    state_.newMailCount = 0;
    state_.position = kOutboxIndex;
    ClearNewMailFlags();
    state_.runActive = true;
    host_.StartTimer(TIMER_CHECK_RUN, kRunTickMs);
    TickCheckRun();
}

void Cycle::ApplyAutoCheck() {
    if (app_.settings.AutoCheck == 1) {
        host_.StartTimer(TIMER_AUTO_CHECK, 60000);
    } else {
        host_.StopTimer(TIMER_AUTO_CHECK);
        state_.autoMinutes = 0;
    }
}

void Cycle::TickAutoCheck() {
    if (app_.settings.AutoCheck == 0) {
        host_.StopTimer(TIMER_AUTO_CHECK);
        state_.autoMinutes = 0;
        return;
    }
    if (state_.autoMinutes + 1 < app_.settings.AutoCheckTime) {
        ++state_.autoMinutes;
        return;
    }
    state_.autoMinutes = 0;
    if (state_.busy || state_.boxOpen) return;
    state_.autoRun = state_.multiRun = true;
    state_.keepHeader = false;
    state_.newMailCount = 0;
    state_.position = kOutboxIndex;
    ClearNewMailFlags();
    state_.runActive = true;
    state_.afterUpdate = false;
    host_.StartTimer(TIMER_CHECK_RUN, kRunTickMs);
}

void Cycle::TickCheckRun() {
    if (state_.busy) return;
    ++state_.position;
    if (state_.position >= app_.table.Count()) {
        host_.StopTimer(TIMER_CHECK_RUN);
        state_.runActive = false;
        if (app_.settings.CheckEndExec == 1 && UpdateAfterCheck(-1, true)) return;
        EndOfRun();
        NotifyNewMail(state_.newMailCount);
        state_.autoRun = false;
        return;
    }
    if (app_.table[state_.position].CyclicFlag == 1) return;
    if (app_.settings.RasCon == 1 && !host_.DialUp(state_.position)) {
        EndSession(state_.position);
        host_.UpdateMenus();
        return;
    }
    StartCheckSession(state_.position, false);
}

void Cycle::UpdateAccount(bool shift) {
    if (state_.busy) return;
    state_.keepHeader = shift;
    if (app_.current == kSaveboxIndex || app_.current >= app_.table.Count()) return;
    const MailBox& box = app_.table[app_.current];
    const bool deletes = MailBoxNextMarked(box, -1, MAIL_MARK_DELETE) >= 0;
    if (!HasWork(box) && MailBoxNextMarked(box, -1, MAIL_MARK_SEND) < 0) {
        host_.MessageBox(kNoMarkedMail, u"Update account", BoxIcon::Warning);
        return;
    }
    if (deletes && !ConfirmBox(kDeleteWarning, u"Update account", BoxIcon::Warning)) return;
    state_.autoRun = false;
    if (app_.current >= kFirstAccountIndex && app_.settings.RasCon == 1 && !host_.DialUp(app_.current)) return;
    state_.multiRun = false;
    state_.afterUpdate = true;
    state_.newMailCount = -1;
    if (app_.settings.CheckAfterUpdate == 1) {
        state_.newMailCount = 0;
        ClearNewMailFlags();
    }
    StartUpdateSession(app_.current);
}

bool Cycle::ConfirmUpdateAll(bool ask, bool tellNone) {
    bool work = false;
    for (int i = kFirstAccountIndex; i < app_.table.Count(); ++i) {
        const MailBox& box = app_.table[i];
        if (box.CyclicFlag == 1 || !HasWork(box)) continue;
        work = true;
        if (!ask || MailBoxNextMarked(box, -1, MAIL_MARK_DELETE) < 0) continue;
        const std::u16string caption = box.Name.value_or(u"");
        if (ConfirmBox(kDeleteWarning, caption, BoxIcon::Warning)) break;  // no more questions
        host_.ShowMailBox(i);
        host_.SelectFirstDeleteMarked();
        return false;
    }
    if (MailBoxNextMarked(app_.table.Outbox(), -1, MAIL_MARK_SEND) >= 0) work = true;
    if (!work && tellNone) host_.MessageBox(kNoMarkedMail, u"Update all accounts", BoxIcon::Warning);
    return work;
}

void Cycle::UpdateAll(bool shift) {
    if (state_.busy) return;
    state_.keepHeader = shift;
    if (!ConfirmUpdateAll(true, true)) return;
    state_.autoRun = false;
    state_.multiRun = state_.afterUpdate = true;
    state_.position = kOutboxIndex;
    state_.newMailCount = -1;
    if (app_.settings.CheckAfterUpdate == 1) {
        state_.newMailCount = 0;
        ClearNewMailFlags();
    }
    state_.runActive = true;
    host_.StartTimer(TIMER_UPDATE_RUN, kRunTickMs);
    TickUpdateRun();
}

void Cycle::TickUpdateRun() {
    if (state_.busy) return;
    if (state_.waitTicks > 0) {
        --state_.waitTicks;
        return;
    }
    const int count = app_.table.Count();
    if (state_.position > kOutboxIndex && state_.position < count && app_.table[state_.position].CyclicFlag == 0) {
        const int next = MailBoxNextToSendFor(app_.table, app_.table.Outbox(), -1, state_.position);
        if (next >= 0) {
            StartSendSession(app_.table.Outbox().Items[static_cast<std::size_t>(next)], SMTP_END_CONTINUE);
            return;
        }
        if (app_.settings.CheckAfterUpdate == 1 && !state_.checkAfterUpdateDone) {
            StartCheckSession(state_.position, false);
            state_.checkAfterUpdateDone = true;
            return;
        }
    }
    state_.checkAfterUpdateDone = false;
    ++state_.position;
    if (state_.position >= count) {
        host_.StopTimer(TIMER_UPDATE_RUN);
        if (MailBoxNextMarked(app_.table.Outbox(), -1, MAIL_MARK_SEND) >= 0 && StartUpdateSession(kOutboxIndex))
            return;
        state_.runActive = false;
        EndOfRun();
        NotifyNewMail(state_.newMailCount);
        return;
    }
    MailBox& box = app_.table[state_.position];
    if (box.CyclicFlag == 1) return;
    if ((HasWork(box) || app_.settings.CheckAfterUpdate == 1) && app_.settings.RasCon == 1 &&
        !host_.DialUp(state_.position)) {
        EndSession(state_.position);
        host_.UpdateMenus();
        return;
    }
    const bool started = StartUpdateSession(state_.position);
    if (box.PopBeforeSmtp == 1 && HasMarkedToSend(state_.position)) {
        if (!started) {
            const bool loginOnly = app_.settings.PopBeforeSmtpIsLoginOnly == 1;
            if (!loginOnly && state_.newMailCount == -1) state_.newMailCount = 0;
            StartCheckSession(state_.position, loginOnly);
        }
        state_.waitTicks = app_.settings.PopBeforeSmtpWait / 100;
    }
}

void Cycle::TickSendRun() {
    if (state_.busy) return;
    if (state_.waitTicks > 0) {
        --state_.waitTicks;
        return;
    }
    if (state_.position > kOutboxIndex && state_.position < app_.table.Count()) {
        const int next = MailBoxNextToSendFor(app_.table, app_.table.Outbox(), -1, state_.position);
        if (next >= 0) {
            StartSendSession(app_.table.Outbox().Items[static_cast<std::size_t>(next)], SMTP_END_CONTINUE);
            return;
        }
    }
    ++state_.position;
    if (state_.position >= app_.table.Count()) {
        host_.StopTimer(TIMER_SEND_RUN);
        state_.runActive = false;
        EndOfRun();
        NotifyNewMail(state_.newMailCount);
        return;
    }
    MailBox& box = app_.table[state_.position];
    if (box.PopBeforeSmtp == 0 || !HasMarkedToSend(state_.position)) return;
    if (app_.settings.RasCon == 1 && !host_.DialUp(state_.position)) {
        EndSession(state_.position);
        host_.UpdateMenus();
        return;
    }
    const bool loginOnly = app_.settings.PopBeforeSmtpIsLoginOnly == 1;
    if (!loginOnly && state_.newMailCount == -1) state_.newMailCount = 0;
    StartCheckSession(state_.position, loginOnly);
    state_.waitTicks = app_.settings.PopBeforeSmtpWait / 100;
}

void Cycle::SendNow(const MailItemPtr& mail) {
    if (state_.busy || !mail) return;
    state_.newMailCount = -1;
    state_.waitTicks = 0;
    state_.sendNowItem = mail;
    state_.position = mail->MailBoxName ? MailBoxFindByName(app_.table, *mail->MailBoxName) : -1;
    if (state_.position >= kFirstAccountIndex && app_.table[state_.position].PopBeforeSmtp == 1) {
        state_.autoRun = false;
        if (app_.settings.RasCon == 1 && !host_.DialUp(state_.position)) {
            EndSession(state_.position);
            host_.UpdateMenus();
            return;
        }
        state_.multiRun = state_.runActive = true;
        const bool loginOnly = app_.settings.PopBeforeSmtpIsLoginOnly == 1;
        if (!loginOnly) state_.newMailCount = 0;
        StartCheckSession(state_.position, loginOnly);
        state_.waitTicks = app_.settings.PopBeforeSmtpWait / 100;
    }
    host_.StartTimer(TIMER_SEND_NOW, kRunTickMs);
}

void Cycle::TickSendNow() {
    if (state_.busy) return;
    if (state_.waitTicks > 0) {
        --state_.waitTicks;
        return;
    }
    host_.StopTimer(TIMER_SEND_NOW);
    state_.autoRun = state_.multiRun = state_.keepHeader = state_.runActive = false;
    state_.afterUpdate = true;
    MailItemPtr mail = std::move(state_.sendNowItem);
    state_.sendNowItem.reset();
    StartSendSession(mail, SMTP_END_SINGLE);
}

bool Cycle::UpdateAfterCheck(int index, bool afterRun) {
    if (state_.newMailCount == -1 || state_.busy) return false;
    if (afterRun) {
        state_.boxOpen = true;
        const bool work = ConfirmUpdateAll(app_.settings.CheckEndExecNoDelMsg == 1, false);
        state_.boxOpen = false;
        if (!work) return false;
        state_.autoRun = false;
        state_.multiRun = true;
        state_.afterUpdate = state_.keepHeader = false;
        state_.position = kOutboxIndex;
        state_.runActive = true;
        host_.StartTimer(TIMER_UPDATE_RUN, kRunTickMs);
        return true;
    }
    if (index < kFirstAccountIndex || index >= app_.table.Count() || !HasWork(app_.table[index])) return false;
    if (app_.settings.CheckEndExecNoDelMsg == 1 && MailBoxNextMarked(app_.table[index], -1, MAIL_MARK_DELETE) >= 0) {
        state_.boxOpen = true;
        const bool yes = host_.AskYesNo(kDeleteWarning, u"Update account", BoxIcon::Warning);
        state_.boxOpen = false;
        if (!yes) return false;
    }
    state_.autoRun = state_.multiRun = state_.afterUpdate = state_.keepHeader = false;
    return StartUpdateSession(index);
}

void Cycle::OnTimer(TimerId id) {
    switch (id) {
    case TIMER_POLL: TickPoll(); break;
    case TIMER_SEND_RUN: TickSendRun(); break;
    case TIMER_SEND_NOW: TickSendNow(); break;
    case TIMER_CHECK_RUN: TickCheckRun(); break;
    case TIMER_UPDATE_RUN: TickUpdateRun(); break;
    case TIMER_AUTO_CHECK: TickAutoCheck(); break;
    case TIMER_TIMEOUT:
        if (!state_.busy) {
            host_.StopTimer(TIMER_TIMEOUT);
        } else {
            const int index = state_.sessionBox;
            EndSession(index);
            SessionError(u"Connection timed-out", index);
        }
        break;
    default: break;
    }
}

}  // namespace rorur
