#include "core/mail_list_rules.h"

#include <gtest/gtest.h>

#include "store/mailbox.h"

namespace rorur {
namespace {

TEST(MailListRulesTest, TheStoredOrderAppliesByLvAutoSort) {
    struct Row {
        int autoSort, index;
        bool applies, remembered;
    };
    const Row rows[] = {
        {LV_AUTO_SORT_NONE, kSaveboxIndex, false, true},    {LV_AUTO_SORT_NONE, kFirstAccountIndex, false, false},
        {LV_AUTO_SORT_SAVEBOX, kSaveboxIndex, true, true},  {LV_AUTO_SORT_SAVEBOX, kOutboxIndex, false, false},
        {LV_AUTO_SORT_ALL, kFirstAccountIndex, true, true}, {LV_AUTO_SORT_ALL, kOutboxIndex, true, true},
    };
    for (const Row& row : rows) {
        Settings s;
        s.LvAutoSort = row.autoSort;
        s.LvSortItem = -SORT_SIZE;
        SCOPED_TRACE(testing::Message() << "LvAutoSort " << row.autoSort << ", box " << row.index);
        EXPECT_EQ(StoredOrderApplies(s, row.index), row.applies);
        EXPECT_EQ(SortKeyRemembered(s, row.index), row.remembered);
        EXPECT_EQ(ShownSortKey(s, row.index), row.applies ? -SORT_SIZE : SORT_NUMBER);
        s.LvThreadView = 1;
        EXPECT_EQ(ShownSortKey(s, row.index), SORT_THREAD);
    }
}

TEST(MailListRulesTest, AClickTurnsTheSameFieldRoundAndLeavesThreads) {
    Settings s;
    s.LvAutoSort = LV_AUTO_SORT_SAVEBOX;
    s.LvThreadView = 1;
    EXPECT_EQ(SortKeyChoose(s, kSaveboxIndex, SORT_THREAD, SORT_SUBJECT), SORT_SUBJECT);
    EXPECT_EQ(s.LvThreadView, 0);
    EXPECT_EQ(s.LvSortItem, SORT_SUBJECT);
    EXPECT_EQ(SortKeyChoose(s, kSaveboxIndex, SORT_SUBJECT, SORT_SUBJECT), -SORT_SUBJECT);
    EXPECT_EQ(SortKeyChoose(s, kSaveboxIndex, -SORT_SUBJECT, SORT_SUBJECT), SORT_SUBJECT);
    EXPECT_EQ(SortKeyChoose(s, kSaveboxIndex, -SORT_SUBJECT, SORT_ICON), SORT_ICON);
    // An account sorts without changing the stored key.
    EXPECT_EQ(SortKeyChoose(s, kFirstAccountIndex, SORT_ICON, SORT_ICON), -SORT_ICON);
    EXPECT_EQ(s.LvSortItem, SORT_ICON);
}

TEST(MailListRulesTest, ThreadModeGoesBackToTheOrderThatApplies) {
    Settings s;
    s.LvAutoSort = LV_AUTO_SORT_SAVEBOX;
    s.LvSortItem = SORT_DATE;
    EXPECT_EQ(ThreadModeToggle(s, kFirstAccountIndex), SORT_THREAD);
    EXPECT_EQ(s.LvThreadView, 1);
    EXPECT_EQ(ThreadModeToggle(s, kFirstAccountIndex), SORT_NUMBER);
    EXPECT_EQ(s.LvThreadView, 0);
    ThreadModeToggle(s, kSaveboxIndex);
    EXPECT_EQ(ThreadModeToggle(s, kSaveboxIndex), SORT_DATE);
}

TEST(MailListRulesTest, AfterACheckThreadsOrTheStoredKeyOrNothing) {
    Settings s;
    s.LvSortItem = -SORT_DATE;
    s.LvAutoSort = LV_AUTO_SORT_SAVEBOX;
    EXPECT_FALSE(ResortAfterCheck(s));
    s.LvAutoSort = LV_AUTO_SORT_ALL;
    ASSERT_TRUE(ResortAfterCheck(s));
    EXPECT_EQ(ResortAfterCheck(s)->key, -SORT_DATE);
    EXPECT_TRUE(ResortAfterCheck(s)->selectFirstUnread);
    s.LvThreadView = 1;
    ASSERT_TRUE(ResortAfterCheck(s));
    EXPECT_EQ(ResortAfterCheck(s)->key, SORT_THREAD);
    EXPECT_FALSE(ResortAfterCheck(s)->selectFirstUnread);
}

TEST(MailListRulesTest, GhostedRowsHaveNoBodyAndNoFetchOrDeleteMark) {
    MailItem item;
    EXPECT_TRUE(MailLooksGhosted(item, false));
    EXPECT_FALSE(MailLooksGhosted(item, true));  // never in the Outbox
    item.Mark = MAIL_MARK_DOWNLOAD;
    EXPECT_FALSE(MailLooksGhosted(item, false));
    item.Mark = MAIL_MARK_DELETE;
    EXPECT_FALSE(MailLooksGhosted(item, false));
    item.Mark = MAIL_READ;
    item.Download = 1;
    EXPECT_FALSE(MailLooksGhosted(item, false));
}

}  // namespace
}  // namespace rorur
