// The view window's commands on files and parts: Save as, the external
// viewer, the source view, deleting attachments, saving a part and opening
// an attached mail.
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "text/codepage.h"
#include "text/mail_parts.h"

#include "store/file_routines.h"
#include "store/mail_list.h"
#include "store/safe_file.h"

#include "ui/child_process.h"
#include "ui/qt_text.h"
#include "ui/view_window.h"

namespace rorur {
namespace {

// The steps are chained with &&, so a failed open or write skips Commit. The caller gets true only
// when opening, writing and committing all succeeded.
bool WriteViewText(const std::filesystem::path& path, WriteOpen how, std::u16string_view tmpl, const MailItem& item) {
    DurableWriter file;
    return file.Open(path, how) && WriteText(file, ViewSaveText(tmpl, item)) && file.Commit();
}

// toStdString gives UTF-8, so a name with letters outside ASCII reaches the file system as UTF-8
// bytes.
std::filesystem::path LocalPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

// The folder the save dialogs start in: where the user saved last.
QString& LastSaveFolder() {
    // Set on the first call and kept until the program ends. The reference lets AskSavePath store
    // a new folder, which all view windows then share.
    static QString folder = QDir::homePath();
    return folder;
}

// Returns an empty string when the user cancels, and the callers stop there. The folder moves only
// on a chosen path: picking /home/ann/docs/a.txt makes the next dialog start in /home/ann/docs,
// even if the write then fails.
QString AskSavePath(QWidget* parent, const QString& caption, const QString& name, const QString& filter) {
    const QString path = QFileDialog::getSaveFileName(parent, caption, QDir(LastSaveFolder()).filePath(name), filter);
    if (!path.isEmpty()) LastSaveFolder() = QFileInfo(path).absolutePath();
    return path;
}

}  // namespace

void ViewWindow::SaveAs() {
    if (!StillInBox()) return;
    const QString path =
        AskSavePath(this, QStringLiteral("Save as"), Q(ViewSaveAsName(*item_)), QStringLiteral("Text Files (*.txt)"));
    if (path.isEmpty()) return;
    const AppState& app = host_.App();
    // Events run while the dialog is open, so the mail can have left its box since StillInBox. The
    // lookup uses container_, because an attached mail shown as item_ is not itself in the box.
    if (!MailBoxContains(app.table[viewMailBox_], container_.get()) ||
        !WriteViewText(LocalPath(path), WriteOpen::Replace, kSaveAsTemplate, *item_))
        Error(QStringLiteral("Save File error"));
}

bool ViewExternalRun(const AppState& app, const MailItem& item) {
    const std::filesystem::path file = ViewExternalPath(app);
    if (!WriteViewText(file, WriteOpen::Fresh, app.settings.ViewFileHeader, item)) return false;
    // A viewer from the settings comes first. Without one, the desktop's own handler for the file
    // opens it. The result tells only whether the start worked, as the program runs on its own.
    if (const auto launch = ViewExternalLaunch(app.settings, file)) {
        QStringList arguments;
        for (const std::u16string& argument : launch->Arguments) arguments << Q(argument);
        return ProgramStartDetached(Q(launch->Program), arguments);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void ViewWindow::ExternalViewer() {
    if (!StillInBox()) return;
    if (!ViewExternalRun(host_.App(), *item_)) {
        Error(QStringLiteral("Display failed"));
        return;
    }
    // Reached only after a successful start, so on a failure the mail stays on screen.
    if (host_.App().settings.ViewAppClose) close();
}

void ViewWindow::ViewSource() {
    if (StillInBox()) Display(item_, kMailBodySource);
}

void ViewWindow::ViewText() {
    if (StillInBox()) Display(item_, kMailBodyDecoded);
}

void ViewWindow::DeleteAttach() {
    if (!StillInBox()) return;
    const auto answer = QMessageBox::warning(this, QStringLiteral("Delete"), QStringLiteral("Delete attached files?"),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Checked after the question, as things can change while it is open. A mail opened from an
    // attachment has item_ different from container_ and is left alone.
    if (answer != QMessageBox::Yes || item_ != container_ ||
        !MailBoxContains(host_.App().table[viewMailBox_], container_.get()))
        return;
    MailItem& item = *item_;
    // The stripping works on copies, so the mail keeps its old body and headers unless
    // MultipartStripAttachments returns true.
    std::optional<std::u16string> body = WideOf(item.Body);
    std::optional<std::u16string> contentType = item.ContentType, encoding = item.Encoding, attach = item.Attach;
    if (MultipartStripAttachments(body, contentType, encoding, attach)) {
        if (body) item.Body = *body;
        else item.Body.reset();
        item.ContentType = std::move(contentType);
        item.Encoding = std::move(encoding);
        item.Attach = std::move(attach);
        // The fields are all set before the host is told and the mail is shown again, so neither
        // sees a half-changed mail.
        host_.ViewShowedMail(item);
        Display(item_, kMailBodyDecoded);
    }
}

void ViewWindow::SaveAttachment(std::size_t index) {
    // The index was stored in a menu item when the menu was built, so it is checked against the
    // present parts_.
    if (!StillInBox() || index >= parts_.size() || !item_->Body) return;
    const MimePart& part = parts_[index];
    // Bytes, name and filter are taken before the dialog, and nothing after it reads the part. A
    // change of parts_ while the dialog is open therefore does no harm.
    const std::string bytes = MimePartDecode(part, item_->Body->Wide());
    const PartSaveName name = PartSaveNameMake(part);
    QString filter;
    // Extension pdf gives "*.pdf;;*.*", where ";;" separates two filters. Without an extension the
    // filter stays empty.
    if (!name.Extension.empty()) filter = QStringLiteral("*.%1;;*.*").arg(Q(name.Extension));
    const QString path = AskSavePath(this, QStringLiteral("Save attachment"), Q(name.Name), filter);
    if (path.isEmpty()) return;
    if (!SaveBytesWrite(LocalPath(path), bytes)) Error(QStringLiteral("Save File error"));
}

void ViewWindow::OpenAttachedMail(std::size_t index) {
    if (!StillInBox() || index >= parts_.size() || !item_->Body) return;
    // Decoded into its own string first, because Display below replaces the mail the part came
    // from.
    const std::string raw = MimePartDecode(parts_[index], item_->Body->Wide());
    auto attached = std::make_shared<MailItem>();
    const Settings& settings = host_.App().settings;
    MailFillOptions options;
    options.date.DateFormat = settings.DateFormat;
    options.date.TimeFormat = settings.TimeFormat;
    options.date.LocalOffset = LocalOffsetCompute(settings.TimeZone, std::time(nullptr));
    const std::u16string size = StrToWide(std::to_string(raw.size()));
    MailItemFill(*attached, raw, &size, options);
    // This mail is built from a part and not loaded from a box, so its state is set here by hand.
    attached->complete = true;
    attached->status = MailStatus::Read;
    attached->mark = MailMark::Read;
    // The commands on parts return early without a Body, so even an empty mail gets one.
    if (!attached->Body) attached->Body.emplace();
    plainForThisMail_.reset();
    Display(attached, kMailBodyDecoded);
}

}  // namespace rorur
