// File -> "Import mail..." in the main window: the shown list refilled with
// the imported mail and, with AutoSave, the account's file written.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

#include "store/mailbox_file.h"

#include "core/settings_io.h"

#include "ui/mail_list_model.h"
#include "ui/mail_move_dialog.h"
#include "ui/main_window.h"
#include "ui/ui_test_util.h"

namespace rorur {
namespace {

using testing_support::OnNextModal;
using testing_support::ScratchFolder;

// Compares action texts with the mnemonic ampersand included, so a caller passes "&Import mail..."
// and not the plain caption. The search goes one level below the menu bar and no deeper; it
// returns null when nothing matches.
QAction* FileAction(MainWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == QStringLiteral("&File"))
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text) return action;
    return nullptr;
}

TEST(MainWindowMove, AnImportShowsInTheListAndIsSaved) {
    ScratchFolder folder("rorur-ui-move");
    Settings settings;
    settings.dialAtCheck = false;
    settings.ShowTrayIcon = false;
    settings.AutoSave = true;
    MailBoxTable table;
    table[MailBoxTableAdd(table)].Name = u"Home";
    // The profile has to be on disk before Start, which takes the account and AutoSave from it.
    ASSERT_TRUE(SettingsSave(folder.path, settings, table, {}, false));
    std::ofstream(folder.path / "in.mbox", std::ios::binary)
        << "From a x\nFrom: ann@example.org\nSubject: first\nMessage-ID: <1@x>\n\none\n\n"
           "From a x\nFrom: ann@example.org\nSubject: second\nMessage-ID: <2@x>\nStatus: RO\n\ntwo\n";

    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", folder.path.string()}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.Model().rowCount(), 0);
    QAction* import = FileAction(window, QStringLiteral("&Import mail..."));
    ASSERT_NE(import, nullptr);
    bool answered = false;
    // Set up before trigger(), because the dialog has come and gone by the time that call returns.
    // A failed ASSERT in the lambda leaves just the lambda, so answered stays false and the check
    // after trigger() ends the test.
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<MailMoveDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->PathEdit()->setText(QString::fromStdString((folder.path / "in.mbox").string()));
        dialog->BoxChoice()->setCurrentIndex(dialog->BoxChoice()->findText(QStringLiteral("Home")));
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
        answered = true;
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);  // now "Close"
    });
    import->trigger();
    ASSERT_TRUE(answered);
    EXPECT_EQ(window.Model().rowCount(), 2);
    MailBox saved;
    // Reads the file back from disk instead of asking the window; number 0 belongs to the single
    // account of this profile.
    ASSERT_TRUE(MailBoxLoad(MailBoxFilePath(folder.path, 0), saved));
    ASSERT_EQ(saved.Items.size(), 2u);
    // The second message carries "Status: RO", where R is the mbox flag for a mail already read,
    // so that state must survive both the import and the save.
    EXPECT_EQ(saved.Items[1]->status, MailStatus::Read);
}

}  // namespace
}  // namespace rorur
