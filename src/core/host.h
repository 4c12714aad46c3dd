// What the core needs from the window system, by job: timers and the
// socket; questions and boxes; status texts and menus; notices (tray,
// sounds, notifications); list updates. The Qt main window owns one small
// object per job; the batch program serves them on the console; tests
// script them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/mail_item.h"
#include "store/mail_list_observer.h"

#include "core/mail_list_rules.h"
#include "core/new_mail_notice.h"
#include "core/sound.h"
#include "core/status_log.h"

namespace rorur {

// Timer ids and the messages of the cycle.
enum TimerId : int {
    TIMER_POLL = 1,           // finishes a closed session; polls when no readiness is reported
    TIMER_SEND_RUN = 2,       // 100 ms: Outbox send run
    TIMER_SEND_NOW = 3,       // 100 ms: "Send now" of one mail
    TIMER_CHECK_RUN = 4,      // 100 ms: check run
    TIMER_UPDATE_RUN = 5,     // 100 ms: update run
    TIMER_AUTO_CHECK = 6,     // 60000 ms: minute counter of the automatic check
    TIMER_TIMEOUT = 7,        // TimeoutInterval minutes: session time-out
    TIMER_COMMAND_LINE = 8,   // once: the start-up command line
    TIMER_RAS_WAIT = 10,      // RasWaitSec seconds: dial-up pause
    TIMER_SESSION_PACE = 11,  // kSessionPaceTickMs: the bound on a session's length (SessionPace)
};

inline constexpr int kRunTickMs = 100;

enum class BoxIcon { Error, Warning, Question, Information };
enum class TrayPicture { Idle, Busy, NewMail };

struct PasswordAnswer {
    std::u16string password;
    bool doNotSave = true;  // "Do not save password" left checked
};

// Timers and the socket: what paces the cycle and wakes it.
class TimerHost {
public:
    virtual ~TimerHost() = default;
    // Starts (or restarts) a timer; its ticks come back through Cycle::OnTimer.
    virtual void StartTimer(TimerId id, int intervalMs) = 0;
    virtual void StopTimer(TimerId id) = 0;
    // Reports readability of `fd` through Cycle::OnSocketReady until unwatched.
    virtual void WatchSocket(int fd) = 0;
    virtual void UnwatchSocket() = 0;
};

// Questions and boxes that wait for the user.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    // A modal box with OK.
    virtual void MessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool AskYesNo(std::u16string_view text, std::u16string_view caption, BoxIcon icon) = 0;
    // The password question titled with the account's name; absent on Cancel.
    virtual std::optional<PasswordAnswer> AskPassword(std::u16string_view title) = 0;
};

// The status bar, the title, the account list's entries, the menus' enabled
// states and the busy cursor.
class StatusHost {
public:
    virtual ~StatusHost() = default;
    virtual void SetStatus(StatusPart part, std::u16string_view text) = 0;
    virtual void SetTitle(std::u16string_view /*title*/) {}
    // The entry of the account list at `index` ("Name *" for new mail).
    virtual void SetAccountEntry(int /*index*/, std::u16string_view /*text*/) {}
    virtual void UpdateMenus() {}
    virtual void SetBusyCursor(bool /*on*/) {}
};

// What tells the user of new mail and of a run's end: the tray picture,
// sounds, the new-mail box and desktop notifications. Every call has a
// default that shows nothing.
class NoticeHost {
public:
    virtual ~NoticeHost() = default;
    virtual void SetTrayIcon(TrayPicture /*picture*/) {}
    // Plays the sound file `file`, or the desktop's sound for `event` when
    // `file` is empty, without waiting; false when it cannot (the cycle beeps).
    virtual bool PlaySound(SoundEvent /*event*/, std::u16string_view /*file*/) { return false; }
    virtual void Beep() {}
    virtual bool WindowVisible() { return false; }
    virtual bool WindowInFront() { return false; }
    // The new-mail box: showing, and raising it for the account `first`.
    virtual bool NewMailBoxShowing() { return false; }
    virtual void ShowNewMailBox(int /*first*/) {}
    // The end of a run that counts new mail reports the count (0 or more),
    // before the tray, title and boxes are updated.
    virtual void NewMailReport(int /*count*/) {}
    // New mail of a check as a desktop notification, replacing the one of the
    // previous check.
    virtual void NotifyDesktop(const NewMailNotice& /*notice*/) {}
};

// The mail list of the shown box: the MailListObserver calls, which box is
// shown, its selection and order. Every call has a no-op default.
class ListHost : public MailListObserver {
public:
    virtual void ShowMailBox(int /*index*/) {}
    virtual void SelectFirstDeleteMarked() {}
    // The end of a run that added mail re-sorts the list (ResortAfterCheck).
    virtual void ResortList(const ListResort& /*resort*/) {}
};

// The window system as the core sees it: one interface per job. A function
// that needs a single job takes that interface; the cycle, the start-up and
// the commands without a widget take the whole.
struct Host {
    TimerHost& timers;
    DialogHost& dialogs;
    StatusHost& status;
    NoticeHost& notices;
    ListHost& list;
};

}  // namespace rorur
