// The view window: one received or kept mail at a time, with its header
// summary, its text (plain, or HTML shown safely) and every other part as an
// item of the Edit menu. From it the user moves through the mail list,
// searches, saves, opens links and hands the mail to an external viewer.
// At most one exists; the main window hides while it is open.
#pragma once

#include <QMainWindow>
#include <optional>
#include <vector>

#include "text/multipart.h"

#include "store/mail_item.h"

#include "core/app_state.h"
#include "core/compose.h"
#include "core/mail_view.h"

class QAction;
class QLabel;
class QMenu;

namespace rorur {

class MailTextView;

// What the view window needs of the main window.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual AppState& App() = 0;
    // The rows of the mail list in the order shown, and the item of a row.
    virtual const MailRows& ListRows() const = 0;
    virtual MailItemPtr ListItemAt(int row) const = 0;
    // Makes `row` the only selected row, focused and scrolled into view.
    virtual void ListSelectOnly(int row) = 0;
    // A mail was shown (its row and the status bar are redrawn).
    virtual void ViewShowedMail(const MailItem& item) = 0;
    // The view moved to the next unread mail (the new-mail picture goes).
    virtual void ViewMovedToUnread() = 0;
    // Shows the box at `index` in the main window.
    virtual void ShowBoxFromView(int index) = 0;
    // The view window closes; `showMain`: the main window comes back.
    virtual void ViewClosed(bool showMain) = 0;
    // The edit window for a reply (to all) or a forward of `source` of the
    // box `box`, or for a message to an address or mailto: URL picked in a
    // mail; true when it is shown (the view window then steps aside).
    virtual bool ComposeFromView(EditMode mode, const MailItemPtr& source, int box, bool replyAll) = 0;
    virtual bool ComposeFromPicked(const std::u16string& text) = 0;
    // The address information of the mail's sender and recipients.
    virtual void ShowAddressInfo(const MailItemPtr& item, int box, QWidget* parent) = 0;
};

class ViewWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewWindow(ViewHost& host, QWidget* parent = nullptr);
    ~ViewWindow() override;

    // Shows `item` (mode kMailBodyDecoded or kMailBodySource); nothing for an
    // item without a body.
    void ShowMail(const MailItemPtr& item, int mode);
    const MailItemPtr& ShownItem() const { return item_; }
    // Searches the shown text (and the following mails with findInAllMails);
    // `ask`: the Find dialog comes first.
    void Find(bool ask);
    // Closes without bringing the main window back (the program ends, or
    // the memory runs short).
    void CloseQuietly();

    MailTextView* Body() const { return body_; }
    QLabel* Header() const { return header_; }
    QMenu* EditMenu() const { return editMenu_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // view_window_menus.cpp
    void CreateActions();
    QAction* AddCommand(QMenu* menu, const QString& text, const QList<QKeySequence>& keys, void (ViewWindow::*slot)());
    void RebuildAttachmentItems();
    void UpdateEnabling();

    // view_window.cpp
    // Shows `item` without changing the mail of the list it belongs to.
    void Display(const MailItemPtr& item, int mode);
    void ShowText(const std::u16string& text, bool html);
    void RefreshHeader();
    bool StillInBox();
    void Error(const QString& text);

    // view_window_commands.cpp
    void PreviousMail();
    void NextMail();
    void NextUnreadMail();
    bool MoveToRow(int row, bool unread);
    void ScrollUp();
    void ScrollDown();
    void ScrollLeft();
    void ScrollRight();
    void Swallow() {}
    void ToggleWordWrap();
    void ToggleShowDate();
    void TogglePreferPlain();
    void SwitchHtml();
    void LoadRemotePictures();
    void CopySelection();
    void SelectAllText();
    void FindAsk();
    void FindNext();
    bool FindInBody(int from);
    void OpenPicked(const QString& text);
    void OpenLink(const QUrl& url);
    void CloseCommand();
    void Compose(EditMode mode, bool replyAll);
    void ReplyCommand() { Compose(EditMode::Reply, false); }
    void ReplyAllCommand() { Compose(EditMode::Reply, true); }
    void ForwardCommand() { Compose(EditMode::Forward, false); }
    void AddressInfoCommand();

    // view_window_files.cpp
    void SaveAs();
    void ExternalViewer();
    void ViewSource();
    void ViewText();
    void DeleteAttach();
    void SaveAttachment(std::size_t part);
    void OpenAttachedMail(std::size_t part);

    ViewHost& host_;
    MailItemPtr item_;       // the mail shown
    MailItemPtr container_;  // the mail of the list it belongs to (the same, or the one it is attached to)
    int viewMailBox_ = -1;   // the box the main window showed when the mail was shown
    int mode_ = kMailBodyDecoded;
    std::vector<MimePart> parts_;
    std::optional<std::size_t> shownPart_;
    std::optional<bool> plainForThisMail_;  // the user switched between plain and HTML
    bool hasAlternative_ = false;
    bool htmlPartShown_ = false;  // the HTML part is shown (as plain text when too long to lay out)
    int findPos_ = 0;             // start of the last match plus one
    bool ignoreNextClose_ = false;
    bool escapePressed_ = false;
    bool closing_ = false;

    QLabel* header_ = nullptr;
    MailTextView* body_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    int editFixedCount_ = 0;
    QList<QAction*> dynamicActions_;
    QAction* copy_ = nullptr;
    QAction* find_ = nullptr;
    QAction* findNext_ = nullptr;
    QAction* wordWrap_ = nullptr;
    QAction* showDate_ = nullptr;
    QAction* preferPlain_ = nullptr;
    QAction* switchHtml_ = nullptr;
    QAction* remotePictures_ = nullptr;
    QAction* reply_ = nullptr;
    QAction* replyAll_ = nullptr;
    QAction* forward_ = nullptr;
    QAction* addressInfo_ = nullptr;
};

// Writes the mail with the ViewFileHeader to the viewer's file and starts
// ViewApp on it (the desktop's program for the file type without one);
// false when the file cannot be written or nothing could be started.
bool ViewExternalRun(const AppState& app, const MailItem& item);

}  // namespace rorur
