/*
 * Shows one mail at a time, as plain text or as HTML cleaned by HtmlMakeSafe, and decides picture
 * by picture what the layout may load. ShowPlain and ShowHtml start each mail on a new document
 * and reset the permission for network pictures. Once LoadRemotePictures grants it, the layout's
 * calls to loadResource start the downloads, RemoteFinished stores the bytes, and Reshow lays the
 * same source out again so that loadResource finds them. Keys and double clicks become signals for
 * the owner to act on.
 */
#include "ui/mail_text_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTimer>

#include "ui/qt_text.h"

namespace rorur {
namespace {

// A picture from the network larger than this is not shown.
constexpr qint64 kRemotePictureMax = 8 * 1024 * 1024;
// The pause between a double click and opening what it picked, so that the
// selection is seen first.
constexpr int kPickDelayMs = 100;

bool IsDelimiter(QChar c) {
    return c.isSpace() || c == u'"' || c == u'(' || c == u')' || c == u'<' || c == u'>' || c == QChar(0x2029) ||
           c == u'\u00ab' || c == u'\u00bb';
}

// The bytes of a "data:" URL; none when it is not one or holds no picture.
std::optional<QByteArray> DataUrlBytes(const QUrl& url) {
    // For "data:image/png;base64,AAAA" this leaves "image/png;base64,AAAA"; the comma at index 16
    // parts the head from the data.
    const QByteArray text = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = text.indexOf(',');
    if (comma < 0) return std::nullopt;
    // Only the head is lowered for the comparisons, as the case of base64 data carries meaning.
    const QByteArray head = text.left(comma).toLower();
    if (!head.startsWith("image/")) return std::nullopt;
    // Percent escapes are undone first, because base64 characters such as + may be written as %2B.
    const QByteArray data = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    return head.endsWith(";base64") ? QByteArray::fromBase64(data) : data;
}

}  // namespace

QString PickedToken(const QString& text, int position, int* start) {
    // A position equal to the size is valid: it is the cursor behind the last character. In "go
    // (abc) now" position 5 grows to the range 4 to 7, giving "abc" and start 4. Between two
    // delimiters the result is empty.
    if (position < 0 || position > text.size()) return {};
    int from = position, to = position;
    while (from > 0 && !IsDelimiter(text[from - 1])) --from;
    while (to < text.size() && !IsDelimiter(text[to])) ++to;
    if (start) *start = from;
    return text.mid(from, to - from);
}

MailTextView::MailTextView(QWidget* parent) : QTextBrowser(parent) {
    // Keeps the browser from following a clicked link and replacing the mail with its target.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
}

void MailTextView::FreshDocument() {
    // The first document belongs to the editor, which deletes it itself.
    QTextDocument* old = document()->parent() == this ? document() : nullptr;
    auto* fresh = new QTextDocument(this);
    fresh->setDefaultFont(font());
    // Undo is a property of the document, so the constructor's setting does not reach a new one.
    fresh->setUndoRedoEnabled(false);
    setDocument(fresh);
    // Deleted only after the editor has switched to the new document.
    delete old;
    // The editor's cursor carries its format over to the new document.
    setCurrentCharFormat(QTextCharFormat());
}

void MailTextView::ShowPlain(const QString& text) {
    // The flags cleared below also make RemoteFinished drop downloads still under way for the mail
    // before.
    FreshDocument();
    html_ = false;
    remoteAllowed_ = false;
    parts_ = nullptr;
    source_.clear();
    setPlainText(text);
    moveCursor(QTextCursor::Start);
}

HtmlSafety MailTextView::ShowHtml(const std::u16string& html, PartLookup parts) {
    HtmlSafeText safe = HtmlMakeSafe(html);
    // The mail then counts as plain text: ShowsHtml() is false and LoadRemotePictures() does
    // nothing.
    if (safe.Safety == HtmlSafety::TooLarge) {
        ShowPlain(Q(safe.Text));
        return safe.Safety;
    }
    FreshDocument();
    // This state must be in place before setHtml, since the layout asks loadResource for pictures.
    // Clearing requested_ also lets RemoteFinished tell replies of an earlier mail by their URL.
    html_ = true;
    remoteAllowed_ = false;
    parts_ = std::move(parts);
    fetched_.clear();
    requested_.clear();
    source_ = Q(safe.Text);
    setHtml(source_);
    moveCursor(QTextCursor::Start);
    return safe.Safety;
}

void MailTextView::LoadRemotePictures() {
    if (!html_ || remoteAllowed_) return;
    remoteAllowed_ = true;
    // Made on first use. loadResource reaches network_ only when remoteAllowed_ is set, and Reshow
    // runs after this block, so the pointer is set by then.
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        // Redirects are followed, but not from https to http.
        network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        connect(network_, &QNetworkAccessManager::finished, this, &MailTextView::RemoteFinished);
    }
    Reshow();
}

void MailTextView::Reshow() {
    // Setting the HTML again moves the view to the top, so the position is put back afterwards.
    const int scrolled = verticalScrollBar()->value();
    setHtml(source_);
    verticalScrollBar()->setValue(scrolled);
}

QVariant MailTextView::loadResource(int type, const QUrl& url) {
    // Pictures only: a style sheet, even one of the mail's own parts, could
    // hold rules beyond what HtmlMakeSafe lets the layout match.
    if (type != QTextDocument::ImageResource) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == u"cid" && parts_) {
        if (auto bytes = parts_(url.path(QUrl::FullyDecoded))) return *bytes;
        return {};
    }
    if (scheme == u"data") {
        if (auto bytes = DataUrlBytes(url)) return *bytes;
        return {};
    }
    if (!remoteAllowed_ || (scheme != u"http" && scheme != u"https")) return {};
    if (auto found = fetched_.find(url); found != fetched_.end()) return found.value();
    // One request per URL for each mail, however often the layout asks. A failed one stays in the
    // set and is not tried again until ShowHtml clears it.
    if (!requested_.contains(url)) {
        requested_.insert(url);
        QNetworkReply* reply = network_->get(QNetworkRequest(url));
        // Passing the limit aborts the reply, which then finishes with an error, so RemoteFinished
        // does not store the part received.
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kRemotePictureMax) reply->abort();
        });
    }
    return {};
}

void MailTextView::RemoteFinished(QNetworkReply* reply) {
    // Scheduled first so that the early returns below free the reply too.
    reply->deleteLater();
    if (!html_ || !remoteAllowed_ || reply->error() != QNetworkReply::NoError) return;
    // The URL as first asked for, even after a redirect, because that is the key loadResource
    // looks up.
    const QUrl url = reply->request().url();
    if (!requested_.contains(url)) return;  // a request of a mail shown before
    fetched_.insert(url, reply->readAll());
    Reshow();
}

void MailTextView::ScrollLines(int lines) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + lines * verticalScrollBar()->singleStep());
}

void MailTextView::ScrollColumns(int columns) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + columns * horizontalScrollBar()->singleStep());
}

bool MailTextView::PageDown() {
    QScrollBar* bar = verticalScrollBar();
    // Also true for a text that fits the view, where value and maximum are both 0.
    if (bar->value() >= bar->maximum()) return false;
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    return true;
}

void MailTextView::PageUp() { verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); }

void MailTextView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->text() == QString(QChar(0x3000))) {
        const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        // PageDown() does the scrolling inside the condition: plain Space turns a page and asks
        // for the next unread mail only when there was none to turn. Ctrl+Space asks at once.
        // Ctrl+Shift+Space does nothing but is still consumed.
        if (mods == Qt::ControlModifier || (mods == Qt::NoModifier && !PageDown())) emit NextUnreadAsked();
        else if (mods == Qt::ShiftModifier) PageUp();
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void MailTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class selects a word first; the wider selection below replaces it, unless the token
    // is empty.
    QTextBrowser::mouseDoubleClickEvent(event);
    const QTextCursor at = cursorForPosition(event->position().toPoint());
    const QTextBlock block = at.block();
    int start = 0;
    // The cursor counts from the start of the document, the token from the start of its block:
    // position 105 in a block at 100 is 5. The block position is added back for the selection.
    const QString token = PickedToken(block.text(), at.position() - block.position(), &start);
    if (token.isEmpty()) return;
    QTextCursor selection(document());
    selection.setPosition(block.position() + start);
    selection.setPosition(block.position() + start + static_cast<int>(token.size()), QTextCursor::KeepAnchor);
    setTextCursor(selection);
    // The token is copied into the call, and the timer is tied to this view, so it does not fire
    // once the view is gone.
    QTimer::singleShot(kPickDelayMs, this, [this, token] { emit TextPicked(token); });
}

}  // namespace rorur
