// The main window as the Host of the core: timers, the socket, boxes, the
// password question, status and title texts, the tray and the mail list.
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
    return QMessageBox::NoIcon;
}

}  // namespace

// --- Host ----------------------------------------------------------------------

void MainWindow::StartTimer(TimerId id, int intervalMs) {
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { cycle_->OnTimer(id); });
    }
    timer->start(intervalMs);
}

void MainWindow::StopTimer(TimerId id) {
    if (auto it = timers_.find(id); it != timers_.end() && it->second) it->second->stop();
}

void MainWindow::WatchSocket(int fd) {
    UnwatchSocket();
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { cycle_->OnSocketReady(); });
}

void MainWindow::UnwatchSocket() {
    if (!notifier_) return;
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
}

void MainWindow::MessageBox(std::u16string_view text, std::u16string_view caption, BoxIcon icon) {
    if (OfferCertificateTrust(app_.table, text, caption, isVisible() ? this : nullptr, cycle_->LastConnection())) {
        if (app_.settings.AutoSave == 1) SaveProfile(app_, false);
        return;
    }
    QMessageBox box(ToQt(icon), Q(caption), Q(text), QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

bool MainWindow::AskYesNo(std::u16string_view text, std::u16string_view caption, BoxIcon icon) {
    QMessageBox box(ToQt(icon), Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::optional<PasswordAnswer> MainWindow::AskPassword(std::u16string_view title) {
    return PasswordPrompt::Ask(title, true, isVisible() ? this : nullptr);
}

void MainWindow::SetStatus(StatusPart part, std::u16string_view text) {
    // The status bar keeps one line: the lines of a text (an error with its
    // certificate's fingerprint) are joined; the whole text is the tip.
    QStringList lines = Q(text).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.trimmed();
    lines.removeAll(QString());
    QLabel* label = part == STATUS_COUNTS ? statusCounts_ : statusText_;
    label->setText(lines.join(u' '));
    label->setToolTip(lines.size() > 1 ? lines.join(u'\n') : QString());
}

void MainWindow::SetTitle(std::u16string_view title) { setWindowTitle(Q(title)); }

void MainWindow::SetAccountEntry(int index, std::u16string_view text) {
    if (index >= 0 && index < accounts_->count()) accounts_->setItemText(index, Q(text));
}

void MainWindow::UpdateMenus() {
    const bool idle = cycle_->Idle();
    const int current = app_.current;
    const bool account = current >= kFirstAccountIndex;
    const bool sel = list_->selectionModel() && list_->selectionModel()->hasSelection();
    const int accountCount = app_.table.Count() - kFirstAccountIndex;
    const bool sessionAccount = cycle_->SessionOpen() && cycle_->SessionBox() == current;
    auto enable = [this](Command id, bool on) {
        if (auto it = commands_.find(id); it != commands_.end()) it->second->setEnabled(on);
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
    DialUpMenusFollow();
    const bool outbox = current == kOutboxIndex;
    commands_[Command::MarkForDownload]->setText(outbox ? QStringLiteral("&Mark for sending\tCtrl+D")
                                                        : QStringLiteral("&Mark for download\tCtrl+D"));
    commands_[Command::CopyToSavebox]->setText(outbox ? QStringLiteral("Create cop&y\tCtrl+C")
                                                      : QStringLiteral("Copy to &Savebox\tCtrl+C"));
}

void MainWindow::SetBusyCursor(bool on) {
    if (on) {
        if (busyDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0 && --busyDepth_ == 0) {
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::SetTrayIcon(TrayPicture picture) {
    if (!tray_) return;
    tray_->setIcon(TrayIcon(picture));
}

void MainWindow::Beep() { QApplication::beep(); }

bool MainWindow::PlaySound(SoundEvent event, std::u16string_view file) {
    if (!sounds_) sounds_ = MakeCanberraPlayer(kAppId);
    return sounds_->Play(SoundRequestFor(event, file));
}

void MainWindow::NotifyDesktop(const NewMailNotice& notice) {
    if (!desktopNotifier_) {
        desktopNotifier_ = new DesktopNotifier(QDBusConnection::sessionBus(), this);
        connect(desktopNotifier_, &DesktopNotifier::ShowRequested, this, &MainWindow::ShowWindowOn);
    }
    desktopNotifier_->Show(notice);
}

void MainWindow::ShowWindowOn(int index) {
    showNormal();
    raise();
    activateWindow();
    if (index >= 0 && index < app_.table.Count()) ShowMailBox(index);
}
bool MainWindow::WindowVisible() { return isVisible(); }
bool MainWindow::WindowInFront() { return isActiveWindow(); }
bool MainWindow::NewMailBoxShowing() { return newMailBox_ && newMailBox_->Showing(); }

void MainWindow::ShowNewMailBox(int first) {
    if (NewMailBoxShowing()) return;
    if (!newMailBox_) newMailBox_ = new NewMailBox([this] { ViewNewMail(newMailFirst_); });
    newMailFirst_ = first;
    newMailBox_->Notify(app_.settings.ActiveNewMailMessage == 1);
}

void MainWindow::SelectFirstDeleteMarked() {
    for (int row = 0; row < model_->rowCount(); ++row) {
        const MailItem* item = model_->ItemAt(row);
        if (item && item->Mark == MAIL_MARK_DELETE) {
            list_->selectionModel()->clearSelection();
            list_->setCurrentIndex(model_->index(row, 0));
            list_->scrollTo(model_->index(row, 0));
            return;
        }
    }
}

void MainWindow::ListCleared() { model_->Refill(); }

void MainWindow::ListAddReceived(const MailItemPtr& item, bool firstOfCheck, bool noticePending) {
    model_->AppendNewItems();
    if (!item) return;
    // A received mail is normally the last row: no search through the list.
    const int last = model_->rowCount() - 1;
    const int row = last >= 0 && model_->ItemAt(last) == item.get() ? last : model_->RowOf(*item);
    if (row < 0) return;
    if (firstOfCheck && !noticePending) {
        // The older rows lost their new-mail mark.
        list_->viewport()->update();
        list_->selectionModel()->clearSelection();
        list_->setCurrentIndex(model_->index(row, 0));
    }
    // The first mail of a check comes into view even while an earlier notice
    // is unseen; with RecvScroll every one does.
    if (firstOfCheck) list_->scrollTo(model_->index(row, 0));
    if (app_.settings.RecvScroll == 1) receivedScrollRow_ = row;
    if (receivedFlushPending_) return;
    receivedFlushPending_ = true;
    QTimer::singleShot(0, this, [this] { FlushReceived(); });
}

void MainWindow::FlushReceived() {
    receivedFlushPending_ = false;
    if (receivedScrollRow_ >= 0 && receivedScrollRow_ < model_->rowCount())
        list_->scrollTo(model_->index(receivedScrollRow_, 0));
    receivedScrollRow_ = -1;
    if (cycle_) cycle_->RefreshStatusBar(nullptr);
}

void MainWindow::ListItemChanged(const MailItem& item) { model_->ItemChanged(item); }
void MainWindow::ListItemRemoved(const MailItem& item) { model_->ItemRemoved(item); }

void MainWindow::ResortList(const ListResort& resort) {
    SortRows(resort.key);
    if (!resort.selectFirstUnread) return;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const MailItem* item = model_->ItemAt(row);
        if (item && MailIsUnreadWithBody(*item)) {
            list_->selectionModel()->clearSelection();
            list_->setCurrentIndex(model_->index(row, 0));
            list_->selectionModel()->select(model_->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
            list_->scrollTo(model_->index(row, 0));
            break;
        }
    }
}

void MainWindow::ListPainting(bool on) {
    list_->setUpdatesEnabled(on);
    if (!on) return;
    const int key = model_->SortKey();
    model_->Refill();
    if (key != SORT_NUMBER) SortRows(key);
}

}  // namespace rorur
