// Opening the one edit window (new message, reply, reply to all, forward, an
// Outbox mail, a mailto: request), the external editor that may stand in for
// it, and the store-and-close request of Save All, the tray and a second start.
// The window and the editor belong to the composer, not to the item.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <string>

#include "store/mail_item.h"

#include "core/compose.h"

namespace rorur {

class Cycle;
class EditWindow;
class ExternalEditor;
class MainWindow;

enum class EditOpenResult {
    None,      // nothing opened (cancelled, or another edit is under way)
    Shown,     // the edit window is shown: the caller hides its own window
    External,  // an external editor works on the message; the caller stays
};

class Composer final : public QObject {
    Q_OBJECT
public:
    explicit Composer(MainWindow& main);
    ~Composer() override;

    // Opens the edit window on a message made by `mode` from `source`, which
    // belongs to the box `sourceBox` (-1: none).
    EditOpenResult Open(EditMode mode, const MailItemPtr& source, int sourceBox, bool replyAll = false);
    // A new message from a mailto: URL, a "-to" argument or an address list
    // (a link never attaches files, wherever it came from).
    EditOpenResult OpenFromText(const std::u16string& text);
    // Stores the open message in the Outbox without a question and closes its
    // window (Save All, the tray, a second start); false when it stays open.
    bool StoreAndClose();

    EditWindow* Window() const;
    bool EditorRunning() const { return editor_ != nullptr; }
    // Whether `item` is open in the edit window.
    bool IsOpen(const MailItem* item) const;

    // For the edit window.
    MainWindow& Main() { return main_; }
    // The row of a stored item in the Outbox list, as after a store.
    void ShowStored(const MailItemPtr& item, StoreResult result);
    // The window closed; `user`: by the user (the main window comes back).
    void WindowClosed(EditWindow* window, bool user);

private:
    bool PrepareItem(EditMode mode, const MailItemPtr& source, int sourceBox, bool replyAll, MailItemPtr& item);
    bool StartEditor(EditWindow* window);
    void EditorFinished();
    // Reads the editor's file into the item's body; false when it cannot.
    bool TakeEditorText();
    void DropEditor();

    MainWindow& main_;
    QPointer<EditWindow> window_;
    ExternalEditor* editor_ = nullptr;
    std::filesystem::path editFile_;
    std::filesystem::path exitFile_;
    bool opening_ = false;
};

}  // namespace rorur
