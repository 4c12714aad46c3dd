/*
 * Checks the rules that turn settings, the index of the shown box and the fields of a mail into
 * what the list shows: sort key, selection, style, pictures and address text. Settings carries
 * LvAutoSort, LvSortItem and threadView from call to call. SortKeyChoose and ThreadModeToggle
 * change it, so the order of the checks inside those tests matters. Most other rules are run from
 * tables with a fresh object for each row.
 */
#include "core/mail_list_rules.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

#include "store/mailbox.h"

namespace rorur {
namespace {

TEST(MailListRulesTest, TheStoredOrderAppliesByLvAutoSort) {
    // The two flags differ in just one row: with AutoSort::None the Savebox is not sorted by the
    // stored key, yet a key chosen there is still remembered.
    struct Row {
        AutoSort autoSort;
        int index;
        bool applies, remembered;
    };
    const Row rows[] = {
        {AutoSort::None, kSaveboxIndex, false, true},    {AutoSort::None, kFirstAccountIndex, false, false},
        {AutoSort::Savebox, kSaveboxIndex, true, true},  {AutoSort::Savebox, kOutboxIndex, false, false},
        {AutoSort::All, kFirstAccountIndex, true, true}, {AutoSort::All, kOutboxIndex, true, true},
    };
    for (const Row& row : rows) {
        Settings s;
        s.LvAutoSort = row.autoSort;
        s.LvSortItem = -SORT_SIZE;
        SCOPED_TRACE(testing::Message() << "LvAutoSort " << static_cast<int>(row.autoSort) << ", box " << row.index);
        EXPECT_EQ(StoredOrderApplies(s, row.index), row.applies);
        EXPECT_EQ(SortKeyRemembered(s, row.index), row.remembered);
        // Where the stored key does not apply, the list falls back to SORT_NUMBER. Thread view,
        // switched on next, overrides both outcomes.
        EXPECT_EQ(ShownSortKey(s, row.index), row.applies ? -SORT_SIZE : SORT_NUMBER);
        s.threadView = true;
        EXPECT_EQ(ShownSortKey(s, row.index), SORT_THREAD);
    }
}

TEST(MailListRulesTest, AClickTurnsTheSameFieldRoundAndLeavesThreads) {
    Settings s;
    s.LvAutoSort = AutoSort::Savebox;
    s.threadView = true;
    // The third argument is the key on show, the fourth the clicked column. Coming from
    // SORT_THREAD the two differ, so the click starts ascending.
    EXPECT_EQ(SortKeyChoose(s, kSaveboxIndex, SORT_THREAD, SORT_SUBJECT), SORT_SUBJECT);
    EXPECT_FALSE(s.threadView);
    EXPECT_EQ(s.LvSortItem, SORT_SUBJECT);
    EXPECT_EQ(SortKeyChoose(s, kSaveboxIndex, SORT_SUBJECT, SORT_SUBJECT), -SORT_SUBJECT);
    EXPECT_EQ(SortKeyChoose(s, kSaveboxIndex, -SORT_SUBJECT, SORT_SUBJECT), SORT_SUBJECT);
    EXPECT_EQ(SortKeyChoose(s, kSaveboxIndex, -SORT_SUBJECT, SORT_ICON), SORT_ICON);
    // An account sorts without changing the stored key.
    EXPECT_EQ(SortKeyChoose(s, kFirstAccountIndex, SORT_ICON, SORT_ICON), -SORT_ICON);
    // SORT_ICON is still there from the Savebox click; the -SORT_ICON of the account was returned
    // but not stored.
    EXPECT_EQ(s.LvSortItem, SORT_ICON);
}

TEST(MailListRulesTest, ThreadModeGoesBackToTheOrderThatApplies) {
    Settings s;
    s.LvAutoSort = AutoSort::Savebox;
    s.LvSortItem = SORT_DATE;
    EXPECT_EQ(ThreadModeToggle(s, kFirstAccountIndex), SORT_THREAD);
    EXPECT_TRUE(s.threadView);
    // Leaving threads works the key out anew: the stored SORT_DATE covers just the Savebox here,
    // so an account drops to SORT_NUMBER.
    EXPECT_EQ(ThreadModeToggle(s, kFirstAccountIndex), SORT_NUMBER);
    EXPECT_FALSE(s.threadView);
    ThreadModeToggle(s, kSaveboxIndex);
    EXPECT_EQ(ThreadModeToggle(s, kSaveboxIndex), SORT_DATE);
}

TEST(MailListRulesTest, AfterACheckThreadsOrTheStoredKeyOrNothing) {
    Settings s;
    s.LvSortItem = -SORT_DATE;
    s.LvAutoSort = AutoSort::Savebox;
    // AutoSort::Savebox alone gives no new order after a check; it takes AutoSort::All or thread
    // view to get a result.
    EXPECT_FALSE(ResortAfterCheck(s));
    s.LvAutoSort = AutoSort::All;
    ASSERT_TRUE(ResortAfterCheck(s));
    EXPECT_EQ(ResortAfterCheck(s)->key, -SORT_DATE);
    EXPECT_TRUE(ResortAfterCheck(s)->selectFirstUnread);
    s.threadView = true;
    ASSERT_TRUE(ResortAfterCheck(s));
    EXPECT_EQ(ResortAfterCheck(s)->key, SORT_THREAD);
    EXPECT_FALSE(ResortAfterCheck(s)->selectFirstUnread);
}

TEST(MailListRulesTest, GhostedRowsHaveNoBodyAndNoFetchOrDeleteMark) {
    MailItem item;
    // A new item has no body and neither mark. Each later step ends the ghosted look in its own
    // way: a Download mark, a Delete mark, then a complete body under a Read mark.
    EXPECT_TRUE(MailLooksGhosted(item, false));
    EXPECT_FALSE(MailLooksGhosted(item, true));  // never in the Outbox
    item.mark = MailMark::Download;
    EXPECT_FALSE(MailLooksGhosted(item, false));
    item.mark = MailMark::Delete;
    EXPECT_FALSE(MailLooksGhosted(item, false));
    item.mark = MailMark::Read;
    item.complete = true;
    EXPECT_FALSE(MailLooksGhosted(item, false));
}

TEST(MailListRulesTest, TheStatePictureFollowsPriorityAndAttachment) {
    struct Row {
        MailPriority priority;
        bool multipart;
        MailStatePicture picture;
    };
    // Highest counts as High and Lowest as Low. MailPriority::None and the unnamed 9 count as
    // Normal, which leaves just the attachment to decide.
    const Row rows[] = {
        {MailPriority::Highest, true, MailStatePicture::AttachmentHigh},
        {MailPriority::High, false, MailStatePicture::High},
        {MailPriority::Normal, true, MailStatePicture::Attachment},
        {MailPriority::Normal, false, MailStatePicture::None},
        {MailPriority::Low, true, MailStatePicture::AttachmentLow},
        {MailPriority::Lowest, false, MailStatePicture::Low},
        {MailPriority::None, true, MailStatePicture::Attachment},
        {static_cast<MailPriority>(9), false, MailStatePicture::None},
    };
    for (const Row& row : rows) {
        MailItem item;
        item.priority = row.priority;
        item.hasAttachments = row.multipart;
        EXPECT_EQ(MailStatePictureOf(item), row.picture)
            << "priority " << static_cast<int>(row.priority) << ", " << row.multipart;
    }
}

TEST(MailListRulesTest, AShownBoxSelectsTheFirstUnreadMailOfAnAccountElseByLvDefSelectPos) {
    struct Row {
        const char* name;
        int index;
        SelectPos selectPos;
        int rows, firstUnread;
        ShownSelection expected;
    };
    // The expected pair is the row to select and the row to scroll to. For unread row 4 the list
    // scrolls to 3, one row above it; row 0 has none above, so both are 0. A firstUnread of -1
    // means that no row is unread, and 10 rows with SelectPos::Last then give 9.
    const Row rows[] = {
        {"account, unread in the middle", kFirstAccountIndex, SelectPos::Last, 10, 4, {4, 3}},
        {"account, unread first", kFirstAccountIndex + 1, SelectPos::Last, 10, 0, {0, 0}},
        {"account, nothing unread, last", kFirstAccountIndex, SelectPos::Last, 10, -1, {9, 9}},
        {"account, nothing unread, first", kFirstAccountIndex, SelectPos::First, 10, -1, {0, 0}},
        {"Savebox ignores unread mail", kSaveboxIndex, SelectPos::Last, 5, 2, {4, 4}},
        {"Outbox ignores unread mail", kOutboxIndex, SelectPos::First, 5, 2, {0, 0}},
        {"any unnamed value is the last row", kFirstAccountIndex, static_cast<SelectPos>(7), 3, -1, {2, 2}},
        {"an empty box selects nothing", kFirstAccountIndex, SelectPos::Last, 0, -1, {-1, -1}},
    };
    for (const Row& row : rows) {
        Settings s;
        s.LvDefSelectPos = row.selectPos;
        const ShownSelection got = ShownSelectionChoose(s, row.index, row.rows, row.firstUnread);
        EXPECT_EQ(got.select, row.expected.select) << row.name;
        EXPECT_EQ(got.scrollTo, row.expected.scrollTo) << row.name;
    }
}

TEST(MailListRulesTest, TheStyleNumbersOfTheProfileSetTheListUp) {
    Settings defaults;
    const MailListStyle d = MailListStyleOf(defaults.LvStyle, defaults.LvStyleEx);
    EXPECT_FALSE(d.singleSelection);
    EXPECT_TRUE(d.header);
    EXPECT_TRUE(d.headerSorts);
    EXPECT_FALSE(d.gridLines);
    EXPECT_TRUE(d.infoTips);
    // The first argument adds bits to the default style, while the second replaces LvStyleEx
    // outright, so the info tips of the defaults disappear.
    const MailListStyle all =
        MailListStyleOf(defaults.LvStyle | LV_STYLE_SINGLE_SELECT | LV_STYLE_NO_SORT_HEADER, LV_STYLE_EX_GRID_LINES);
    EXPECT_TRUE(all.singleSelection);
    EXPECT_TRUE(all.header);
    EXPECT_FALSE(all.headerSorts);
    EXPECT_TRUE(all.gridLines);
    EXPECT_FALSE(all.infoTips);
    EXPECT_FALSE(MailListStyleOf(LV_STYLE_NO_COLUMN_HEADER, 0).header);
}

TEST(ListAddressText, ANameThatLooksLikeAnotherAddressComesAfterTheAddress) {
    // A name holding an address other than the real one moves into brackets behind that address.
    // The same address in other case changes nothing, nor does an @ with spaces around it. Where
    // two parts stand in angle brackets, the first is taken as the address and the second joins
    // the name. An escape sequence or line end inside a name is removed whole.
    const struct {
        std::u16string list, shown;
    } cases[] = {
        {u"\"PayPal <service@paypal.com>\" <evil@example.net>", u"evil@example.net (PayPal <service@paypal.com>)"},
        {u"\"service@paypal.com\" <evil@example.net>, Bob <bob@example.org>",
         u"evil@example.net (service@paypal.com), Bob <bob@example.org>"},
        {u"PayPal\u202E <service@paypal.com> <evil@example.net>", u"service@paypal.com (PayPal <evil@example.net>)"},
        // Lists without such a name read as they stand (separators too).
        {u"Ann <ann@example.org>,bob@example.org", u"Ann <ann@example.org>,bob@example.org"},
        {u"\"ann@example.org\" <ANN@example.org>", u"\"ann@example.org\" <ANN@example.org>"},
        {u"Ann at home @ work <ann@example.org>", u"Ann at home @ work <ann@example.org>"},
        {u"broken <unclosed@example.org", u"broken <unclosed@example.org"},
        {u"plain@example.org", u"plain@example.org"},
        {u"Ann\x1b[2J\r\n <ann@example.org>", u"Ann <ann@example.org>"},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(ListAddressText(c.list), c.shown) << StrToNarrow(c.list);
}

}  // namespace
}  // namespace rorur
