/*
 * Builds the main window, starts the program on a profile, and carries out the commands that act
 * on the shown box. Start opens and loads the session and only then creates the composer and fills
 * the widgets, so the constructor works without mail data. ShowMailBox is the one path by which
 * another box comes into view: it brings app_.current, the account list, the model, the order, the
 * menus and the status bar into step. Commands turn selected rows into slots (positions in the
 * box's Items), let the core change the mail, and then repaint or refill the list. Leaving the
 * program goes through SaveAllNow, which can stop it.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdio>

#include "text/codepage.h"

#include "store/mailbox_file.h"

#include "core/app_files.h"
#include "core/command_line.h"
#include "core/mail_commands.h"
#include "core/settings_io.h"

#include "ui/about_dialog.h"
#include "ui/account_list.h"
#include "ui/composer.h"
#include "ui/edit_window.h"
#include "ui/instance_channel.h"
#include "ui/mail_icons.h"
#include "ui/mail_list_model.h"
#include "ui/mail_list_view.h"
#include "ui/qt_text.h"
#include "ui/view_window.h"

namespace rorur {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Rorur"));
    setWindowIcon(AppIcon());
    resize(720, 480);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    accounts_ = new AccountList(central);
    list_ = new MailListView(central);
    model_ = new MailListModel(this);
    // Qt gives a view a new selection model with each setModel, so this stands before the
    // selectionChanged connection below. Setting another model later would leave that connection
    // on the old selection.
    list_->setModel(model_);
    layout->addWidget(accounts_);
    layout->addWidget(list_, 1);
    setCentralWidget(central);

    statusCounts_ = new QLabel(this);
    // Room for large counts at the desktop's font, and a gap before the text.
    const QFontMetrics counts = statusCounts_->fontMetrics();
    statusCounts_->setMinimumWidth(counts.horizontalAdvance(QStringLiteral("View 00000/ Server 00000")) +
                                   counts.averageCharWidth() * 2);
    statusText_ = new QLabel(this);
    // A long text is cut at the window's edge rather than widen the window.
    statusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(statusCounts_);
    statusBar()->addWidget(statusText_, 1);

    CreateActions();
    // The activated signal comes from the user's choice only, so the setCurrentIndex in
    // ShowMailBox does not lead back here. Choosing the box already shown just returns the focus
    // to the list.
    connect(accounts_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index != app_.current) ShowMailBox(index);
        list_->setFocus();
    });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { statusHost_.UpdateMenus(); });
    connect(list_, &QTreeView::activated, this, [this] { OpenMail(false); });
    // A right click (or Alt with a click) opens the Mail menu where the pointer is.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowMailPopup(list_->viewport()->mapToGlobal(at)); });
    connect(list_->header(), &QHeaderView::sectionClicked, this, &MainWindow::SortByColumn);
}

// view_ is a QPointer, so it reads null here when the view window has already been destroyed.
MainWindow::~MainWindow() {
    if (view_) view_->CloseQuietly();
}

bool MainWindow::Start(const std::vector<std::string>& args) {
    // Only Opened goes on past this switch. Every other result ends Start with false before the
    // channel, the composer or the lists are set up.
    switch (session_.Open(args)) {
    case AppSession::OpenResult::Opened:
        break;
    case AppSession::OpenResult::NoFolder:
        dialogHost_.MessageBox(u"Initialisation error", u"Error", BoxIcon::Error);
        return false;
    case AppSession::OpenResult::Unwritable:
        dialogHost_.MessageBox(
            u"The profile folder " + StrToWide(session_.ProgramFolder().string()) + u" cannot be written", u"Error",
            BoxIcon::Error);
        return false;
    case AppSession::OpenResult::Locked:
        // Another Rorur runs with this profile: it gets the command line and
        // comes to the front. This one ends without a box either way: one that
        // cannot be reached (it is still starting, or hangs) is not helped by a
        // box here.
        if (!InstanceChannelSend(InstanceChannelName(session_.ProgramFolder()), Q(CommandLineText(args))))
            std::fprintf(stderr, "Rorur is already running with the profile in %s\n",
                         session_.ProgramFolder().string().c_str());
        return false;
    }
    channel_ = new InstanceChannel([this](const QString& line) { CommandLineArrived(line); }, this);
    channel_->Listen(InstanceChannelName(session_.ProgramFolder()));
    statusHost_.SetBusyCursor(true);
    std::u16string error;
    app_.makeKeyring = MakeSecretServiceKeyring;
    // The profile's saves do not wait for the keyring's questions either (the
    // timer of SaveAccountToKeyring serves only the account dialog: other
    // loops wait, as before).
    if (EventLoopRunsGlib()) app_.keyringStoredLater = [this] { SaveProfile(app_, false); };
    const bool loaded = session_.Load(error);
    // The busy cursor ends before the result is looked at, so the error box does not appear under
    // it.
    statusHost_.SetBusyCursor(false);
    if (!loaded) {
        dialogHost_.MessageBox(error, u"Error", BoxIcon::Error);
        return false;
    }
    composer_ = new Composer(*this);
    // A service already in place is kept. The window owns it, and the cycle gets only a bare
    // pointer.
    if (!dialUpService_) dialUpService_ = MakeNetworkManagerDialUp();
    cycle_->DialUp().SetService(dialUpService_.get());
    // The entries must exist before ShowMailBox, which selects one of them by index.
    FillAccountList();
    SetUpList();
    ShowMailBox(kFirstAccountIndex);
    CreateTray();
    ApplyListFont();
    cycle_->ApplyAutoCheck();
    if (app_.firstStart) {
        // The new empty account is set up first; the profile is written so
        // that the next start is a normal one.
        QTimer::singleShot(0, this, [this] {
            if (RunAccountSheet(kFirstAccountIndex))
                statusHost_.SetAccountEntry(kFirstAccountIndex, BoxDisplayName(app_.table[kFirstAccountIndex]));
            // This stands outside the condition, so the profile is written even when the account
            // sheet is cancelled.
            SaveProfile(app_, false);
        });
    } else {
        // Both calls wait for the event loop and so run after Start has returned. The check is due
        // at 0 ms and the command line at 1 ms, which puts the check first. The line is captured
        // by value because the local string ends with its if statement.
        if (app_.settings.StartCheck) QTimer::singleShot(0, this, [this] { cycle_->Execute(Command::CheckAll); });
        // The start-up command line (the account option, a message request)
        // once the window stands.
        if (std::u16string line = CommandLineText(args); !line.empty())
            QTimer::singleShot(1, this, [this, line] { ApplyCommandLine(line); });
    }
    return true;
}

void MainWindow::ShowAtStart() {
    if (!StartsHidden(app_.settings, tray_ != nullptr)) show();
}

// Entry i stands for box i of the table. The rest of the window uses the two numbers as one, so
// whatever adds, removes or moves a box must do the same to its entry.
void MainWindow::FillAccountList() {
    accounts_->clear();
    for (int i = 0; i < app_.table.Count(); ++i) accounts_->addItem(Q(BoxDisplayName(app_.table[i])));
}

// An index outside the table is ignored and the shown box stays. ShowMailBoxState comes first
// because later steps, such as the order and the menu texts, read app_.current. The rows are put
// in order before one of them is selected.
void MainWindow::ShowMailBox(int index) {
    if (index < 0 || index >= app_.table.Count()) return;
    ShowMailBoxState(app_, Jobs(), index);
    accounts_->setCurrentIndex(index);
    model_->SetBox(&app_.table[index], index == kOutboxIndex);
    ApplyInitialOrder();
    SelectShownRow();
    ComposeMenusFollowBox();
    statusHost_.UpdateMenus();
    cycle_->RefreshStatusBar(nullptr);
    cycle_->RefreshTitle();
}

// Rows follow the sort order while slots are positions in the box's Items, so the model translates
// between them. The result is in ascending slot order, whatever the list shows: selected rows
// holding slots 7, 2 and 5 give 2, 5, 7. With nothing selected it is empty.
std::vector<int> MainWindow::SelectedSlots() const {
    std::vector<int> picked;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        const int slot = model_->SlotOf(index.row());
        if (slot >= 0) picked.push_back(slot);
    }
    std::sort(picked.begin(), picked.end());
    return picked;
}

// Tells the view that every cell may have changed while the rows themselves stay, so selection and
// focus are kept. An empty list has no first or last cell to name, hence the check.
void MainWindow::RefreshRows() {
    if (model_->rowCount() > 0)
        emit model_->dataChanged(model_->index(0, 0),
                                 model_->index(model_->rowCount() - 1, MailListModel::ColumnCount - 1));
    cycle_->RefreshStatusBar(nullptr);
    statusHost_.UpdateMenus();
}

// Focus and selection are separate in a Qt view: a Ctrl+click can deselect the row that keeps the
// focus. Such a row counts as no item, and the result is null.
MailItemPtr MainWindow::FocusedSelectedItem() const {
    const QModelIndex focused = list_->currentIndex();
    if (!focused.isValid() || !list_->selectionModel()->isSelected(focused)) return nullptr;
    const int slot = model_->SlotOf(focused.row());
    if (slot < 0) return nullptr;
    return app_.table[app_.current].Items[static_cast<std::size_t>(slot)];
}

// --- commands ----------------------------------------------------------------

void MainWindow::CommandLineArrived(const QString& line) {
    showNormal();
    raise();
    activateWindow();
    if (line.trimmed().isEmpty()) {
        // The window the user last worked in comes to the front.
        if (EditWindow* edit = composer_->Window(); edit && edit->isVisible()) {
            edit->raise();
            edit->activateWindow();
        }
        if (app_.settings.StartCheck) cycle_->Execute(Command::CheckAll);
        return;
    }
    // A message still being written is put away first, since the new command line may open another
    // one.
    composer_->StoreAndClose();
    ApplyCommandLine(W16(line));
}

// This and the next four commands work alike: the core changes the items at the selected slots,
// and RefreshRows repaints. No row is added, removed or sorted again, so a list ordered by icon
// keeps its places until the next sort.
void MainWindow::MarkForDownload() {
    MarkSet(app_, SelectedSlots());
    RefreshRows();
}
void MainWindow::MarkForDelete() {
    MarkDelete(app_, SelectedSlots());
    RefreshRows();
}
void MainWindow::CancelMark() {
    MarkCancel(app_, SelectedSlots());
    RefreshRows();
}
void MainWindow::MarkRead() {
    MarkReadState(app_, SelectedSlots(), MailStatus::Read);
    RefreshRows();
}
void MainWindow::MarkUnread() {
    MarkReadState(app_, SelectedSlots(), MailStatus::Unread);
    RefreshRows();
}

void MainWindow::CopyToSaveboxCommand() {
    const std::vector<int> picked = SelectedSlots();
    if (app_.current == kOutboxIndex) {
        CopyInOutbox(app_, Jobs(), picked);
        // The copies go into the box on show, so the model has to take up new rows. The other
        // branch writes the Savebox file at once, but only with AutoSave on and at least one mail
        // copied.
        model_->AppendNewItems();
    } else if (CopyToSavebox(app_, Jobs(), picked) > 0 && app_.settings.AutoSave) {
        MailBoxSave(app_.dataFolder / kSaveboxFileName, app_.table.Savebox(), kSaveWithBody);
    }
    cycle_->RefreshStatusBar(nullptr);
}

void MainWindow::DeleteFromListCommand() {
    if (DeleteFromList(app_, Jobs(), SelectedSlots())) model_->Refill();
    cycle_->RefreshStatusBar(nullptr);
}

void MainWindow::MoveAccount(bool up) {
    // The entry moves with its text (a " *" of new mail stays) and stays selected.
    const int from = app_.current;
    // AccountMove leaves the new place in app_.current, so the old one is read before it. Moving
    // from 4 up to 3 takes the text out at 4 and inserts it at 3. Moving from 4 down to 5 inserts
    // at 5 in the list already shortened by one, which is again the right place.
    if (!AccountMove(app_, *cycle_, up)) return;
    const QString text = accounts_->itemText(from);
    accounts_->removeItem(from);
    accounts_->insertItem(app_.current, text);
    accounts_->setCurrentIndex(app_.current);
    statusHost_.UpdateMenus();
}

// The account is in the table and on show before its sheet opens, because the sheet works on a
// table index. Cancelling takes back both the box and its entry, then shows the box whose index
// MailBoxTableRemove returns.
void MainWindow::AddAccount() {
    const int index = MailBoxTableAddNew(app_.table);
    app_.table[index].Name = u"Untitled";
    accounts_->insertItem(index, Q(BoxDisplayName(app_.table[index])));
    ShowMailBox(index);
    if (!RunAccountSheet(index)) {
        const int before = MailBoxTableRemove(app_.table, index);
        accounts_->removeItem(index);
        ShowMailBox(before);
        return;
    }
    statusHost_.SetAccountEntry(index, BoxDisplayName(app_.table[index]));
    if (app_.settings.AutoSave) {
        statusHost_.SetBusyCursor(true);
        SaveProfile(app_, false);
        statusHost_.SetBusyCursor(false);
    }
    statusHost_.UpdateMenus();
}

void MainWindow::EditAccount() {
    const int index = app_.current;
    // Boxes below kFirstAccountIndex have no account sheet. An account is also left alone during
    // its own session, while a session on another account does not matter.
    if (index < kFirstAccountIndex || (cycle_->SessionOpen() && cycle_->SessionBox() == index)) return;
    if (!RunAccountSheet(index)) return;
    statusHost_.SetAccountEntry(index, BoxDisplayName(app_.table[index]));
    if (app_.settings.AutoSave) {
        statusHost_.SetBusyCursor(true);
        SaveProfile(app_, false);
        statusHost_.SetBusyCursor(false);
    }
}

// An Outbox mail opens in the edit window and any other in the view window. The exception is mail
// of an account whose body is not here: `warn` chooses between a box that says so and switching
// its download mark.
void MainWindow::OpenMail(bool warn) {
    const QModelIndex focused = list_->currentIndex();
    if (!focused.isValid() || !list_->selectionModel()->isSelected(focused)) return;
    const int slot = model_->SlotOf(focused.row());
    if (slot < 0) return;
    list_->scrollTo(focused);
    MailBox& box = app_.table[app_.current];
    const MailItemPtr item = box.Items[static_cast<std::size_t>(slot)];
    if (app_.current == kOutboxIndex) {
        OpenEditWindow(EditMode::Existing, item, kOutboxIndex);
        return;
    }
    if (app_.current >= kFirstAccountIndex && !item->Body) {
        if (warn) {
            dialogHost_.MessageBox(
                u"Message body not downloaded. Cannot be opened\n\nMark it and update server to download body", u"Open",
                BoxIcon::Warning);
        } else {
            // Switches the mark: a first activation sets Download, a second puts back the mark
            // that belongs to the item's status. Any other mark it had before is not remembered.
            item->mark = item->mark == MailMark::Download ? MarkOfStatus(item->status) : MailMark::Download;
            model_->ItemChanged(*item);
            statusHost_.UpdateMenus();
        }
        return;
    }
    ViewWindowOpen(item, false);
}

void MainWindow::DeleteAccount() {
    // The index is kept because the account list needs the old place after the deletion, when
    // app_.current names the box to show next.
    const int index = app_.current;
    if (!AccountDelete(app_, Jobs(), *cycle_)) return;
    accounts_->removeItem(index);
    ShowMailBox(app_.current);
}

void MainWindow::AboutCommand() { AboutDialog::Show(app_); }

// False means that saving did not go through, and both ExitCommand and closeEvent then keep the
// window open. The composer stores its message first so that SaveAll includes it, and the column
// widths are read from the view into the settings for the same reason.
bool MainWindow::SaveAllNow() {
    if (app_.programFolder.empty()) return true;  // nothing was loaded
    composer_->StoreAndClose();
    app_.settings.LvColSize = list_->WidthsToStore(app_.settings.LvColSize);
    return SaveAll(app_, *cycle_, Jobs());
}

void MainWindow::SaveAllCommand() { SaveAllNow(); }

void MainWindow::SortRows(int key) {
    statusHost_.SetBusyCursor(true);
    MailListOrder order;
    order.outbox = app_.current == kOutboxIndex;
    order.dates.DateFormat = app_.settings.DateFormat;
    order.dates.TimeFormat = app_.settings.TimeFormat;
    // The threads must be built before the model sorts by them; other keys do not need them.
    if (key == SORT_THREAD) MailListBuildThreads(app_.table[app_.current]);
    model_->Sort(key, order);
    commands_[Command::ThreadMode]->setChecked(app_.settings.threadView);
    if (list_->currentIndex().isValid()) list_->scrollTo(list_->currentIndex());
    statusHost_.SetBusyCursor(false);
}

void MainWindow::ApplyInitialOrder() {
    const int key = ShownSortKey(app_.settings, app_.current);
    if (key != SORT_NUMBER) SortRows(key);
    else commands_[Command::ThreadMode]->setChecked(false);
}

// Column 0 gives SORT_SUBJECT and column 2 gives SORT_SUBJECT + 2, so the sort keys must stay in
// the order of the model's columns.
void MainWindow::SortByColumn(int column) {
    SortRows(SortKeyChoose(app_.settings, app_.current, model_->SortKey(), SORT_SUBJECT + column));
}

void MainWindow::SortByIcon() { SortRows(SortKeyChoose(app_.settings, app_.current, model_->SortKey(), SORT_ICON)); }

void MainWindow::ToggleThread() { SortRows(ThreadModeToggle(app_.settings, app_.current)); }

void MainWindow::ExitCommand() {
    if (!SaveAllNow()) return;
    // Set only after a successful save. It tells closeEvent neither to hide the window in the tray
    // nor to save a second time.
    exiting_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Hiding needs a tray icon, as the user could not bring the window back without one. The
    // program keeps running, so only the message being written is stored here.
    if (!exiting_ && tray_ && app_.settings.hideOnClose) {
        hide();
        composer_->StoreAndClose();
        event->ignore();
        return;
    }
    if (!exiting_ && !SaveAllNow()) {
        event->ignore();
        return;
    }
    if (tray_) tray_->hide();
    event->accept();
    QApplication::quit();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The window comes back to its mail, wherever the focus was when the
        // user left it; a click that activated it moves the focus after this.
        list_->setFocus(Qt::ActiveWindowFocusReason);
        // During a session the tray picture is left as it is.
        if (!cycle_->SessionOpen()) noticeHost_.SetTrayIcon(TrayPicture::Idle);
        app_.newMailIconPending = false;
    } else if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_ && app_.settings.hideOnMinimize) {
        // The hiding waits for the event loop, so the window is not hidden in the middle of its
        // own state change.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

}  // namespace rorur
