// Rules made in the Filter page and the Filter item dialog, applied by a real
// check of the test Dovecot: a message is dropped, one copied to the
// Savebox, one marked as read and one marked for deletion.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/app_files.h"
#include "core/cycle.h"

#include "ui/account_sheet.h"
#include "ui/filter_dialogs.h"
#include "ui/main_window.h"
#include "ui/settings_test_util.h"

#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur {
namespace {

using peers::PeersEnv;
using testing_support::ControlAs;
using testing_support::WhenModalOpens;

// Turns the UTF-8 strings of the test environment into the UTF-16 text that the account fields
// hold.
std::u16string W(const std::string& s) { return W16(QString::fromStdString(s)); }

// Builds a complete message with CRLF line ends and the blank line that closes the header. The
// Message-ID comes from a hash of the subject, so the same subject gives the same ID: use a
// different subject for each mail.
std::string Mail(const char* from, const char* subject) {
    return std::string("From: ") + from + "\r\nTo: alice@localhost\r\nSubject: " + subject + "\r\nMessage-ID: <" +
           std::to_string(std::hash<std::string>{}(subject)) +
           "@example.org>\r\nDate: Thu, 24 Dec 2026 10:00:00 +0000\r\n\r\nHello.\r\n";
}

// A rule as a user would type it. The action must equal an entry of the dialog's list, because
// AddRule() finds it by its text.
struct Rule {
    const char* action;
    const char* item1;
    const char* content1;
    const char* item2;
    const char* content2;
};

const Rule kRules[] = {
    {"Not download", "Subject:", "*lottery*", "", ""},
    {"Copy to Savebox", "From:", "*@example.org*", "Subject:", "*invoice*"},
    {"Mark as read", "Subject:", "newsletter*", "", ""},
    {"Mark for deletion", "X-Spam-Flag:", "YES", "", ""},
};

// Adds the rule through the page's "Add" button and the dialog it opens.
void AddRule(SettingsPage& page, const Rule& rule) {
    // The callback is set before the click that opens the dialog, and it captures its own copy of
    // the rule. The match choice is left alone: a new rule starts as "matches", so the stars in
    // the contents are stored as typed.
    WhenModalOpens<FilterItemDialog>([rule](FilterItemDialog& dialog) {
        EXPECT_TRUE(dialog.Enable()->isChecked());
        dialog.Action()->setCurrentIndex(dialog.Action()->findText(QString::fromLatin1(rule.action)));
        dialog.Item1()->setEditText(QString::fromLatin1(rule.item1));
        dialog.Content1()->setText(QString::fromLatin1(rule.content1));
        dialog.Item2()->setEditText(QString::fromLatin1(rule.item2));
        dialog.Content2()->setText(QString::fromLatin1(rule.content2));
    });
    page.findChild<QPushButton*>(QStringLiteral("add"))->click();
}

// Slots in a mailbox can be null. Leaving them out here lets the callers dereference every item
// they get.
std::vector<MailItemPtr> Items(const MailBox& box) {
    std::vector<MailItemPtr> items;
    for (const auto& item : box.Items)
        if (item) items.push_back(item);
    return items;
}

TEST(FilterPeer, RulesMadeInTheDialogsApplyInARealCheck) {
    RORUR_REQUIRE_PEERS();
    const PeersEnv& env = *PeersEnv::Get();
    // The wait below counts exactly five messages, so mail left from an earlier test would upset
    // it.
    peers::ClearMailbox("alice");
    ASSERT_TRUE(peers::DeliverMessage("alice", Mail("promo@lotto.test", "lottery win")));
    ASSERT_TRUE(peers::DeliverMessage("alice", Mail("billing@example.org", "invoice 42")));
    ASSERT_TRUE(peers::DeliverMessage("alice", Mail("news@lists.test", "newsletter of December")));
    // Written out by hand because Mail() cannot add the X-Spam-Flag header that the fourth rule
    // looks at.
    ASSERT_TRUE(peers::DeliverMessage(
        "alice", "From: x@spam.test\r\nX-Spam-Flag: YES\r\nSubject: cheap\r\nMessage-ID: <spam@x>\r\n\r\nBuy.\r\n"));
    ASSERT_TRUE(peers::DeliverMessage("alice", Mail("bob@localhost", "hello")));

    // The process ID keeps test processes that run at the same time apart, and remove_all clears
    // what an earlier process with the same ID may have left.
    const auto dir = std::filesystem::temp_directory_path() / ("rorur-filter-peer-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Settings settings;
    settings.dialAtCheck = false;
    settings.ShowTrayIcon = false;
    settings.ShowNewMailMessage = false;
    settings.NewMailSound = false;
    MailBoxTable table;
    MailBox& account = table[MailBoxTableAdd(table)];
    account.Name = u"Alice";
    account.Server = W(env.Host());
    account.Port = env.Port("POP3_PORT");
    account.User = u"alice";
    account.Pass = W(env.Password("alice"));
    // The profile has to be on disk before Start() is given its folder.
    ASSERT_TRUE(SettingsSave(dir, settings, table, {}, false));

    MainWindow window;
    ASSERT_TRUE(window.Start({"--profile-dir", dir.string()}));
    // Two dialogs are nested here: while the sheet is open, each AddRule() call registers a
    // callback of its own and opens the item dialog on top.
    WhenModalOpens<SettingsSheet>([](SettingsSheet& sheet) {
        SettingsPage& page = *sheet.Page(3);
        // Checked before any rule is added, because the "add" button is gray while the filters are
        // off.
        ControlAs<QCheckBox>(&page, QStringLiteral("FilterEnable"))->setChecked(true);
        for (const Rule& rule : kRules) AddRule(page, rule);
    });
    ASSERT_TRUE(window.RunAccountSheet(kFirstAccountIndex));
    ASSERT_TRUE(SaveProfile(window.App(), false));
    // The sections count from zero, so FILTER-1 is the second rule, the one with two conditions.
    EXPECT_EQ(testing_support::StoredValue(dir, u"MAILBOX-0", QStringLiteral("FILTER-1_Content2")),
              QStringLiteral("*invoice*"));

    // This is the window's own table, which the sheet has changed. The local table above only
    // served to write the profile.
    MailBox& box = window.App().table[kFirstAccountIndex];
    ASSERT_EQ(box.Filters.size(), 4u);
    window.TheCycle().Execute(Command::CheckAccount);
    // The check runs while qWaitFor processes events, for at most 20 seconds. The count alone
    // could reach 5 before the cycle has finished its work, so the cycle must be idle too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.MailCnt == 5 && window.TheCycle().Idle(); }, 20000));

    std::map<std::u16string, MailItemPtr> listed;
    // Keyed by subject, which works because the five subjects differ. An item without a subject
    // would go under the empty string.
    for (const MailItemPtr& item : Items(box)) listed[item->Subject.value_or(u"")] = item;
    // Five messages less the dropped one. The invoice mail is copied and not moved, so it still
    // counts here.
    EXPECT_EQ(listed.size(), 4u);
    EXPECT_FALSE(listed.count(u"lottery win"));
    ASSERT_TRUE(listed.count(u"newsletter of December"));
    EXPECT_EQ(listed[u"newsletter of December"]->status, MailStatus::Read);
    ASSERT_TRUE(listed.count(u"cheap"));
    EXPECT_EQ(listed[u"cheap"]->mark, MailMark::Delete);
    // The control case: no rule applies, so the mail must stay unread.
    ASSERT_TRUE(listed.count(u"hello"));
    EXPECT_EQ(listed[u"hello"]->status, MailStatus::Unread);
    bool copied = false;
    // Subject is optional, and an empty optional compares unequal to the text, so no check is
    // needed first.
    for (const MailItemPtr& item : Items(window.App().table.Savebox())) copied |= item->Subject == u"invoice 42";
    EXPECT_TRUE(copied);
    // The window is destroyed only at the end of the test, after its folder is gone, so AutoSave
    // is turned off before the folder is removed.
    window.App().settings.AutoSave = false;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rorur
