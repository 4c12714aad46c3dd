/*
 * Drives the mail view window through a real main window: keys, menu actions and answers to modal
 * boxes go in, and the checks read the shown mail, the list and the stored items. The fixture
 * saves two accounts to a scratch profile and starts the main window on it, so the tests work on
 * the loaded mails, which they find by subject. The order of the mails matters, since many tests
 * step to a neighbour. A modal box blocks the key press that opens it, so its answer is queued
 * with OnNextModal beforehand. A loopback server records what an HTML mail fetches.
 */
#include "ui/view_window.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTreeView>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "text/html_safe.h"

#include "store/mail_list.h"
#include "store/safe_file.h"

#include "core/settings_io.h"

#include "ui/composer.h"
#include "ui/edit_window.h"
#include "ui/find_dialog.h"
#include "ui/mail_list_model.h"
#include "ui/mail_text_view.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/ui_test_util.h"

#include "compose_test_util.h"

namespace rorur {
namespace {

using testing_support::FilledMail;
using testing_support::OnNextModal;
using testing_support::ScratchFolder;

// A 24x24 picture whose blue (40, 90, 170) shows that it was drawn.
constexpr char kPicture[] =
    "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAIAAABvFaqvAAAANElEQVR42mP4TyXAMBIM0ohahQvZVJzAhYaQQc9ef0VGyAahSY16bd"
    "Rro14bYINGy2xcAAAglhU8jsXK2wAAAABJRU5ErkJggg==";

// The subject also makes the Message-ID, so mails with different subjects have different ids and a
// reply can be traced to its source. The body goes in as it stands and brings its own line ends.
std::string Plain(const std::string& subject, const std::string& body) {
    return "From: Ann <ann@example.org>\r\nTo: joe@example.com\r\nSubject: " + subject +
           "\r\nDate: Mon, 21 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + subject + "@example.org>\r\n\r\n" + body;
}

// An HTML mail with its picture as a part, and every kind of reference
// to a picture or style sheet on the loopback server at `port`.
std::string HtmlMail(int port) {
    // Each reference gets a path of its own (/s.css, /i.css, /bg.png, /b.png, /pixel.gif), so a
    // request tells which one caused it. The cid: picture is in the mail, and the https link is
    // only a link.
    const std::string remote = "http://127.0.0.1:" + std::to_string(port);
    return "From: News <news@example.org>\r\nTo: joe@example.com\r\nSubject: html\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
           "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><head><link rel=\"stylesheet\" href=\"" +
           remote +
           "/s.css\">"
           "<style>@import url(" +
           remote + "/i.css); body { background: url(" + remote +
           "/bg.png) }</style></head>"
           "<body background=\"" +
           remote +
           "/b.png\"><p>Our picks <img src=\"cid:logo@hb\" width=\"24\" height=\"24\">"
           "</p><img src=\"" +
           remote +
           "/pixel.gif\"><a href=\"https://shop.example/winter\">See all</a>"
           "</body></html>\r\n"
           "--rel\r\nContent-Type: image/png\r\nContent-ID: <logo@hb>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           std::string(kPicture) + "\r\n--rel--\r\n";
}

// A text, a part without a name or type label (raw bytes), and a forwarded mail.
const char kPartsMail[] =
    "From: Sam <sam@example.net>\r\nTo: joe@example.com\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
    "--mix\r\nContent-Type: text/plain\r\n\r\nsee the parts\r\n"
    "--mix\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\nAP8BgA==\r\n"
    "--mix\r\nContent-Type: message/rfc822\r\n\r\n"
    "From: Rail <info@rail.example>\r\nSubject: Train times\r\n\r\nThe 06:12 is cancelled.\r\n"
    "--mix--\r\n";

// Holds the profile folder, the server and the main window of one test. Home gets seven mails in a
// fixed order and Work gets one, so a test can tell a step within an account from a step to the
// next.
class ViewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to listen before the mails are built, because HtmlMail writes the port into its
        // addresses; listen picks a free port when none is given.
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
        Settings settings;
        settings.dialAtCheck = false;
        settings.ShowTrayIcon = false;
        MailBoxTable table;
        MailBox& home = table[MailBoxTableAdd(table)];
        home.Name = u"Home";
        home.MailAddress = u"joe@example.com";
        std::string lines;
        // Three hundred lines do not fit on one page, so "long" can be scrolled and Space has
        // somewhere to go before the last page.
        for (int i = 1; i <= 300; ++i) lines += "line " + std::to_string(i) + "\r\n";
        // Rows in list order. "two" has "one" before it and the mail without a body after it, so a
        // step forward has to skip "ghost" to reach "three"; "html" stands right before "parts",
        // and "long" is last.
        const std::pair<std::string, MailStatus> mails[] = {
            {Plain("one", "first mail\r\n"), MailStatus::Read},
            {Plain("two", "alpha beta alpha\r\n"), MailStatus::Unread},
            {Plain("ghost", ""), MailStatus::HeaderOnly},
            {Plain("three", "gamma alpha\r\n"), MailStatus::Unread},
            {HtmlMail(server_.serverPort()), MailStatus::Read},
            {kPartsMail, MailStatus::Read},
            {Plain("long", lines), MailStatus::Read},
        };
        int no = 0;
        for (const auto& [raw, status] : mails) {
            MailItemPtr item = FilledMail(raw, ++no, status);
            // FilledMail marks every item complete, so a mail of which only the header was fetched
            // is made by taking the body and the flag away again.
            if (status == MailStatus::HeaderOnly) {
                item->Body.reset();
                item->complete = false;
            }
            MailBoxAppend(home, item);
        }
        MailBox& work = table[MailBoxTableAdd(table)];
        work.Name = u"Work";
        MailBoxAppend(work, FilledMail(Plain("w1", "work mail\r\n"), 1, MailStatus::Unread));
        // The local table only serves to write the profile. The main window loads items of its own
        // from the folder, so a test must get them through Mail() and not keep pointers from here.
        ASSERT_TRUE(SettingsSave(dir_.path, settings, table, {}, true));
        ASSERT_TRUE(main_.Start({"--profile-dir", dir_.path.string()}));
        main_.show();
        // The windows must really be on screen before keys are sent or a viewport is grabbed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_));
    }
    void TearDown() override {
        // A test may have closed the window itself, in which case View() is null. The events are
        // handled afterwards so that the closing is finished before the members are destroyed.
        if (main_.View()) main_.View()->CloseQuietly();
        QCoreApplication::processEvents();
    }

    // Finds the first mail with this subject in the live table, passing over slots that hold no
    // item. Gives null when there is none, and most callers dereference the result at once, so the
    // subject has to exist.
    MailItemPtr Mail(const char16_t* subject, int box = kFirstAccountIndex) {
        for (const MailItemPtr& item : main_.App().table[box].Items)
            if (item && item->Subject == subject) return item;
        return nullptr;
    }
    // Opens the mail through its row, as a double click does.
    ViewWindow* Open(const char16_t* subject) {
        const MailItemPtr item = Mail(subject);
        // The mail is looked up in the first account but its row in the list on screen, so that
        // account must be the one shown. A test that appends mails calls ShowMailBox first to get
        // rows for them.
        main_.ListSelectOnly(MailListFindItem(main_.ListRows(), item.get()));
        // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
        // nothing.
        EXPECT_TRUE(main_.ViewWindowOpen(item, true));
        ViewWindow* view = main_.View();
        // Shortcuts go to the active window, so keys sent before this point could be lost.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view));
        return view;
    }
    // After a modal box the offscreen platform does not give the window its
    // activation back by itself, as a desktop does.
    static void Reactivate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    static QString Subject(ViewWindow* view) { return Q(view->ShownItem()->Subject); }
    // Compares the whole text, with the & of its access key. A part of the mail is listed under
    // its type, so "text/html" finds a part; null means that the menu has no such entry.
    static QAction* EditItem(ViewWindow* view, const QString& text) {
        for (QAction* action : view->EditMenu()->actions())
            if (action->text() == text) return action;
        return nullptr;
    }

    // The order of these members counts: they are destroyed from the last to the first, so the
    // main window goes while its folder and the server still exist, and the folder is removed at
    // the end.
    ScratchFolder dir_{"rorur-view"};
    QTcpServer server_;
    MainWindow main_;
};

TEST_F(ViewWindowTest, OneWindowStandsInForTheMainWindow) {
    ViewWindow* view = Open(u"one");
    EXPECT_FALSE(main_.isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Mail View - Home - [No.1]"));
    EXPECT_EQ(view->Header()->text(), QStringLiteral("From: Ann <ann@example.org>\nSubject: one\nPriority: Normal"));
    // Opening another mail reuses the window and marks the mail read.
    EXPECT_EQ(Mail(u"two")->status, MailStatus::Unread);
    // The same pointer comes back, and the pointers got earlier stay usable for as long as the
    // window is open.
    EXPECT_EQ(Open(u"two"), view);
    EXPECT_EQ(Mail(u"two")->status, MailStatus::Read);
    EXPECT_EQ(Mail(u"two")->mark, MailMark::Read);
    // View() is null once the events are handled, so `view` is not used after this key.
    QTest::keyClick(view->Body(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(main_.View(), nullptr);
    EXPECT_TRUE(main_.isVisible());
}

// Each row opens "two" afresh, starts one command and compares the mail in the composer. Both ways
// in, the menu item and the shortcut, must lead to the same kind of result.
TEST_F(ViewWindowTest, ReplyReplyToAllAndForwardWriteOnTheShownMail) {
    // A null `to` or `cc` expects the field to be empty or absent; `key` is read only when
    // `action` is null.
    struct Case {
        const char* name;
        const char* action;  // the Mail menu's item, or null to press `key`
        QKeySequence key;
        const char16_t* subject;
        const char16_t* to;
        const char16_t* cc;
        bool quoted;  // the text follows as a quote, else as it stands
    };
    const Case cases[] = {
        {"Ctrl+R", nullptr, QKeySequence(Qt::CTRL | Qt::Key_R), u"Re: two", u"Ann <ann@example.org>", nullptr, true},
        {"Reply to all", "&Reply to all", {}, u"Re: two", u"Ann <ann@example.org>", u"carol@example.net", true},
        {"Ctrl+O", nullptr, QKeySequence(Qt::CTRL | Qt::Key_O), u"Fwd: two", nullptr, nullptr, false},
    };
    const MailItemPtr source = Mail(u"two");
    // Gives the mail a second recipient, without which a reply to all could not be told from a
    // plain reply. Joe is the account's own address and is left out, so only Carol is expected in
    // Cc; Ann, the sender, goes to To.
    source->To = u"joe@example.com, carol@example.net";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewWindow* view = Open(u"two");
        testing_support::FillProperty(QString(), QString(), true);
        if (c.action) {
            QAction* action = nullptr;
            // The action is searched among all children of the view, since it belongs to the Mail
            // menu and EditItem looks only in the Edit menu.
            for (QAction* a : view->findChildren<QAction*>())
                if (a->text() == QString::fromLatin1(c.action)) action = a;
            ASSERT_NE(action, nullptr);
            action->trigger();
        } else {
            QTest::keySequence(view, c.key);
        }
        EditWindow* edit = main_.TheComposer().Window();
        ASSERT_NE(edit, nullptr);
        // The composer takes the place of the view, so both conditions are awaited together: the
        // one window shown and the other hidden.
        EXPECT_TRUE(testing_support::WaitFor([&] { return edit->isVisible() && !view->isVisible(); }));
        const MailItem& item = *edit->Item();
        EXPECT_EQ(item.Subject, c.subject);
        EXPECT_EQ(item.To.value_or(u""), c.to ? c.to : u"");
        EXPECT_EQ(item.Cc.value_or(u""), c.cc ? c.cc : u"");
        EXPECT_EQ(item.MailBoxName, u"Home");
        // A reply refers to its mail; a forward does not.
        EXPECT_EQ(item.InReplyTo.value_or(u""), c.quoted ? source->MessageId.value_or(u"-") : u"");
        const QString text = edit->Text()->toPlainText();
        // The leading line break ties the text to the start of a line. "\nalpha" does not occur in
        // "\n> alpha", so the two checks cannot both be met by one quoted or unquoted copy.
        EXPECT_EQ(text.contains(QStringLiteral("\n> alpha beta alpha")), c.quoted) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("\nalpha beta alpha")), !c.quoted) << text.toStdString();
        edit->close();  // unchanged: no question
        // The next row must find no composer left over, or Window() could give the one of this
        // row.
        ASSERT_TRUE(testing_support::WaitFor([&] { return !main_.TheComposer().Window(); }));
        if (main_.View()) main_.View()->CloseQuietly();
        QCoreApplication::processEvents();
    }
}

// Each key is pressed with "two" open, and the subject shown afterwards tells what it did: "one"
// for a step back, "three" for a step on, "two" for a key that must do nothing.
TEST_F(ViewWindowTest, EveryKeyOfTheWindowDoesItsCommand) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* shownAfter;  // from "two"
    };
    // The body of "two" is a single short line, so it is on its last page from the start and Space
    // goes on to the next mail at once.
    const Case cases[] = {
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "one"},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, "one"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "one"},
        {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, "one"},
        {"Alt+Up", Qt::Key_Up, Qt::AltModifier, "one"},
        {"Enter skips the mail without body", Qt::Key_Return, Qt::NoModifier, "three"},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "three"},
        {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, "three"},
        {"Alt+Down", Qt::Key_Down, Qt::AltModifier, "three"},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, "three"},
        {"Ctrl+Alt+Down", Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier, "three"},
        {"Space on the last page", Qt::Key_Space, Qt::NoModifier, "three"},
        {"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier, "three"},
        {"Right pages on while wrapping", Qt::Key_Right, Qt::NoModifier, "three"},
        {"Delete is swallowed", Qt::Key_Delete, Qt::NoModifier, "two"},
        {"Shift+Down is swallowed", Qt::Key_Down, Qt::ShiftModifier, "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening "three" marks it read, which the earlier rows have done by the time Ctrl+Enter
        // looks for the next unread mail. Resetting status and mark keeps the rows independent of
        // their order.
        MailItem& three = *Mail(u"three");
        three.status = MailStatus::Unread;
        three.mark = MailMark::Unread;
        ViewWindow* view = Open(u"two");
        QTest::keyClick(view->Body(), static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(Subject(view), QString::fromLatin1(c.shownAfter));
        // The list follows the window.
        auto* list = main_.findChild<QTreeView*>();
        ASSERT_NE(list, nullptr);
        // Compares the item itself and not its row number, so it also holds that the list's row
        // stands for the mail in the window.
        EXPECT_EQ(main_.ListItemAt(list->currentIndex().row()), view->ShownItem());
    }
    const int mailCount = main_.App().table[kFirstAccountIndex].Items.size();
    EXPECT_EQ(mailCount, 7);  // Delete deleted nothing
}

// The keys are sent to the body, as they are when it has the focus, and must reach both its
// scrolling and the window's menus.
TEST_F(ViewWindowTest, KeysOfTheEditAndFileMenus) {
    ViewWindow* view = Open(u"long");
    QScrollBar* bar = view->Body()->verticalScrollBar();
    QTest::keyClick(view->Body(), Qt::Key_Down);
    QTest::keyClick(view->Body(), Qt::Key_Down);
    EXPECT_GT(bar->value(), 0);
    // Remembers the position after two steps down. One step up must fall below it, and Space from
    // there must pass it, which takes more than one line.
    const int down = bar->value();
    QTest::keyClick(view->Body(), Qt::Key_Up);
    EXPECT_LT(bar->value(), down);
    QTest::keyClick(view->Body(), Qt::Key_Space);
    EXPECT_GT(bar->value(), down);
    EXPECT_EQ(Subject(view), QStringLiteral("long"));  // not on its last page yet

    QTest::keyClick(view->Body(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(view->Body()->textCursor().hasSelection());
    QTest::keyClick(view->Body(), Qt::Key_C, Qt::ControlModifier);
    // The copied text has plain "\n" line ends, although the mail came with "\r\n".
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("line 1\n")));

    QString caption;
    // Capturing locals by reference works because keyClick does not return until the box is
    // closed, so the lambda runs while they are alive.
    OnNextModal([&](QWidget* modal) {
        caption = modal->windowTitle();
        modal->close();
    });
    QTest::keyClick(view->Body(), Qt::Key_S, Qt::ControlModifier);
    // The save box took the activation away, and Ctrl+F would not reach the view without it.
    Reactivate(view);
    EXPECT_EQ(caption, QStringLiteral("Save as"));
    OnNextModal([&](QWidget* modal) {
        caption = modal->windowTitle();
        EXPECT_NE(qobject_cast<FindDialog*>(modal), nullptr);
        modal->close();
    });
    QTest::keyClick(view->Body(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(caption, QStringLiteral("Find"));
}

// "long" is the last row of Home and Work has one unread mail, so the search has to leave the
// account to find it.
TEST_F(ViewWindowTest, NextUnreadGoesOnInTheNextAccountWithUnreadMail) {
    // These two are the only unread mails of Home; read, they leave nothing to find there. Status
    // and mark are set together, because an item keeps both and they are meant to agree.
    for (const char16_t* subject : {u"two", u"three"}) {
        MailItem& item = *Mail(subject);
        item.status = MailStatus::Read;
        item.mark = MailMark::Read;
    }
    ViewWindow* view = Open(u"long");
    QTest::keyClick(view->Body(), Qt::Key_Return, Qt::ControlModifier);
    // The main window's current account moves along with the view, and is not only named in its
    // title.
    EXPECT_EQ(main_.App().current, kFirstAccountIndex + 1);
    EXPECT_EQ(Subject(view), QStringLiteral("w1"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Mail View - Work - [No.1]"));
    // With MoveAllMailBox off, nothing more is found and nothing changes.
    main_.App().settings.MoveAllMailBox = false;
    // "w1" became read when it was opened, so with the search kept to this account nothing is left
    // to go to.
    QTest::keyClick(view->Body(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Subject(view), QStringLiteral("w1"));
    // Previous at the first row stays.
    QTest::keyClick(view->Body(), Qt::Key_Backspace);
    EXPECT_EQ(Subject(view), QStringLiteral("w1"));
}

// Checks the same mail twice: after it is shown, no request may have arrived; after the user's
// command, only requests for pictures may have.
TEST_F(ViewWindowTest, HtmlLoadsNothingFromTheNetworkUntilAsked) {
    std::vector<QByteArray> requests;
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [&] {
        QTcpSocket* socket = server_.nextPendingConnection();
        // `socket` is captured by value because it is a local of the outer handler, which has long
        // returned when data arrives.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            requests.push_back(socket->readAll());
            // The answer can be a 404, since the test looks at what was asked for and not at what
            // is drawn from it.
            socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    ViewWindow* view = Open(u"html");
    ASSERT_TRUE(view->Body()->ShowsHtml());
    // Laid out and painted: the mail's own picture is drawn, nothing is fetched.
    const QImage shown = view->Body()->viewport()->grab().toImage();
    // Any one pixel with exactly the colour of the enclosed picture is enough; both loops stop at
    // the first.
    bool pictureDrawn = false;
    for (int y = 0; y < shown.height() && !pictureDrawn; ++y)
        for (int x = 0; x < shown.width() && !pictureDrawn; ++x)
            pictureDrawn = shown.pixelColor(x, y) == QColor(40, 90, 170);
    EXPECT_TRUE(pictureDrawn);
    // The wait runs the event loop, without which a connection could not be accepted and the two
    // checks below would pass too early.
    QTest::qWait(300);
    EXPECT_FALSE(server_.hasPendingConnections());
    EXPECT_TRUE(requests.empty());
    // A tag in the text would mean that the source was shown and not the laid-out page.
    EXPECT_FALSE(view->Body()->document()->toPlainText().contains(QStringLiteral("<p>")));

    // The user asks: the pictures come (and only they).
    QAction* remote = nullptr;
    for (QAction* action : view->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Show &remote pictures")) remote = action;
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(remote->isEnabled());
    remote->trigger();
    // Waits 10 ms at a time, at most 3 s, and stops once two requests are in. One is enough for
    // the check that follows.
    for (int i = 0; i < 300 && requests.size() < 2; ++i) QTest::qWait(10);
    ASSERT_FALSE(requests.empty());
    // The two style sheets, /s.css and /i.css, are missing from this list on purpose: asking for
    // pictures must not bring them in.
    for (const QByteArray& request : requests)
        EXPECT_TRUE(request.startsWith("GET /pixel.gif") || request.startsWith("GET /b.png") ||
                    request.startsWith("GET /bg.png"))
            << request.left(40).toStdString();
}

// A mail with the same words in two types shows plain text first, and one action switches between
// the two.
TEST_F(ViewWindowTest, PlainTextIsPreferredAndTheUserCanSwitch) {
    auto mail = FilledMail(
        "From: a@example.org\r\nSubject: alt\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nplain words\r\n--b\r\nContent-Type: text/html\r\n\r\n"
        "<p><b>html</b> words</p>\r\n--b--\r\n",
        9, MailStatus::Read);
    MailBoxAppend(main_.App().table[kFirstAccountIndex], mail);
    // The item was added to the table behind the list's back; showing the account again gives it
    // the row that Open needs.
    main_.ShowMailBox(kFirstAccountIndex);
    ViewWindow* view = Open(u"alt");
    EXPECT_FALSE(view->Body()->ShowsHtml());
    // The word "plain" is only in the text part and "html" only in the other, so the text tells
    // which part is shown.
    EXPECT_EQ(view->Body()->toPlainText(), QStringLiteral("plain words"));
    // The HTML alternative is a part that can be saved.
    EXPECT_NE(EditItem(view, QStringLiteral("text/html")), nullptr);
    QAction* html = nullptr;
    for (QAction* action : view->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Show &HTML")) html = action;
    ASSERT_NE(html, nullptr);
    // Triggering switches the view and renames this same action, so the pointer stays good while a
    // search for the old text would fail. The Edit menu then lists the type that is not on screen.
    html->trigger();
    EXPECT_TRUE(view->Body()->ShowsHtml());
    EXPECT_EQ(view->Body()->toPlainText(), QStringLiteral("html words"));
    EXPECT_EQ(html->text(), QStringLiteral("Show &plain text"));
    EXPECT_NE(EditItem(view, QStringLiteral("text/plain")), nullptr);
}

// The HTML mail sets a large italic heading, a text colour and a background; none of these may be
// left in the document when a plain mail follows in the same window.
TEST_F(ViewWindowTest, TheNextMailIsShownInItsOwnTypeAfterAnHtmlOne) {
    MailBox& home = main_.App().table[kFirstAccountIndex];
    MailBoxAppend(home, FilledMail("From: news@example.org\r\nSubject: news\r\nMIME-Version: 1.0\r\n"
                                   "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                                   "--b\r\nContent-Type: text/plain\r\n\r\nBig news\r\n"
                                   "--b\r\nContent-Type: text/html\r\n\r\n"
                                   "<html><body style=\"background: #202020; color: #ffffff\">"
                                   "<h1 style=\"font-size: 40pt\"><i>Big news</i></h1></body></html>\r\n--b--\r\n",
                                   9, MailStatus::Read));
    MailBoxAppend(home, FilledMail(Plain("after", "an ordinary mail\r\n"), 10, MailStatus::Read));
    // One call after both appends is enough, and "after" then stands in the row below "news",
    // where Enter goes.
    main_.ShowMailBox(kFirstAccountIndex);
    ViewWindow* view = Open(u"news");
    EditItem(view, QStringLiteral("text/html"));  // the menus are built
    for (QAction* action : view->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Show &HTML")) action->trigger();
    ASSERT_TRUE(view->Body()->ShowsHtml());
    // Makes sure that the HTML really changed the size at the start of the text. Without that, the
    // checks after the next mail would prove nothing.
    ASSERT_GT(QTextCursor(view->Body()->document()).charFormat().font().pointSizeF(),
              view->Body()->font().pointSizeF());

    QTest::keyClick(view->Body(), Qt::Key_Return);
    ASSERT_EQ(Subject(view), QStringLiteral("after"));
    ASSERT_FALSE(view->Body()->ShowsHtml());
    QTextDocument* document = view->Body()->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    // Looks at the format at both ends of the text, as a leftover could sit in the first block or
    // in the last one.
    for (const QTextCursor& at : {QTextCursor(document), end}) {
        const QTextCharFormat format = at.charFormat();
        EXPECT_EQ(format.font().pointSizeF(), view->Body()->font().pointSizeF());
        EXPECT_EQ(format.font().weight(), QFont::Normal);
        EXPECT_FALSE(format.font().italic());
        // The property must be absent and not merely black, so that the text follows the widget's
        // own colour.
        EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_EQ(at.blockFormat().headingLevel(), 0);
    }
    // The page's background belongs to the root frame and not to a character or block, so it needs
    // a check of its own.
    EXPECT_FALSE(document->rootFrame()->frameFormat().hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_EQ(document->defaultFont().pointSizeF(), view->Body()->font().pointSizeF());
}

// Ends the test program when the test has not finished in time: a layout
// that does not end must fail the test, not hold up the whole run.
class Watchdog {
public:
    // The thread starts while the object is still being built, and uses the mutex, the condition
    // and the flag right away.
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              // The flag is tested before waiting and at each wake-up, so a finish that comes
              // before the thread waits is not missed and a spurious wake-up does no harm. The
              // result is false only if the limit passed with the flag unset.
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "the test did not finish within %lld s\n",
                               static_cast<long long>(limit.count()));
                  // The test's own thread may be stuck in a layout and cannot be stopped from
                  // outside, so the whole program ends.
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            // The inner block releases the mutex before the notify, so the woken thread can take
            // it at once.
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        // A std::thread that is destroyed without being joined ends the program, so this also has
        // to happen when the test leaves early.
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Must stay the last member: members are initialised in the order of their declaration, and
    // the thread uses the three above.
    std::thread thread_;
};

TEST_F(ViewWindowTest, DeeplyNestedTablesAreShownAtOnce) {
    // Created first and so destroyed last: the 60 seconds cover building the mails as well as the
    // layout of both.
    const Watchdog watchdog(std::chrono::seconds(60));
    MailBox& home = main_.App().table[kFirstAccountIndex];
    // One depth that a real mail may have and one that is far beyond it; both must show their
    // text.
    for (const int levels : {25, 3000}) {
        std::string html;
        // The tables are never closed, so the text ends up in the innermost cell, and it is lost
        // if the nesting is cut off without keeping the content.
        for (int i = 0; i < levels; ++i) html += "<table><tr><td>";
        const std::string subject = "tables " + std::to_string(levels);
        MailBoxAppend(
            home, FilledMail("From: x@example.org\r\nSubject: " + subject +
                                 "\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n" + html + "deep inside\r\n",
                             20 + levels, MailStatus::Read));
    }
    main_.ShowMailBox(kFirstAccountIndex);
    // These names must match the subjects built from the levels above.
    for (const char16_t* subject : {u"tables 25", u"tables 3000"}) {
        SCOPED_TRACE(Q(std::u16string_view(subject)).toStdString());
        ViewWindow* view = Open(subject);
        ASSERT_EQ(Subject(view), Q(std::u16string_view(subject)));
        EXPECT_TRUE(view->Body()->ShowsHtml());
        EXPECT_TRUE(view->Body()->toPlainText().contains(QStringLiteral("deep inside")));
        // Laid out and painted.
        EXPECT_GT(view->Body()->document()->size().height(), 0);
        EXPECT_FALSE(view->Body()->viewport()->grab().isNull());
    }
}

// When the HTML is over the limit, its own words are shown without layout; this is a third state
// beside HTML and the plain part, and the switch must still work from it.
TEST_F(ViewWindowTest, AnHtmlTextTooLongToLayOutIsShownAsItsPlainTextAndCanBeSwitched) {
    std::string html = "<p>Dear reader,</p>";
    while (html.size() <= kHtmlMaxLength) html += "<p>news &amp; views</p>";
    MailBoxAppend(main_.App().table[kFirstAccountIndex],
                  FilledMail("From: news@example.org\r\nSubject: long news\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\nthe plain part\r\n"
                             "--b\r\nContent-Type: text/html\r\n\r\n" +
                                 html + "\r\n--b--\r\n",
                             30, MailStatus::Read));
    // Without this the view would start with the plain part and the length of the HTML would not
    // matter.
    main_.App().settings.PreferPlainText = false;
    main_.ShowMailBox(kFirstAccountIndex);
    ViewWindow* view = Open(u"long news");
    EXPECT_FALSE(view->Body()->ShowsHtml());
    // "Dear reader," occurs only in the HTML part, which tells this text from the mail's plain
    // part. The bare & shows that character references are resolved and not copied.
    EXPECT_TRUE(view->Body()->toPlainText().startsWith(QStringLiteral("Dear reader,\nnews & views\n")));
    EXPECT_EQ(view->statusBar()->currentMessage(),
              QStringLiteral("The HTML text is too long to lay out: its text is shown plain"));
    QAction* toPlain = nullptr;
    // The action offers plain text although plain text is on screen, because the HTML part is
    // still the one chosen.
    for (QAction* action : view->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Show &plain text")) toPlain = action;
    ASSERT_NE(toPlain, nullptr);
    toPlain->trigger();
    EXPECT_EQ(view->Body()->toPlainText(), QStringLiteral("the plain part"));
}

// The sheet comes with the mail, so no network is needed to load it; the colour of the words shows
// whether it was applied.
TEST_F(ViewWindowTest, AStyleSheetAmongTheMailsPartsIsNotLoaded) {
    MailBoxAppend(main_.App().table[kFirstAccountIndex],
                  FilledMail("From: news@example.org\r\nSubject: styled\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n"
                             "--r\r\nContent-Type: text/html\r\n\r\n"
                             "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"cid:look@x\"></head>"
                             "<body><p>styled words</p></body></html>\r\n"
                             "--r\r\nContent-Type: text/css\r\nContent-ID: <look@x>\r\n\r\n"
                             "p { color: #ff0000 }\r\n--r--\r\n",
                             31, MailStatus::Read));
    main_.App().settings.PreferPlainText = false;
    main_.ShowMailBox(kFirstAccountIndex);
    ViewWindow* view = Open(u"styled");
    ASSERT_TRUE(view->Body()->ShowsHtml());
    ASSERT_TRUE(view->Body()->toPlainText().contains(QStringLiteral("styled words")));
    QTextCursor inWords(view->Body()->document());
    // charFormat describes the character before the cursor, so after one step it is that of the
    // first letter.
    inWords.movePosition(QTextCursor::NextCharacter);
    EXPECT_NE(inWords.charFormat().foreground().color(), QColor(0xff, 0, 0));
}

TEST_F(ViewWindowTest, EveryPartIsInTheEditMenuAndSavesItsBytes) {
    ViewWindow* view = Open(u"parts");
    EXPECT_EQ(view->Body()->toPlainText(), QStringLiteral("see the parts"));
    QStringList texts;
    for (QAction* action : view->EditMenu()->actions()) texts << action->text();
    // The first eight entries are skipped as the fixed part of the menu. The empty text is the
    // separator between the commands and the parts, which are listed under their types for want of
    // a name.
    EXPECT_EQ(texts.mid(8),
              (QStringList{QStringLiteral("&View source"), QStringLiteral("&Delete attach"), QString(),
                           QStringLiteral("application/octet-stream"), QStringLiteral("message/rfc822")}));
    const std::filesystem::path saved = dir_.path / "saved.bin";
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A failed ASSERT leaves only this lambda and not the test.
        ASSERT_NE(dialog, nullptr);
        // A file name field that already has the focus keeps its text
        // through selectFile: without the focus it takes the name.
        if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
        dialog->selectFile(QString::fromStdString(saved.string()));
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    EditItem(view, QStringLiteral("application/octet-stream"))->trigger();
    std::string bytes;
    EXPECT_TRUE(FileReadAll(saved, bytes));
    // The length is given because the first byte is zero, which would otherwise end the text
    // before it began.
    EXPECT_EQ(bytes, std::string("\x00\xff\x01\x80", 4));
    Reactivate(view);

    // The forwarded mail opens as a mail; the list's mail stays the one of the window.
    EditItem(view, QStringLiteral("message/rfc822"))->trigger();
    EXPECT_EQ(Subject(view), QStringLiteral("Train times"));
    EXPECT_EQ(view->Body()->toPlainText(), QStringLiteral("The 06:12 is cancelled."));
    // Backspace steps from the row of "parts", which holds the forwarded mail, so it lands on
    // "html" as it would have before.
    QTest::keyClick(view->Body(), Qt::Key_Backspace);
    EXPECT_EQ(Subject(view), QStringLiteral("html"));
}

TEST_F(ViewWindowTest, TheSourceViewAndBackAndDeletingAttachments) {
    ViewWindow* view = Open(u"parts");
    EditItem(view, QStringLiteral("&View source"))->trigger();
    EXPECT_TRUE(view->Body()->toPlainText().contains(QStringLiteral("Content-Type: message/rfc822")));
    QStringList texts;
    for (QAction* action : view->EditMenu()->actions()) texts << action->text();
    // In the source view the parts and their commands are gone and only the way back is left after
    // the fixed entries.
    EXPECT_EQ(texts.mid(8), QStringList{QStringLiteral("&View text")});
    EditItem(view, QStringLiteral("&View text"))->trigger();
    EXPECT_EQ(view->Body()->toPlainText(), QStringLiteral("see the parts"));

    QString question;
    // The question is answered with Yes by a click on the real button, and its title and text are
    // kept for the check after the command returns.
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Yes)->click();
    });
    EditItem(view, QStringLiteral("&Delete attach"))->trigger();
    EXPECT_EQ(question, QStringLiteral("Delete|Delete attached files?"));
    // Only the fixed entries remain: with the attachments, their commands and the separator are
    // gone too.
    EXPECT_EQ(view->EditMenu()->actions().size(), 8);
    // The stored mail itself has changed, not just the view of it.
    EXPECT_EQ(Mail(u"parts")->Body, u"see the parts");
}

TEST_F(ViewWindowTest, CommandsOnAMailThatLeftItsBoxReportIt) {
    ViewWindow* view = Open(u"one");
    MailBox& home = main_.App().table[kFirstAccountIndex];
    // Holds on to the item, so that it can still be handed to the list and compared after its box
    // lets go of it.
    const MailItemPtr keep = Mail(u"one");
    // The row is taken out while the item is still in its box; then the slot is emptied, and
    // compacting closes the gap. "one" is in slot 0 as the first mail saved.
    main_.Jobs().list.ListItemRemoved(*keep);
    home.Items[0].reset();
    MailBoxCompact(home);
    QString error;
    OnNextModal([&](QWidget* modal) {
        error = qobject_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    // In place of the save box of a listed mail, an error must come up.
    QTest::keyClick(view->Body(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(error, QStringLiteral("No Mail in the list"));
}

TEST_F(ViewWindowTest, FindWrapsOrGoesOnThroughTheMails) {
    Settings& settings = main_.App().settings;
    // In "alpha beta alpha" the word starts at 0 and at 11, so three searches give 0, 11 and 0
    // again.
    main_.App().findText = u"alpha";
    settings.findInAllMails = false;
    ViewWindow* view = Open(u"two");
    QTest::keyClick(view->Body(), Qt::Key_F3);
    EXPECT_EQ(view->Body()->textCursor().selectionStart(), 0);
    QTest::keyClick(view->Body(), Qt::Key_F3);
    EXPECT_EQ(view->Body()->textCursor().selectionStart(), 11);
    QTest::keyClick(view->Body(), Qt::Key_F3);  // wraps to the top
    EXPECT_EQ(view->Body()->textCursor().selectionStart(), 0);
    main_.App().findText = u"nowhere";
    QString text;
    OnNextModal([&](QWidget* modal) {
        text = modal->windowTitle() + QLatin1Char('|') + qobject_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    QTest::keyClick(view->Body(), Qt::Key_F3);
    EXPECT_EQ(text, QStringLiteral("Find|\"nowhere\" not found"));
    // The view needs its activation back before the next F3.
    Reactivate(view);

    // All mails: the search goes on in "three"; past the last mail it asks.
    settings.findInAllMails = true;
    main_.App().findText = u"gamma";
    // "gamma" is not in "two", so the search moves on past the mail without a body and selects the
    // word in "three".
    QTest::keyClick(view->Body(), Qt::Key_F3);
    EXPECT_EQ(Subject(view), QStringLiteral("three"));
    EXPECT_EQ(view->Body()->textCursor().selectedText(), QStringLiteral("gamma"));
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        text = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::No)->click();
    });
    QTest::keyClick(view->Body(), Qt::Key_F3);
    EXPECT_EQ(text, QStringLiteral("Look up \"gamma\"|Search completed!\nRedo from the start?"));
    // After "three" the search went through the remaining mails and stayed on the last one;
    // answering No keeps it there.
    EXPECT_EQ(Subject(view), QStringLiteral("long"));
    Reactivate(view);

    // The dialog takes the selection, and an empty text is refused.
    view->Body()->selectAll();
    // The whole text was selected, but the field is a single line, so only its start is compared.
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FindDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>();
        EXPECT_TRUE(edit->text().startsWith(QStringLiteral("line 1")));
        edit->setText(QStringLiteral("line 7"));
        dialog->accept();
    });
    // Set before the dialog opens, so that the search it starts stays in this mail.
    settings.findInAllMails = false;
    QTest::keyClick(view->Body(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(main_.App().findText, u"line 7");
    EXPECT_EQ(view->Body()->textCursor().selectedText(), QStringLiteral("line 7"));
}

TEST(FindDialogTest, RefusesAnEmptyTextAndGraysTheSubjectBox) {
    Settings settings;
    settings.findInAllMails = false;
    settings.findInSubject = true;
    // Stays empty until the dialog accepts a text, which lets the test see that the refused
    // attempt stored nothing.
    std::optional<std::u16string> text;
    FindDialog dialog(text, settings);
    const QList<QCheckBox*> boxes = dialog.findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 3);
    // The subject box keeps its tick while it is disabled; it can be changed only when all mails
    // are searched. The boxes come in the order case, all mails, subject.
    EXPECT_TRUE(boxes[2]->isChecked());
    EXPECT_FALSE(boxes[2]->isEnabled());
    boxes[1]->setChecked(true);
    EXPECT_TRUE(boxes[2]->isEnabled());
    QString error;
    OnNextModal([&](QWidget* modal) {
        error = qobject_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    // The refusal opens a message box from within accept and leaves the dialog usable, so the same
    // object is accepted again below.
    dialog.accept();
    EXPECT_EQ(error, QStringLiteral("No 'Find' string entered"));
    EXPECT_FALSE(text);
    dialog.findChild<QLineEdit*>()->setText(QStringLiteral("x"));
    boxes[0]->setChecked(true);
    dialog.accept();
    EXPECT_EQ(text, u"x");
    EXPECT_TRUE(settings.MatchCase);
    EXPECT_TRUE(settings.findInAllMails);
}

TEST(PickedTokenTest, ADoubleClickPicksTheRunBetweenBlanksAndBrackets) {
    const QString text = QStringLiteral("see <http://host/a> or (mail joe@x.org)");
    // Position 8 is inside "http" and 31 is the last letter of "joe"; the brackets around each run
    // are left out. Position 3 is the blank after "see", where the run that ends there is taken.
    EXPECT_EQ(PickedToken(text, 8), QStringLiteral("http://host/a"));
    EXPECT_EQ(PickedToken(text, 31), QStringLiteral("joe@x.org"));
    EXPECT_EQ(PickedToken(text, 3), QStringLiteral("see"));
}

}  // namespace
}  // namespace rorur
