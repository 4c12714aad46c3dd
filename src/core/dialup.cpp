/*
 * Decides whether an account's session may start and drives the link it needs. ConnectFor answers
 * at once or begins a wait, which passes from Pausing to Dialling or straight to Dialling.
 * Progress arrives through OnReady, and Finish ends the wait and keeps its outcome for the
 * account's next ask.
 */
#include "core/dialup.h"

namespace rorur {

DialAnswer DialUpControl::ConnectFor(int index, bool automatic) {
    const Settings& s = app_.settings;
    if (s.lanOnly) return DialAnswer::Go;
    if (!Present() || index < kFirstAccountIndex || index >= app_.table.Count()) return DialAnswer::Go;
    const MailBox& box = app_.table[index];
    if (box.connectMode == ConnectMode::Lan) return DialAnswer::Go;
    // One wait at a time: with account 2 waiting, a repeated ask for 2 gets Wait and an ask for 3
    // gets Skip.
    if (Waiting()) return index == waitingFor_ ? DialAnswer::Wait : DialAnswer::Skip;
    if (failedFor_ == index || connectedFor_ == index) {
        // The answer of the wait that just ended for this account.
        const bool connected = connectedFor_ == index;
        // The kept answer is good for one ask; a later ask looks at the link afresh.
        failedFor_ = connectedFor_ = -1;
        return connected ? DialAnswer::Go : DialAnswer::Skip;
    }
    failedFor_ = connectedFor_ = -1;

    const bool connected = service_->AnyConnected();
    if (!connected) dialledEntry_ = -1;
    // A link we do not hold is used as it is. Our own is also kept unless this account wants its
    // own entry dialled.
    if (connected && (!service_->Holding() || !box.redialForAccount)) return DialAnswer::Go;
    const std::u16string entryName = box.RasEntry.value_or(u"");
    if (entryName.empty()) return automatic && s.RasNoCheck && !connected ? DialAnswer::Skip : DialAnswer::Go;
    const int entry = RasInfoFind(app_.rasInfo, entryName);
    if (entry < 0) {
        Report(u"No dial-up setting available", true);
        return DialAnswer::Skip;
    }
    if (connected && entry == dialledEntry_) return DialAnswer::Go;
    if (automatic && s.RasNoCheck) return DialAnswer::Skip;

    waitingFor_ = index;
    waitingEntry_ = entry;
    // The dial's texts name the account it is for.
    status_.SetAccount(app_.narrowMode || !box.Name ? std::nullopt : box.Name);
    if (service_->Holding()) {
        // Our link through another entry goes down first, and the line rests.
        service_->HangUp();
        dialledEntry_ = -1;
        state_ = State::Pausing;
        // The timer takes milliseconds: a RasWaitSec of 5 waits 5000.
        timers_.StartTimer(TIMER_RAS_WAIT, s.RasWaitSec * 1000);
        return DialAnswer::Wait;
    }
    const DialAnswer answer = Dial();
    if (answer != DialAnswer::Wait) failedFor_ = connectedFor_ = -1;  // answered now, not on a later ask
    return answer;
}

DialAnswer DialUpControl::Dial() {
    state_ = State::Dialling;
    status_.ShowStatus(u"Starting Dial-up");
    std::u16string error;
    const RasInfo& entry = app_.rasInfo[static_cast<std::size_t>(waitingEntry_)];
    if (!service_->Dial(entry.RasEntry, DialCredentials{entry.RasUser, entry.RasPass}, error)) {
        service_->HangUp();
        Report(error, true);
        Finish(false);
        return DialAnswer::Skip;
    }
    timers_.WatchSocket(service_->Fd());
    // Events already queued may finish the dial here, in which case dialledEntry_ tells whether
    // the link came up.
    OnReady();  // what the service knew at once
    if (Waiting()) return DialAnswer::Wait;
    return dialledEntry_ >= 0 ? DialAnswer::Go : DialAnswer::Skip;
}

void DialUpControl::OnPauseEnd() {
    timers_.StopTimer(TIMER_RAS_WAIT);
    // The answer is not needed here: Finish stores it and calls onWaitEnded.
    if (state_ == State::Pausing) Dial();
}

void DialUpControl::OnReady() {
    if (!service_) return;
    for (const DialProgress& p : service_->Process()) {
        // Read anew for each event, because Finish sets the state to Idle and later events in the
        // batch must not end the wait twice.
        const bool waiting = state_ == State::Dialling;
        switch (p.event) {
        case DialEvent::OpeningPort:
            status_.ShowStatus(u"Opening port...");
            break;
        case DialEvent::ConnectingDevice:
            status_.ShowStatus(u"Connecting device...");
            break;
        case DialEvent::VerifyingUser:
            status_.ShowStatus(u"Verifying user...");
            break;
        case DialEvent::Connected:
            status_.ShowStatus(u"Dial-up connected");
            if (waiting) {
                dialledEntry_ = waitingEntry_;
                Finish(true);
            }
            break;
        case DialEvent::Failed:
            service_->HangUp();
            dialledEntry_ = -1;
            Report(p.error.empty() ? std::u16string(u"Dial-up was cut or line dropped") : p.error, waiting);
            if (waiting) Finish(false);
            break;
        case DialEvent::Disconnected:
            service_->HangUp();
            dialledEntry_ = -1;
            Report(u"Dial-up disconnected", waiting);
            if (waiting) Finish(false);
            break;
        }
    }
}

void DialUpControl::HangUpOwn() {
    dialledEntry_ = -1;
    // Noted first, so that the wait is closed through Finish after the timer and the link are
    // dealt with.
    const bool waiting = Waiting();
    if (state_ == State::Pausing) timers_.StopTimer(TIMER_RAS_WAIT);
    if (service_ && service_->Holding()) service_->HangUp();
    if (waiting) Finish(false);
}

void DialUpControl::ConnectNow(int index) {
    if (!Present()) {
        Report(u"Dial-up connection failed", true);
        return;
    }
    if (!Waiting()) ConnectFor(index, false);
}

void DialUpControl::DisconnectNow() {
    if (!Present()) {
        Report(u"Dial-up connection failed", true);
        return;
    }
    HangUpOwn();
    status_.ShowStatus(u"Dial-up disconnected");
}

// The state is reset before onWaitEnded runs, because the callback may ask for a connection again.
// At most one of the two answers is set: a link up for account 3 leaves connectedFor_ 3 and
// failedFor_ -1.
void DialUpControl::Finish(bool connected) {
    timers_.UnwatchSocket();
    const int index = waitingFor_;
    state_ = State::Idle;
    waitingFor_ = waitingEntry_ = -1;
    failedFor_ = connected ? -1 : index;
    connectedFor_ = connected ? index : -1;
    if (onWaitEnded) onWaitEnded(connected);
}

void DialUpControl::Report(std::u16string_view text, bool box) {
    status_.ShowError(text);
    // The status line gets the text in any case; ignoreCheckErrors holds back just the box.
    if (box && !app_.settings.ignoreCheckErrors) dialogs_.MessageBox(text, u"Error", BoxIcon::Error);
}

std::vector<std::u16string> DialUpControl::ListEntries() const {
    return Present() ? service_->ListEntries() : std::vector<std::u16string>{};
}

}  // namespace rorur
