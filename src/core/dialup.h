// Connecting an account's network link before its session: the dial-up
// service's entries are the RASINFO entries' names, and this decides, for an
// account about to be served, whether to go on, to skip the session, or to
// wait for a pause or a dial under way. The wait is a state, never a nested
// loop: the cycle asks again (a run's next tick) or is called back
// (`onWaitEnded`), and the window stays responsive meanwhile.
//
// Without a dial-up service (no NetworkManager on the bus) every account
// counts as reachable and nothing is dialled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/dialup_service.h"

#include "core/app_state.h"
#include "core/host.h"
#include "core/status_log.h"

namespace rorur {

enum class DialAnswer { Go, Skip, Wait };

class DialUpControl {
public:
    DialUpControl(AppState& app, TimerHost& timers, DialogHost& dialogs, StatusLog& status)
        : app_(app), timers_(timers), dialogs_(dialogs), status_(status) {}

    // The service to dial with; null (or not present): none.
    void SetService(DialUpService* service) { service_ = service; }
    bool Present() const { return service_ && service_->Present(); }

    // Whether the session of the account at `index` may start; `automatic`
    // for the automatic check. Wait: a pause or a dial is under way.
    DialAnswer ConnectFor(int index, bool automatic);
    // Takes down the link we brought up; a wait under way ends (not connected).
    void HangUpOwn();
    // The "Dial-up Connect" and "Dial-up Disconnect" commands; without a
    // dial-up service both say "Dial-up connection failed".
    void ConnectNow(int index);
    void DisconnectNow();
    bool Waiting() const { return state_ == State::Pausing || state_ == State::Dialling; }
    // The RASINFO entry we are connected through; -1 for none.
    int DialledEntry() const { return dialledEntry_; }
    // The service's descriptor is readable (the cycle watches it while dialling).
    void OnReady();
    // The pause before dialling again ran out (TIMER_RAS_WAIT).
    void OnPauseEnd();
    // The names the dial-up page offers: the service's profiles.
    std::vector<std::u16string> ListEntries() const;

    // Drops the answer of the wait that ended, for a command that had it
    // through `onWaitEnded`: its account's next ask is a fresh one.
    void ForgetAnswer() { failedFor_ = connectedFor_ = -1; }
    // Called when a wait ends: true when the link came up.
    std::function<void(bool connected)> onWaitEnded;

private:
    enum class State { Idle, Pausing, Dialling };

    DialAnswer Dial();
    void Finish(bool connected);
    void Report(std::u16string_view text, bool box);

    AppState& app_;
    TimerHost& timers_;
    DialogHost& dialogs_;
    StatusLog& status_;
    DialUpService* service_ = nullptr;
    State state_ = State::Idle;
    int waitingFor_ = -1;    // the account whose session waits
    int waitingEntry_ = -1;  // the RASINFO entry being dialled
    int dialledEntry_ = -1;
    int failedFor_ = -1;     // the account whose wait ended without a link
    int connectedFor_ = -1;  // the account whose wait ended with its link up
};

}  // namespace rorur
