// The body of the view window: plain text, or an HTML text shown safely. It
// never loads anything by itself: pictures of the mail's own parts ("cid:")
// and inline "data:" pictures are shown, pictures on the network only after
// the user asked for them for this mail, and nothing else (no style sheets,
// no local files, no scripts, which a text browser does not run anyway).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

#include "text/html_safe.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace rorur {

class MailTextView final : public QTextBrowser {
    Q_OBJECT
public:
    // The bytes of the part with that Content-ID; none when the mail has none.
    using PartLookup = std::function<std::optional<QByteArray>(const QString& contentId)>;

    explicit MailTextView(QWidget* parent = nullptr);

    void ShowPlain(const QString& text);
    // Shows the HTML made safe to lay out (HtmlMakeSafe); one too long for
    // that is shown as its plain text.
    HtmlSafety ShowHtml(const std::u16string& html, PartLookup parts);
    bool ShowsHtml() const { return html_; }
    // Fetches the pictures on the network that the shown HTML names.
    void LoadRemotePictures();
    bool RemoteAllowed() const { return remoteAllowed_; }

    // Scrolls by lines (negative: up) or by pages; false when the view was on
    // its last page already.
    void ScrollLines(int lines);
    void ScrollColumns(int columns);
    bool PageDown();
    void PageUp();

signals:
    // A double click picked this text (the run of characters around the
    // click up to blanks, quotes, brackets).
    void TextPicked(const QString& text);
    // Space on the last page; Ctrl+Space.
    void NextUnreadAsked();

protected:
    QVariant loadResource(int type, const QUrl& url) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Every mail gets a document of its own and a cursor without format: the
    // cursor of the last mail would give the format where it stood (a
    // heading's, say) to a plain text set after it, and an HTML text leaves
    // its frame format and resources on the document.
    void FreshDocument();
    void RemoteFinished(QNetworkReply* reply);
    void Reshow();

    bool html_ = false;
    bool remoteAllowed_ = false;
    QString source_;
    PartLookup parts_;
    QNetworkAccessManager* network_ = nullptr;
    QHash<QUrl, QByteArray> fetched_;
    QSet<QUrl> requested_;
};

// The token of `text` around `position` as a double click picks it for a
// link: the run of characters that are no blank, quote or bracket.
QString PickedToken(const QString& text, int position, int* start = nullptr);

}  // namespace rorur
