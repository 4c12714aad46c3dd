/*
 * Drives the address book, address information and message property dialogs by their real buttons,
 * on a main window whose book starts with four addresses. Modal windows block the call that opens
 * them, so the handler for a window or message box is set up before the click or accept() that
 * brings it up. Edits in the address book dialog reach the application's book and its file on OK,
 * while the address information dialog adds and writes at once. Picked addresses are followed into
 * the To field of a message or into the compose window.
 */
#include "store/address_book.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "ui/address_book_dialog.h"
#include "ui/address_info_dialog.h"
#include "ui/mail_property_dialog.h"

#include "compose_test_util.h"

namespace rorur {
namespace {

using namespace testing_support;

// Finds a button by its exact label, including any & or dots, and returns null when none matches.
// A changed label in a dialog has to be changed in these tests too.
QPushButton* Button(QWidget* dialog, const char* text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QString::fromLatin1(text)) return b;
    return nullptr;
}

std::vector<std::u16string> BookAddresses(const AddressBook& book) {
    std::vector<std::u16string> out;
    for (const AddressEntry& e : book.entries) out.push_back(e.address + u"|" + e.comment);
    return out;
}

// Since main_ is declared after profile_, it is destroyed first, while the profile it was started
// from still exists. The four entries are put in memory only; a test that reads the file relies on
// the action under test to write it.
class AddressBookTest : public testing::Test {
protected:
    void SetUp() override {
        main_ = profile_.Start();
        ASSERT_TRUE(main_);
        for (const char16_t* a : {u"a@example.org", u"b@example.org", u"c@example.org", u"d@example.org"})
            main_->App().addressBook.entries.push_back({a, u""});
    }
    std::string BookFile() {
        // Binary mode keeps the carriage returns, which the tests compare as part of the format. A
        // file that does not exist reads as an empty string.
        std::ifstream in(profile_.Dir() / kAddressBookFileName, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ComposeProfile profile_;
    std::unique_ptr<MainWindow> main_;
};

TEST_F(AddressBookTest, AddMoveDeleteAndOkWriteTheFile) {
    AddressBookDialog dialog(main_->App(), false);
    QTreeWidget* rows = dialog.Rows();
    // Add: an empty address is refused first.
    WhenModal<AddressEditDialog>([](AddressEditDialog* editor) {
        QString refused;
        AnswerBox(QMessageBox::Ok, &refused);
        editor->accept();
        EXPECT_EQ(refused, QStringLiteral("No mail address entered"));
        auto edits = editor->findChildren<QLineEdit*>();
        // The tab in the name comes back as a space. In the file a tab separates the address from
        // its comment, so one inside the address would split the entry when read.
        edits[0]->setText(QStringLiteral("Sam\tLee <sam@example.net>"));
        edits[1]->setText(QStringLiteral("from the trip"));
        editor->accept();
    });
    Button(&dialog, "Add")->click();
    ASSERT_EQ(rows->topLevelItemCount(), 5);
    EXPECT_EQ(rows->topLevelItem(4)->text(0), QStringLiteral("Sam Lee <sam@example.net>"));

    // Three adjacent rows up by one: the row above goes below them, all stay selected.
    rows->clearSelection();
    // With a, b, c, d and Sam in the list, b, c and d are selected. Moving them up gives b, c, d,
    // a, Sam, so a lands in row 3 and the selection now starts at row 0.
    for (int i : {1, 2, 3}) rows->topLevelItem(i)->setSelected(true);
    Button(&dialog, "^")->click();
    EXPECT_EQ(rows->topLevelItem(3)->text(0), QStringLiteral("a@example.org"));
    EXPECT_EQ(rows->selectedItems().size(), 3);
    EXPECT_TRUE(rows->topLevelItem(0)->isSelected());
    // Down does nothing while the last row is selected.
    rows->topLevelItem(4)->setSelected(true);
    Button(&dialog, "v")->click();
    EXPECT_EQ(rows->topLevelItem(4)->text(0), QStringLiteral("Sam Lee <sam@example.net>"));

    rows->clearSelection();
    rows->topLevelItem(0)->setSelected(true);
    QString question;
    AnswerBox(QMessageBox::Yes, &question);
    Button(&dialog, "Delete")->click();
    EXPECT_EQ(question, QStringLiteral("Delete it?"));
    dialog.accept();
    EXPECT_EQ(BookAddresses(main_->App().addressBook),
              (std::vector<std::u16string>{u"c@example.org|", u"d@example.org|", u"a@example.org|",
                                           u"Sam Lee <sam@example.net>|from the trip"}));
    // One entry per line, ended by CR LF, with a tab and the comment only where there is one.
    // After b is deleted the order is c, d, a, Sam, just as the moves left it.
    EXPECT_EQ(BookFile(),
              "c@example.org\r\nd@example.org\r\na@example.org\r\nSam Lee <sam@example.net>\tfrom the trip\r\n");
}

TEST_F(AddressBookTest, NoHorizontalScrollBarEmptyOrFull) {
    for (const bool empty : {true, false}) {
        AddressBook book;  // the four entries while the dialog shows an empty book
        if (empty) std::swap(book, main_->App().addressBook);
        AddressBookDialog dialog(main_->App(), false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.Rows()->topLevelItemCount(), empty ? 0 : 4);
        EXPECT_FALSE(dialog.Rows()->horizontalScrollBar()->isVisible()) << (empty ? "empty" : "full");
        // The entries go back into the application's book here because the second round needs all
        // four of them.
        if (empty) std::swap(book, main_->App().addressBook);
    }
}

// The deletion is confirmed and takes effect in the dialog's list, but reject() must leave the
// application's book with its four entries.
TEST_F(AddressBookTest, CancelKeepsTheBook) {
    AddressBookDialog dialog(main_->App(), false);
    dialog.Rows()->topLevelItem(0)->setSelected(true);
    AnswerBox(QMessageBox::Yes);
    Button(&dialog, "Delete")->click();
    dialog.reject();
    EXPECT_EQ(main_->App().addressBook.entries.size(), 4u);
}

TEST_F(AddressBookTest, PickingIntoToNeedsASelection) {
    MailItem item;
    MailPropertyDialog property(main_->App(), item, false);
    WhenModal<AddressBookDialog>([](AddressBookDialog* book) {
        EXPECT_FALSE(Button(book, "Mail")->isEnabled());
        QString refused;
        AnswerBox(QMessageBox::Ok, &refused);
        // The first accept() is refused with a message and leaves the dialog open, which lets the
        // same handler select rows and accept again. Rows 1 and 3 then arrive in To in list order,
        // joined by a comma and a space.
        book->accept();
        EXPECT_EQ(refused, QStringLiteral("No address selected"));
        book->Rows()->topLevelItem(1)->setSelected(true);
        book->Rows()->topLevelItem(3)->setSelected(true);
        book->accept();
    });
    Button(&property, "To:")->click();
    EXPECT_EQ(property.findChildren<QLineEdit*>()[0]->text(), QStringLiteral("b@example.org, d@example.org"));
}

TEST_F(AddressBookTest, MailButtonOpensANewMessage) {
    WhenModal<AddressBookDialog>([](AddressBookDialog* book) {
        book->Rows()->topLevelItem(2)->setSelected(true);
        // The Mail button opens a second modal dialog from within the first, so its handler is
        // nested here and set up before the click. Accepting that dialog leads to the compose
        // window checked below.
        WhenModal<MailPropertyDialog>([](MailPropertyDialog* p) { p->accept(); });
        Button(book, "Mail")->click();
    });
    for (QAction* a : main_->findChildren<QAction*>())
        if (a->text() == QStringLiteral("&Address book...")) a->trigger();
    ASSERT_TRUE(main_->TheComposer().Window());
    EXPECT_EQ(main_->TheComposer().Window()->Item()->To, u"c@example.org");
}

TEST_F(AddressBookTest, AddressInformationAddsAndWrites) {
    auto mail = std::make_shared<MailItem>();
    mail->From = u"\"Berg, Anna\" <anna@example.org>";
    // The line break after the comma is header folding and must not end up in the second address.
    // The comma inside the quoted name does not separate addresses either, so From and To together
    // give three rows.
    mail->To = u"joe@example.com,\r\n sam@example.net";
    mail->Subject = u"Hi";
    AddressInfoDialog info(*main_, mail, kFirstAccountIndex);
    QTreeWidget* rows = info.Rows();
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), QStringLiteral("From:"));
    EXPECT_EQ(rows->topLevelItem(0)->text(1), QStringLiteral("\"Berg, Anna\" <anna@example.org>"));
    rows->topLevelItem(0)->setSelected(true);
    rows->topLevelItem(2)->setSelected(true);
    QString question;
    AnswerBox(QMessageBox::Yes, &question);
    Button(&info, "Address book")->click();
    EXPECT_EQ(question, QStringLiteral("Add 2 mail addresses to the address book?"));
    // The four starting entries and the two selected ones make six. No OK is needed: the file
    // already holds both, in row order, when the click returns.
    EXPECT_EQ(main_->App().addressBook.entries.size(), 6u);
    EXPECT_NE(BookFile().find("\"Berg, Anna\" <anna@example.org>\r\nsam@example.net\r\n"), std::string::npos);

    // Reply goes to the selected addresses.
    WhenModal<MailPropertyDialog>([](MailPropertyDialog* p) { p->accept(); });
    // The rows selected for the address book are still selected, so the reply goes to Anna and sam
    // and leaves out joe, who was in row 1.
    Button(&info, "Reply")->click();
    ASSERT_TRUE(main_->TheComposer().Window());
    EXPECT_EQ(main_->TheComposer().Window()->Item()->To, u"\"Berg, Anna\" <anna@example.org>, sam@example.net");
    EXPECT_EQ(main_->TheComposer().Window()->Item()->Subject, u"Re: Hi");
}

}  // namespace
}  // namespace rorur
