// The view window's menus, button strip and keys, and the attachment items
// of its Edit menu.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include "text/mail_parts.h"

#include "ui/icons.h"
#include "ui/mail_text_view.h"
#include "ui/qt_text.h"
#include "ui/view_window.h"

namespace rorur {
namespace {

// Takes a bare key as well as a modifier joined to a key, so the lists below can mix both forms.
QKeySequence Key(QKeyCombination combination) { return QKeySequence(combination); }

// The style's standard picture is used when the desktop's icon theme has none of that name.
QIcon ThemeOr(const char* name, QStyle* style, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

}  // namespace

// Makes one command: the window owns the action, and a trigger from menu, key or button runs the
// slot. A null menu gives a command reached by its keys alone.
QAction* ViewWindow::AddCommand(QMenu* menu, const QString& text, const QList<QKeySequence>& keys,
                                void (ViewWindow::*slot)()) {
    auto* action = new QAction(text, this);
    if (!keys.isEmpty()) action->setShortcuts(keys);
    // The keys work while this window is active, whichever of its child widgets has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    if (menu) menu->addAction(action);
    // Added to the window as well as to the menu. Without this, the shortcuts of an action that
    // has no menu would never fire.
    addAction(action);
    return action;
}

// Builds the menus first, then the keys without a menu, then the button strip, which reuses the
// actions made before it. The text after a tab is only what the menu shows; the keys that work are
// those in the list, so a change of key has to be made in both places.
void ViewWindow::CreateActions() {
    const Settings& settings = host_.App().settings;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    AddCommand(file, QStringLiteral("&Save as...\tCtrl+S"), {Key(Qt::CTRL | Qt::Key_S)}, &ViewWindow::SaveAs);
    AddCommand(file, QStringLiteral("External &viewer"), {}, &ViewWindow::ExternalViewer);
    file->addSeparator();
    AddCommand(file, QStringLiteral("&Close"), {Key(Qt::Key_Escape)}, &ViewWindow::CloseCommand);

    editMenu_ = menuBar()->addMenu(QStringLiteral("&Edit"));
    copy_ =
        AddCommand(editMenu_, QStringLiteral("&Copy\tCtrl+C"), {Key(Qt::CTRL | Qt::Key_C)}, &ViewWindow::CopySelection);
    // Nothing is selected at the start. UpdateEnabling sets this again each time the Edit menu
    // opens.
    copy_->setEnabled(false);
    AddCommand(editMenu_, QStringLiteral("Select &all\tCtrl+A"), {Key(Qt::CTRL | Qt::Key_A)},
               &ViewWindow::SelectAllText);
    editMenu_->addSeparator();
    find_ =
        AddCommand(editMenu_, QStringLiteral("&Find...\tCtrl+F"), {Key(Qt::CTRL | Qt::Key_F)}, &ViewWindow::FindAsk);
    findNext_ = AddCommand(editMenu_, QStringLiteral("&Find next\tF3"), {Key(Qt::Key_F3)}, &ViewWindow::FindNext);
    editMenu_->addSeparator();
    wordWrap_ = AddCommand(editMenu_, QStringLiteral("&Word wrap"), {}, &ViewWindow::ToggleWordWrap);
    wordWrap_->setCheckable(true);
    // setChecked does not emit triggered, so taking over the setting does not run ToggleWordWrap.
    // The same holds for the other checkable items below.
    wordWrap_->setChecked(settings.viewWordWrap);
    showDate_ = AddCommand(editMenu_, QStringLiteral("Show &date"), {}, &ViewWindow::ToggleShowDate);
    showDate_->setCheckable(true);
    showDate_->setChecked(settings.ViewShowDate);
    // Counts separators too: six commands and two separators make 8 here. RebuildAttachmentItems
    // adds its items after these, so this line has to stay behind the last fixed item.
    editFixedCount_ = static_cast<int>(editMenu_->actions().size());
    connect(editMenu_, &QMenu::aboutToShow, this, &ViewWindow::UpdateEnabling);

    viewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
    switchHtml_ = AddCommand(viewMenu_, QStringLiteral("Show &HTML"), {}, &ViewWindow::SwitchHtml);
    preferPlain_ = AddCommand(viewMenu_, QStringLiteral("&Prefer plain text"), {}, &ViewWindow::TogglePreferPlain);
    preferPlain_->setCheckable(true);
    preferPlain_->setChecked(settings.PreferPlainText);
    remotePictures_ =
        AddCommand(viewMenu_, QStringLiteral("Show &remote pictures"), {}, &ViewWindow::LoadRemotePictures);

    QMenu* mail = menuBar()->addMenu(QStringLiteral("&Mail"));
    // Kept in a local for the button strip below. Shift+Tab reaches Qt as Shift+Backtab, hence
    // that entry, and "Back" in the text stands for just one of the six keys.
    QAction* prev =
        AddCommand(mail, QStringLiteral("&Prev mail\tBack"),
                   {Key(Qt::Key_Backspace), Key(Qt::SHIFT | Qt::Key_Return), Key(Qt::SHIFT | Qt::Key_Enter),
                    Key(Qt::SHIFT | Qt::Key_Backtab), Key(Qt::CTRL | Qt::Key_Up), Key(Qt::ALT | Qt::Key_Up)},
                   &ViewWindow::PreviousMail);
    // Qt tells the main Return key from Enter on the keypad, so both are listed wherever either
    // should work.
    QAction* next = AddCommand(mail, QStringLiteral("&Next mail\tEnter"),
                               {Key(Qt::Key_Return), Key(Qt::Key_Enter), Key(Qt::Key_Tab), Key(Qt::CTRL | Qt::Key_Down),
                                Key(Qt::ALT | Qt::Key_Down)},
                               &ViewWindow::NextMail);
    QAction* unread = AddCommand(
        mail, QStringLiteral("Next &unread mail\tCtrl+Enter"),
        {Key(Qt::CTRL | Qt::Key_Return), Key(Qt::CTRL | Qt::Key_Enter), Key(Qt::CTRL | Qt::ALT | Qt::Key_Down)},
        &ViewWindow::NextUnreadMail);
    mail->addSeparator();
    reply_ = AddCommand(mail, QStringLiteral("&Reply...\tCtrl+R"),
                        {Key(Qt::CTRL | Qt::Key_R), Key(Qt::CTRL | Qt::SHIFT | Qt::Key_R)}, &ViewWindow::ReplyCommand);
    replyAll_ = AddCommand(mail, QStringLiteral("&Reply to all"), {}, &ViewWindow::ReplyAllCommand);
    forward_ =
        AddCommand(mail, QStringLiteral("&Forward...\tCtrl+O"),
                   {Key(Qt::CTRL | Qt::Key_O), Key(Qt::CTRL | Qt::SHIFT | Qt::Key_O)}, &ViewWindow::ForwardCommand);
    mail->addSeparator();
    addressInfo_ = AddCommand(mail, QStringLiteral("Address &info...\tCtrl+I"), {Key(Qt::CTRL | Qt::Key_I)},
                              &ViewWindow::AddressInfoCommand);

    // Keys without a menu item.
    AddCommand(nullptr, QString(), {Key(Qt::Key_Up)}, &ViewWindow::ScrollUp);
    // As window shortcuts the arrow keys go to the window's scroll slots, normally before the
    // focused widget gets the key press.
    AddCommand(nullptr, QString(), {Key(Qt::Key_Down)}, &ViewWindow::ScrollDown);
    AddCommand(nullptr, QString(), {Key(Qt::Key_Left)}, &ViewWindow::ScrollLeft);
    AddCommand(nullptr, QString(), {Key(Qt::Key_Right)}, &ViewWindow::ScrollRight);
    // Tied to a slot of the window so that these keys are normally used up here and do not reach
    // the focused widget.
    AddCommand(nullptr, QString(),
               {Key(Qt::Key_Delete), Key(Qt::CTRL | Qt::Key_Delete), Key(Qt::SHIFT | Qt::Key_Up),
                Key(Qt::SHIFT | Qt::Key_Down), Key(Qt::SHIFT | Qt::Key_Left), Key(Qt::SHIFT | Qt::Key_Right)},
               &ViewWindow::Swallow);

    QToolBar* strip = addToolBar(QStringLiteral("Mail"));
    // QMainWindow tells tool bars apart by object name when it saves and restores its layout.
    strip->setObjectName(QStringLiteral("viewToolbar"));
    strip->setMovable(false);
    strip->setIconSize(QSize(16, 16));
    // A null action stands for a separator in the strip.
    struct Button {
        QAction* action;
        QIcon icon;
        const char* tip;
    };
    // Holds the same actions as the Mail menu, so disabling one disables its button too. The table
    // has to come after the AddCommand calls that set these pointers.
    const Button buttons[] = {
        {prev, ThemeOr("go-previous", style(), QStyle::SP_ArrowBack), "Prev mail"},
        {next, ThemeOr("go-next", style(), QStyle::SP_ArrowForward), "Next mail"},
        {unread, ThemeOr("go-jump", style(), QStyle::SP_ArrowDown), "Next unread mail"},
        {nullptr, {}, nullptr},
        {reply_, Icon(IconId::Reply), "Reply"},
        {replyAll_, Icon(IconId::ReplyAll), "Reply all"},
        {forward_, Icon(IconId::Forward), "Forward"},
    };
    for (const Button& button : buttons) {
        if (!button.action) {
            strip->addSeparator();
            continue;
        }
        button.action->setIcon(button.icon);
        // Not the menu text with its key after a tab, where a desktop shows texts beside the pictures.
        button.action->setIconText(QString::fromLatin1(button.tip));
        button.action->setToolTip(QString::fromLatin1(button.tip));
        // Menu and strip share the action, so its icon would otherwise appear in the menu as well.
        button.action->setIconVisibleInMenu(false);
        strip->addAction(button.action);
    }
}

// Replaces the changing tail of the Edit menu. It reads item_, parts_, mode_ and shownPart_, so
// those have to be set for the new mail before the call.
void ViewWindow::RebuildAttachmentItems() {
    for (QAction* action : dynamicActions_) {
        editMenu_->removeAction(action);
        // Deletion waits for the event loop, so an action whose own slot leads to a rebuild is not
        // destroyed while it is still emitting its signal.
        action->deleteLater();
    }
    dynamicActions_.clear();
    const AttachmentMenu menu = AttachmentMenuBuild(parts_, item_->hasAttachments, mode_, shownPart_);
    // Each item is recorded in dynamicActions_, so the next rebuild can find and remove it. With
    // the window as context, the connection ends when the window does.
    auto add = [this](const QString& text, auto slot) {
        QAction* action = editMenu_->addAction(text);
        connect(action, &QAction::triggered, this, slot);
        dynamicActions_.push_back(action);
        return action;
    };
    if (menu.ViewText) add(QStringLiteral("&View text"), [this] { ViewText(); });
    if (menu.ViewSource) add(QStringLiteral("&View source"), [this] { ViewSource(); });
    if (menu.DeleteAttach) add(QStringLiteral("&Delete attach"), [this] { DeleteAttach(); });
    if (menu.Items.empty()) return;
    // Comes after the early return, so a mail without listed parts gets no stray line at the end
    // of the menu. It is recorded like the items and goes with them.
    dynamicActions_.push_back(editMenu_->addSeparator());
    for (const AttachmentItem& item : menu.Items) {
        // Copied by value into the lambdas, as the menu description is local and gone by the time
        // the user clicks.
        const std::size_t part = item.Part;
        // A '&' of a file name is shown, not taken as the item's key.
        QString label = Q(item.Label);
        // Qt draws "&&" as a single "&": R&D.txt becomes R&&D.txt and reads R&D.txt in the menu.
        label.replace(QStringLiteral("&"), QStringLiteral("&&"));
        // An attached mail opens in this window, while other parts go to the save dialog. Both
        // handlers check the index again.
        QAction* action = item.Message ? add(label, [this, part] { OpenAttachedMail(part); })
                                       : add(label, [this, part] { SaveAttachment(part); });
        action->setEnabled(item.Enabled);
        if (item.Message) action->setToolTip(QStringLiteral("Open the attached mail"));
    }
}

// Connected to the Edit menu's aboutToShow, so selection and current box are read at the moment
// the user opens it.
void ViewWindow::UpdateEnabling() {
    copy_->setEnabled(body_->textCursor().hasSelection());
    const bool outbox = host_.App().current == kOutboxIndex;
    find_->setEnabled(!outbox);
}

}  // namespace rorur
