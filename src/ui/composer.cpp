/*
 * Takes one message at a time from its creation to the close of its edit window. Open has
 * PrepareItem build the item, gives it to a new EditWindow, and either shows that window or hides
 * it while an external editor works on a file. The editor's text comes back through editFile_ into
 * the item's body, and the window then stores the item. While editor_ is set, a process is being
 * polled and no other message can be opened. WindowClosed releases the window, the editor and the
 * file.
 */
#include "ui/composer.h"

#include <QDesktopServices>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <fstream>
#include <signal.h>
#include <string>

#include "text/body_text.h"
#include "text/mailto.h"

#include "core/cycle.h"
#include "core/edit_file.h"

#include "ui/child_process.h"
#include "ui/compose_util.h"
#include "ui/edit_window.h"
#include "ui/mail_list_model.h"
#include "ui/mail_property_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

constexpr int kEditorPollMs = 100;
constexpr char kIncompleteForward[] = "The message you are forwarding may be incomplete.\nProceed to forward anyway?";

bool ShiftHeld() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }

// The editor's text with the line ends of this system.
std::u16string EditorFileText(const MailItem& item) {
    std::u16string text = EditShownBody(item);
    std::u16string out;
    out.reserve(text.size());
    // Drops a CR only when an LF follows: CR LF becomes LF, while a lone CR, also one at the very
    // end, is kept.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) out += text[i];
    return out;
}

}  // namespace

// The program an external editor runs as: started detached (it may outlive
// this program) and polled for its end.
class ExternalEditor final : public QObject {
public:
    // The timer runs from here on, but it fires only from the event loop, so StartEditor still
    // connects to it in time.
    ExternalEditor(qint64 pid, QObject* parent) : QObject(parent), pid_(pid), poll_(new QTimer(this)) {
        poll_->start(kEditorPollMs);
    }
    QTimer* Poll() const { return poll_; }
    // A detached editor is not our child: it is gone when no process has its
    // id, or when only its zombie is left for a parent that does not reap.
    bool Running() const {
        // Signal 0 only tests whether the process exists; EPERM means that it does, under another
        // user.
        if (::kill(static_cast<pid_t>(pid_), 0) != 0 && errno != EPERM) return false;
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        // The state letter follows the name in parentheses, and the name may itself hold a ')',
        // hence the search from the end. In "812 (vi) Z 1" the last ')' is at 7, so position 9
        // holds the Z and the editor counts as ended.
        const std::size_t close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
    }

private:
    qint64 pid_;
    QTimer* poll_;
};

Composer::Composer(MainWindow& main) : QObject(&main), main_(main), exitFile_(EditFilePath(main.App())) {}

// The editor's file goes at exit, also one a crash left behind. A window
// still open goes with the composer it reports to.
Composer::~Composer() {
    // Deleted without a close event: no question is asked and WindowClosed is not called.
    delete window_.data();
    std::error_code ignored;
    if (!editFile_.empty()) std::filesystem::remove(editFile_, ignored);
    std::filesystem::remove(exitFile_, ignored);
}

EditWindow* Composer::Window() const { return window_; }

// Compares pointers, so a copy of the open item does not count as open.
bool Composer::IsOpen(const MailItem* item) const {
    const EditWindow* window = window_.data();
    return window != nullptr && window->Item().get() == item;
}

// Existing hands out the source itself, so the edit works on that very item; the other modes make
// a new one and ask for its properties. False means that nothing is to be opened.
bool Composer::PrepareItem(EditMode mode, const MailItemPtr& source, int sourceBox, bool replyAll, MailItemPtr& item) {
    AppState& app = main_.App();
    bool quoteOffered = false;
    switch (mode) {
    case EditMode::Existing:
        item = source;
        return item != nullptr;
    case EditMode::New:
        item = ComposeNew(source.get());
        main_.raise();
        break;
    case EditMode::Reply:
        if (!source) return false;
        item = ComposeReply(app, *source, sourceBox, replyAll);
        quoteOffered = source->Body.has_value();
        break;
    case EditMode::Forward:
        if (!source) return false;
        item = ComposeForward(app, *source, sourceBox);
        if (!source->complete &&
            !AskYesNoBox(&main_, QString::fromLatin1(kIncompleteForward), QStringLiteral("Rorur"), false, false))
            return false;
        break;
    }
    MailPropertyDialog dialog(app, *item, quoteOffered, &main_);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The body comes after the dialog, which decides about the quote; a forward takes the text in
    // any case.
    ComposeBody(app, *item, source.get(), mode, mode == EditMode::Forward || dialog.Quote());
    return true;
}

EditOpenResult Composer::Open(EditMode mode, const MailItemPtr& source, int sourceBox, bool replyAll) {
    // PrepareItem runs modal dialogs, whose event loops can bring in a second request.
    if (opening_) return EditOpenResult::None;
    if (window_) {
        if (editor_) return EditOpenResult::None;
        window_->show();
        window_->raise();
        window_->activateWindow();
        window_->close();
        // The old window clears window_ while it closes. If it is still set, the user kept that
        // edit, and the new request is dropped.
        if (window_) return EditOpenResult::Shown;
    }
    // Read before the dialogs, as the key may be up again by the time they end.
    const bool shift = ShiftHeld();
    opening_ = true;
    MailItemPtr item;
    const bool prepared = PrepareItem(mode, source, sourceBox, replyAll, item);
    opening_ = false;
    if (!prepared) return EditOpenResult::None;

    auto* window = new EditWindow(*this, item);
    window_ = window;
    // Shift reverses the setting: with editorFirst on, a plain open goes to the editor and one
    // with Shift to the window.
    const bool external = main_.App().settings.editorFirst ? !shift : shift;
    if (external && StartEditor(window)) return EditOpenResult::External;
    window->show();
    window->raise();
    window->activateWindow();
    return EditOpenResult::Shown;
}

EditOpenResult Composer::OpenFromText(const std::u16string& text) {
    if (opening_ || text.empty()) return EditOpenResult::None;
    const MailtoFields fields = MailtoParse(text);
    auto request = std::make_shared<MailItem>();
    MailtoFill(fields, *request);
    return Open(EditMode::New, request, -1);
}

bool Composer::StoreAndClose() {
    EditWindow* window = window_;
    if (!window) return true;
    if (editor_) {
        // Read before the editor is dropped, so that after a failed read it is still polled.
        if (!TakeEditorText()) return false;
        DropEditor();
        // The body is already in the item; the first true keeps the hidden window's older text
        // from replacing it.
        if (!window->Store(true, true)) return false;
        window->Finish(false, true);
        return true;
    }
    return window->StoreAndClose(true);
}

void Composer::ShowStored(const MailItemPtr& item, StoreResult result) {
    AppState& app = main_.App();
    if (result == StoreResult::Appended && app.current == kOutboxIndex) {
        main_.Model().AppendNewItems();
        main_.TheCycle().RefreshStatusBar(nullptr);
    }
    if (app.settings.showOutboxOnSave && app.current != kOutboxIndex) main_.ShowMailBox(kOutboxIndex);
    // Tested anew, because ShowMailBox may just have switched to the Outbox.
    if (app.current == kOutboxIndex) {
        main_.SelectOnlyRow(*item);
        main_.show();
        main_.raise();
        main_.activateWindow();
    }
}

void Composer::WindowClosed(EditWindow* window, bool user) {
    if (window_ != window) return;
    // Cleared by hand because the window is deleted only later, while Open tests window_ right
    // after close().
    window_ = nullptr;
    DropEditor();
    if (!editFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(editFile_, ignored);
        editFile_.clear();
    }
    if (user) {
        main_.show();
        main_.raise();
        main_.activateWindow();
    }
}

// True only when an editor process is being polled; after false, Open shows the window.
bool Composer::StartEditor(EditWindow* window) {
    const AppState& app = main_.App();
    editFile_ = EditFilePath(app);
    if (!EditFileWrite(editFile_, EditorFileText(*window->Item()))) return false;
    const QString file = QString::fromStdString(editFile_.string());
    if (app.settings.EditApp.empty()) {
        // The desktop's handler for the file type gives no process to wait
        // for: the window stays and takes the file's text whenever it is saved.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return false;
        // The watcher belongs to the window and ends with it.
        auto* watcher = new QFileSystemWatcher({file}, window);
        connect(watcher, &QFileSystemWatcher::fileChanged, window, [this, window, watcher, file] {
            if (auto text = EditFileRead(editFile_)) {
                window->Text()->setPlainText(ToShownLines(*text));
                // setPlainText resets the flag; without this, closing would discard the editor's
                // text unasked.
                window->Text()->document()->setModified(true);
            }
            if (!watcher->files().contains(file)) watcher->addPath(file);  // editors that replace the file
        });
        return false;
    }
    QStringList arguments;
    const std::optional<std::u16string> cmdLine =
        app.settings.EditAppCmdLine.empty() ? std::nullopt : std::optional(app.settings.EditAppCmdLine);
    for (const std::u16string& argument : CommandLineArguments(cmdLine, W16(file))) arguments << Q(argument);
    qint64 pid = 0;
    if (!ProgramStartDetached(Q(app.settings.EditApp), arguments, &pid) || pid <= 0) {
        std::error_code ignored;
        std::filesystem::remove(editFile_, ignored);
        return false;
    }
    editor_ = new ExternalEditor(pid, this);
    connect(editor_->Poll(), &QTimer::timeout, this, [this] {
        if (editor_ && !editor_->Running()) EditorFinished();
    });
    window->hide();
    return true;
}

bool Composer::TakeEditorText() {
    EditWindow* window = window_;
    const std::optional<std::u16string> text = EditFileRead(editFile_);
    if (!window || !text) return false;
    EditStoreBody(main_.App().settings, *window->Item(), ToStoredLines(Q(*text)));
    return true;
}

void Composer::DropEditor() {
    if (!editor_) return;
    editor_->Poll()->stop();
    // Deleted later, as EditorFinished runs inside the timeout signal of a timer that the editor
    // owns.
    editor_->deleteLater();
    editor_ = nullptr;
}

void Composer::EditorFinished() {
    DropEditor();
    EditWindow* window = window_;
    if (!window) return;
    const bool read = TakeEditorText();
    std::error_code ignored;
    std::filesystem::remove(editFile_, ignored);
    if (read && window->Store(true, false)) {
        window->Finish(false, false);
        return;
    }
    // After a failed read or store the message stays open here, with the body as the item now
    // holds it.
    window->ShowBody();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace rorur
