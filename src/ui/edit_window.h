// The window a message is written in: a menu and tool bar, three summary lines
// of its header fields and the text. It works on one item that becomes (or
// already is) an Outbox entry; leaving it stores the message in the Outbox
// (and sends it, for "Send now") or drops the changes.
#pragma once

#include <QMainWindow>

#include "store/mail_item.h"

class QAction;
class QLabel;
class QPlainTextEdit;

namespace rorur {

class Composer;

class EditWindow final : public QMainWindow {
    Q_OBJECT
public:
    EditWindow(Composer& composer, MailItemPtr item);
    ~EditWindow() override;

    const MailItemPtr& Item() const { return item_; }
    QPlainTextEdit* Text() const { return text_; }
    QLabel* Summary() const { return summary_; }

    // Stores the message in the Outbox. `fromEditor`: the body was already
    // taken from the external editor's file. `silent`: no question or dialog.
    bool Store(bool fromEditor, bool silent);
    // After a successful store: closes without a question; sends when asked.
    void Finish(bool send, bool silent);
    // The store-and-close request: true when the window closed.
    bool StoreAndClose(bool silent);
    // Title and summary from the item's fields.
    void RefreshHeader();
    // The text of the text area from the item's body, marked unchanged.
    void ShowBody();

    void SendNow();
    void SaveToOutbox();
    void Property();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    QAction* AddAction(QMenu* menu, const QString& text, const QKeySequence& key, void (EditWindow::*slot)());
    void ToggleWordWrap();
    void PasteFromFile();

    Composer& composer_;
    MailItemPtr item_;
    QLabel* summary_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QAction* wordWrap_ = nullptr;
    bool finished_ = false;
};

}  // namespace rorur
