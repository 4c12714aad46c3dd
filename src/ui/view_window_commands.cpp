// The view window's commands: moving through the list, scrolling, word wrap,
// the date line, plain or HTML, copying, searching, links and closing.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>

#include "text/strings.h"
#include "text/url_find.h"

#include "store/mail_list.h"

#include "core/mail_commands.h"

#include "ui/child_process.h"
#include "ui/find_dialog.h"
#include "ui/mail_text_view.h"
#include "ui/qt_text.h"
#include "ui/view_window.h"

namespace rorur {
namespace {

// Notes an Esc pressed while a search runs through the mails, so that it
// can end the search (the Esc still reaches the window, whose close request
// is then ignored once).
class EscapeWatch final : public QObject {
public:
    // Installed on the application, the filter sees keys sent to any of its objects, whichever
    // widget has the focus. `pressed` must outlive the watch.
    explicit EscapeWatch(bool& pressed) : pressed_(pressed) { qApp->installEventFilter(this); }
    ~EscapeWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            pressed_ = true;
        // The base class returns false, so the key goes on to its receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    bool& pressed_;
};

}  // namespace

// A negative row is how the list searches report that nothing was found, so callers pass their
// result on unchecked. False means that the view did not move.
bool ViewWindow::MoveToRow(int row, bool unread) {
    if (row < 0) return false;
    const MailItemPtr item = host_.ListItemAt(row);
    if (!item) return false;
    host_.ListSelectOnly(row);
    ShowMail(item, kMailBodyDecoded);
    if (unread) host_.ViewMovedToUnread();
    return true;
}

void ViewWindow::PreviousMail() {
    if (host_.App().current == kOutboxIndex) return;
    const MailRows& rows = host_.ListRows();
    // Counts from container_, so from an attached mail the move goes to the neighbour of the mail
    // that holds it.
    MoveToRow(MailListPrevWithBody(rows, MailListFindItem(rows, container_.get())), false);
}

void ViewWindow::NextMail() {
    if (host_.App().current == kOutboxIndex) return;
    const MailRows& rows = host_.ListRows();
    MoveToRow(MailListNextWithBody(rows, MailListFindItem(rows, container_.get())), false);
}

// Searches from the open mail to the end of the list, then from the top back to it: with row 4 of
// 10 open the ranges are (4, 10) and (-1, 4). Only then, and only with MoveAllMailBox set, does it
// go on to another account.
void ViewWindow::NextUnreadMail() {
    AppState& app = host_.App();
    if (app.current == kOutboxIndex) return;
    const MailRows* rows = &host_.ListRows();
    const int count = static_cast<int>(rows->size());
    const int r = MailListFindItem(*rows, container_.get());
    int found = MailListFirstUnread(*rows, r, count);
    if (found < 0) found = MailListFirstUnread(*rows, -1, r);
    if (found < 0 && app.settings.MoveAllMailBox) {
        const int account = NextUnreadAccount(app);
        if (account < 0) return;
        host_.ShowBoxFromView(account);
        // The host now shows another box, so the rows are fetched again; the old count and
        // position no longer apply.
        rows = &host_.ListRows();
        found = MailListFirstUnread(*rows, -1, static_cast<int>(rows->size()));
    }
    MoveToRow(found, true);
}

void ViewWindow::ScrollUp() { body_->ScrollLines(-1); }
void ViewWindow::ScrollDown() { body_->ScrollLines(1); }

// Wrapped text has no columns to scroll, so the command pages up instead.
void ViewWindow::ScrollLeft() {
    if (host_.App().settings.viewWordWrap) body_->PageUp();
    else body_->ScrollColumns(-1);
}

void ViewWindow::ScrollRight() {
    if (!host_.App().settings.viewWordWrap) {
        body_->ScrollColumns(1);
        return;
    }
    // A page down that cannot move means the end of the mail. Repeating this one command therefore
    // reads through all unread mails.
    if (!body_->PageDown()) NextUnreadMail();
}

void ViewWindow::ToggleWordWrap() {
    Settings& settings = host_.App().settings;
    settings.viewWordWrap = settings.viewWordWrap ? 0 : 1;
    body_->setLineWrapMode(settings.viewWordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    wordWrap_->setChecked(settings.viewWordWrap);
    body_->setFocus();
}

void ViewWindow::ToggleShowDate() {
    Settings& settings = host_.App().settings;
    settings.ViewShowDate = settings.ViewShowDate ? 0 : 1;
    showDate_->setChecked(settings.ViewShowDate);
    AppState& app = host_.App();
    // The same test as StillInBox, but without its error box: the setting changes either way, and
    // only the header refresh depends on the mail still being there.
    if (item_ && viewMailBox_ >= 0 && viewMailBox_ < app.table.Count() &&
        MailBoxContains(app.table[viewMailBox_], container_.get()))
        RefreshHeader();
}

void ViewWindow::TogglePreferPlain() {
    Settings& settings = host_.App().settings;
    settings.PreferPlainText = settings.PreferPlainText ? 0 : 1;
    preferPlain_->setChecked(settings.PreferPlainText);
    // Drops the choice made for this mail, which would otherwise hide the effect of the new
    // setting.
    plainForThisMail_.reset();
    if (item_ && mode_ == kMailBodyDecoded) Display(item_, mode_);
}

void ViewWindow::SwitchHtml() {
    if (!item_ || !hasAlternative_) return;
    // Asks for the opposite of what is shown: with HTML on screen the flag is true, so plain text
    // is now preferred. Display is called directly and container_ stays as it is, so the choice is
    // kept.
    plainForThisMail_ = htmlPartShown_;
    Display(item_, kMailBodyDecoded);
}

void ViewWindow::LoadRemotePictures() {
    body_->LoadRemotePictures();
    remotePictures_->setEnabled(false);
    statusBar()->clearMessage();
}

void ViewWindow::CopySelection() {
    if (body_->textCursor().hasSelection()) body_->copy();
}

void ViewWindow::SelectAllText() { body_->selectAll(); }

void ViewWindow::FindAsk() { Find(true); }
void ViewWindow::FindNext() { Find(false); }

// Selects the first match at or after `from`. The caller must have set findText, which is
// dereferenced here. An offset in the raw text serves directly as a cursor position.
bool ViewWindow::FindInBody(int from) {
    const std::u16string text = W16(body_->document()->toRawText());
    const std::u16string& needle = *host_.App().findText;
    if (from < 0 || static_cast<std::size_t>(from) > text.size()) return false;
    const std::size_t at = StrFind(needle, std::u16string_view(text).substr(static_cast<std::size_t>(from)),
                                   host_.App().settings.MatchCase);
    // StrFind counts from `from`, so the sum is the place in the whole text: 40 and 5 give 45, and
    // findPos_ becomes 46. A sum that reaches the end of the text means no match.
    if (static_cast<std::size_t>(from) + at >= text.size()) return false;
    const int start = from + static_cast<int>(at);
    QTextCursor match(body_->document());
    match.setPosition(start);
    match.setPosition(start + static_cast<int>(needle.size()), QTextCursor::KeepAnchor);
    body_->setTextCursor(match);
    body_->ensureCursorVisible();
    findPos_ = start + 1;
    return true;
}

// Searches from the cursor on. Without findInAllMails it wraps round once inside this mail; with
// it, the loop opens the following mails until a body or subject matches, the user declines to
// start over, or Esc is pressed.
void ViewWindow::Find(bool ask) {
    AppState& app = host_.App();
    if (app.current == kOutboxIndex || !item_) return;
    if (ask || !app.findText) {
        const QString selected = body_->textCursor().selectedText();
        // Selected text becomes the search text offered in the dialog.
        if (!selected.isEmpty()) app.findText = W16(selected);
        FindDialog dialog(app.findText, app.settings, this);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    if (!app.findText || app.findText->empty()) return;
    const QString shownText = Q(*app.findText);
    escapePressed_ = false;
    // Lives until Find returns, so every way out of the loop removes the filter.
    EscapeWatch watch(escapePressed_);
    for (;;) {
        const QTextCursor cursor = body_->textCursor();
        // If the selection still starts at the last match, go on one character later, so
        // overlapping matches are found too: "aa" in "aaa" matches at 0 and then at 1. If the user
        // has moved the cursor, start there.
        const int from = cursor.selectionStart() == findPos_ - 1 ? findPos_ : cursor.selectionStart();
        if (FindInBody(from)) return;
        if (!app.settings.findInAllMails) {
            if (FindInBody(0)) return;
            QMessageBox::information(this, QStringLiteral("Find"), QStringLiteral("\"%1\" not found").arg(shownText));
            return;
        }
        const MailItem* before = container_.get();
        NextMail();
        // NextMail returns nothing, so an unchanged container_ is the sign that no further mail
        // exists.
        if (container_.get() == before) {
            const auto answer = QMessageBox::question(this, QStringLiteral("Look up \"%1\"").arg(shownText),
                                                      QStringLiteral("Search completed!\nRedo from the start?"),
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) return;
            // Starting from -1 lets row 0 be found as well. If no row has a body, MoveToRow fails
            // and the search ends.
            const int first = MailListNextWithBody(host_.ListRows(), -1);
            if (!MoveToRow(first, false)) return;
        }
        // Lets waiting key events through; without it EscapeWatch would see no Esc while the loop
        // runs.
        QApplication::processEvents();
        // The filter also notes an Esc pressed in another window of the program; it ends the
        // search only while this window is active.
        if (escapePressed_ && isActiveWindow()) {
            ignoreNextClose_ = true;
            return;
        }
        // A match in the subject stops at this mail without selecting anything. The body is
        // searched on the next round, or by the next Find.
        if (app.settings.findInSubject && item_->Subject &&
            StrFind(*app.findText, *item_->Subject, app.settings.MatchCase) < item_->Subject->size())
            return;
    }
}

void ViewWindow::OpenPicked(const QString& text) {
    const UrlFound found = UrlFromSelection(W16(text));
    if (found.Kind == UrlKind::Web) {
        // The selection is reduced to its start before the address is opened, so the picked text
        // does not stay selected.
        QTextCursor collapsed = body_->textCursor();
        collapsed.setPosition(collapsed.selectionStart());
        body_->setTextCursor(collapsed);
        OpenLink(QUrl(Q(found.Url)));
    }
    if (found.Kind == UrlKind::Mail) {
        QTextCursor collapsed = body_->textCursor();
        collapsed.setPosition(collapsed.selectionStart());
        body_->setTextCursor(collapsed);
        // The view steps aside only when the edit window really opened.
        if (host_.ComposeFromPicked(found.Url)) hide();
    }
}

void ViewWindow::OpenLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto") {
        if (host_.ComposeFromPicked(W16(url.toString(QUrl::FullyEncoded)))) hide();
        return;
    }
    // Other schemes, such as file:, are ignored without a message, since the link comes from the
    // mail's own text.
    if (scheme != u"http" && scheme != u"https" && scheme != u"ftp") return;
    const auto launch = UrlLaunchCommand(W16(url.toString(QUrl::FullyEncoded)), host_.App().settings.URLApp);
    // No launch command means that nothing is started and no error is shown.
    if (!launch) return;
    if (launch->DesktopHandler) {
        QDesktopServices::openUrl(url);
        return;
    }
    QStringList arguments;
    // The arguments stay separate list entries, so a space in one does not split it.
    for (const std::u16string& argument : launch->Arguments) arguments << Q(argument);
    if (!ProgramStartDetached(Q(launch->Program), arguments)) Error(QStringLiteral("Display failed"));
}

void ViewWindow::CloseCommand() { close(); }

void ViewWindow::Compose(EditMode mode, bool replyAll) {
    if (!StillInBox()) return;
    // The box is checked through container_, but item_ is what is answered, so a reply to an
    // attached mail goes to that mail and not to the one around it.
    if (host_.ComposeFromView(mode, item_, viewMailBox_, replyAll)) hide();
}

void ViewWindow::AddressInfoCommand() {
    if (StillInBox()) host_.ShowAddressInfo(item_, viewMailBox_, this);
}

}  // namespace rorur
