// Writing mail end to end, as a user does it, against the test Postfix and
// Dovecot: Ctrl+W, the property dialog with two attachments picked in the
// file dialog, Send now; the check fetches it into the second account, whose
// Ctrl+R reply travels back. And a message saved to the Outbox, kept by Save
// All, that the batch program then sends.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

#include "text/codepage.h"
#include "text/multipart.h"
#include "text/utf8.h"

#include "store/mailbox_file.h"

#include "core/app_files.h"

#include "ui/address_info_dialog.h"
#include "ui/mail_list_model.h"
#include "ui/mail_property_dialog.h"
#include "ui/qt_text.h"

#include "compose_test_util.h"
#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur {
namespace {

using namespace testing_support;
using peers::PeersEnv;

std::u16string W(const std::string& s) { return Utf8ToUtf16(s); }

QPushButton* Button(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text || b->text() == text + QStringLiteral(" *")) return b;
    return nullptr;
}

// Two files to attach: every byte value, and text under a non-ASCII name.
class AttachTestFiles {
public:
    explicit AttachTestFiles(const std::filesystem::path& dir)
        : binary_(dir / "photo.png"), text_(dir / "Bericht M\u00e4rz.txt") {
        for (int round = 0; round < 40; ++round)
            for (int b = 0; b < 256; ++b) binaryBytes_ += static_cast<char>(b);
        textBytes_ = "Zeile 1\r\nZeile 2 mit \xc3\xa4\r\n.\r\n";
        std::ofstream(binary_, std::ios::binary) << binaryBytes_;
        std::ofstream(text_, std::ios::binary) << textBytes_;
    }
    QString Binary() const { return QString::fromStdString(binary_.string()); }
    QString Text() const { return QString::fromStdString(text_.string()); }
    const std::string& BinaryBytes() const { return binaryBytes_; }
    const std::string& TextBytes() const { return textBytes_; }

private:
    std::filesystem::path binary_, text_;
    std::string binaryBytes_, textBytes_;
};

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Picks `path` in the file dialog that opens next.
void PickFile(const QString& path) {
    WhenModal<QFileDialog>([path](QFileDialog* dialog) {
        // A focused file name field would keep its text through selectFile.
        if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

class ComposePeer : public testing::Test {
protected:
    void SetUp() override {
        env_ = PeersEnv::Get();
        if (!env_) GTEST_SKIP() << "test mail servers not started (tests/peers/servers start)";
        peers::ClearMailbox("alice");
        peers::ClearMailbox("bob");
        profile_.table = MailBoxTable();
        profile_.settings.fetchWhole = true;  // a check fetches whole messages
        for (const char* user : {"alice", "bob"}) {
            MailBox& box = profile_.table[MailBoxTableAdd(profile_.table)];
            box.Name = std::string(user) == "alice" ? u"Alice" : u"Bob";
            box.Server = W(env_->Host());
            box.Port = env_->Port("POP3_PORT");
            box.User = W(user);
            box.Pass = W(env_->Password(user));
            box.SmtpServer = W(env_->Host());
            box.SmtpPort = env_->Port("SMTP_PORT");
            box.MailAddress = W(env_->Address(user));
            box.UserName = *box.Name + u" Example";
            box.SmtpAuth = true;
        }
    }
    EditWindow* Window() { return main_->TheComposer().Window(); }
    void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        target->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(target->window());
        QTest::keyClick(target, key, modifiers);
    }
    // Checks the account at `index` and waits until the check is over.
    void Check(int index) {
        main_->ShowMailBox(index);
        Key(main_->findChild<QTreeView*>(), Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return main_->TheCycle().Idle(); }, 20000));
    }
    // Send now from the edit window, answering "Send it?"; waits for delivery.
    void SendNow(const char* user, std::size_t count) {
        AnswerBox(QMessageBox::Yes);
        Key(Window()->Text(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(WaitFor([&] { return peers::MailboxCount(user) >= count && main_->TheCycle().Idle(); }, 20000));
    }

    const PeersEnv* env_ = nullptr;
    ComposeProfile profile_;
    std::unique_ptr<MainWindow> main_;
};

TEST_F(ComposePeer, NewMessageWithAttachmentsAndItsReplyArriveIntact) {
    main_ = profile_.Start();
    ASSERT_TRUE(main_);
    const AttachTestFiles files(profile_.Dir());
    const QString subject = QStringLiteral("Gr\u00fc\u00dfe aus M\u00fcnchen \u2013 \u65e5\u672c\u8a9e");

    // Ctrl+W: the property dialog, with the attachments picked in the file dialog.
    WhenModal<MailPropertyDialog>([&](MailPropertyDialog* dialog) {
        auto edits = dialog->findChildren<QLineEdit*>();
        edits[0]->setText(QString::fromStdString(env_->Address("bob")));
        edits[1]->setText(subject);
        WhenModal<AttachDialog>([&](AttachDialog* attach) {
            PickFile(files.Binary());
            Button(attach, QStringLiteral("Add"))->click();
            PickFile(files.Text());
            Button(attach, QStringLiteral("Add"))->click();
            attach->accept();
        });
        Button(dialog, QStringLiteral("Attach"))->click();
        dialog->accept();
    });
    Key(main_->findChild<QTreeView*>(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Window() != nullptr; }));
    Window()->Text()->moveCursor(QTextCursor::Start);
    Window()->Text()->insertPlainText(QStringLiteral("Hallo Bob,\n\nanbei die Fotos. Sch\u00f6ne Gr\u00fc\u00dfe!\n"));
    SendNow("bob", 1);
    EXPECT_EQ(main_->App().table.Outbox().Items[0]->status, MailStatus::Sent);

    // The check brings it into Bob's account: header, text and attachment bytes.
    Check(kFirstAccountIndex + 1);
    MailBox& bob = main_->App().table[kFirstAccountIndex + 1];
    ASSERT_EQ(bob.Items.size(), 1u);
    const MailItemPtr received = bob.Items[0];
    EXPECT_EQ(Q(received->Subject), subject);
    EXPECT_EQ(received->From, u"Alice Example <" + W(env_->Address("alice")) + u">");
    std::vector<MimePart> parts;
    const std::u16string text =
        MailBodyText({WideOf(received->Body), received->ContentType, received->Encoding, received->hasAttachments},
                     kMailBodyDecoded, parts);
    EXPECT_EQ(text, u"Hallo Bob,\r\n\r\nanbei die Fotos. Sch\u00f6ne Gr\u00fc\u00dfe!\r\n\r\n");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(Q(parts[1].FileName), QFileInfo(files.Binary()).fileName());
    EXPECT_EQ(MimePartDecode(parts[1], received->Body->Wide()), files.BinaryBytes());
    EXPECT_EQ(Q(parts[2].FileName), QFileInfo(files.Text()).fileName());
    EXPECT_EQ(MimePartDecode(parts[2], received->Body->Wide()), files.TextBytes());

    // Ctrl+R on it, quoted, sent back to Alice.
    main_->SelectOnlyRow(*received);
    WhenModal<MailPropertyDialog>([](MailPropertyDialog* dialog) { dialog->accept(); });
    Key(main_->findChild<QTreeView*>(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Window() != nullptr; }));
    Window()->Text()->moveCursor(QTextCursor::Start);
    Window()->Text()->insertPlainText(QStringLiteral("Danke, Alice!"));
    SendNow("alice", 1);

    Check(kFirstAccountIndex);
    MailBox& alice = main_->App().table[kFirstAccountIndex];
    ASSERT_EQ(alice.Items.size(), 1u);
    const MailItem& reply = *alice.Items[0];
    EXPECT_EQ(Q(reply.Subject), QStringLiteral("Re: ") + subject);
    EXPECT_EQ(reply.InReplyTo, received->MessageId);
    const std::u16string replyText =
        MailBodyText({WideOf(reply.Body), reply.ContentType, reply.Encoding, false}, kMailBodyDecoded, parts);
    EXPECT_EQ(replyText.rfind(u"Danke, Alice!\r\n", 0), 0u) << Q(replyText).toStdString();
    EXPECT_NE(replyText.find(u"> anbei die Fotos. Sch\u00f6ne Gr\u00fc\u00dfe!"), std::u16string::npos);
}

// A mail from an internationalised address (UTF-8 in its header, RFC 6532)
// as a user meets it: shown as typed in the list and the view window, kept
// so in the address book and the reply's fields, and the reply sent through
// a server that offers SMTPUTF8, which gets the address as typed with its
// domain in the IDNA ASCII form in the envelope.
TEST_F(ComposePeer, InternationalAddressIsShownKeptAndRepliedToAsTyped) {
    if (env_->Value("STRICT_UTF8_SMTP_PORT").empty()) GTEST_SKIP() << "no strict SMTP server with SMTPUTF8";
    const std::filesystem::path taken = env_->Value("STRICT_UTF8_MAIL_DIR");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(taken, ec)) std::filesystem::remove(entry.path());
    const std::string sender = "Jos\u00e9 P\u00e9rez <jos\u00e9@\u4f8b\u3048.jp>";
    ASSERT_TRUE(peers::DeliverMessage(
        "bob", "From: " + sender + "\r\nTo: " + env_->Address("bob") +
                   "\r\nSubject: Hola\r\nMessage-Id: <hola@example.jp>\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                   "\u00bfQu\u00e9 tal?\r\n"));
    MailBox& bobAccount = profile_.table[kFirstAccountIndex + 1];
    bobAccount.SmtpPort = env_->Port("STRICT_UTF8_SMTP_PORT");
    bobAccount.SmtpAuthType = SMTP_AUTH_TYPE_LOGIN;
    main_ = profile_.Start();
    ASSERT_TRUE(main_);

    Check(kFirstAccountIndex + 1);
    MailBox& bob = main_->App().table[kFirstAccountIndex + 1];
    ASSERT_EQ(bob.Items.size(), 1u);
    const MailItemPtr received = bob.Items[0];
    EXPECT_EQ(received->From, W(sender));
    main_->SelectOnlyRow(*received);
    Key(main_->findChild<QTreeView*>(), Qt::Key_Return, Qt::NoModifier);
    ASSERT_TRUE(WaitFor([&] { return main_->View() != nullptr; }));
    EXPECT_TRUE(main_->View()->Header()->text().startsWith(QString::fromStdString("From: " + sender + "\n")))
        << main_->View()->Header()->text().toStdString();
    main_->View()->close();
    QCoreApplication::processEvents();

    // Address information: the address book file keeps the address as typed.
    AddressInfoDialog info(*main_, received, kFirstAccountIndex + 1);
    info.Rows()->topLevelItem(0)->setSelected(true);
    AnswerBox(QMessageBox::Yes);
    Button(&info, QStringLiteral("Address book"))->click();
    EXPECT_NE(FileBytes(profile_.Dir() / kAddressBookFileName).find(sender + "\r\n"), std::string::npos);

    // The reply: its To field as typed; sent with SMTPUTF8.
    main_->SelectOnlyRow(*received);
    QString to;
    WhenModal<MailPropertyDialog>([&](MailPropertyDialog* dialog) {
        to = dialog->findChildren<QLineEdit*>()[0]->text();
        dialog->accept();
    });
    Key(main_->findChild<QTreeView*>(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Window() != nullptr; }));
    EXPECT_EQ(to, QString::fromStdString(sender));
    AnswerBox(QMessageBox::Yes);
    Key(Window()->Text(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(taken / "1.eml") && main_->TheCycle().Idle(); }, 20000));
    EXPECT_EQ(main_->App().table.Outbox().Items[0]->status, MailStatus::Sent);
    EXPECT_EQ(FileBytes(taken / "1.env"), env_->Address("bob") + "\njos\u00e9@\u4f8b\u3048.jp\n");
    const std::string raw = FileBytes(taken / "1.eml");
    EXPECT_NE(raw.find("\r\nTo: =?ISO-8859-1?Q?Jos=E9=20P=E9rez?=\r\n <jos\u00e9@\u4f8b\u3048.jp>\r\n"),
              std::string::npos)
        << raw;
}

#ifdef RORUR_PROGRAM
TEST_F(ComposePeer, SavedToOutboxKeptBySaveAllAndSentByTheBatchProgram) {
    profile_.settings.AutoMarkSend = true;
    profile_.settings.AutoSave = false;  // only Save All writes "SendBox.dat"
    main_ = profile_.Start();
    ASSERT_TRUE(main_);
    WhenModal<MailPropertyDialog>([&](MailPropertyDialog* dialog) {
        auto edits = dialog->findChildren<QLineEdit*>();
        edits[0]->setText(QString::fromStdString(env_->Address("bob")));
        edits[1]->setText(QStringLiteral("Kept for later"));
        dialog->accept();
    });
    Key(main_->findChild<QTreeView*>(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Window() != nullptr; }));
    QTest::keyClicks(Window()->Text(), QStringLiteral("sent by the batch program"));
    Key(Window()->Text(), Qt::Key_G, Qt::ControlModifier);  // Save to Outbox
    ASSERT_TRUE(WaitFor([&] { return Window() == nullptr; }));
    EXPECT_FALSE(std::filesystem::exists(profile_.Dir() / kOutboxFileName));
    for (QAction* action : main_->findChildren<QAction*>())
        if (action->text() == QStringLiteral("&Save All")) action->trigger();
    main_.reset();  // the batch program needs the profile's lock
    ASSERT_TRUE(std::filesystem::exists(profile_.Dir() / kOutboxFileName));

    const std::string command = std::string("'") + RORUR_PROGRAM + "' --batch send --profile-dir '" +
                                profile_.Dir().string() + "' >/dev/null 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(peers::WaitForMessages("bob", 1));
    const std::string stored = peers::MailboxMessages("bob")[0];
    EXPECT_NE(stored.find("Subject: Kept for later\n"), std::string::npos);
    EXPECT_NE(stored.find("sent by the batch program\n"), std::string::npos);
    MailBox outbox;
    ASSERT_TRUE(MailBoxLoad(profile_.Dir() / kOutboxFileName, outbox));
    ASSERT_EQ(outbox.Items.size(), 1u);
    EXPECT_EQ(outbox.Items[0]->status, MailStatus::Sent);
}
#endif

}  // namespace
}  // namespace rorur
