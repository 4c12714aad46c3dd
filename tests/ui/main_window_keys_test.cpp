// The main window driven as a user does: its keys, the mail popup, the
// toolbar, the menus' texts, the tray menu, About and the account commands.
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>
#include <vector>

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "core/app_files.h"
#include "core/fake_servers.h"
#include "core/settings_io.h"

#include "ui/about_dialog.h"
#include "ui/find_dialog.h"
#include "ui/mail_list_model.h"
#include "ui/mail_text_view.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/small_dialogs.h"
#include "ui/ui_test_util.h"

#include "compose_test_util.h"

namespace rorur {
namespace {

using testing_support::AnswerBox;
using testing_support::FilledMail;
using testing_support::OnNextModal;
using testing_support::ScratchFolder;
using testing_support::WaitFor;

// These follow the order in which SetUp adds the accounts. The Savebox and the Outbox stand before
// them, and the account list uses the same numbers as the table.
constexpr int kHome = kFirstAccountIndex;
constexpr int kWork = kFirstAccountIndex + 1;
constexpr int kEmpty = kFirstAccountIndex + 2;

// The subject is also the left part of the Message-ID, so give each mail of a box its own subject,
// without spaces. An empty body leaves just the header and its closing blank line.
std::string Plain(const std::string& subject, const std::string& body) {
    return "From: Ann <ann@example.org>\r\nTo: joe@example.com\r\nSubject: " + subject +
           "\r\nDate: Mon, 21 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + subject + "@example.org>\r\n\r\n" + body;
}

// Home: a read mail, an unread one, one whose body is still on the server;
// Work: an unread mail; Empty: nothing; the Outbox: a message to send.
class MainKeysTest : public ::testing::Test {
protected:
    // The profile is written to disk first and then loaded by Start, so the tests work on mails
    // that went through saving and loading, not on the objects built here. A failed ASSERT in
    // SetUp keeps the test body from running.
    void SetUp() override {
        Settings settings;
        settings.dialAtCheck = false;
        settings.ShowTrayIcon = false;
        // Lets Space move on from an account with nothing to open; the Space test turns it off at
        // its end to see the other case.
        settings.MoveAllMailBox = true;
        MailBoxTable table;
        MailBox& home = table[MailBoxTableAdd(table)];
        home.Name = u"Home";
        home.Server = u"pop.example.com";
        home.User = u"joe";
        home.Pass = u"pw";
        MailBoxAppend(home, FilledMail(Plain("one", "first mail\r\n"), 1, MailStatus::Read));
        MailBoxAppend(home, FilledMail(Plain("two", "alpha beta alpha\r\n"), 2, MailStatus::Unread));
        // The status alone does not make such a mail: the body is dropped and the complete flag
        // cleared as well. Enter on it then sets a download mark where other mails open in the
        // view window.
        MailItemPtr ghost = FilledMail(Plain("ghost", ""), 3, MailStatus::HeaderOnly);
        ghost->Body.reset();
        ghost->complete = false;
        MailBoxAppend(home, ghost);
        MailBox& work = table[MailBoxTableAdd(table)];
        work.Name = u"Work";
        MailBoxAppend(work, FilledMail(Plain("w1", "work mail\r\n"), 1, MailStatus::Unread));
        table[MailBoxTableAdd(table)].Name = u"Empty";
        MailBoxAppend(table.Outbox(),
                      FilledMail("To: bob@example.com\r\nSubject: draft\r\n\r\nhi\r\n", 0, MailStatus::Sent));
        ASSERT_TRUE(SettingsSave(dir_.path, settings, table, {}, true));
        // The Outbox is saved to its own file, with bodies, and this has to happen before Start
        // reads the folder.
        ASSERT_TRUE(MailBoxSave(dir_.path / kOutboxFileName, table.Outbox(), kSaveWithBody));
        ASSERT_TRUE(main_.Start({"--profile-dir", dir_.path.string()}));
        // A set size and place keep the rows and the point (120, 5) used by the popup test inside
        // the visible list.
        main_.resize(640, 420);
        main_.move(0, 0);
        main_.show();
        // Qt reports hasFocus() as true only in the active window, so the focus checks of the
        // tests depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main_));
        list_ = main_.findChild<QTreeView*>();
        accounts_ = main_.findChild<QComboBox*>();
        ASSERT_TRUE(list_ && accounts_);
    }
    void TearDown() override {
        // The watcher goes first. Tests install lambdas that refer to their own local vectors,
        // which no longer exist here, and closing windows must not reach them.
        main_.SetCommandWatcher({});
        if (main_.View()) main_.View()->CloseQuietly();
        // The About dialog is held apart from the main window's members, so one left open by a
        // failed test would still be there for the next test.
        if (AboutDialog::Open()) delete AboutDialog::Open();
        QCoreApplication::processEvents();
    }

    // The mail `subject` of the shown box becomes the only selected and
    // focused row, in the focused list of the active main window.
    void FocusMail(const char16_t* subject) {
        // Home is shown first, whatever box was open, so a subject from another box is not found.
        // The row is looked up in the model because the list's order need not be the table's.
        main_.ShowMailBox(kHome);
        int row = -1;
        for (int r = 0; r < main_.Model().rowCount(); ++r)
            if (main_.Model().ItemAt(r)->Subject == subject) row = r;
        // A failed ASSERT leaves this helper but not the calling test, which goes on with whatever
        // was focused before.
        ASSERT_GE(row, 0);
        main_.ListSelectOnly(row);
        // The window has to be active before the list takes the focus; the other way round, the
        // activation could still move it.
        Activate();
        list_->setFocus();
    }
    // After a view window, a popup or a box, the offscreen platform does not
    // give the main window its activation back by itself, as a desktop does.
    void Activate() {
        // An open view window stands in for the main window, which is hidden meanwhile, so it is
        // closed before the main window is shown again.
        if (main_.View()) main_.View()->CloseQuietly();
        // Qt holds deleteLater() requests back from ordinary event processing at the same loop
        // level. Sending them by type makes sure that windows closed just now are really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main_.show();
        // A closed popup's activation may still be on its way; a window that
        // was hidden while it had the focus is not told that it has it again.
        for (int i = 0; i < 200 && QGuiApplication::focusWindow() != main_.windowHandle(); ++i) {
            // At most 200 rounds of 5 ms, so about a second, before the loop gives up and the
            // steps below decide.
            main_.activateWindow();
            QTest::qWait(5);
        }
        // The platform may already name this window as focused while QApplication has not taken
        // note; then the active window is set directly.
        if (!main_.isActiveWindow()) QApplication::setActiveWindow(&main_);
        ASSERT_TRUE(main_.isActiveWindow());
    }
    // Looks in the table, not in the list model, so the box need not be shown. Empty entries are
    // skipped, and an unknown subject gives null. The result is the live item: a flag set through
    // it is seen by the window.
    MailItemPtr Mail(const char16_t* subject, int box = kHome) {
        for (const MailItemPtr& item : main_.App().table[box].Items)
            if (item && item->Subject == subject) return item;
        return nullptr;
    }
    static QStringList Texts(const QList<QAction*>& actions) {
        QStringList texts;
        // Hidden actions are left out, so the expected lists hold what the user sees, with "-" for
        // a separator.
        for (QAction* action : actions)
            if (action->isVisible()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
    QMenu* Menu(const QString& title) {
        for (QAction* action : main_.menuBar()->actions())
            if (action->text() == title) return action->menu();
        return nullptr;
    }
    QAction* Item(const QString& menu, const QString& text) {
        // The whole text has to match, including the tab and the shortcut behind it, such as
        // "&Stop\tCtrl+S".
        for (QAction* action : Menu(menu)->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // The mail popup after `open`, closed again; its top-left corner.
    QPoint PopupAfter(const std::function<void()>& open) {
        open();
        QMenu* popup = main_.MailMenu();
        EXPECT_TRUE(WaitFor([popup] { return popup->isVisible(); }));
        // The place is read while the popup is still up. Activate then brings the main window
        // back, so that the next key or click of the test finds it active.
        const QPoint at = popup->pos();
        popup->hide();
        Activate();
        return at;
    }

    // Members are destroyed in reverse order, so the folder object stands before the window and
    // outlives it.
    ScratchFolder dir_{"rorur-main-keys"};
    MainWindow main_;
    QTreeView* list_ = nullptr;
    QComboBox* accounts_ = nullptr;
};

TEST_F(MainKeysTest, EveryKeyRunsItsCommand) {
    enum Focus { List, Accounts };
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Command command;
        // A row that names neither focus nor box runs in the mail list with Home shown.
        Focus focus = List;
        int box = kHome;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier, ctrlShift = ctrl | shift;
    // Qt reports Shift+Tab as Key_Backtab, and the keypad's Enter as Key_Enter with the keypad
    // modifier, so those rows use these values. Several keys share a command: F5, Shift+F5, Ctrl+E
    // and Ctrl+Shift+E all give UpdateAccount.
    const Case cases[] = {
        {"Ctrl+A", Qt::Key_A, ctrl, Command::SelectAll},
        {"Ctrl+B", Qt::Key_B, ctrl, Command::MarkRead},
        {"Ctrl+Shift+B", Qt::Key_B, ctrlShift, Command::MarkUnread},
        {"Ctrl+C", Qt::Key_C, ctrl, Command::CopyToSavebox},
        {"Ctrl+D", Qt::Key_D, ctrl, Command::MarkForDownload},
        {"Ctrl+E", Qt::Key_E, ctrl, Command::UpdateAccount},
        {"Ctrl+Shift+E", Qt::Key_E, ctrlShift, Command::UpdateAccount},
        {"F5", Qt::Key_F5, none, Command::UpdateAccount},
        {"Shift+F5", Qt::Key_F5, shift, Command::UpdateAccount},
        {"Ctrl+F", Qt::Key_F, ctrl, Command::Find},
        {"Ctrl+G", Qt::Key_G, ctrl, Command::UpdateAll},
        {"Ctrl+Shift+G", Qt::Key_G, ctrlShift, Command::UpdateAll},
        {"Ctrl+F5", Qt::Key_F5, ctrl, Command::UpdateAll},
        {"Ctrl+Shift+F5", Qt::Key_F5, ctrlShift, Command::UpdateAll},
        {"Ctrl+J", Qt::Key_J, ctrl, Command::CheckAll},
        {"Ctrl+N", Qt::Key_N, ctrl, Command::CheckAccount},
        {"Ctrl+R", Qt::Key_R, ctrl, Command::Reply},
        {"Ctrl+Shift+R", Qt::Key_R, ctrlShift, Command::Reply},
        {"Ctrl+O", Qt::Key_O, ctrl, Command::Forward},
        {"Ctrl+Shift+O", Qt::Key_O, ctrlShift, Command::Forward},
        {"Ctrl+S", Qt::Key_S, ctrl, Command::Stop},
        {"Ctrl+S in the Savebox, whose menu grays Stop", Qt::Key_S, ctrl, Command::Stop, List, kSaveboxIndex},
        {"Ctrl+T", Qt::Key_T, ctrl, Command::ThreadMode},
        {"Ctrl+U", Qt::Key_U, ctrl, Command::CancelMark},
        {"Menu key", Qt::Key_Menu, none, Command::ContextMenu},
        {"Shift+F10", Qt::Key_F10, shift, Command::ContextMenu},
        {"Delete", Qt::Key_Delete, none, Command::DeleteFromList},
        {"Ctrl+Delete", Qt::Key_Delete, ctrl, Command::MarkForDelete},
        {"Alt+Down", Qt::Key_Down, alt, Command::NextAccount},
        {"Alt+Up", Qt::Key_Up, alt, Command::PreviousAccount},
        {"Esc", Qt::Key_Escape, none, Command::Escape},
        {"F3", Qt::Key_F3, none, Command::FindNext},
        {"F6", Qt::Key_F6, none, Command::SwitchFocus},
        {"Shift+F6", Qt::Key_F6, shift, Command::SwitchFocus},
        {"Tab", Qt::Key_Tab, none, Command::SwitchFocus},
        {"Ctrl+Tab", Qt::Key_Tab, ctrl, Command::SwitchFocus},
        {"Shift+Tab", Qt::Key_Backtab, shift, Command::SwitchFocus},
        {"Enter", Qt::Key_Return, none, Command::Activate},
        {"Shift+Enter", Qt::Key_Return, shift, Command::Activate},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, Command::Activate},
        {"Ctrl+Enter", Qt::Key_Return, ctrl, Command::ToggleMark},
        {"Ctrl+W", Qt::Key_W, ctrl, Command::NewMessage},
        {"Ctrl+Shift+W", Qt::Key_W, ctrlShift, Command::NewMessage},
        // The account list lets the window's keys through.
        {"Tab in the account list", Qt::Key_Tab, none, Command::SwitchFocus, Accounts},
        {"Alt+Down in the account list", Qt::Key_Down, alt, Command::NextAccount, Accounts},
        {"Enter in the account list", Qt::Key_Return, none, Command::Activate, Accounts},
        {"Esc in the account list", Qt::Key_Escape, none, Command::Escape, Accounts},
        {"Delete in the account list", Qt::Key_Delete, none, Command::DeleteFromList, Accounts},
    };
    std::vector<Command> ran;
    // Between cases just the box, the focus and this record are reset. Marks, popups or windows
    // left by a command would disturb the rows after it, so the table relies on the watcher's true
    // keeping commands from being carried out.
    main_.SetCommandWatcher([&ran](Command id) {
        ran.push_back(id);
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main_.ShowMailBox(c.box);
        // The two pointer types have no common type of their own, so one side is cast to QWidget*
        // for the conditional to compile.
        QWidget* target = c.focus == List ? static_cast<QWidget*>(list_) : accounts_;
        target->setFocus();
        // keyClick sends the key to the widget given, focused or not. Without this check a case
        // could pass in a state that no user can reach.
        ASSERT_TRUE(target->hasFocus());
        ran.clear();
        QTest::keyClick(target, c.key, c.modifiers);
        // Comparing the whole record catches a key that does nothing as well as one handled twice,
        // for instance by both the list and the window.
        EXPECT_EQ(ran, std::vector<Command>{c.command});
    }
}

TEST_F(MainKeysTest, TabAltArrowsAndSwitchAccountsMoveBetweenTheListsAndBoxes) {
    list_->setFocus();
    QTest::keyClick(list_, Qt::Key_Tab);
    EXPECT_TRUE(accounts_->hasFocus());
    QTest::keyClick(accounts_, Qt::Key_F6);
    EXPECT_TRUE(list_->hasFocus());

    // Starts at Home and runs Work, Empty, Empty, Work, Home, Outbox, Savebox, Savebox. The
    // repeated entry at either end shows that Alt with an arrow stops there and does not wrap
    // round.
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Down, kWork}, {Qt::Key_Down, kEmpty},     {Qt::Key_Down, kEmpty},      {Qt::Key_Up, kWork},
        {Qt::Key_Up, kHome},   {Qt::Key_Up, kOutboxIndex}, {Qt::Key_Up, kSaveboxIndex}, {Qt::Key_Up, kSaveboxIndex},
    };
    for (const auto& [key, box] : steps) {
        QTest::keyClick(list_, key, Qt::AltModifier);
        EXPECT_EQ(main_.App().current, box);
        // The account list has to follow the current box; checking one of the two would miss a
        // switch that updates just the other.
        EXPECT_EQ(accounts_->currentIndex(), box);
    }

    main_.RunCommand(Command::SwitchAccounts);
    EXPECT_TRUE(WaitFor([this] { return accounts_->view()->isVisible(); }));
    // Closing the drop-down must leave the focus in the account list, not hand it back to the
    // mails.
    accounts_->hidePopup();
    EXPECT_TRUE(accounts_->hasFocus());
}

TEST_F(MainKeysTest, EnterOpensTheMailOrTheAccountListAndCtrlEnterTogglesTheMark) {
    // A mail whose body is on the server: Enter marks it for download, and back.
    FocusMail(u"ghost");
    // The first Enter turns the mark from HeaderOnly to Download, the second turns it back;
    // neither may open a view window.
    QTest::keyClick(list_, Qt::Key_Return);
    EXPECT_EQ(Mail(u"ghost")->mark, MailMark::Download);
    QTest::keyClick(list_, Qt::Key_Return);
    EXPECT_EQ(Mail(u"ghost")->mark, MailMark::HeaderOnly);
    EXPECT_EQ(main_.View(), nullptr);

    FocusMail(u"two");
    QTest::keyClick(list_, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Mail(u"two")->mark, MailMark::Download);
    QTest::keyClick(list_, Qt::Key_Return, Qt::ControlModifier);
    // Taking the mark away restores Unread, the mail's status from SetUp, not some fixed value.
    EXPECT_EQ(Mail(u"two")->mark, MailMark::Unread);

    QTest::keyClick(list_, Qt::Key_Return);
    ASSERT_NE(main_.View(), nullptr);
    EXPECT_EQ(main_.View()->ShownItem(), Mail(u"two"));

    // The view window opened by Enter has replaced the main window, so that has to come back
    // before the account list can take the focus.
    Activate();
    accounts_->setFocus();
    QTest::keyClick(accounts_, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([this] { return accounts_->view()->isVisible(); }));
    accounts_->hidePopup();
}

TEST_F(MainKeysTest, SpaceOpensTheMailOrMovesOnToTheNextAccountWithUnreadMail) {
    // With Ctrl the list has the key: it unselects the row, and Space then
    // finds no selected row to open.
    FocusMail(u"one");
    QTest::keyClick(list_, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(list_->selectionModel()->hasSelection());
    QTest::keyClick(list_, Qt::Key_Space);
    EXPECT_EQ(main_.View(), nullptr);
    // The row was unselected above, so it is selected again: the same key now opens the mail.
    FocusMail(u"one");
    QTest::keyClick(list_, Qt::Key_Space);
    ASSERT_NE(main_.View(), nullptr);
    EXPECT_EQ(main_.View()->ShownItem(), Mail(u"one"));

    // In an empty account it goes on (wrapping round) to the next one with
    // unread mail: typed, or the ideographic space of an input method.
    auto typed = [this] {
        // The key code is unknown on purpose: the text of the event is all that tells this press
        // from any other.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u3000"));
        QApplication::sendEvent(list_, &press);
    };
    auto composed = [this] {
        // Text from an input method arrives as a commit string with no key press, so it takes
        // another path into the list than the two other forms of Space.
        QInputMethodEvent input;
        input.setCommitString(QStringLiteral("\u3000"));
        QApplication::sendEvent(list_, &input);
    };
    const std::function<void()> spaces[] = {[this] { QTest::keyClick(list_, Qt::Key_Space); }, typed, composed};
    for (const auto& space : spaces) {
        Activate();
        main_.ShowMailBox(kEmpty);
        list_->setFocus();
        space();
        // Empty is the last account, so the search starts over from the front. Home comes before
        // Work and still has the unread mail "two", so it ends there, in each of the three rounds.
        EXPECT_EQ(main_.App().current, kHome);
    }
    // With the setting off the same key leaves the empty account shown.
    main_.App().settings.MoveAllMailBox = false;
    main_.ShowMailBox(kEmpty);
    QTest::keyClick(list_, Qt::Key_Space);
    EXPECT_EQ(main_.App().current, kEmpty);
}

TEST_F(MainKeysTest, CtrlFAndF3SearchTheFocusedMailInTheViewWindow) {
    FocusMail(u"two");
    // Setting the text directly stands for an earlier search, so F3 can search at once without
    // asking.
    main_.App().findText = u"beta";
    QTest::keyClick(list_, Qt::Key_F3);
    ASSERT_NE(main_.View(), nullptr);
    EXPECT_EQ(main_.View()->ShownItem(), Mail(u"two"));
    EXPECT_EQ(main_.View()->Body()->textCursor().selectedText(), QStringLiteral("beta"));

    // This also closes the view window of the first search, so the window checked below was opened
    // by Ctrl+F.
    FocusMail(u"one");
    bool asked = false;
    // Installed before the key, because the dialog opens while the key is being handled. `asked`
    // turns true just for a FindDialog, so another dialog coming up does not pass for it.
    OnNextModal([&asked](QWidget* dialog) {
        asked = qobject_cast<FindDialog*>(dialog) != nullptr;
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("mail"));
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::keyClick(list_, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(asked);
    ASSERT_NE(main_.View(), nullptr);
    EXPECT_EQ(main_.View()->ShownItem(), Mail(u"one"));
    EXPECT_EQ(main_.View()->Body()->textCursor().selectedText(), QStringLiteral("mail"));

    // Not in the Outbox, whose mails open in the edit window.
    Activate();
    main_.ShowMailBox(kOutboxIndex);
    main_.ListSelectOnly(0);
    list_->setFocus();
    QTest::keyClick(list_, Qt::Key_F3);
    EXPECT_EQ(main_.View(), nullptr);
}

TEST_F(MainKeysTest, TheMailPopupOpensAtTheFocusedRowOrWhereTheUserClicked) {
    FocusMail(u"two");
    // Measured from column 0 whatever column is current: the popup belongs 8 pixels right of and
    // below the top-left corner of the focused row.
    const QRect cell = list_->visualRect(list_->currentIndex().siblingAtColumn(0));
    const QPoint atRow = list_->viewport()->mapToGlobal(cell.topLeft() + QPoint(8, 8));
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : keys) {
        // From the account list the key only brings the focus back.
        accounts_->setFocus();
        QTest::keyClick(accounts_, key, modifiers);
        EXPECT_TRUE(list_->hasFocus());
        EXPECT_FALSE(main_.MailMenu()->isVisible());
        // The names from the structured binding are copied by init-capture, since C++17 does not
        // allow lambdas to capture them directly.
        EXPECT_EQ(PopupAfter([&, key = key, modifiers = modifiers] {
                      QTest::keyClick(list_, key, modifiers);
                      EXPECT_TRUE(list_->hasFocus());
                  }),
                  atRow);
    }

    const QPoint clicked = list_->viewport()->mapToGlobal(QPoint(120, 5));
    EXPECT_EQ(PopupAfter([&] {
                  // The event carries its own global position. The popup must open there and not
                  // at the focused row, as it does for the keys.
                  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(120, 5), clicked);
                  QApplication::sendEvent(list_->viewport(), &event);
              }),
              clicked);

    // A click with Alt held opens it too, on the row clicked.
    const QPoint row = list_->visualRect(main_.Model().index(0, 1)).center();
    EXPECT_EQ(PopupAfter([&] { QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::AltModifier, row); }),
              list_->viewport()->mapToGlobal(row));
    EXPECT_EQ(list_->currentIndex().row(), 0);

    // No row to start from: the list's top-left corner.
    main_.ShowMailBox(kEmpty);
    list_->setFocus();
    // The corner is that of the list widget itself, not of its viewport, which the other cases
    // measure from.
    EXPECT_EQ(PopupAfter([&] { QTest::keyClick(list_, Qt::Key_Escape); }), list_->mapToGlobal(QPoint(0, 0)));
}

TEST_F(MainKeysTest, MenusCarryTheirTextsAndTheMailMenuFollowsTheBox) {
    const QStringList file = {"&New message...\tCtrl+W",
                              "&Address book...",
                              "-",
                              "&Options...",
                              "-",
                              "Dial-up &Connect",
                              "Dial-up &Disconnect",
                              "&LAN",
                              "-",
                              "&Import mail...",
                              "E&xport mail...",
                              "&Save All",
                              "-",
                              "&About...",
                              "-",
                              "&Exit"};
    const QStringList account = {"&Add...", "&Edit...",       "&Delete",
                                 "-",       "Move &up",       "Move d&own",
                                 "-",       "&Sort by icon",  "&Thread mode\tCtrl+T",
                                 "-",       "&Initialise...", "&Switch accounts"};
    const QStringList connect = {"&Check account\tCtrl+N",
                                 "Check &all accounts\tCtrl+J",
                                 "&Update account\tCtrl+E",
                                 "U&pdate all accounts\tCtrl+G",
                                 "-",
                                 "&Stop\tCtrl+S"};
    const QStringList mail = {"&Open",
                              "&Forward...\tCtrl+O",
                              "&Reply...\tCtrl+R",
                              "-",
                              "&Mark for download\tCtrl+D",
                              "Mark for &delete\tCtrl+Del",
                              "&Cancel mark\tCtrl+U",
                              "Mark as r&ead\tCtrl+B",
                              "Mark as &unread\tCtrl+Shift+B",
                              "-",
                              "Copy to &Savebox\tCtrl+C",
                              "Delete from &list",
                              "-",
                              "Select &all\tCtrl+A"};
    QStringList outbox = mail;
    // Removing Forward moves every later entry up by one: Reply is now at 1, "Mark for download"
    // goes from 4 to 3, and "Copy to Savebox" from 10 to 9. The three replacements below count on
    // that, so a new entry in `mail` changes these numbers.
    outbox.removeAt(1);
    outbox[1] = QStringLiteral("&Property...");
    outbox[3] = QStringLiteral("&Mark for sending\tCtrl+D");
    outbox[9] = QStringLiteral("Create cop&y\tCtrl+C");
    EXPECT_EQ(Texts(main_.menuBar()->actions()), (QStringList{"&File", "&Account", "&Connect", "&Mail"}));
    EXPECT_EQ(Texts(Menu("&File")->actions()), file);
    EXPECT_EQ(Texts(Menu("&Account")->actions()), account);
    EXPECT_EQ(Texts(Menu("&Connect")->actions()), connect);
    EXPECT_EQ(Texts(main_.MailMenu()->actions()), mail);
    main_.ShowMailBox(kOutboxIndex);
    EXPECT_EQ(Texts(main_.MailMenu()->actions()), outbox);
    // Going back to an account has to restore the texts; otherwise the Outbox wording would stay
    // in the menu.
    main_.ShowMailBox(kWork);
    EXPECT_EQ(Texts(main_.MailMenu()->actions()), mail);

    // Grayed by the shown box: Stop needs a run, Check account an account.
    EXPECT_FALSE(Item("&Connect", "&Stop\tCtrl+S")->isEnabled());
    EXPECT_TRUE(Item("&Connect", "&Check account\tCtrl+N")->isEnabled());
    main_.ShowMailBox(kSaveboxIndex);
    EXPECT_FALSE(Item("&Connect", "&Check account\tCtrl+N")->isEnabled());
    EXPECT_FALSE(Item("&Connect", "&Update account\tCtrl+E")->isEnabled());
}

TEST_F(MainKeysTest, TheToolbarHasTheCommandsInOrderAndGraysWithTheMenus) {
    QToolBar* bar = main_.ToolBar();
    ASSERT_NE(bar, nullptr);
    QStringList tips;
    for (QAction* action : bar->actions()) tips << (action->isSeparator() ? QStringLiteral("-") : action->toolTip());
    EXPECT_EQ(tips, (QStringList{"Check account", "Check all accounts", "Update account", "Update all accounts", "Stop",
                                 "-", "New message", "-", "Dial-up connect", "Dial-up disconnect"}));
    for (QAction* action : bar->actions()) {
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull()) << action->toolTip().toStdString();
            // Qt would otherwise derive the icon text from the action's full text.
            EXPECT_EQ(action->iconText(), action->toolTip());  // no "\tCtrl+N" beside a picture
        }
    }

    // The index counts separators too: 5 and 7 are separators, so New message is at 6.
    auto button = [bar](int index) { return bar->widgetForAction(bar->actions()[index]); };
    EXPECT_TRUE(button(0)->isEnabled());   // Check account, on an account
    EXPECT_FALSE(button(4)->isEnabled());  // Stop, with nothing running
    main_.ShowMailBox(kSaveboxIndex);
    EXPECT_FALSE(button(0)->isEnabled());

    std::vector<Command> ran;
    // Here the clicks are to show which command each button sends; a real check of all accounts is
    // not wanted.
    main_.SetCommandWatcher([&ran](Command id) {
        ran.push_back(id);
        return true;
    });
    QTest::mouseClick(button(1), Qt::LeftButton);
    QTest::mouseClick(button(6), Qt::LeftButton);
    EXPECT_EQ(ran, (std::vector<Command>{Command::CheckAll, Command::NewMessage}));
}

TEST_F(MainKeysTest, TheTrayMenuGraysByTheSession) {
    QMenu* tray = main_.TrayMenu();
    EXPECT_EQ(Texts(tray->actions()),
              (QStringList{"Show &window", "-", "Check &all accounts", "&Stop", "&New message...", "-", "&Exit"}));
    auto item = [tray](const char* text) {
        for (QAction* action : tray->actions())
            if (action->text() == QLatin1String(text)) return action;
        // The cast gives both returns the same type, which the deduction of the lambda's return
        // type requires.
        return static_cast<QAction*>(nullptr);
    };
    // The menu is opened through this call each time before its items are read, and again once the
    // session is open, so the graying is checked for each opening.
    main_.ShowTrayMenu();
    ASSERT_TRUE(WaitFor([tray] { return tray->isVisible(); }));
    EXPECT_TRUE(item("Check &all accounts")->isEnabled());
    EXPECT_FALSE(item("&Stop")->isEnabled());
    tray->hide();

    // A session that waits for the server's greeting.
    testing_support::FakeMailbox mailbox;
    testing_support::FakePop3Server server(mailbox);
    // Takes the place of a real connection: whatever server the account names, the session gets
    // its link from the fake server.
    main_.TheCycle().SetConnector([&server](int, Protocol, const std::optional<std::u16string>&, int, std::u16string&) {
        return server.Accept();
    });
    main_.TheCycle().Execute(Command::CheckAccount);
    // The checks below mean something only with a session open, so the test ends here if none came
    // up.
    ASSERT_TRUE(main_.TheCycle().SessionOpen());
    main_.ShowTrayMenu();
    ASSERT_TRUE(WaitFor([tray] { return tray->isVisible(); }));
    EXPECT_FALSE(item("Check &all accounts")->isEnabled());
    EXPECT_TRUE(item("&Stop")->isEnabled());
    item("&Stop")->trigger();
    tray->hide();
    EXPECT_FALSE(main_.TheCycle().SessionOpen());

    // "Show window" closes the view window that stands in for the main window.
    FocusMail(u"one");
    // The mail is opened as a command so that the view window replaces the main window, the state
    // which the tray item has to undo.
    main_.RunCommand(Command::Open);
    ASSERT_NE(main_.View(), nullptr);
    EXPECT_FALSE(main_.isVisible());
    item("Show &window")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(main_.View(), nullptr);
    EXPECT_TRUE(main_.isVisible());
}

TEST_F(MainKeysTest, AboutShowsTheVersionOnceAtATime) {
    Item("&File", "&About...")->trigger();
    AboutDialog* about = AboutDialog::Open();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    // Being modeless, the dialog leaves the main window usable, so the command can come a second
    // time while it is open, as tested below.
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about->Product()->text(), ProductNameAndVersion());
    EXPECT_TRUE(about->Product()->text().contains(QRegularExpression(QStringLiteral("^Rorur Ver\\. \\d+\\.\\d+"))));
    EXPECT_TRUE(about->Information()->isReadOnly());
    EXPECT_TRUE(about->Information()->toPlainText().contains(QString::fromStdString(dir_.path.string())));
    // The second run must bring back the same dialog: the pointer stays equal, and the dialog is
    // found once among the top-level windows.
    main_.RunCommand(Command::About);
    EXPECT_EQ(AboutDialog::Open(), about);
    EXPECT_EQ(QApplication::topLevelWidgets().count(about), 1);
    about->accept();
    // The closed dialog is deleted by a deferred request, so that has to be delivered before
    // Open() can give null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AboutDialog::Open(), nullptr);
}

TEST_F(MainKeysTest, ComingBackToTheWindowPutsTheFocusInTheMailListAndClearsTheNewMailPicture) {
    main_.App().newMailIconPending = true;
    accounts_->setFocus();
    ASSERT_TRUE(accounts_->hasFocus());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Losing the activation must leave the flag alone; it is the return to the window that clears
    // it.
    EXPECT_TRUE(main_.App().newMailIconPending);
    Activate();
    EXPECT_TRUE(list_->hasFocus());
    EXPECT_FALSE(main_.App().newMailIconPending);
}

TEST_F(MainKeysTest, TheNewMailNoticeLeadsToTheFirstNewMailOfItsAccount) {
    // The first new mail has no body yet: an unread mail with body before
    // it is what showing the box selects, but not what the notice leads to.
    for (const MailItemPtr& item : main_.App().table[kHome].Items) item->isNew = false;
    Mail(u"ghost")->isNew = true;
    auto selectedRows = [this] {
        std::vector<int> rows;
        for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
        return rows;
    };
    auto rowOf = [this](const char16_t* subject) {
        for (int r = 0; r < main_.Model().rowCount(); ++r)
            if (main_.Model().ItemAt(r)->Subject == subject) return r;
        return -1;
    };
    struct Case {
        const char* name;
        int shown, select;
    };
    // The second case starts with Home shown and row 0 selected, so the notice has to move an
    // existing selection. In the first, -1 leaves the selection to ShowMailBox.
    const Case cases[] = {{"from another account", kWork, -1}, {"in the shown account", kHome, 0}};
    for (const Case& c : cases) {
        main_.ShowMailBox(c.shown);
        if (c.select >= 0) main_.ListSelectOnly(c.select);
        main_.ViewNewMail(kHome);
        EXPECT_EQ(main_.App().current, kHome) << c.name;
        EXPECT_EQ(selectedRows(), std::vector<int>{rowOf(u"ghost")}) << c.name;
        // Selection and current row are separate in Qt: keys start from the current row, so a
        // notice that moved just the selection would leave them on the old mail.
        EXPECT_EQ(list_->currentIndex().row(), rowOf(u"ghost")) << c.name;
    }
    // Without an account to lead to, the window only comes to the front.
    main_.ListSelectOnly(0);
    // An index of -1 names no account, so the selection made just before has to survive.
    main_.ViewNewMail(-1);
    EXPECT_EQ(selectedRows(), std::vector<int>{0});
}

TEST_F(MainKeysTest, MovingAddingAndDeletingAnAccountKeepsTheOtherEntries) {
    // The entry's text now differs from the account's name. A move that rebuilt the entries from
    // the names would lose the mark, which the checks below would show.
    main_.Jobs().status.SetAccountEntry(kWork, u"Work *");  // new mail arrived there
    main_.ShowMailBox(kHome);
    main_.RunCommand(Command::MoveAccountDown);
    // Home and Work change places, and the current box follows Home to its new index, so the user
    // stays in the same account.
    EXPECT_EQ(main_.App().current, kWork);
    EXPECT_EQ(accounts_->itemText(kHome), QStringLiteral("Work *"));
    EXPECT_EQ(accounts_->itemText(kWork), QStringLiteral("Home"));
    EXPECT_EQ(accounts_->currentIndex(), kWork);
    main_.RunCommand(Command::MoveAccountUp);
    EXPECT_EQ(accounts_->itemText(kHome), QStringLiteral("Home"));
    EXPECT_EQ(accounts_->itemText(kWork), QStringLiteral("Work *"));

    // Cancelled, the new account goes again; deleting one takes its entry only.
    OnNextModal([](QWidget* sheet) { static_cast<QDialog*>(sheet)->reject(); });
    main_.RunCommand(Command::AddAccount);
    // The Savebox, the Outbox and the three accounts. The new one would have been at index 5; with
    // it gone, the box before it, Empty at 4, is shown.
    EXPECT_EQ(accounts_->count(), 5);
    EXPECT_EQ(main_.App().current, kEmpty);
    main_.ShowMailBox(kHome);
    // The question comes up while the command runs, so its answer is set up beforehand.
    AnswerBox(QMessageBox::Yes);
    main_.RunCommand(Command::DeleteAccount);
    ASSERT_EQ(accounts_->count(), 4);
    EXPECT_EQ(accounts_->itemText(kHome), QStringLiteral("Work *"));
    // Home was deleted at index 2, so the box before it, the Outbox at 1, is shown, while Work
    // moves up to Home's old index with its mark.
    EXPECT_EQ(main_.App().current, kOutboxIndex);
}

}  // namespace
}  // namespace rorur
