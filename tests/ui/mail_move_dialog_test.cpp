// The import and export dialog through its widgets: a move with its
// progress bar, Cancel in the middle of one, a damaged file, an export of
// the selected mails.
#include "ui/mail_move_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

#include "store/mail_list.h"

#include "ui/ui_test_util.h"

namespace rorur {
namespace {

using testing_support::ScratchFolder;

// Large enough that the import is still running when the test presses Cancel. The expected outcome
// text spells this number out as 3000, so the two change together.
constexpr int kMails = 3000;

void WriteMbox(const std::filesystem::path& path, int count) {
    std::ofstream out(path, std::ios::binary);
    // Each mail opens with the "From " separator line that mbox needs and gets its own Message-ID
    // from the counter, which is why a full import can expect 0 duplicates.
    for (int i = 0; i < count; ++i)
        out << "From a@example.org Tue Jan  5 06:00:00 2027\nFrom: a@example.org\nSubject: mail " << i
            << "\nMessage-ID: <" << i << "@example.org>\n\nBody of mail " << i << "\n\n";
}

class MailMoveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        CodePage::SetLocal("UTF-8");
        // The index is kept rather than a reference, and the tests look the box up through the
        // table each time.
        account = MailBoxTableAdd(app.table);
        app.table[account].Name = u"Work";
        WriteMbox(folder.path / "in.mbox", kMails);
    }
    ScratchFolder folder{"rorur-mail-move-dialog"};
    AppState app;
    int account = -1;
};

TEST_F(MailMoveDialogTest, ImportsWithProgressAndCancelStopsIt) {
    MailMoveDialog dialog(MailMoveKind::Import, app, {}, nullptr);
    dialog.show();
    dialog.PathEdit()->setText(QString::fromStdString((folder.path / "in.mbox").string()));
    dialog.BoxChoice()->setCurrentIndex(dialog.BoxChoice()->findText(QStringLiteral("Work")));

    // Cancel is pressed while the import runs: the list stays as it was.
    int seenProgress = -1;
    // The timer is set before the click on Start because that click returns only when the import
    // has ended. The lambda therefore runs from inside the import, when it lets events through,
    // and sees the dialog in its busy state.
    QTimer::singleShot(0, &dialog, [&] {
        seenProgress = dialog.Progress()->value();
        EXPECT_FALSE(dialog.StartButton()->isEnabled());
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    // Still -1 would mean the lambda never ran during the import, and 0 that it ran before any
    // progress was shown.
    EXPECT_GT(seenProgress, 0);
    EXPECT_EQ(dialog.Progress()->maximum(), kMails);
    // Progress had passed zero by then, so this proves that mails already read are not left in the
    // box after a cancel.
    EXPECT_EQ(app.table[account].Items.size(), static_cast<std::size_t>(0));
    EXPECT_EQ(dialog.ChangedBox(), -1);
    EXPECT_TRUE(dialog.isVisible());  // Cancel stopped the import, not the dialog
    EXPECT_EQ(dialog.Outcome()->text(), QStringLiteral("The import was cancelled; nothing was added"));

    // Again to the end.
    ASSERT_TRUE(dialog.StartButton()->isEnabled());
    // The same dialog runs again, this time with no timer waiting. Had the cancelled run left
    // mails behind, they would now count as duplicates and the total would fall below 3000.
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    EXPECT_EQ(app.table[account].Items.size(), static_cast<std::size_t>(kMails));
    EXPECT_EQ(dialog.Progress()->value(), kMails);
    EXPECT_EQ(dialog.ChangedBox(), account);
    EXPECT_EQ(dialog.Outcome()->text(), QStringLiteral("3000 imported, 0 duplicates skipped"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Close"));
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(MailMoveDialogTest, ADamagedFileIsReportedAndNothingAdded) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // dialog opens the file.
    std::ofstream(folder.path / "bad.mbox") << "Subject: no From_ line\n\nx\n";
    MailMoveDialog dialog(MailMoveKind::Import, app, {}, nullptr);
    dialog.show();
    dialog.PathEdit()->setText(QString::fromStdString((folder.path / "bad.mbox").string()));
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.Outcome()->text().contains(QStringLiteral("not an mbox file")));
    EXPECT_EQ(app.table[kSaveboxIndex].Items.size(), static_cast<std::size_t>(0));
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
}

TEST_F(MailMoveDialogTest, ExportsTheSelectedMails) {
    // The box is filled without the dialog, and an error stops the test here, before items 5 and 7
    // are indexed.
    ASSERT_FALSE(MailImport(app.table[account], folder.path / "in.mbox", MailFolderFormat::Mbox, {}, {}).error);
    // These are bare pointers to mails the table's items own, so the box must keep them for as
    // long as the dialog may read them.
    const std::vector<const MailItem*> selected = {app.table[account].Items[5].get(),
                                                   app.table[account].Items[7].get()};
    MailMoveDialog dialog(MailMoveKind::Export, app, selected, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.FormatChoice()->count(), 2);  // no MH for an export
    EXPECT_EQ(dialog.BoxChoice()->currentText(), QStringLiteral("The selected mails (2)"));
    dialog.FormatChoice()->setCurrentIndex(dialog.FormatChoice()->findText(QStringLiteral("Maildir folder")));
    dialog.PathEdit()->setText(QString::fromStdString((folder.path / "out").string()));
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.Outcome()->text(), QStringLiteral("2 exported"));
    // A Maildir holds one file per mail, so two entries in "new" match the two selected mails. The
    // test never creates "out" itself, so the export has to.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path / "out" / "new"), {}), 2);
}

}  // namespace
}  // namespace rorur
