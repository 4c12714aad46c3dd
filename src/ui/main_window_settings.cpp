// The main window's settings commands: the account sheet and the global options.
#include <QAbstractEventDispatcher>
#include <QFontDatabase>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>

#include "core/app_files.h"
#include "core/cycle.h"
#include "core/keyring.h"
#include "core/settings_io.h"

#include "ui/account_sheet.h"
#include "ui/mail_list_model.h"
#include "ui/mail_list_view.h"
#include "ui/main_window.h"
#include "ui/options_sheet.h"
#include "ui/qt_text.h"
#include "ui/small_dialogs.h"

namespace rorur {
namespace {

// A save's answer waits at most about this long for the next KeyringDispatch, which runs roughly
// twenty times a second while the timer is on.
constexpr int kKeyringPumpMs = 50;
constexpr std::u16string_view kKeyringRefusedText =
    u"The keyring's question was cancelled: passwords stay where they were, and it is not asked again until Rorur "
    u"restarts";
constexpr std::u16string_view kKeyringFailedText = u"The keyring did not take the password: it stays where it was";

}  // namespace

// Runs the sheet modally on the account's own MailBox and returns true only when it was accepted.
// Indexes below kFirstAccountIndex or past the table are refused before the table is touched. The
// numbers are clamped before the keyring step, so later readers get values in range.
bool MainWindow::RunAccountSheet(int index) {
    if (index < kFirstAccountIndex || index >= app_.table.Count()) return false;
    MailBox& box = app_.table[index];
    // With NetworkManager the Connection page offers its live profiles; without
    // it, the entries the profile remembers.
    DialUpEntryLister entries;
    // Left empty without NetworkManager, and that emptiness is what the sheet is given to tell the
    // two cases apart. The lambda holds this window, which outlives the modal sheet.
    if (cycle_->DialUp().Present()) entries = [this] { return DialUpEntries{true, cycle_->DialUp().ListEntries()}; };
    auto sheet = MakeAccountSettingsSheet(box, app_.rasInfo, this, std::move(entries));
    if (sheet->exec() != QDialog::Accepted) return false;
    MailBoxClampNumbers(box);
    // The passwords the user saved go to the desktop's keyring where one runs.
    if (app_.keyring) SaveAccountToKeyring(index);
    return true;
}

// Matches part of the dispatcher's class name because platform plugins use their own GLib classes
// with differing names. No dispatcher counts as no GLib.
bool MainWindow::EventLoopRunsGlib() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && QByteArray(dispatcher->metaObject()->className()).contains("Glib");
}

// Starts a save and returns before it ends. keyringSaves_ goes up here and down in
// KeyringSaveEnded, so each save must report exactly once or the pump timer would stop early or
// run on.
void MainWindow::SaveAccountToKeyring(int index) {
    ++keyringSaves_;
    // libsecret answers on GLib's main context, which Qt's own loop runs
    // when it is built on GLib; any other loop gets a timer that runs it.
    if (!EventLoopRunsGlib() && !keyringPump_) {
        keyringPump_ = new QTimer(this);
        connect(keyringPump_, &QTimer::timeout, this, [] { KeyringDispatch(); });
    }
    if (keyringPump_ && !keyringPump_->isActive()) keyringPump_->start(kKeyringPumpMs);
    // The answer may come after the window is gone; the QPointer is then null and the report is
    // dropped.
    QPointer<MainWindow> window(this);
    KeyringSaveAccountAsync(app_, index, [window](const KeyringSaveReport& report) {
        if (MainWindow* self = window.data()) self->KeyringSaveEnded(report);
    });
}

void MainWindow::KeyringSaveEnded(const KeyringSaveReport& report) {
    // With two saves under way the first answer leaves the count at 1 and the pump running; the
    // second brings it to 0 and stops it.
    if (--keyringSaves_ == 0 && keyringPump_) keyringPump_->stop();
    if (report.markersChanged && app_.settings.AutoSave) SaveProfile(app_, false);
    // A first refusal takes precedence over a plain failure, so one report sets at most one status
    // text.
    if (report.firstRefusal) statusHost_.SetStatus(STATUS_SESSION, kKeyringRefusedText);
    else if (report.result == KeyringResult::Failed) statusHost_.SetStatus(STATUS_SESSION, kKeyringFailedText);
}

// Applies the accepted options to the running program. Clamping comes first because every later
// step reads the settings, and the list is shown again only after its dates and font have been
// set.
void MainWindow::OptionsCommand() {
    auto sheet = MakeGlobalOptionsSheet(app_.settings, this);
    if (sheet->exec() != QDialog::Accepted) return;
    SettingsClampNumbers(app_.settings);
    statusHost_.SetBusyCursor(true);
    cycle_->ApplyAutoCheck();
    if (app_.settings.ShowTrayIcon) {
        if (tray_) noticeHost_.SetTrayIcon(TrayPicture::Idle);
        else CreateTray();
    } else {
        StopTrayWatch();
        if (tray_) {
            // deleteLater frees the icon only once control is back in the event loop, so it is
            // hidden now, and the pointer is cleared at once so that later tests of tray_ see no
            // icon.
            tray_->hide();
            tray_->deleteLater();
            tray_ = nullptr;
        }
    }
    session_.Status().SetLogging(app_.settings.logServerReplies);
    ListDatesFollow();
    ApplyListFont();
    ShowMailBox(app_.current);  // the list in its new order and date pictures
    if (app_.settings.AutoSave) SaveProfile(app_, false);
    statusHost_.SetBusyCursor(false);
}

// An empty face or a family that is not installed gives the list a default QFont, and the stored
// size is then not used.
void MainWindow::ApplyListFont() {
    const QString face = Q(app_.settings.LvFontName);
    if (face.isEmpty() || !QFontDatabase::hasFamily(face)) {
        list_->setFont(QFont());
        return;
    }
    QFont font(face);
    // Qt accepts only point sizes above zero; otherwise the font keeps its default size.
    if (app_.settings.LvFontSize > 0) font.setPointSize(app_.settings.LvFontSize);
    list_->setFont(font);
}

void MainWindow::InitialiseCommand() {
    const int index = app_.current;
    // The account whose session is open is left alone, as that session may be working with its
    // last message id.
    if (index < kFirstAccountIndex || (cycle_->SessionOpen() && cycle_->SessionBox() == index)) return;
    MailBox& box = app_.table[index];
    InitialiseDialog dialog(box, this);
    if (dialog.exec() != QDialog::Accepted) return;
    box.LastMessageId.reset();
}

}  // namespace rorur
