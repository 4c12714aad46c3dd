/*
 * Lets the user edit one message and puts it in the Outbox. The text lives in the text widget
 * until Store copies it into the item and adds the item to the Outbox; Finish then saves, closes
 * and, if asked, sends. Finish relies on a Store that succeeded before it. It sets finished_, by
 * which closeEvent tells a finished edit from one the user abandons. Each accepted close is
 * reported to the composer, which then lets go of the window.
 */
#include "ui/edit_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/app_files.h"
#include "core/confirm.h"
#include "core/cycle.h"
#include "core/edit_file.h"

#include "ui/compose_util.h"
#include "ui/composer.h"
#include "ui/mail_icons.h"
#include "ui/mail_property_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/setting_font.h"

namespace rorur {
namespace {

constexpr int kSummaryLines = 3;

// The style's own icon stands in when the icon theme lacks the name.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

}  // namespace

EditWindow::EditWindow(Composer& composer, MailItemPtr item)
    : QMainWindow(nullptr), composer_(composer), item_(std::move(item)) {
    // The window deletes itself after an accepted close, so others should hold it by a guarded
    // pointer, as the composer does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(AppIcon());
    resize(680, 540);
    const Settings& settings = composer_.Main().App().settings;
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    summary_ = new QLabel(central);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(false);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!settings.LvFontName.empty())
        summary_->setFont(SettingFont(settings.LvFontName, settings.LvFontSize, QApplication::font()));
    // Keeps room for three lines even when the summary is shorter: with a line spacing of 15
    // pixels, 15 * 3 + 2 = 47.
    summary_->setMinimumHeight(summary_->fontMetrics().lineSpacing() * kSummaryLines + 2);
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_ = new QPlainTextEdit(central);
    // The text font of the settings; the fixed-pitch font stands in for a
    // face that is not installed, so wrapped lines still line up.
    text_->setFont(
        SettingFont(settings.FontName, settings.FontSize, QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    text_->setTabChangesFocus(false);
    layout->addWidget(summary_);
    layout->addWidget(text_, 1);
    setCentralWidget(central);
    // Needs text_ to exist, as the Edit menu connects straight to it.
    CreateActions();
    RefreshHeader();
    ShowBody();
    text_->setFocus();
}

EditWindow::~EditWindow() = default;

QAction* EditWindow::AddAction(QMenu* menu, const QString& text, const QKeySequence& key, void (EditWindow::*slot)()) {
    QAction* action = menu->addAction(text);
    // An empty key leaves the entry without a shortcut.
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void EditWindow::CreateActions() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* send = AddAction(file, QStringLiteral("&Send now"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
                              &EditWindow::SendNow);
    QAction* save = AddAction(file, QStringLiteral("Save to &Outbox"), QKeySequence(Qt::CTRL | Qt::Key_G),
                              &EditWindow::SaveToOutbox);
    file->addSeparator();
    QAction* property =
        AddAction(file, QStringLiteral("&Property..."), QKeySequence(Qt::CTRL | Qt::Key_I), &EditWindow::Property);
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("&Close"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(close, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* undo = edit->addAction(QStringLiteral("&Undo"));
    connect(undo, &QAction::triggered, text_, &QPlainTextEdit::undo);
    edit->addSeparator();
    QAction* cut = edit->addAction(QStringLiteral("Cu&t"));
    QAction* copy = edit->addAction(QStringLiteral("&Copy"));
    QAction* paste = edit->addAction(QStringLiteral("&Paste"));
    connect(cut, &QAction::triggered, text_, &QPlainTextEdit::cut);
    connect(copy, &QAction::triggered, text_, &QPlainTextEdit::copy);
    connect(paste, &QAction::triggered, text_, &QPlainTextEdit::paste);
    // copyAvailable is emitted only when the selection appears or goes, so the state at the start
    // is set by hand.
    cut->setEnabled(false);
    copy->setEnabled(false);
    connect(text_, &QPlainTextEdit::copyAvailable, cut, &QAction::setEnabled);
    connect(text_, &QPlainTextEdit::copyAvailable, copy, &QAction::setEnabled);
    AddAction(edit, QStringLiteral("Paste from &file..."), {}, &EditWindow::PasteFromFile);
    edit->addSeparator();
    QAction* selectAll = edit->addAction(QStringLiteral("Select &all"));
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(selectAll, &QAction::triggered, text_, &QPlainTextEdit::selectAll);
    edit->addSeparator();
    wordWrap_ = AddAction(edit, QStringLiteral("&Word wrap"), {}, &EditWindow::ToggleWordWrap);
    wordWrap_->setCheckable(true);
    const bool wrap = composer_.Main().App().settings.editWordWrap;
    // setChecked does not emit triggered, so ToggleWordWrap does not run and the wrap mode has to
    // be set here as well.
    wordWrap_->setChecked(wrap);
    text_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    for (QAction* a : {send, save, property, close, selectAll}) a->setShortcutContext(Qt::WindowShortcut);

    QToolBar* bar = addToolBar(QStringLiteral("Mail"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    send->setIcon(ThemeIcon("mail-send", QStyle::SP_ArrowForward));
    save->setIcon(ThemeIcon("document-save", QStyle::SP_DialogSaveButton));
    property->setIcon(ThemeIcon("document-properties", QStyle::SP_FileDialogDetailedView));
    send->setToolTip(QStringLiteral("Send now"));
    save->setToolTip(QStringLiteral("Save to Outbox"));
    property->setToolTip(QStringLiteral("Property"));
    bar->addAction(send);
    bar->addAction(save);
    bar->addSeparator();
    bar->addAction(property);
}

void EditWindow::RefreshHeader() {
    setWindowTitle(Q(EditWindowTitle(*item_)));
    summary_->setText(ToShownLines(EditWindowSummary(*item_)));
}

// Replaces the text with the item's body and drops what was typed. From here on only new changes
// count as modified, which is what closeEvent asks about.
void EditWindow::ShowBody() {
    text_->setPlainText(ToShownLines(EditShownBody(*item_)));
    text_->document()->setModified(false);
}

// `fromEditor`: the body is already in the item, so the text widget is not read. `silent`: no
// checks, questions or boxes, and the main window is not brought up. False means that the item was
// not stored and the window should stay.
bool EditWindow::Store(bool fromEditor, bool silent) {
    AppState& app = composer_.Main().App();
    if (!fromEditor && !silent) {
        if (!ModelCharsAccepted(app.settings, text_)) return false;
        // A missing subject brings up the properties once. Only a cancel stops the store; the
        // subject is not tested again.
        if (!item_->Subject || item_->Subject->empty()) {
            MailPropertyDialog dialog(app, *item_, false, this);
            if (dialog.exec() != QDialog::Accepted) return false;
            RefreshHeader();
        }
    }
    if (!fromEditor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Has to come before ComposeStore, so that the item goes to the Outbox with the text as it
        // now stands.
        EditStoreBody(app.settings, *item_, ToStoredLines(text_->toPlainText()));
        QApplication::restoreOverrideCursor();
    }
    const StoreResult result = ComposeStore(app, item_);
    if (result == StoreResult::Failed) {
        if (!silent) ErrorBoxAt(this, QStringLiteral("Memory Allocation error"));
        return false;
    }
    if (!silent) composer_.ShowStored(item_, result);
    return true;
}

// Closes the window after a successful Store. A failed save is reported, but does not stop the
// close or the sending.
void EditWindow::Finish(bool send, bool silent) {
    MainWindow& main = composer_.Main();
    // A pointer of its own, because close() leads to the deletion of the window and its item_,
    // while the item is still needed for sending.
    const MailItemPtr item = item_;
    // The order of the tests matters: the Outbox is saved in silent mode too, and only the error
    // box is left out.
    if (main.App().settings.AutoSave && !SaveOutbox(main.App()) && !silent)
        ErrorBoxAt(this, QStringLiteral("Save File error"));
    // Must be set before close(); otherwise closeEvent would ask about cancelling an edit that is
    // already stored.
    finished_ = true;
    close();
    if (!silent) {
        main.show();
        main.raise();
        main.activateWindow();
    }
    if (send) main.TheCycle().SendNow(item);
}

bool EditWindow::StoreAndClose(bool silent) {
    if (!Store(false, silent)) return false;
    Finish(false, silent);
    return true;
}

void EditWindow::SendNow() {
    MainWindow& main = composer_.Main();
    if (!ConfirmBox(main.App().settings, main.Jobs().dialogs, u"Send it?", u"Send now", BoxIcon::Question)) return;
    // Tested before the store, so a barred message stays in its window, unchanged and still open
    // for editing.
    if (!main.TheCycle().Idle()) {
        ErrorBoxAt(this, QStringLiteral("Sending barred!  Transmission in progress"));
        return;
    }
    if (Store(false, false)) Finish(true, false);
}

void EditWindow::SaveToOutbox() {
    if (Store(false, false)) Finish(false, false);
}

// The dialog works on the item itself; nothing goes to the Outbox until the next Store.
void EditWindow::Property() {
    MailPropertyDialog dialog(composer_.Main().App(), *item_, false, this);
    if (dialog.exec() == QDialog::Accepted) RefreshHeader();
}

void EditWindow::ToggleWordWrap() {
    // The action has already flipped its check mark when it is triggered, so this is the new
    // state. It is also kept in the settings, where the next window reads it.
    const bool wrap = wordWrap_->isChecked();
    text_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    composer_.Main().App().settings.editWordWrap = wrap;
}

void EditWindow::PasteFromFile() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(),
                                                      QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty()) return;
    const std::optional<std::u16string> text = EditFileRead(path.toStdString());
    if (!text) {
        ErrorBoxAt(this, QStringLiteral("Open File error"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Goes in at the cursor, replaces a selection if there is one, and marks the text as modified.
    text_->insertPlainText(ToShownLines(*text));
    QApplication::restoreOverrideCursor();
}

// Menu, Escape and the window frame all end up here, as does Finish. Unsaved changes need a Yes,
// and No is the default; an ignored event leaves window_ set in the composer, which is how Open
// sees that the edit goes on.
void EditWindow::closeEvent(QCloseEvent* event) {
    if (!finished_ && text_->document()->isModified() &&
        !AskYesNoBox(this, QStringLiteral("Cancel the edit?"), QStringLiteral("Mail Edit"), true, true)) {
        event->ignore();
        return;
    }
    event->accept();
    // Only a close without Finish counts as the user's and brings the main window back. After a
    // silent StoreAndClose finished_ is true, so the main window stays as it was.
    composer_.WindowClosed(this, !finished_);
}

}  // namespace rorur
