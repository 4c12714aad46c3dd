/*
 * Drives the property, Cc/Bcc and attachment dialogs through their child widgets and compares the
 * mail item or scratch passed in afterwards. Changes made in the nested Cc/Bcc dialog reach the
 * item when the property dialog is accepted, not before. A handler for a modal dialog or message
 * box is installed ahead of the click that opens it, and the checks after that click count on it
 * having been answered.
 */
#include "ui/mail_property_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/compose.h"

#include "compose_test_util.h"

namespace rorur {
namespace {

using namespace testing_support;

// The button of that caption, with or without the " *" mark.
QPushButton* Button(QWidget* dialog, const QString& text) {
    // Searches the whole widget tree below the dialog and takes the first match, or null if there
    // is none. Callers use the result at once, so the caption has to match exactly apart from the
    // mark.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text || b->text() == text + QStringLiteral(" *")) return b;
    return nullptr;
}

class MailPropertyTest : public testing::Test {
protected:
    void SetUp() override {
        app_.settings.ExpertMode = false;
        // Everything in `home` is set before the next add, so the reference need not outlive a
        // change of the table.
        MailBox& home = app_.table[MailBoxTableAdd(app_.table)];
        home.Name = u"Home";
        home.UserName = u"Joe";
        home.MailAddress = u"joe@example.com";
        app_.table[MailBoxTableAdd(app_.table)].Name = u"NoAddress";
    }
    AppState app_;
};

TEST_F(MailPropertyTest, PriorityTwoShowsNormalAndAnAccountWithoutAddressGivesNoFrom) {
    MailItem item;
    // Accepting writes Normal back although the user left the priority alone.
    item.priority = MailPriority::High;  // 2
    item.From = u"old";
    item.MailBoxName = u"NoAddress";
    MailPropertyDialog dialog(app_, item, false);
    // Combos and line edits are picked by position, so a widget inserted ahead of them in the
    // dialog shifts these indices.
    auto combos = dialog.findChildren<QComboBox*>();
    EXPECT_EQ(combos[0]->currentText(), QStringLiteral("NoAddress"));
    EXPECT_EQ(combos[1]->currentText(), QStringLiteral("Normal"));
    dialog.findChildren<QLineEdit*>()[1]->setText(QStringLiteral("A\tsubject\r\n"));
    dialog.accept();
    EXPECT_EQ(item.priority, MailPriority::Normal);
    EXPECT_FALSE(item.From);
    EXPECT_EQ(item.Subject, u"A subject");

    // The same dialog is accepted a second time: it reads its widgets anew, and index 0 is the
    // first account added.
    combos[0]->setCurrentIndex(0);
    dialog.accept();
    EXPECT_EQ(item.MailBoxName, u"Home");
    EXPECT_EQ(item.From, u"Joe <joe@example.com>");
}

TEST_F(MailPropertyTest, CcBccRowsCaptionMarkAndCancel) {
    MailItem item;
    item.Cc = u"keep@example.org";
    MailPropertyDialog dialog(app_, item, false);
    EXPECT_EQ(Button(&dialog, QStringLiteral("Cc, Bcc"))->text(), QStringLiteral("Cc, Bcc *"));
    // Two addresses, the second with a quoted comma, added as Bcc; then OK.
    WhenModal<CcBccDialog>([](CcBccDialog* cc) {
        cc->findChild<QLineEdit*>()->setText(QStringLiteral("a@example.org, \"Lee, Sam\" <sam@example.net>"));
        // The kind is chosen before Add is clicked, since it applies to the addresses being added.
        for (QRadioButton* r : cc->findChildren<QRadioButton*>())
            if (r->text() == QStringLiteral("Bcc")) r->setChecked(true);
        Button(cc, QStringLiteral("Add"))->click();
        auto* rows = cc->findChild<QTreeWidget*>();
        // One row for the Cc already there plus two new ones: the comma inside the quotes does not
        // split the second address.
        EXPECT_EQ(rows->topLevelItemCount(), 3);
        EXPECT_EQ(rows->topLevelItem(2)->text(0), QStringLiteral("Bcc:"));
        EXPECT_EQ(rows->topLevelItem(2)->text(1), QStringLiteral("\"Lee, Sam\" <sam@example.net>"));
        cc->accept();
    });
    Button(&dialog, QStringLiteral("Cc, Bcc"))->click();
    EXPECT_FALSE(item.Bcc);  // nothing before the property dialog's OK
    dialog.accept();
    EXPECT_EQ(item.Cc, u"keep@example.org");
    EXPECT_EQ(item.Bcc, u"a@example.org,\r\n \"Lee, Sam\" <sam@example.net>");

    // Emptied lists lose the mark; Cancel of the property dialog keeps the item.
    MailPropertyDialog second(app_, item, false);
    WhenModal<CcBccDialog>([](CcBccDialog* cc) {
        cc->findChild<QTreeWidget*>()->clear();
        cc->accept();
    });
    Button(&second, QStringLiteral("Cc, Bcc"))->click();
    EXPECT_EQ(Button(&second, QStringLiteral("Cc, Bcc"))->text(), QStringLiteral("Cc, Bcc"));
    second.reject();
    EXPECT_EQ(item.Cc, u"keep@example.org");
}

TEST_F(MailPropertyTest, EmptyAddressIsRefused) {
    MailPropertyScratch scratch;
    CcBccDialog dialog(app_, scratch);
    QString error;
    AnswerBox(QMessageBox::Ok, &error);
    Button(&dialog, QStringLiteral("Add"))->click();
    EXPECT_EQ(error, QStringLiteral("No mail address set"));
}

TEST_F(MailPropertyTest, AttachingTheSameFileTwiceKeepsOneAtTheEnd) {
    MailPropertyScratch scratch;
    scratch.Attach = AttachJoin({u"/a/one.pdf", u"/b/two.png"});
    AttachDialog dialog(scratch);
    // The path is already first. Adding it again moves it: one, two becomes two, one, and three
    // follows.
    dialog.AddPath(QStringLiteral("/a/one.pdf"));
    dialog.AddPath(QStringLiteral("/c/three.txt"));
    dialog.accept();
    EXPECT_EQ(AttachPaths(scratch.Attach),
              (std::vector<std::u16string>{u"/b/two.png", u"/a/one.pdf", u"/c/three.txt"}));

    AttachDialog again(scratch);
    auto* list = again.findChild<QListWidget*>();
    list->item(0)->setSelected(true);
    QString question;
    AnswerBox(QMessageBox::Yes, &question);
    Button(&again, QStringLiteral("Delete"))->click();
    EXPECT_EQ(question, QStringLiteral("Release the link to the attached file?"));
    again.accept();
    EXPECT_EQ(AttachPaths(scratch.Attach), (std::vector<std::u16string>{u"/a/one.pdf", u"/c/three.txt"}));
}

}  // namespace
}  // namespace rorur
