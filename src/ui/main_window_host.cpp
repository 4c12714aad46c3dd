// The main window's host objects: timers and the socket, boxes and the
// password question, status and title texts with the menus, the tray and
// sounds, and the mail list.
#include "ui/main_window_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/app_files.h"

#include "ui/desktop_notifier.h"
#include "ui/icons.h"
#include "ui/mail_icons.h"
#include "ui/mail_list_model.h"
#include "ui/mail_list_view.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/small_dialogs.h"
#include "ui/trust_certificate.h"

namespace rorur {
namespace {

// Carries out on the window's widgets what the core asks for, and feeds events back to it: timers
// and the socket end in the cycle's OnTimer and OnSocketReady. Dialogs hold the caller until they
// are answered, while status, notice and list calls return after changing a widget. The helper
// objects reach the widgets through one MainWindow reference and keep just a little state, such as
// the busy depth or the row to scroll to. Qt objects made here are mostly children of the window
// and are reused from call to call.
QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Information:
        return QMessageBox::Information;
    }
    // A value outside the cases gets no icon. Without a default, the compiler can warn of a new
    // BoxIcon that is not handled.
    return QMessageBox::NoIcon;
}

}  // namespace

void WindowTimers::StartTimer(TimerId id, int intervalMs) {
    // A reference into the map: the first use of an id inserts a null entry, and the timer made
    // below is stored through it.
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(&window_);
        // Connected once, when the timer is made, so restarting it does not multiply the OnTimer
        // calls.
        QObject::connect(timer, &QTimer::timeout, &window_, [this, id] { window_.TheCycle().OnTimer(id); });
    }
    // Starting a running timer begins its interval anew. It is not single-shot, so it keeps firing
    // until StopTimer.
    timer->start(intervalMs);
}

void WindowTimers::StopTimer(TimerId id) {
    // The timer is stopped but kept for the next StartTimer; an id that was never started is
    // ignored.
    if (auto it = timers_.find(id); it != timers_.end() && it->second) it->second->stop();
}

void WindowTimers::WatchSocket(int fd) {
    // One socket is watched at a time. Without this the old notifier would stay alive and keep
    // firing with no pointer left to stop it.
    UnwatchSocket();
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, &window_);
    QObject::connect(notifier_, &QSocketNotifier::activated, &window_, [this] { window_.TheCycle().OnSocketReady(); });
}

void WindowTimers::UnwatchSocket() {
    if (!notifier_) return;
    // Disabled at once so that no further event arrives, but deleted later from the event loop,
    // since the call can come from within the notifier's own signal. The descriptor itself is not
    // closed here.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
}

void WindowDialogs::MessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon) {
    AppState& app = window_.App();
    // A hidden window is not made the parent; the box then stands on its own.
    QWidget* parent = window_.isVisible() ? &window_ : nullptr;
    // True means the message was dealt with there, so the plain box is skipped. The profile is
    // then saved at once only if AutoSave is on.
    if (OfferCertificateTrust(app.table, text, caption, parent, window_.TheCycle().LastConnection())) {
        if (app.settings.AutoSave) SaveProfile(app, false);
        return;
    }
    QMessageBox box(ToQt(icon), Q(caption), Q(text), QMessageBox::Ok, parent);
    box.exec();
}

bool WindowDialogs::AskYesNo(std::u16string_view text, std::u16string_view caption, BoxIcon icon) {
    QMessageBox box(ToQt(icon), Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                    window_.isVisible() ? &window_ : nullptr);
    box.setDefaultButton(QMessageBox::Yes);
    // Enter takes the default Yes, while Esc counts as No; the result is true for Yes alone.
    return box.exec() == QMessageBox::Yes;
}

std::optional<PasswordAnswer> WindowDialogs::AskPassword(std::u16string_view title) {
    return PasswordPrompt::Ask(title, true, window_.isVisible() ? &window_ : nullptr);
}

void WindowStatus::SetStatus(StatusPart part, std::u16string_view text) {
    // The status bar keeps one line: the lines of a text (an error with its
    // certificate's fingerprint) are joined; the whole text is the tip.
    QStringList lines = Q(text).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    // Trimming can leave a line empty that the split had kept, so empty lines are removed after
    // it. "Failed\r\n  \r\nAB CD" splits into three parts, shows as "Failed AB CD" and gets a tip
    // of two lines.
    for (QString& line : lines) line = line.trimmed();
    lines.removeAll(QString());
    QLabel* label = part == STATUS_COUNTS ? window_.statusCounts_ : window_.statusText_;
    label->setText(lines.join(u' '));
    // A text of one line sets an empty tip, which also clears the tip of an earlier, longer text.
    label->setToolTip(lines.size() > 1 ? lines.join(u'\n') : QString());
}

void WindowStatus::SetTitle(std::u16string_view title) { window_.setWindowTitle(Q(title)); }

void WindowStatus::SetAccountEntry(int index, std::u16string_view text) {
    QComboBox* accounts = window_.accounts_;
    // An index without an entry in the combo box is ignored.
    if (index >= 0 && index < accounts->count()) accounts->setItemText(index, Q(text));
}

// Works every state out afresh from the cycle, the shown box and the selection, so it can be
// called after any change, in any order. It must be called again when one of these changes, as
// nothing here watches them.
void WindowStatus::UpdateMenus() {
    const Cycle& cycle = window_.TheCycle();
    const AppState& app = window_.App();
    std::map<Command, QAction*>& commands = window_.commands_;
    const bool idle = cycle.Idle();
    const int current = app.current;
    const bool account = current >= kFirstAccountIndex;
    const QItemSelectionModel* selection = window_.list_->selectionModel();
    const bool sel = selection && selection->hasSelection();
    // The table also holds the boxes that are no accounts, so they are taken off. Moving needs at
    // least two real accounts: with one, both move commands stay gray.
    const int accountCount = app.table.Count() - kFirstAccountIndex;
    // Only the account whose session is open is locked against editing, deleting and initialising;
    // the others stay open to change meanwhile.
    const bool sessionAccount = cycle.SessionOpen() && cycle.SessionBox() == current;
    auto enable = [&commands](Command id, bool on) {
        // Looked up with find, since operator[] would insert a null action for a command that has
        // no entry.
        if (auto it = commands.find(id); it != commands.end()) it->second->setEnabled(on);
    };
    enable(Command::CheckAccount, idle && account);
    enable(Command::CheckAll, idle);
    enable(Command::UpdateAccount, idle && current != kSaveboxIndex);
    enable(Command::UpdateAll, idle);
    enable(Command::Stop, !idle && current != kSaveboxIndex);
    enable(Command::MarkForDownload, current != kSaveboxIndex && sel);
    enable(Command::MarkForDelete, account && sel);
    enable(Command::CancelMark, current != kSaveboxIndex && sel);
    enable(Command::MarkRead, current != kOutboxIndex && sel);
    enable(Command::MarkUnread, current != kOutboxIndex && sel);
    enable(Command::CopyToSavebox, current != kSaveboxIndex && sel);
    enable(Command::DeleteFromList, sel);
    enable(Command::DeleteAccount, account && !sessionAccount);
    enable(Command::EditAccount, account && !sessionAccount);
    enable(Command::Initialise, account && !sessionAccount);
    enable(Command::Open, sel);
    enable(Command::Reply, sel);
    enable(Command::Forward, sel);
    enable(Command::MoveAccountUp, idle && account && accountCount >= 2);
    enable(Command::MoveAccountDown, idle && account && accountCount >= 2);
    window_.DialUpMenusFollow();
    const bool outbox = current == kOutboxIndex;
    // Both texts are set on each call, so leaving the Outbox brings the usual ones back.
    commands[Command::MarkForDownload]->setText(outbox ? QStringLiteral("&Mark for sending\tCtrl+D")
                                                       : QStringLiteral("&Mark for download\tCtrl+D"));
    commands[Command::CopyToSavebox]->setText(outbox ? QStringLiteral("Create cop&y\tCtrl+C")
                                                     : QStringLiteral("Copy to &Savebox\tCtrl+C"));
}

void WindowStatus::SetBusyCursor(bool on) {
    if (on) {
        // Only the step from 0 to 1 sets the cursor and only the step from 1 to 0 restores it: on,
        // on, off, off gives depths 1, 2, 1, 0. Qt stacks override cursors, so an "off" too many
        // is ignored here rather than removing one set elsewhere.
        if (busyDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0 && --busyDepth_ == 0) {
        QApplication::restoreOverrideCursor();
    }
}

void WindowNotices::SetTrayIcon(TrayPicture picture) {
    if (!window_.tray_) return;
    window_.tray_->setIcon(TrayIcon(picture));
}

void WindowNotices::Beep() { QApplication::beep(); }

bool WindowNotices::PlaySound(SoundEvent event, std::u16string_view file) {
    // The player is made at the first sound and kept for the later ones.
    if (!sounds_) sounds_ = MakeCanberraPlayer(kAppId);
    return sounds_->Play(SoundRequestFor(event, file));
}

void WindowNotices::NotifyDesktop(const NewMailNotice& notice) {
    if (!desktopNotifier_) {
        desktopNotifier_ = new DesktopNotifier(QDBusConnection::sessionBus(), &window_);
        // Made and connected once, so a request from a notification calls ShowWindowOn a single
        // time.
        QObject::connect(desktopNotifier_, &DesktopNotifier::ShowRequested, &window_, &MainWindow::ShowWindowOn);
    }
    desktopNotifier_->Show(notice);
}

bool WindowNotices::WindowVisible() { return window_.isVisible(); }
bool WindowNotices::WindowInFront() { return window_.isActiveWindow(); }
bool WindowNotices::NewMailBoxShowing() { return newMailBox_ && newMailBox_->Showing(); }

void WindowNotices::ShowNewMailBox(int first) {
    // While the box is up a further notice is dropped, and newMailFirst_ keeps the account of the
    // notice on screen.
    if (NewMailBoxShowing()) return;
    // The callback reads newMailFirst_ when it runs, not when it is made, so one box serves all
    // later notices.
    if (!newMailBox_) newMailBox_ = new NewMailBox([this] { window_.ViewNewMail(newMailFirst_); });
    newMailFirst_ = first;
    newMailBox_->Notify(window_.App().settings.ActiveNewMailMessage);
}

void WindowList::ShowMailBox(int index) { window_.ShowMailBox(index); }

void WindowList::SelectFirstDeleteMarked() {
    // Goes by the rows as shown, so "first" follows the current sort. With no mail marked for
    // deletion the selection stays as it is.
    for (int row = 0; row < window_.model_->rowCount(); ++row) {
        const MailItem* item = window_.model_->ItemAt(row);
        if (item && item->mark == MailMark::Delete) {
            window_.list_->selectionModel()->clearSelection();
            window_.list_->setCurrentIndex(window_.model_->index(row, 0));
            window_.list_->scrollTo(window_.model_->index(row, 0));
            return;
        }
    }
}

void WindowList::ListCleared() { window_.model_->Refill(); }

void WindowList::ListAddReceived(const MailItemPtr& item, bool firstOfCheck, bool noticePending) {
    // Comes before the null test, so the model takes up new mails even when no single item is
    // named.
    window_.model_->AppendNewItems();
    if (!item) return;
    // A received mail is normally the last row: no search through the list.
    const int last = window_.model_->rowCount() - 1;
    const int row = last >= 0 && window_.model_->ItemAt(last) == item.get() ? last : window_.model_->RowOf(*item);
    // The mail has no row in the shown list, so there is nothing to select or scroll to.
    if (row < 0) return;
    if (firstOfCheck && !noticePending) {
        // The older rows lost their new-mail mark.
        window_.list_->viewport()->update();
        window_.list_->selectionModel()->clearSelection();
        window_.list_->setCurrentIndex(window_.model_->index(row, 0));
    }
    // The first mail of a check comes into view even while an earlier notice
    // is unseen; with RecvScroll every one does.
    if (firstOfCheck) window_.list_->scrollTo(window_.model_->index(row, 0));
    if (window_.App().settings.RecvScroll) receivedScrollRow_ = row;
    // If 50 mails arrive in one pass, the first queues the flush and the other 49 at most replace
    // the row to scroll to.
    if (receivedFlushPending_) return;
    receivedFlushPending_ = true;
    QTimer::singleShot(0, &window_, [this] { FlushReceived(); });
}

void WindowList::FlushReceived() {
    // Cleared first, so that a mail added during the work below queues a flush of its own.
    receivedFlushPending_ = false;
    // Rows may have gone since the row was noted, so it is checked again.
    if (receivedScrollRow_ >= 0 && receivedScrollRow_ < window_.model_->rowCount())
        window_.list_->scrollTo(window_.model_->index(receivedScrollRow_, 0));
    receivedScrollRow_ = -1;
    window_.TheCycle().RefreshStatusBar(nullptr);
}

void WindowList::ListItemChanged(const MailItem& item) { window_.model_->ItemChanged(item); }
void WindowList::ListItemRemoved(const MailItem& item) { window_.model_->ItemRemoved(item); }

void WindowList::ResortList(const ListResort& resort) {
    // Sorting comes first, because the first unread mail is looked for in the new order.
    window_.SortRows(resort.key);
    if (!resort.selectFirstUnread) return;
    for (int row = 0; row < window_.model_->rowCount(); ++row) {
        const MailItem* item = window_.model_->ItemAt(row);
        if (item && MailIsUnreadWithBody(*item)) {
            window_.list_->selectionModel()->clearSelection();
            window_.list_->setCurrentIndex(window_.model_->index(row, 0));
            window_.list_->selectionModel()->select(window_.model_->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            window_.list_->scrollTo(window_.model_->index(row, 0));
            break;
        }
    }
}

void WindowList::ListPainting(bool on) {
    window_.list_->setUpdatesEnabled(on);
    if (!on) return;
    // The key is read before the refill and the sort is run again after it, as the rows are built
    // anew. SORT_NUMBER needs no second sort.
    const int key = window_.model_->SortKey();
    window_.model_->Refill();
    if (key != SORT_NUMBER) window_.SortRows(key);
}

}  // namespace rorur
