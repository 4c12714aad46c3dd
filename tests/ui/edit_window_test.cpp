/*
 * Drives the edit window through a real MainWindow on a temporary profile: key events or direct
 * calls open, fill, store, send or close a message. The dialogs on the way run their own loops, so
 * an answer has to be armed by FillProperty, AnswerBox or WhenModal before the step that opens
 * them. Results are then read from the window's widgets, the Outbox in the application state, or
 * the files in the profile directory. Fake servers in this process stand in for the mail servers,
 * while the external editor and the second program start are separate processes waited for by
 * polling.
 */
#include "ui/edit_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeView>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#include "text/codepage.h"

#include "store/mailbox_file.h"

#include "core/edit_file.h"
#include "core/fake_servers.h"

#include "ui/compose_util.h"
#include "ui/mail_list_model.h"
#include "ui/mail_property_dialog.h"
#include "ui/qt_text.h"

#include "compose_test_util.h"

namespace rorur {
namespace {

using namespace testing_support;

// Reads in binary, so CR LF pairs stay as stored. A file that can't be opened gives an empty
// string, which makes a later find return npos instead of raising an error.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Puts a read, fully fetched mail into the first account and returns it for use as the source of a
// reply or forward. To holds the account's own address and a quoted name with a comma in it, so
// that a reply to all has one address to leave out and one that must not be split at the comma.
MailItemPtr Received(AppState& app) {
    auto mail = std::make_shared<MailItem>();
    mail->From = u"Anna Berg <anna@example.org>";
    mail->To = u"joe@example.com, \"Lee, Sam\" <sam@example.net>";
    mail->Cc = u"carol@example.net";
    mail->Subject = u"Gr\u00fc\u00dfe aus M\u00fcnchen";
    mail->Date = u"22/12/2026 09:15";
    mail->MessageId = u"<gruesse@example.de>";
    mail->Body = u"Hallo Joe,\r\nder Schnee ist da.\r\n";
    mail->status = MailStatus::Read;
    mail->mark = MailMark::Read;
    mail->complete = true;
    MailBoxAppend(app.table[kFirstAccountIndex], mail);
    return mail;
}

class EditWindowTest : public testing::Test {
protected:
    // A failed assertion here makes gtest skip the test body, so the tests can use main_ without
    // checking it.
    void SetUp() override {
        main_ = profile_.Start();
        ASSERT_TRUE(main_);
    }
    // Null while no edit window is open. The tests poll this to learn that a message was stored,
    // sent or dropped, and ask again after each step instead of keeping a pointer that closing
    // would leave dangling.
    EditWindow* Window() { return main_->TheComposer().Window(); }
    // Types the text key by key (any character; a line feed is Return).
    void Type(const QString& text) {
        for (const QChar c : text) {
            if (c == QChar(u'\n')) {
                QTest::keyClick(Window()->Text(), Qt::Key_Return);
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Window()->Text(), &press);
            QApplication::sendEvent(Window()->Text(), &release);
        }
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Window shortcuts such as Ctrl+G fire in the active window, so activation has to come
        // before the key. An edit window must be open, as the pointer is used unchecked.
        Window()->activateWindow();
        (void)QTest::qWaitForWindowActive(Window());
        QTest::keyClick(Window()->Text(), static_cast<Qt::Key>(key), modifiers);
    }

    // Declared before main_ and therefore destroyed after it: the main window is gone before the
    // profile's destructor removes the directory it works in.
    ComposeProfile profile_;
    std::unique_ptr<MainWindow> main_;
};

TEST_F(EditWindowTest, NewMessageByKeysIsStoredInTheOutbox) {
    FillProperty(QStringLiteral("Sam <sam@example.net>"), QStringLiteral("Photos"));
    QTest::keyClick(main_.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Window() && Window()->isVisible(); }));
    // The main window is hidden while a message is being edited and must come back once the edit
    // window has closed, which is checked after the save.
    EXPECT_FALSE(main_->isVisible());
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Mail Edit - [Photos]"));
    EXPECT_EQ(Window()->Summary()->text(), QStringLiteral("Account: Home\nTo: Sam <sam@example.net>\nSubject: Photos"));
    // The signature stands below an empty first line.
    EXPECT_EQ(Window()->Text()->toPlainText(), QStringLiteral("\n-- \nJoe"));
    // Typing at the start fills the empty first line, so the text ends up above the signature with
    // the existing line break between them.
    Window()->Text()->moveCursor(QTextCursor::Start);
    Type(QStringLiteral(".dot line\nFrom here"));
    Key(Qt::Key_G, Qt::ControlModifier);  // Save to Outbox
    ASSERT_TRUE(WaitFor([&] { return !Window(); }));
    EXPECT_TRUE(main_->isVisible());

    MailBox& outbox = main_->App().table.Outbox();
    ASSERT_EQ(outbox.Items.size(), 1u);
    const MailItem& stored = *outbox.Items[0];
    // The stored form differs from the typed one in three ways: ".dot line" gets a second dot,
    // "From here" at a line start gets a ">", and line feeds become CR LF. Opening the message
    // again takes back the dot but leaves the ">", as the later check of the text shows.
    EXPECT_EQ(stored.Body, u"..dot line\r\n>From here\r\n-- \r\nJoe");
    EXPECT_EQ(stored.From, u"Joe Miller <joe@example.com>");
    EXPECT_EQ(stored.mark, MailMark::HeaderOnly);
    // showOutboxOnSave: the Outbox is shown with the new row selected.
    EXPECT_EQ(main_->App().current, kOutboxIndex);
    EXPECT_EQ(main_->Model().rowCount(), 1);
    // AutoSave: "SendBox.dat" holds it.
    EXPECT_NE(FileText(profile_.Dir() / kOutboxFileName).find("Subject: Photos"), std::string::npos);

    // Opening it again shows one dot, and the escaped From.
    auto* list = main_->findChild<QTreeView*>();
    // Return opens the selected row, so this step depends on the save above having switched to the
    // Outbox and selected the new message.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(Window());
    // The window edits the stored item itself and not a copy, so closing it unchanged must leave
    // one message in the Outbox.
    EXPECT_EQ(Window()->Item(), outbox.Items[0]);
    EXPECT_EQ(Window()->Text()->toPlainText(), QStringLiteral(".dot line\n>From here\n-- \nJoe"));
    Key(Qt::Key_Escape);  // unchanged: no question
    EXPECT_TRUE(WaitFor([&] { return !Window(); }));
    EXPECT_EQ(outbox.Items.size(), 1u);
}

TEST_F(EditWindowTest, ReplyToAllQuotesAndWrapsOnStore) {
    main_->App().settings.WordBreakSize = 20;
    const MailItemPtr mail = Received(main_->App());
    // Null strings keep the recipient and subject that the reply put into the dialog, so the
    // checks below see the program's own values.
    FillProperty(QString(), QString(), true);
    ASSERT_EQ(main_->OpenEditWindow(EditMode::Reply, mail, kFirstAccountIndex, true), EditOpenResult::Shown);
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Mail Edit - [Re: Gr\u00fc\u00dfe aus M\u00fcnchen]"));
    EXPECT_EQ(Window()->Summary()->text(),
              QStringLiteral("Account: Home\nTo: Anna Berg <anna@example.org> (Cc: sam@example.net, "
                             "carol@example.net)\nSubject: Re: Gr\u00fc\u00dfe aus M\u00fcnchen"));
    EXPECT_EQ(Window()->Text()->toPlainText(),
              QStringLiteral("\nAnna Berg <anna@example.org> wrote:\n(22/12/2026 09:15)\n\n> Hallo Joe,\n"
                             "> der Schnee ist da.\n\n-- \nJoe"));
    Window()->Text()->moveCursor(QTextCursor::Start);
    Type(QStringLiteral("Sch\u00f6ne Gr\u00fc\u00dfe zur\u00fcck aus Hamburg"));
    Key(Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !Window(); }));
    const MailItem& reply = *main_->App().table.Outbox().Items[0];
    // The reply is tied to its source by taking over the source's Message-Id.
    EXPECT_EQ(reply.InReplyTo, u"<gruesse@example.de>");
    EXPECT_EQ(reply.Cc, u"\"Lee, Sam\" <sam@example.net>,\r\n carol@example.net");
    // Wrapped at 20 columns; the quoted lines stay whole.
    EXPECT_EQ(reply.Body->Wide().substr(0, reply.Body->Wide().find(u"Anna")),
              u"Sch\u00f6ne Gr\u00fc\u00dfe zur\u00fcck \r\naus Hamburg\r\n");
    EXPECT_NE(reply.Body->Wide().find(u"> der Schnee ist da."), std::u16string::npos);
}

TEST_F(EditWindowTest, SendNowIsRefusedDuringACheckAndSendsWhenIdle) {
    FakeMailbox pop;
    pop.silent = true;  // the check stays open
    FakePop3Server popServer(pop);
    FakeMailbox smtp;
    smtp.smtp = true;
    FakePop3Server smtpServer(smtp);
    // Picks the fake server by protocol, so the check and the sending get separate connections.
    // The servers are captured by reference, so a connection may be opened only while this test
    // body runs.
    main_->TheCycle().SetConnector(
        [&](int, Protocol protocol, const std::optional<std::u16string>&, int, std::u16string&) {
            return protocol == Protocol::Smtp ? smtpServer.Accept() : popServer.Accept();
        });
    FillProperty(QStringLiteral("anna@example.org"), QStringLiteral("Hello"));
    ASSERT_EQ(main_->OpenEditWindow(EditMode::New, nullptr, -1), EditOpenResult::Shown);
    // No caret move is needed here: a new message opens with the caret on the empty line above the
    // signature, as the sent text "Hi Anna", "-- ", "Joe" confirms.
    Type(QStringLiteral("Hi Anna"));
    main_->TheCycle().Execute(Command::CheckAccount);
    ASSERT_FALSE(main_->TheCycle().Idle());

    QString barred;
    AnswerBox(QMessageBox::Yes);  // "Send it?"
    // AnswerBox takes whichever message box is active, so the two answers need an order. This one
    // is armed later, from the event loop, to leave the question to the Yes above; if it ran
    // first, barred would hold the question's text.
    QTimer::singleShot(0, [&] { AnswerBox(QMessageBox::Ok, &barred); });
    Key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(barred, QStringLiteral("Sending barred!  Transmission in progress"));
    // A refused sending must lose nothing: the window stays open with its text and the Outbox
    // stays empty, so the same message can be sent again below.
    ASSERT_TRUE(Window());
    EXPECT_EQ(main_->App().table.Outbox().Items.size(), 0u);

    // The silent server would keep the check open, so it has to be stopped before the cycle
    // becomes idle and sending is allowed.
    main_->TheCycle().Execute(Command::Stop);
    ASSERT_TRUE(WaitFor([&] { return main_->TheCycle().Idle(); }));
    AnswerBox(QMessageBox::Yes);
    Key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    // The server is served from inside the poll because client and server share this thread; a
    // blocking wait would leave both stuck. Waiting for idle as well as for the received text
    // matters, since the status read below belongs to the finished transmission.
    ASSERT_TRUE(WaitFor([&] {
        smtpServer.Serve();
        return !smtp.received.empty() && main_->TheCycle().Idle();
    }));
    EXPECT_NE(smtp.received[0].find("Subject: Hello\r\n"), std::string::npos);
    EXPECT_NE(smtp.received[0].find("Hi Anna\r\n-- \r\nJoe"), std::string::npos);
    EXPECT_EQ(main_->App().table.Outbox().Items[0]->status, MailStatus::Sent);
}

TEST_F(EditWindowTest, CloseAsksOnlyAfterChangesAndDropsANewMessage) {
    FillProperty(QStringLiteral("anna@example.org"), QStringLiteral("Draft"));
    ASSERT_EQ(main_->OpenEditWindow(EditMode::New, nullptr, -1), EditOpenResult::Shown);
    // One character is enough to mark the text as changed, which is what makes Escape ask.
    Type(QStringLiteral("x"));
    QString question;
    AnswerBox(QMessageBox::No, &question);
    Key(Qt::Key_Escape);
    EXPECT_EQ(question, QStringLiteral("Cancel the edit?"));
    ASSERT_TRUE(Window());
    // Each AnswerBox handles a single box, so the second question needs its own. No kept the
    // window open; Yes closes it, and the message, which had not been stored before, leaves no
    // trace in the Outbox.
    AnswerBox(QMessageBox::Yes);
    Key(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !Window(); }));
    EXPECT_EQ(main_->App().table.Outbox().Items.size(), 0u);
    EXPECT_TRUE(main_->isVisible());
}

TEST_F(EditWindowTest, SaveAllStoresTheOpenMessageSilently) {
    FillProperty(QStringLiteral("anna@example.org"), QString());
    ASSERT_EQ(main_->OpenEditWindow(EditMode::New, nullptr, -1), EditOpenResult::Shown);
    Type(QStringLiteral("kept"));
    // No answer is armed for this call, so a box opened here would block the test. Storing is
    // finished on return, which is why the checks below need no WaitFor.
    main_->TheComposer().StoreAndClose();  // no subject: still no dialog
    EXPECT_FALSE(Window());
    ASSERT_EQ(main_->App().table.Outbox().Items.size(), 1u);
    EXPECT_EQ(main_->App().table.Outbox().Items[0]->Body, u"kept\r\n-- \r\nJoe");
    EXPECT_NE(main_->App().current, kOutboxIndex);  // silent: the main window is left as it was
}

TEST_F(EditWindowTest, TheTextIsInTheFontOfTheSettings) {
    // An installed face that is not the fixed-pitch one the window falls back to.
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QString face;
    // Takes the first family that differs from the fixed-pitch one. Were they the same, the check
    // below would pass even if the window ignored the setting and fell back. The test therefore
    // needs a second installed family.
    for (const QString& family : QFontDatabase::families())
        if (family != fixed && face.isEmpty()) face = family;
    ASSERT_FALSE(face.isEmpty());
    Settings& settings = main_->App().settings;
    settings.FontName = W16(face);
    // The sizes 17 and 13 differ so that a mix-up between the text font and the list font would
    // show.
    settings.FontSize = 17;
    settings.LvFontName = W16(face);
    settings.LvFontSize = 13;
    FillProperty(QStringLiteral("anna@example.org"), QStringLiteral("Fonts"));
    ASSERT_EQ(main_->OpenEditWindow(EditMode::New, nullptr, -1), EditOpenResult::Shown);
    // QFont::family() returns the name that was asked for, even if it isn't installed; QFontInfo
    // tells which face is really used. The fallback check further down depends on that difference.
    EXPECT_EQ(QFontInfo(Window()->Text()->font()).family(), face);
    EXPECT_EQ(Window()->Text()->font().pointSize(), 17);
    EXPECT_EQ(Window()->Summary()->font().pointSize(), 13);  // the summary as the list
    // Nothing was typed, so this closes without a question. The window has to be opened anew for
    // the changed face name to be tried.
    Key(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !Window(); }));

    // A face that is not installed: the fixed-pitch font, in the set size.
    settings.FontName = u"No Such Face";
    FillProperty(QStringLiteral("anna@example.org"), QStringLiteral("Fonts"));
    ASSERT_EQ(main_->OpenEditWindow(EditMode::New, nullptr, -1), EditOpenResult::Shown);
    EXPECT_EQ(QFontInfo(Window()->Text()->font()).family(),
              QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
    EXPECT_EQ(Window()->Text()->font().pointSize(), 17);
}

TEST_F(EditWindowTest, ForwardOfAnIncompleteMailAsksFirst) {
    const MailItemPtr mail = Received(main_->App());
    // The complete flag decides whether forwarding asks first; Received sets it, so it is cleared
    // here.
    mail->complete = false;
    QString question;
    AnswerBox(QMessageBox::No, &question);
    // Declining the question ends the call before a property dialog appears, so none is armed for
    // this first attempt.
    EXPECT_EQ(main_->OpenEditWindow(EditMode::Forward, mail, kFirstAccountIndex), EditOpenResult::None);
    EXPECT_EQ(question,
              QStringLiteral("The message you are forwarding may be incomplete.\nProceed to forward anyway?"));
    AnswerBox(QMessageBox::Yes);
    QTimer::singleShot(0, [] { FillProperty(QStringLiteral("sam@example.net"), QString()); });
    ASSERT_EQ(main_->OpenEditWindow(EditMode::Forward, mail, kFirstAccountIndex), EditOpenResult::Shown);
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Mail Edit - [Fwd: Gr\u00fc\u00dfe aus M\u00fcnchen]"));
    // Comparing the end of the text also shows that nothing follows the forwarded body, not even
    // the signature.
    EXPECT_TRUE(Window()->Text()->toPlainText().endsWith(QStringLiteral("Hallo Joe,\nder Schnee ist da.\n")));
}

TEST_F(EditWindowTest, MailtoRequestFillsEveryField) {
    FillProperty(QString(), QString());
    const auto result = main_->OpenMessageRequest(
        u"mailto:anna%40example.org?cc=carol@example.net&bcc=boss@example.com&subject=Caf%C3%A9%20tonight"
        u"&body=Line%201%0ALine%202&in-reply-to=%3Cm1@example.org%3E&attach=/etc/passwd");
    ASSERT_EQ(result, EditOpenResult::Shown);
    const MailItem& item = *Window()->Item();
    EXPECT_EQ(item.To, u"anna@example.org");
    EXPECT_EQ(item.Cc, u"carol@example.net");
    EXPECT_EQ(item.Bcc, u"boss@example.com");
    EXPECT_EQ(item.Subject, u"Caf\u00e9 tonight");
    EXPECT_EQ(item.InReplyTo, u"<m1@example.org>");
    EXPECT_FALSE(item.Attach);  // a link never attaches local files
    EXPECT_EQ(Window()->Text()->toPlainText(), QStringLiteral("Line 1\nLine 2"));
}

// A mailto: on the command line, of this start or of a second one.
TEST(MessageRequestTest, FirstStartAndSecondStartOpenTheEditWindow) {
    // Declared before the main window so that its directory outlives it. The fixture isn't used
    // because the request has to be among the words of the first start.
    ComposeProfile profile;
    WhenModal<MailPropertyDialog>([](MailPropertyDialog* dialog) { dialog->accept(); });
    auto main = profile.Start({"/a:Work", "mailto:anna@example.org?subject=First one"});
    ASSERT_TRUE(main);
    ASSERT_TRUE(WaitFor([&] { return main->TheComposer().Window() != nullptr; }));
    EditWindow* first = main->TheComposer().Window();
    EXPECT_EQ(first->Item()->Subject, u"First one");
    EXPECT_EQ(first->Item()->To, u"anna@example.org");
    // "/a:Work" on the command line chose the account; the message would otherwise have to name
    // another one than the profile's second.
    EXPECT_EQ(first->Item()->MailBoxName, u"Work");
    EXPECT_FALSE(main->isVisible());

    // A second start hands its line over: the open message goes to the Outbox
    // silently and the new one opens.
    WhenModal<MailPropertyDialog>([](MailPropertyDialog* dialog) { dialog->accept(); });
    QProcess second;
    // Both starts name the same profile directory, which is how the second one meets the running
    // first one. It passes its line on and exits with 0 instead of opening a window of its own.
    second.start(QStringLiteral(RORUR_PROGRAM),
                 {QStringLiteral("--profile-dir"), QString::fromStdString(profile.Dir().string()),
                  QStringLiteral("mailto:sam@example.net?subject=Second%20one")});
    ASSERT_TRUE(WaitFor(
        [&] {
            // The null check is needed because the first window closes before the second message's
            // window exists. From here on the pointer in first must not be used. The long limit
            // allows for starting a process, and the polling keeps this process's event loop
            // turning so that it can take the request.
            EditWindow* w = main->TheComposer().Window();
            return w && w->Item()->Subject == u"Second one";
        },
        20000));
    EXPECT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    // One item: the first message was stored when its window was replaced, while the second is
    // still being edited.
    ASSERT_EQ(main->App().table.Outbox().Items.size(), 1u);
    EXPECT_EQ(main->App().table.Outbox().Items[0]->Subject, u"First one");
}

// A mailto: on the command line that names files: the edit window opens
// with its other fields and nothing attached.
TEST(MessageRequestTest, ACommandLineLinkAttachesNoFile) {
    ComposeProfile profile;
    QString attachCaption;
    // The caption is copied while the dialog is open, as its buttons are out of reach afterwards.
    // Matching the start of the text finds the button whether or not its caption carries a mark.
    WhenModal<MailPropertyDialog>([&](MailPropertyDialog* dialog) {
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text().startsWith(QStringLiteral("Attach"))) attachCaption = button->text();
        dialog->accept();
    });
    // The link tries three spellings: the plain field name, one with a capital letter, an encoded
    // blank and encoded slashes, and a longer name. None may reach the item, while To and Subject
    // are still filled in.
    auto main =
        profile.Start({"mailto:anna@example.org?subject=Keys&attach=/root/.ssh/id_rsa"
                       "&Attach%20=%2Fetc%2Fpasswd&attachment=/etc/shadow"});
    ASSERT_TRUE(main);
    ASSERT_TRUE(WaitFor([&] { return main->TheComposer().Window() != nullptr; }));
    const MailItem& item = *main->TheComposer().Window()->Item();
    EXPECT_EQ(item.To, u"anna@example.org");
    EXPECT_EQ(item.Subject, u"Keys");
    EXPECT_EQ(item.Attach, std::nullopt);
    EXPECT_FALSE(item.hasAttachments);
    // The unmarked caption shows that the dialog, too, was opened without attachments, not just
    // that the item ended up without them.
    EXPECT_EQ(attachCaption, MarkedCaption(QStringLiteral("Attach"), false));
}

TEST_F(EditWindowTest, ExternalEditorWritesTheTextBack) {
    const std::filesystem::path script = profile_.Dir() / "editor.sh";
    std::ofstream(script) << "printf 'Written outside\\n' > \"$1\"\n";
    Settings& settings = main_->App().settings;
    settings.editorFirst = true;
    settings.EditApp = u"/bin/sh";
    // "%1" stands for the path of the edit file, which the script receives as "$1". The shell is
    // the editor program and the script its argument, so the script needs no execute permission.
    settings.EditAppCmdLine = StrToWide(script.string()) + u" %1";
    FillProperty(QStringLiteral("anna@example.org"), QStringLiteral("Outside"));
    // External is returned while the editor is still at work, so the result has to be waited for
    // in the Outbox.
    ASSERT_EQ(main_->OpenEditWindow(EditMode::New, nullptr, -1), EditOpenResult::External);
    EXPECT_TRUE(main_->TheComposer().EditorRunning());
    ASSERT_TRUE(WaitFor([&] { return main_->App().table.Outbox().Items.size() == 1; }));
    // The script overwrites the whole file, signature included, so its one line is the entire
    // body. Its line feed is stored as CR LF.
    EXPECT_EQ(main_->App().table.Outbox().Items[0]->Body, u"Written outside\r\n");
    EXPECT_FALSE(main_->TheComposer().EditorRunning());
    // The edit file is removed once its text has been taken back.
    EXPECT_FALSE(std::filesystem::exists(EditFilePath(main_->App())));
}

TEST_F(EditWindowTest, MenusKeysAndWordWrap) {
    FillProperty(QStringLiteral("anna@example.org"), QStringLiteral("Menus"));
    ASSERT_EQ(main_->OpenEditWindow(EditMode::New, nullptr, -1), EditOpenResult::Shown);
    std::map<QString, QAction*> actions;
    // Actions are found by their full caption, "&" included, so a changed mnemonic fails the test
    // as much as a missing entry.
    for (QAction* a : Window()->findChildren<QAction*>()) actions[a->text()] = a;
    const std::pair<const char*, QKeySequence> keys[] = {
        {"&Send now", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        {"Save to &Outbox", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"&Property...", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"&Close", QKeySequence(Qt::Key_Escape)},
        {"Select &all", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const auto& [text, key] : keys) {
        // Checked before the lookup, since operator[] on a missing caption would insert a null
        // pointer, which the next line would then follow.
        ASSERT_TRUE(actions.count(QString::fromLatin1(text))) << text;
        EXPECT_EQ(actions[QString::fromLatin1(text)]->shortcut(), key) << text;
    }
    for (const char* text : {"&Undo", "Cu&t", "&Copy", "&Paste", "Paste from &file...", "&Word wrap"})
        EXPECT_TRUE(actions.count(QString::fromLatin1(text))) << text;
    // Cut and Copy follow the selection.
    EXPECT_FALSE(actions[QStringLiteral("Cu&t")]->isEnabled());
    Type(QStringLiteral("abc"));
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(actions[QStringLiteral("&Copy")]->isEnabled());
    // Word wrap: the text area and the setting follow the check mark.
    QAction* wrap = actions[QStringLiteral("&Word wrap")];
    EXPECT_TRUE(wrap->isChecked());
    // Triggering a checked action unchecks it; both the widget's wrap mode and the stored setting
    // must change with it.
    wrap->trigger();
    EXPECT_EQ(Window()->Text()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(main_->App().settings.editWordWrap);
    // Property (Ctrl+I) rebuilds the title and the summary.
    FillProperty(QString(), QStringLiteral("Renamed"));
    Key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Mail Edit - [Renamed]"));
}

TEST_F(EditWindowTest, PasteFromFileInsertsAtTheCaret) {
    const std::filesystem::path file = profile_.Dir() / "notes.txt";
    std::ofstream(file, std::ios::binary) << "pasted \xc3\xbc\r\nline";
    FillProperty(QStringLiteral("anna@example.org"), QStringLiteral("Paste"));
    ASSERT_EQ(main_->OpenEditWindow(EditMode::New, nullptr, -1), EditOpenResult::Shown);
    Window()->Text()->moveCursor(QTextCursor::Start);
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        // A focused file name field would keep its text through selectFile.
        if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
        dialog->selectFile(QString::fromStdString(file.string()));
        // QFileDialog::accept is protected, so it is reached by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    for (QAction* a : Window()->findChildren<QAction*>())
        if (a->text() == QStringLiteral("Paste from &file...")) a->trigger();
    EXPECT_EQ(Window()->Text()->toPlainText(), QStringLiteral("pasted \u00fc\nline\n-- \nJoe"));
    // Pasted text has to count as a change, because closing asks its question only for a changed
    // message.
    EXPECT_TRUE(Window()->Text()->document()->isModified());
}

TEST_F(EditWindowTest, ShiftWithNewMessageTakesTheExternalEditor) {
    const std::filesystem::path script = profile_.Dir() / "editor.sh";
    std::ofstream(script) << "printf 'by shift\\n' > \"$1\"\n";
    Settings& settings = main_->App().settings;
    // With the built-in window as the default, it must be the held Shift that leads to the
    // external editor.
    settings.editorFirst = false;
    settings.EditApp = u"/bin/sh";
    settings.EditAppCmdLine = StrToWide(script.string()) + u" %1";
    FillProperty(QStringLiteral("anna@example.org"), QStringLiteral("Shift"));
    main_->activateWindow();
    (void)QTest::qWaitForWindowActive(main_.get());
    // Through the window system, so that the held Shift is the application's state.
    QTest::keyPress(main_->windowHandle(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyRelease(main_->windowHandle(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return main_->App().table.Outbox().Items.size() == 1; }));
    EXPECT_EQ(main_->App().table.Outbox().Items[0]->Body, u"by shift\r\n");
}

TEST_F(EditWindowTest, EditorFileIsPrivate) {
    const std::filesystem::path file = EditFilePath(main_->App());
    EXPECT_EQ(file.filename(), "$zavo_edit.txt");
    ASSERT_TRUE(EditFileWrite(file, u"Gr\u00fc\u00dfe"));
    // The mask keeps the permission bits for owner, group and others. What must remain is read and
    // write for the owner alone, as the file holds the text of a message.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(EditFileRead(file), u"Gr\u00fc\u00dfe");
}

}  // namespace
}  // namespace rorur
