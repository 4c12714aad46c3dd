/*
 * Shows a mail in its own window and keeps the main window informed through ViewHost. ShowMail
 * records the mail of the list, then Display decodes the item, picks the part to show and passes
 * it to ShowText. Display also works for an attached mail, which is why item_ and container_ can
 * differ: text and header come from item_, list and box checks use container_. Closing goes
 * through closeEvent, which reports to the host once.
 */
#include "ui/view_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "text/mail_parts.h"

#include "store/mail_list.h"

#include "ui/icons.h"
#include "ui/mail_text_view.h"
#include "ui/qt_text.h"
#include "ui/setting_font.h"

namespace rorur {
namespace {

QString ShownLines(std::u16string_view text) {
    QString shown = Q(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

}  // namespace

ViewWindow::ViewWindow(ViewHost& host, QWidget* parent) : QMainWindow(parent), host_(host) {
    // The window deletes itself on closing, so it must be created with new and no pointer to it
    // may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Mail View"));
    setWindowIcon(Icon(IconId::OpenMail));
    resize(760, 600);
    const Settings& settings = host_.App().settings;

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    header_ = new QLabel(central);
    header_->setTextFormat(Qt::PlainText);
    header_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header_->setMargin(4);
    // With an ignored width, a long subject or recipient line cannot force the window wider.
    header_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (!settings.LvFontName.empty())
        header_->setFont(SettingFont(settings.LvFontName, settings.LvFontSize, QApplication::font()));
    body_ = new MailTextView(central);
    body_->setFont(SettingFont(settings.FontName, settings.FontSize, QApplication::font()));
    body_->setLineWrapMode(settings.viewWordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    layout->addWidget(header_);
    layout->addWidget(body_, 1);
    setCentralWidget(central);
    statusBar()->setSizeGripEnabled(true);

    // Must come before the connection to copy_ below, which is null until the actions exist.
    CreateActions();
    connect(body_, &MailTextView::NextUnreadAsked, this, &ViewWindow::NextUnreadMail);
    connect(body_, &MailTextView::TextPicked, this, &ViewWindow::OpenPicked);
    connect(body_, &QTextBrowser::anchorClicked, this, &ViewWindow::OpenLink);
    // A link shows where it really goes before it is followed.
    connect(body_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, [this](const QUrl& url) {
        if (url.isEmpty()) statusBar()->clearMessage();
        else statusBar()->showMessage(url.toDisplayString());
    });
    connect(body_, &QTextEdit::copyAvailable, copy_, &QAction::setEnabled);
    body_->setFocus();
}

ViewWindow::~ViewWindow() = default;

void ViewWindow::ShowMail(const MailItemPtr& item, int mode) {
    if (!item || !item->Body) return;
    // The choice between plain and HTML lasts as long as the same mail stays open; showing it
    // again, for example as source, keeps the choice.
    if (item != container_) plainForThisMail_.reset();
    container_ = item;
    Display(item, mode);
}

void ViewWindow::Display(const MailItemPtr& item, int mode) {
    if (!item || !item->Body) return;
    item_ = item;
    mode_ = mode;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AppState& app = host_.App();
    // Remembers the box, because the main window may show another one by the time a command needs
    // it.
    viewMailBox_ = app.current;
    // Marked before the host is told, so that the redrawn row already shows the mail as read.
    ViewMarkRead(*item);
    host_.ViewShowedMail(*item);
    parts_.clear();
    const std::optional<std::u16string> body = WideOf(item->Body);
    const std::u16string text =
        MailBodyText({body, item->ContentType, item->Encoding, item->hasAttachments}, mode, parts_);
    bool html = false;
    shownPart_.reset();
    hasAlternative_ = false;
    std::u16string shown = text;
    // Only the decoded view chooses among the parts. The source view keeps the whole text, with no
    // shown part and no HTML switch. When no part is chosen, the text from MailBodyText stays.
    if (mode == kMailBodyDecoded) {
        // The user's switch for this mail goes before the general setting.
        const bool preferPlain = plainForThisMail_.value_or(app.settings.PreferPlainText);
        const ShownText choice = ShownTextChoose(parts_, preferPlain);
        shownPart_ = choice.Part;
        hasAlternative_ = choice.HasAlternative;
        html = choice.Html;
        if (choice.Part) shown = MimePartShownText(parts_[*choice.Part], *body);
    }
    RefreshHeader();
    // Runs after shownPart_ and parts_ are set for the new mail, since the menu items stand for
    // its other parts.
    RebuildAttachmentItems();
    ShowText(shown, html);
    // No cursor position equals findPos_ - 1 now, so the next search starts at the cursor and not
    // after a match in the previous mail.
    findPos_ = 0;
    QApplication::restoreOverrideCursor();
}

void ViewWindow::ShowText(const std::u16string& text, bool html) {
    htmlPartShown_ = html;
    HtmlSafety safety = HtmlSafety::Unchanged;
    if (!html) {
        body_->ShowPlain(ShownLines(text));
    } else {
        // The parts are looked up while the text is laid out; the mail shown
        // then is the one whose parts these are.
        const MailItemPtr item = item_;
        // The lookup holds its own copies: parts_ is cleared by the next Display, while the shared
        // item keeps the body alive.
        const std::vector<MimePart> parts = parts_;
        safety = body_->ShowHtml(text, [item, parts](const QString& id) -> std::optional<QByteArray> {
            const auto found = MimePartFindByContentId(parts, W16(id));
            if (!found || !item->Body) return std::nullopt;
            const std::string bytes = MimePartDecode(parts[*found], item->Body->Wide());
            return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        });
    }
    // ShowsHtml() is asked and not `html`, because HTML too long to lay out ends up as plain text
    // and has no pictures to load.
    const bool remote = body_->ShowsHtml() && HtmlHasRemoteContent(text);
    remotePictures_->setEnabled(remote);
    switchHtml_->setEnabled(hasAlternative_ && mode_ == kMailBodyDecoded);
    switchHtml_->setText(html ? QStringLiteral("Show &plain text") : QStringLiteral("Show &HTML"));
    if (safety == HtmlSafety::TooLarge)
        statusBar()->showMessage(QStringLiteral("The HTML text is too long to lay out: its text is shown plain"));
    else if (remote) statusBar()->showMessage(QStringLiteral("Pictures on the network were not loaded"));
    else statusBar()->clearMessage();
}

void ViewWindow::RefreshHeader() {
    const AppState& app = host_.App();
    setWindowTitle(Q(ViewTitle(app, app.current, *item_)));
    header_->setText(ShownLines(ViewHeaderSummary(app, app.current, *item_)));
}

// Looks for container_, since an attached mail is not itself in the box. The index is checked
// first because the table may have changed since the mail was shown.
bool ViewWindow::StillInBox() {
    AppState& app = host_.App();
    if (viewMailBox_ >= 0 && viewMailBox_ < app.table.Count() &&
        MailBoxContains(app.table[viewMailBox_], container_.get()))
        return true;
    Error(QStringLiteral("No Mail in the list"));
    return false;
}

void ViewWindow::Error(const QString& text) { QMessageBox::critical(this, QStringLiteral("Error"), text); }

void ViewWindow::CloseQuietly() {
    // Set before close(), so that closeEvent does not report a second time and bring the main
    // window back. Clearing ignoreNextClose_ keeps a pending Esc from refusing this close.
    closing_ = true;
    host_.ViewClosed(false);
    ignoreNextClose_ = false;
    close();
}

void ViewWindow::closeEvent(QCloseEvent* event) {
    // Swallows the one close request that comes from the Esc that ended a search.
    if (ignoreNextClose_) {
        ignoreNextClose_ = false;
        event->ignore();
        return;
    }
    if (!closing_) {
        closing_ = true;
        host_.ViewClosed(true);
    }
    event->accept();
}

void ViewWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // When the window becomes active again, a leftover request to ignore a close is dropped, so
    // that it cannot swallow a later, intended one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ignoreNextClose_ = false;
        body_->setFocus();
    }
}

}  // namespace rorur
