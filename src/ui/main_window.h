// The main window: the account list, the mail list of the shown box and the
// two-part status bar, with the commands of the menus. The core's cycle
// reaches timers, the socket, boxes, the status bar, the tray and the list
// through the window's host objects (main_window_host.h).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/app_session.h"
#include "core/app_state.h"
#include "core/command.h"
#include "core/cycle.h"
#include "core/host.h"
#include "core/sound.h"

#include "ui/main_window_host.h"
#include "ui/view_window.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class QSystemTrayIcon;
class QTimer;

namespace rorur {

class TrayWatch;
class Composer;
class InstanceChannel;
class MailListModel;
class MailListView;
enum class EditMode;
enum class MailMoveKind;
enum class EditOpenResult;

class MainWindow final : public QMainWindow, public ViewHost {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Loads the profile and every mailbox of `args` (--profile-dir) and takes
    // up the rest of the command line; false after telling the user why the
    // program cannot start, or after handing the command line to the Rorur
    // that runs with this profile.
    bool Start(const std::vector<std::string>& args);
    // Shows the window after Start, unless it starts hidden in the tray.
    void ShowAtStart();

    AppState& App() override { return app_; }
    Cycle& TheCycle() { return *cycle_; }
    MailListModel& Model() { return *model_; }

    // Runs a command of the menus, the toolbar, the keys and the popup and
    // tray menus (main_window_menus.cpp). Each command checks its own
    // condition: a grayed menu item does not stop its key.
    void RunCommand(Command id);
    // Every command passes `watcher` first; one it answers true to is not
    // run (the tests see which key runs what).
    void SetCommandWatcher(std::function<bool(Command)> watcher) { commandWatcher_ = std::move(watcher); }
    // The Mail menu, which is also the mail popup of the list.
    QMenu* MailMenu() const { return mailMenu_; }
    QToolBar* ToolBar() const { return toolBar_; }
    // The tray icon's menu (main_popup.cpp). A left click on the icon shows
    // it at the pointer, with "Check all accounts" grayed while a session
    // is open and "Stop" while none is.
    QMenu* TrayMenu() const { return trayMenu_; }
    // ShowTrayIcon asks for an icon and no tray has appeared yet.
    bool WaitsForTray() const { return trayWatch_ != nullptr; }
    void ShowTrayMenu();
    // The mail popup at `global`, or at the focused row of the list (its
    // top-left corner without one).
    void ShowMailPopup(const QPoint& global);
    void ShowMailPopupAtFocus();

    // Writing mail (main_window_compose.cpp). Opens the edit window on a
    // message made by `mode` from `source` of the box `sourceBox`; the main
    // window hides while the edit window stands in for it.
    EditOpenResult OpenEditWindow(EditMode mode, const MailItemPtr& source, int sourceBox, bool replyAll = false);
    // A message request (mailto: URL, "-to" form, address list) from the
    // command line or a second start.
    EditOpenResult OpenMessageRequest(const std::u16string& text);
    Composer& TheComposer() { return *composer_; }
    // The item's row becomes the only selected and focused one.
    void SelectOnlyRow(const MailItem& item);

    // "Account Settings" for the account at `index`; true when confirmed.
    bool RunAccountSheet(int index);
    // The passwords of the account at `index` to the keyring, without
    // waiting for its questions; the profile is written again (AutoSave)
    // once they are there, and a refusal is said once in the status bar.
    void SaveAccountToKeyring(int index);
    // Keyring saves under way (their answers arrive through the event loop).
    int KeyringSavesPending() const { return keyringSaves_; }
    // "Global Options"; OK takes effect at once (timer, tray, log, list).
    void OptionsCommand();
    // The mail list in LvFontName and LvFontSize when the font exists.
    void ApplyListFont();
    // "&Initialise..." for the shown account.
    void InitialiseCommand();
    // The new-mail box's "&Yes": the main window on the account `index` with
    // its first new mail selected.
    void ViewNewMail(int index);

    // The window's host objects, one per job, as the core takes them.
    Host Jobs() { return {timerHost_, dialogHost_, statusHost_, noticeHost_, listHost_}; }
    // Brings the window up in front, on the account at `index` (when >= 0).
    void ShowWindowOn(int index);
    // Shows the box at `index` in the list (the account list follows).
    void ShowMailBox(int index);

    // ViewHost
    const MailRows& ListRows() const override;
    MailItemPtr ListItemAt(int row) const override;
    void ListSelectOnly(int row) override;
    void ViewShowedMail(const MailItem& item) override;
    void ViewMovedToUnread() override;
    void ShowBoxFromView(int index) override;
    void ViewClosed(bool showMain) override;
    bool ComposeFromView(EditMode mode, const MailItemPtr& source, int box, bool replyAll) override;
    bool ComposeFromPicked(const std::u16string& text) override;
    void ShowAddressInfo(const MailItemPtr& item, int box, QWidget* parent) override;

    // Shows `item` in the view window (or, by viewerFirst and Shift, in the
    // external viewer unless `force`); true when the view window shows it.
    bool ViewWindowOpen(const MailItemPtr& item, bool force);
    ViewWindow* View() const { return view_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowStatus;
    friend class WindowNotices;
    friend class WindowList;

    // main_window_menus.cpp
    void CreateActions();
    QAction* AddCommand(QMenu* menu, Command id, const QString& text);
    // main_window_keys.cpp: the window's keys, on actions of their own that
    // are never grayed.
    void CreateKeys();
    // main_popup.cpp
    void CreateTrayMenu();
    // Adds the tray icon when ShowTrayIcon asks for it; without a tray yet,
    // watches for one (TrayWatch) and adds it then.
    void CreateTray();
    void StopTrayWatch();
    void TrayMenuFollowSession();
    void ShowWindowCommand();

    void FillAccountList();
    std::vector<int> SelectedSlots() const;
    // The item of the focused row when that row is selected, else none.
    MailItemPtr FocusedSelectedItem() const;
    void RefreshRows();
    bool SaveAllNow();

    void MarkForDownload();
    void MarkForDelete();
    void CancelMark();
    void MarkRead();
    void MarkUnread();
    void ToggleMark();
    void CopyToSaveboxCommand();
    void DeleteFromListCommand();
    void MoveAccount(bool up);
    void DeleteAccount();
    void AddAccount();
    void EditAccount();
    // Opens the focused mail; with the warning for mail without its body.
    void OpenMail(bool warn);
    // A second start handed over its command line (empty: just show).
    void CommandLineArrived(const QString& line);
    void SaveAllCommand();
    // File -> "Import mail..." and "Export mail..." (main_window_move.cpp).
    void MoveMailCommand(MailMoveKind kind);
    void SortByColumn(int column);
    void SortByIcon();
    void ToggleThread();
    // The order a box is shown in: threads, or the stored key where it applies.
    void ApplyInitialOrder();
    // The mail list (main_window_list.cpp): its style and column widths from
    // the profile, and the row a shown box selects.
    void SetUpList();
    void SelectShownRow();
    // The Date column's width follows DateFormat and TimeFormat.
    void ListDatesFollow();
    void SortRows(int key);
    void ExitCommand();
    void SelectAllCommand();
    void AboutCommand();
    // The keyboard's own commands (main_window_keys.cpp).
    void EscapeCommand();
    void ActivateCommand();
    void SwitchFocusCommand();
    void SwitchAccountsCommand();
    void StepAccount(int step);
    void FindCommand(bool ask);
    // Space in the mail list: the focused mail, or the next account with
    // unread mail when the list is empty (MoveAllMailBox).
    void SpaceInList();
    // Writing mail (main_window_compose.cpp).
    void AddComposeFileActions(QMenu* file);
    void AddComposeMailActions(QMenu* mail);
    void NewMessage();
    void ReplyCommand();
    void ForwardCommand();
    void AddressBookCommand();
    // The account option and message request of a command line: the one this
    // program started with, or one a second start handed over.
    void ApplyCommandLine(const std::u16string& line);
    // Menu texts of Reply and Forward follow the shown box.
    void ComposeMenusFollowBox();
    // The dial-up link (main_window_dialup.cpp).
    void AddDialUpFileActions(QMenu* file);
    void DialUpMenusFollow();
    void DialUpConnectCommand();
    void DialUpDisconnectCommand();
    void LanCommand();

    AppState app_;
    WindowTimers timerHost_{*this};
    WindowDialogs dialogHost_{*this};
    WindowStatus statusHost_{*this};
    WindowNotices noticeHost_{*this};
    WindowList listHost_{*this};
    AppSession session_{app_, Jobs()};
    Cycle* const cycle_ = &session_.TheCycle();
    QComboBox* accounts_ = nullptr;
    MailListView* list_ = nullptr;
    MailListModel* model_ = nullptr;
    QLabel* statusCounts_ = nullptr;
    QLabel* statusText_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    TrayWatch* trayWatch_ = nullptr;  // while ShowTrayIcon waits for a tray
    std::unique_ptr<DialUpService> dialUpService_;
    std::map<Command, QAction*> commands_;
    std::function<bool(Command)> commandWatcher_;
    QMenu* mailMenu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* trayCheckAll_ = nullptr;
    QAction* trayStop_ = nullptr;
    void KeyringSaveEnded(const KeyringSaveReport& report);
    // Qt's loop runs GLib's main context, where libsecret answers.
    static bool EventLoopRunsGlib();

    int keyringSaves_ = 0;
    QTimer* keyringPump_ = nullptr;  // runs GLib's context when Qt's loop is not GLib's
    bool exiting_ = false;
    InstanceChannel* channel_ = nullptr;
    Composer* composer_ = nullptr;
    QPointer<ViewWindow> view_;
};

}  // namespace rorur
