/*
 * Runs the mail and account commands against an in-memory table of two accounts, with a fake host
 * in place of the window. The commands take slot numbers that refer to the box selected by
 * app_.current, so a test switches boxes by changing that index. Questions go to the host, which
 * records their text and replies with the preset answerYes; both last until the test changes them.
 * The checks then read the table, the recorded questions and the commands' return values.
 */
#include "core/mail_commands.h"

#include <gtest/gtest.h>

#include "store/mail_list.h"

#include "core/cycle.h"
#include "core/mail_list_rules.h"

#include "fake_servers.h"

namespace rorur {
namespace {

using testing_support::FakeHost;

// The mark is derived from the status, so a new mail has no pending mark. An empty id makes a mail
// without a Message-ID.
MailItemPtr Item(MailStatus status, bool download, std::u16string subject, std::u16string id) {
    auto item = std::make_shared<MailItem>();
    item->status = status;
    item->mark = MarkOfStatus(status);
    item->complete = download;
    item->Subject = std::move(subject);
    item->MessageId = std::move(id);
    return item;
}

class MailCommandsTest : public testing::Test {
protected:
    MailCommandsTest()
        : status_([](int, std::u16string_view) {}, std::filesystem::temp_directory_path() / "rorur-cmd.log"),
          cycle_(app_, host_.Jobs(), status_) {
        // Work gets no mail, which the search for unread accounts below relies on.
        for (const char16_t* name : {u"Home", u"Work"}) app_.table[MailBoxTableAdd(app_.table)].Name = name;
        MailBox& home = app_.table[kFirstAccountIndex];
        MailBoxAppend(home, Item(MailStatus::HeaderOnly, false, u"a", u"<a@x>"));
        MailBoxAppend(home, Item(MailStatus::Unread, true, u"b", u"<b@x>"));
        MailBoxAppend(home, Item(MailStatus::Read, true, u"c", u"<c@x>"));
    }
    // Looks up app_.current on each call, so the same slot means another mail once the box is
    // switched. The slot is not checked against the box's size.
    MailItem& At(int slot) { return *app_.table[app_.current].Items[static_cast<std::size_t>(slot)]; }

    AppState app_;
    FakeHost host_;
    StatusLog status_;
    // Built from the three members above, so it must stay declared after them.
    Cycle cycle_;
};

TEST_F(MailCommandsTest, Marks) {
    MarkSet(app_, {0, 1});
    EXPECT_EQ(At(0).mark, MailMark::Download);
    EXPECT_FALSE(MailLooksGhosted(At(0), app_.current == kOutboxIndex));
    MarkToggle(app_, {0, 2});  // back to its state / newly marked
    EXPECT_EQ(At(0).mark, MailMark::HeaderOnly);
    EXPECT_TRUE(MailLooksGhosted(At(0), app_.current == kOutboxIndex));
    EXPECT_EQ(At(2).mark, MailMark::Download);
    MarkDelete(app_, {0});
    EXPECT_EQ(At(0).mark, MailMark::Delete);
    EXPECT_FALSE(MailLooksGhosted(At(0), app_.current == kOutboxIndex));
    // Cancelling goes back to the mark that fits the status: slot 0 drops Delete for HeaderOnly,
    // slot 2 drops Download for Read.
    MarkCancel(app_, {0, 2});
    EXPECT_EQ(At(0).mark, MailMark::HeaderOnly);
    EXPECT_EQ(At(2).mark, MailMark::Read);
    // Read state: only mail with a state of 1 to 4 changes; pending marks stay.
    MarkSet(app_, {1});
    MarkReadState(app_, {0, 1, 2}, MailStatus::Unread);
    EXPECT_EQ(At(0).status, MailStatus::HeaderOnly);
    EXPECT_EQ(At(1).status, MailStatus::Unread);
    EXPECT_EQ(At(1).mark, MailMark::Download);
    EXPECT_EQ(At(2).status, MailStatus::Unread);
    EXPECT_EQ(At(2).mark, MailMark::Unread);
    // The Savebox takes no marks; deletion marks exist only in accounts.
    app_.current = kOutboxIndex;
    MailBoxAppend(app_.table.Outbox(), Item(MailStatus::HeaderOnly, false, u"out", u""));
    // In the Outbox the same call gives Send instead of Download, and the MarkDelete that follows
    // leaves it alone.
    MarkSet(app_, {0});
    EXPECT_EQ(At(0).mark, MailMark::Send);
    MarkDelete(app_, {0});
    EXPECT_EQ(At(0).mark, MailMark::Send);
    EXPECT_FALSE(MailLooksGhosted(At(0), app_.current == kOutboxIndex));
}

TEST_F(MailCommandsTest, CopyToSaveboxAsksBeforeLosingABody) {
    app_.settings.confirmSaveboxCopy = true;
    EXPECT_EQ(CopyToSavebox(app_, host_.Jobs(), {1, 2}), 2);
    EXPECT_EQ(host_.questions, (std::vector<std::u16string>{u"Copy: Copy 2 mail to the Savebox?"}));
    MailBox& savebox = app_.table.Savebox();
    ASSERT_EQ(savebox.Items.size(), 2u);
    EXPECT_EQ(savebox.Items[0]->MailBoxName, u"Home");
    EXPECT_EQ(savebox.Items[0]->serverNumber, 0);
    // The same message again, now without its body: asked, and No keeps the old copy.
    At(1).complete = false;
    host_.questions.clear();
    // With the general confirmation off, the one question counted below can only be about the lost
    // body.
    app_.settings.confirmSaveboxCopy = false;
    host_.answerYes = false;
    EXPECT_EQ(CopyToSavebox(app_, host_.Jobs(), {1}), 0);
    ASSERT_EQ(host_.questions.size(), 1u);
    EXPECT_NE(host_.questions[0].find(u"\"b\""), std::u16string::npos);
    ASSERT_EQ(savebox.Items.size(), 2u);
    EXPECT_TRUE(savebox.Items[0]->complete);
    // With a body the kept copy is replaced without a question.
    At(2).Subject = u"c2";
    // The host still answers No, so a question here would have made the result 0. The changed
    // subject shows that the old copy is not found by its subject.
    EXPECT_EQ(CopyToSavebox(app_, host_.Jobs(), {2}), 1);
    ASSERT_EQ(savebox.Items.size(), 2u);
    EXPECT_EQ(savebox.Items[1]->Subject, u"c2");
}

TEST_F(MailCommandsTest, DeleteFromListLeavesTheServerAlone) {
    host_.answerYes = false;
    EXPECT_FALSE(DeleteFromList(app_, host_.Jobs(), {0, 2}));
    EXPECT_EQ(host_.questions[0], u"Delete: Delete 2 mail from the list?\n(Is not deleted from the server)");
    host_.answerYes = true;
    // Both slots count from the list as it was before the call: if removing slot 0 shifted the
    // rest first, slot 2 would no longer mean "c".
    EXPECT_TRUE(DeleteFromList(app_, host_.Jobs(), {0, 2}));
    MailBox& home = app_.table[kFirstAccountIndex];
    ASSERT_EQ(home.Items.size(), 1u);
    EXPECT_EQ(home.Items[0]->Subject, u"b");
    app_.current = kSaveboxIndex;
    MailBoxAppend(app_.table.Savebox(), Item(MailStatus::Read, true, u"s", u""));
    EXPECT_TRUE(DeleteFromList(app_, host_.Jobs(), {0}));
    EXPECT_EQ(host_.questions.back(), u"Delete: Delete 1 mail from the list?");
}

TEST_F(MailCommandsTest, NextUnreadAccountWraps) {
    const int home = kFirstAccountIndex, work = kFirstAccountIndex + 1;
    app_.current = work;
    // Home qualifies through "b", its one unread mail.
    EXPECT_EQ(NextUnreadAccount(app_), home);  // wraps to the first account
    app_.current = home;
    EXPECT_EQ(NextUnreadAccount(app_), -1);  // the shown one is not searched
    app_.current = kSaveboxIndex;
    // From the Savebox nothing is found, although Home still has unread mail.
    EXPECT_EQ(NextUnreadAccount(app_), -1);
    app_.table[work].UnreadMark = true;
    // Work is empty, so the mark set by hand does not survive and the entry shows the bare name.
    ShowMailBoxState(app_, host_.Jobs(), work);
    EXPECT_EQ(app_.table[work].UnreadMark, 0);
    EXPECT_EQ(host_.entries[work], u"Work");
}

TEST_F(MailCommandsTest, AccountDeleteAlwaysAsksAndMoveFollows) {
    // Even in expert mode the deletion below has to ask.
    app_.settings.ExpertMode = true;
    app_.current = kFirstAccountIndex;
    host_.answerYes = false;
    EXPECT_FALSE(AccountDelete(app_, host_.Jobs(), cycle_));
    EXPECT_EQ(host_.questions, (std::vector<std::u16string>{u"Delete: Delete account?"}));
    EXPECT_TRUE(AccountMove(app_, cycle_, false));
    EXPECT_EQ(app_.current, kFirstAccountIndex + 1);
    EXPECT_EQ(app_.table[app_.current].Name, u"Home");
    EXPECT_FALSE(AccountMove(app_, cycle_, false));  // already the last
    host_.answerYes = true;
    // Home is now the last account, so its index no longer exists after the deletion and the
    // selection steps back to Work.
    EXPECT_TRUE(AccountDelete(app_, host_.Jobs(), cycle_));
    EXPECT_EQ(app_.table.Count(), kFirstAccountIndex + 1);
    EXPECT_EQ(app_.current, kFirstAccountIndex);
}

}  // namespace
}  // namespace rorur
