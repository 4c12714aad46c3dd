// The main window's side of the core's Host: one small object per job, each
// owned by the main window and working on its widgets.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "core/host.h"
#include "core/sound.h"

class QSocketNotifier;
class QTimer;

namespace rorur {

class DesktopNotifier;
class MainWindow;
class NewMailBox;

// The cycle's timers and its socket, on Qt's event loop.
class WindowTimers final : public TimerHost {
public:
    explicit WindowTimers(MainWindow& window) : window_(window) {}
    void StartTimer(TimerId id, int intervalMs) override;
    void StopTimer(TimerId id) override;
    void WatchSocket(int fd) override;
    void UnwatchSocket() override;

private:
    MainWindow& window_;
    std::map<TimerId, QTimer*> timers_;
    QSocketNotifier* notifier_ = nullptr;
};

// Boxes and questions over the main window; a refused certificate's box
// offers to trust it (TrustCertificateBox).
class WindowDialogs final : public DialogHost {
public:
    explicit WindowDialogs(MainWindow& window) : window_(window) {}
    void MessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon) override;
    bool AskYesNo(std::u16string_view text, std::u16string_view caption, BoxIcon icon) override;
    std::optional<PasswordAnswer> AskPassword(std::u16string_view title) override;

private:
    MainWindow& window_;
};

// The status bar, the title, the account list's entries, the commands'
// enabled states and the busy cursor.
class WindowStatus final : public StatusHost {
public:
    explicit WindowStatus(MainWindow& window) : window_(window) {}
    void SetStatus(StatusPart part, std::u16string_view text) override;
    void SetTitle(std::u16string_view title) override;
    void SetAccountEntry(int index, std::u16string_view text) override;
    void UpdateMenus() override;
    // Calls nest: the cursor is back once every "on" had its "off".
    void SetBusyCursor(bool on) override;

private:
    MainWindow& window_;
    int busyDepth_ = 0;
};

// The tray picture, sounds, the new-mail box and desktop notifications.
class WindowNotices final : public NoticeHost {
public:
    explicit WindowNotices(MainWindow& window) : window_(window) {}
    void SetTrayIcon(TrayPicture picture) override;
    bool PlaySound(SoundEvent event, std::u16string_view file) override;
    void Beep() override;
    bool WindowVisible() override;
    bool WindowInFront() override;
    bool NewMailBoxShowing() override;
    void ShowNewMailBox(int first) override;
    void NotifyDesktop(const NewMailNotice& notice) override;

private:
    MainWindow& window_;
    std::unique_ptr<SoundPlayer> sounds_;
    DesktopNotifier* desktopNotifier_ = nullptr;
    NewMailBox* newMailBox_ = nullptr;  // made at the first notice, hidden in between
    int newMailFirst_ = -1;             // the account the notice is about
};

// The mail list of the shown box as the sessions and commands change it.
class WindowList final : public ListHost {
public:
    explicit WindowList(MainWindow& window) : window_(window) {}
    void ShowMailBox(int index) override;
    void SelectFirstDeleteMarked() override;
    void ResortList(const ListResort& resort) override;
    void ListCleared() override;
    void ListAddReceived(const MailItemPtr& item, bool firstOfCheck, bool noticePending) override;
    void ListItemChanged(const MailItem& item) override;
    void ListItemRemoved(const MailItem& item) override;
    void ListPainting(bool on) override;

private:
    // Scrolling to the newest row and the status bar's counts, once per pass
    // of the event loop however many mails a check added in it.
    void FlushReceived();

    MainWindow& window_;
    bool receivedFlushPending_ = false;
    int receivedScrollRow_ = -1;
};

}  // namespace rorur
