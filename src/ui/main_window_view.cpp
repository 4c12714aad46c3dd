// The main window's side of the view window: opening a mail in it, the rows
// it moves through, and coming back when it closes.
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include "ui/address_info_dialog.h"
#include "ui/composer.h"
#include "ui/mail_list_model.h"
#include "ui/mail_list_view.h"
#include "ui/main_window.h"

namespace rorur {

// Returns true only when the view window has taken over and the main window is hidden. The
// external viewer gives false whether or not it started, so the main window stays.
bool MainWindow::ViewWindowOpen(const MailItemPtr& item, bool force) {
    if (!item) return false;
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    // Shift reverses the setting: with viewerFirst on, a plain open goes outside and Shift opens
    // the view window; with it off, the reverse. force goes to the view window in either case.
    if (!force && (app_.settings.viewerFirst) != shift) {
        if (ViewExternalRun(app_, *item)) {
            ViewMarkRead(*item);
            ViewShowedMail(*item);
        } else {
            dialogHost_.MessageBox(u"Display failed", u"Error", BoxIcon::Error);
        }
        return false;
    }
    if (!item->Body) return false;
    // One view window is reused for further mails until ViewClosed clears the pointer.
    if (!view_) view_ = new ViewWindow(*this);
    view_->ShowMail(item, kMailBodyDecoded);
    view_->show();
    view_->raise();
    view_->activateWindow();
    hide();
    return true;
}

const MailRows& MainWindow::ListRows() const { return model_->Rows(); }

// A row is a position in the list as shown, a slot an index into the box's Items. The model
// translates, and a negative slot gives null.
MailItemPtr MainWindow::ListItemAt(int row) const {
    const int slot = model_->SlotOf(row);
    if (slot < 0) return nullptr;
    return app_.table[app_.current].Items[static_cast<std::size_t>(slot)];
}

// A row the model does not have leaves the selection as it was.
void MainWindow::ListSelectOnly(int row) {
    const QModelIndex index = model_->index(row, 0);
    if (!index.isValid()) return;
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->scrollTo(index);
}

void MainWindow::ViewShowedMail(const MailItem& item) {
    model_->ItemChanged(item);
    cycle_->RefreshStatusBar(nullptr);
    statusHost_.UpdateMenus();
}

// While a session is open the icon is left as it is, but the pending flag is dropped either way.
void MainWindow::ViewMovedToUnread() {
    if (!cycle_->SessionOpen()) noticeHost_.SetTrayIcon(TrayPicture::Idle);
    app_.newMailIconPending = false;
}

void MainWindow::ShowBoxFromView(int index) { ShowMailBox(index); }

// The pointer is cleared even when the main window stays hidden, so the next ViewWindowOpen makes
// a new window instead of using the closed one.
void MainWindow::ViewClosed(bool showMain) {
    view_ = nullptr;
    if (!showMain) return;
    show();
    raise();
    activateWindow();
    list_->setFocus();
}

bool MainWindow::ComposeFromView(EditMode mode, const MailItemPtr& source, int box, bool replyAll) {
    return composer_->Open(mode, source, box, replyAll) == EditOpenResult::Shown;
}

bool MainWindow::ComposeFromPicked(const std::u16string& text) {
    return composer_->OpenFromText(text) == EditOpenResult::Shown;
}

void MainWindow::ShowAddressInfo(const MailItemPtr& item, int box, QWidget* parent) {
    AddressInfoDialog dialog(*this, item, box, parent);
    dialog.exec();
}

}  // namespace rorur
