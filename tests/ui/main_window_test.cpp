/*
 * Runs the real main window on a scratch profile and checks what a user would see of it. The
 * fixture writes the profile to disk first, since Start reads its settings and accounts from
 * there, and a test that needs other settings writes the profile again before it creates its
 * window. Mail checks, handed-over command lines and pop-ups finish inside the Qt event loop, so
 * the tests pump that loop for a bounded time and then look at the result. Mail comes from a fake
 * POP3 server plugged into the window's cycle. The list model is also tested alone, on a box built
 * in memory.
 */
#include "ui/main_window.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "store/mail_list.h"

#include "core/fake_servers.h"
#include "core/instance_lock.h"
#include "core/settings_io.h"

#include "ui/mail_list_model.h"

#include "compose_test_util.h"

namespace rorur {
namespace {

using testing_support::FakeMailbox;
using testing_support::FakePop3Server;

// Builds a mail in wire form, with CRLF line ends and an empty line before the body. The number
// goes into Subject and Message-Id, so the mails differ from one another and sort predictably:
// "hello 1" comes before "hello 3".
std::string Message(int n) {
    const std::string s = std::to_string(n);
    return "From: Ann <ann@example.com>\r\nSubject: hello " + s + "\r\nMessage-Id: <" + s +
           "@example.com>\r\nDate: Mon, 21 Dec 2026 10:00:00 +0000\r\n\r\nbody " + s;
}

// The folder name holds the process id, so test processes running side by side do not share a
// profile. SetUp also clears the folder before use, so nothing left under the same name is read as
// part of the profile.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("rorur-ui-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Settings settings;
        settings.dialAtCheck = false;
        settings.ShowTrayIcon = false;
        WriteProfile(settings);
        for (int i = 1; i <= 3; ++i) mailbox_.messages.push_back(Message(i));
    }
    // Replaces the profile in dir_; it must run before Start to have an effect. The accounts
    // argument counts "Home" too: 40 gives "Home" and 39 accounts named "Other" that have no
    // server or user.
    void WriteProfile(const Settings& settings, int accounts = 1) {
        MailBoxTable table;
        MailBox& box = table[MailBoxTableAdd(table)];
        box.Name = u"Home";
        box.Server = u"pop.example.com";
        box.User = u"joe";
        box.Pass = u"pw";
        for (int i = 1; i < accounts; ++i) table[MailBoxTableAdd(table)].Name = u"Other";
        ASSERT_TRUE(SettingsSave(dir_, settings, table, {}, false));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    FakeMailbox mailbox_;
};

TEST_F(MainWindowTest, ChecksAnAccountAndShowsTheNewMail) {
    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", dir_.string()}));
    // Attached while the list is still empty, so that it watches the rows being inserted and
    // sorted. In Warning mode it logs a broken model rule and does not fail the test.
    QAbstractItemModelTester tester(&window.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rorur"));
    auto* accounts = window.findChild<QComboBox*>();
    ASSERT_NE(accounts, nullptr);
    // One account makes three entries because two boxes stand before it, which puts "Home" at
    // index 2. The 40 accounts of the pop-up test make 42 in the same way.
    EXPECT_EQ(accounts->count(), 3);
    EXPECT_EQ(accounts->itemText(2), QStringLiteral("Home"));

    FakePop3Server server(mailbox_);
    // The connector takes the place of a real connection, so pop.example.com is not contacted. It
    // holds the server by reference, so the cycle may connect only while the server exists.
    window.TheCycle().SetConnector([&server](int, Protocol, const std::optional<std::u16string>&, int,
                                             std::u16string&) { return server.Accept(); });
    window.TheCycle().Execute(Command::CheckAccount);
    // The server answers as the client writes; the window's own loop does the rest.
    for (int i = 0; i < 400 && !window.TheCycle().Idle(); ++i) {
        server.Serve();
        QTest::qWait(5);
    }
    // Runs the event loop a little longer, so that updates still queued when the cycle became idle
    // reach the list and the labels.
    QTest::qWait(20);
    ASSERT_TRUE(window.TheCycle().Idle());
    ASSERT_EQ(window.Model().rowCount(), 3);
    EXPECT_EQ(window.Model().data(window.Model().index(0, MailListModel::SubjectColumn), Qt::DisplayRole).toString(),
              QStringLiteral("hello 1"));
    EXPECT_EQ(window.Model().data(window.Model().index(2, MailListModel::FromColumn), Qt::DisplayRole).toString(),
              QStringLiteral("Ann <ann@example.com>"));
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    bool counts = false;
    // Searches by text, so it does not matter which label shows the counts; one match is enough.
    for (QLabel* label : labels) counts |= label->text() == QStringLiteral("View 3/ Server 3");
    EXPECT_TRUE(counts);
    // A click on a column header sorts by it; a second click reverses.
    auto* list = window.findChild<QTreeView*>();
    ASSERT_NE(list, nullptr);
    auto subjectAt = [&](int row) {
        return window.Model().data(window.Model().index(row, MailListModel::SubjectColumn), Qt::DisplayRole).toString();
    };
    // Emits the header's signal directly, so no pixel position of the column is needed. The first
    // click sorts upwards and the second turns the key into -SORT_SUBJECT, the minus sign meaning
    // reversed order.
    emit list->header()->sectionClicked(MailListModel::SubjectColumn);
    EXPECT_EQ(subjectAt(0), QStringLiteral("hello 1"));
    emit list->header()->sectionClicked(MailListModel::SubjectColumn);
    EXPECT_EQ(subjectAt(0), QStringLiteral("hello 3"));
    EXPECT_EQ(window.Model().SortKey(), -SORT_SUBJECT);
    // Optional: when the variable is set, its value is the path the picture is saved to. The
    // outcome of saving does not affect the test.
    if (const char* shot = std::getenv("RORUR_UI_SCREENSHOT")) window.grab().save(QString::fromUtf8(shot));
}

TEST_F(MainWindowTest, TheAccountListOpensAsTallAsTheWindowButAtLeast200Pixels) {
    Settings settings;
    settings.dialAtCheck = false;
    settings.ShowTrayIcon = false;
    WriteProfile(settings, 40);
    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", dir_.string()}));
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* accounts = window.findChild<QComboBox*>();
    ASSERT_NE(accounts, nullptr);
    ASSERT_EQ(accounts->count(), 42);
    const int row = accounts->view()->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    for (const int asked : {440, 120}) {
        window.resize(640, asked);
        QCoreApplication::processEvents();
        // Uses the height the window really took, which a minimum size may keep above the one
        // asked for. A height of 440 gives 440, while 120 is raised to 200.
        const int expected = std::max(window.height(), 200);
        accounts->showPopup();
        // The pop-up is the top-level window around the list view, not the combo box itself.
        QWidget* popup = accounts->view()->window();
        ASSERT_TRUE(testing_support::WaitFor([popup] { return popup->isVisible(); }));
        // Whole entries only: less than one entry short of the height, and
        // over it by no more than the frame.
        EXPECT_GT(popup->height(), expected - row) << asked;
        // With rows of 20 pixels and 440 expected, heights from 421 to 450 pass.
        EXPECT_LE(popup->height(), expected + row / 2) << asked;
        accounts->hidePopup();
        // The next round opens its pop-up from an active window again. The result of the wait is
        // dropped, so a slow activation alone does not fail the test.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
}

// A status text of several lines (a refused certificate and its
// fingerprint) is shown on one line, and the status bar keeps its height.
TEST_F(MainWindowTest, TheStatusBarShowsEveryTextOnOneLine) {
    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", dir_.string()}));
    window.resize(480, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Jobs().status.SetStatus(STATUS_SESSION, u"Ready");
    QCoreApplication::processEvents();
    // The height to keep is measured with a short text of one line already shown.
    const int height = window.statusBar()->sizeHint().height();
    const int width = window.width();
    // Has a line break in the middle and one at the end: the first must become a space, the last
    // must leave nothing behind. The long unbroken run of letters would widen the window if the
    // label demanded room for its whole text.
    const std::u16string refusal =
        u"Server certificate not trusted: it is self-signed\nSHA-256 fingerprint: " + std::u16string(95, u'A') + u"\n";
    window.Jobs().status.SetStatus(STATUS_SESSION, refusal);
    QCoreApplication::processEvents();
    QStringList texts;
    for (const QLabel* label : window.statusBar()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Server certificate not trusted: it is self-signed SHA-256 "
                                              "fingerprint: ") +
                               QString(95, u'A')))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(window.statusBar()->sizeHint().height(), height);
    EXPECT_EQ(window.width(), width);
}

TEST_F(MainWindowTest, ASecondStartHandsOverItsCommandLine) {
    MainWindow first;
    ASSERT_TRUE(first.Start({"--profile-dir", dir_.string()}));
    // Moves away from "Home" first, so that arriving there proves the handed-over line was carried
    // out.
    first.ShowMailBox(kSaveboxIndex);
    MainWindow second;
    bool handed = false;
    // Fires inside the first qWait below, so the second Start runs while the first window's event
    // loop is active. That qWait cannot return before the lambda does, so handed is set when the
    // loop ends.
    QTimer::singleShot(0, [&] {
        // The second start finds the profile in use and hands its line over.
        handed = !second.Start({"--profile-dir", dir_.string(), "/a:Home"});
    });
    for (int i = 0; i < 200 && first.App().current != kFirstAccountIndex; ++i) QTest::qWait(10);
    EXPECT_TRUE(handed);
    EXPECT_EQ(first.App().current, kFirstAccountIndex);
    EXPECT_TRUE(second.App().programFolder.empty());  // it loaded nothing
}

TEST_F(MainWindowTest, TheFirstStartTakesUpItsOwnCommandLine) {
    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", dir_.string(), "/a:[Savebox]"}));
    // Start returns before "/a:" has been carried out: the first account is still shown here, and
    // the switch to the Savebox comes later from the event loop.
    EXPECT_EQ(window.App().current, kFirstAccountIndex);
    for (int i = 0; i < 200 && window.App().current != kSaveboxIndex; ++i) QTest::qWait(10);
    EXPECT_EQ(window.App().current, kSaveboxIndex);
}

TEST_F(MainWindowTest, ASecondStartThatCannotReachTheFirstEndsWithoutABox) {
    InstanceLock running;  // holds the profile, but answers on no channel
    ASSERT_TRUE(running.Acquire(dir_));
    bool boxShown = false;
    QTimer watch;
    // A message box would block Start in its own event loop. The timer keeps firing in that loop,
    // notes the box and closes it, so the test fails instead of hanging.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxShown = true;
            box->close();
        }
    });
    watch.start(20);
    MainWindow second;
    // Start returns false here as well as after a successful handover, so false means that this
    // window must not go on, not that the line was delivered.
    EXPECT_FALSE(second.Start({"--profile-dir", dir_.string(), "/a:Home"}));
    // Leaves time for two more ticks of the watch, in case a box opens only after Start has
    // returned.
    QTest::qWait(50);
    EXPECT_FALSE(boxShown);
    EXPECT_TRUE(second.App().programFolder.empty());
}

TEST_F(MainWindowTest, StartHideWithoutATrayShowsTheWindow) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this platform has a system tray";
    Settings settings;
    settings.dialAtCheck = false;
    settings.ShowTrayIcon = true;
    settings.StartHide = true;
    WriteProfile(settings);
    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", dir_.string()}));
    // The profile asks for a hidden start, but with no tray there is no icon to bring the window
    // back with, so it is shown.
    window.ShowAtStart();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.WaitsForTray());  // the icon comes when a tray does
}

TEST(MailListModelTest, OutboxShowsRecipientsAndNoSubjectText) {
    MailBox outbox;
    auto item = std::make_shared<MailItem>();
    item->To = u"bob@example.com";
    item->mark = MailMark::Send;
    MailBoxAppend(outbox, item);
    MailListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The second argument makes FromColumn show recipients: both its heading and its cells change
    // to "To".
    model.SetBox(&outbox, true);
    EXPECT_EQ(model.headerData(MailListModel::FromColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("To"));
    EXPECT_EQ(model.data(model.index(0, MailListModel::SubjectColumn), Qt::DisplayRole).toString(),
              QStringLiteral("(no subject)"));
    EXPECT_EQ(model.data(model.index(0, MailListModel::FromColumn), Qt::DisplayRole).toString(),
              QStringLiteral("bob@example.com"));
    // Rows follow their items through a compaction of the list.
    auto second = std::make_shared<MailItem>();
    second->Subject = u"two";
    MailBoxAppend(outbox, second);
    // The box was extended directly, so the model is told afterwards and can announce the new row
    // to its views.
    model.AppendNewItems();
    ASSERT_EQ(model.rowCount(), 2);
    // The model is told while the item still exists; then its slot is emptied and the list
    // compacted. The second mail moves from slot 1 to slot 0, and row 0 must follow it there.
    model.ItemRemoved(*item);
    outbox.Items[0].reset();
    MailBoxCompact(outbox);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, MailListModel::SubjectColumn), Qt::DisplayRole).toString(),
              QStringLiteral("two"));
    EXPECT_EQ(model.SlotOf(0), 0);
}

}  // namespace
}  // namespace rorur

namespace rorur {
namespace {

using testing_support::AnswerBox;

// Searches the window's whole object tree, so actions in submenus are found too. The text must
// include the ampersand; the first match is returned, or null.
QAction* MenuAction(QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text) return action;
    return nullptr;
}

TEST_F(MainWindowTest, DialUpCommandsWithoutNetworkManager) {
    // No NetworkManager: the system bus is a socket that does not exist.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", dir_.string()}));
    window.ShowMailBox(kFirstAccountIndex);
    QAction* connect = MenuAction(window, QStringLiteral("Dial-up &Connect"));
    QAction* disconnect = MenuAction(window, QStringLiteral("Dial-up &Disconnect"));
    QAction* lan = MenuAction(window, QStringLiteral("&LAN"));
    ASSERT_TRUE(connect && disconnect && lan);
    // The account connects over the LAN: nothing to dial.
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_TRUE(disconnect->isEnabled());
    EXPECT_FALSE(lan->isChecked());
    // Changing the table directly does not touch the menus, so UpdateMenus has to work out the
    // enabled states again.
    window.App().table[kFirstAccountIndex].connectMode = ConnectMode::DialUp;
    window.Jobs().status.UpdateMenus();
    EXPECT_TRUE(connect->isEnabled());

    QString text;
    // Prepared before trigger(), because the failure box is modal and must be answered while that
    // call is running. Its text is kept for the check that follows.
    AnswerBox(QMessageBox::Ok, &text);
    connect->trigger();
    EXPECT_EQ(text, QStringLiteral("Dial-up connection failed"));

    // LAN-only outranks the account: it is still set to dial up, yet both dial-up commands become
    // disabled.
    lan->trigger();
    EXPECT_TRUE(window.App().settings.lanOnly);
    EXPECT_TRUE(lan->isChecked());
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_FALSE(disconnect->isEnabled());
    // The variable belongs to the whole process, so it is removed for the tests that run after
    // this one.
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace rorur
