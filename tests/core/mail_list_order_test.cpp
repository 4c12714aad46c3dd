/*
 * Builds small mailboxes in memory and checks the row order that the mail list gives them. A test
 * appends mails to a box, takes plain pointers to them as rows, sorts the rows and compares the
 * subjects that come out. For the thread order, MailListBuildThreads runs on the box before the
 * sort, and the levels are checked afterwards. The rows do not own the mails, so the box has to
 * outlive them.
 */
#include "core/mail_list_order.h"

#include <gtest/gtest.h>

#include "store/mail_list.h"

namespace rorur {
namespace {

// An id left at nullopt stays unset in the mail, which is not the same as an empty id.
MailItemPtr Mail(std::u16string subject, std::optional<std::u16string> id = std::nullopt,
                 std::optional<std::u16string> inReplyTo = std::nullopt) {
    auto item = std::make_shared<MailItem>();
    item->Subject = std::move(subject);
    item->MessageId = std::move(id);
    item->InReplyTo = std::move(inReplyTo);
    return item;
}

std::vector<std::u16string> Subjects(const std::vector<const MailItem*>& rows) {
    std::vector<std::u16string> s;
    for (const MailItem* r : rows) s.push_back(r->Subject.value_or(u""));
    return s;
}

std::vector<const MailItem*> Rows(const MailBox& box) {
    std::vector<const MailItem*> rows;
    for (std::size_t k = 0; k < box.Items.size(); ++k) rows.push_back(box.Items[k].get());
    return rows;
}

TEST(MailListThreads, RepliesFollowTheirParentsDepthFirst) {
    MailBox box;
    MailBoxAppend(box, Mail(u"root", u"<r>"));
    MailBoxAppend(box, Mail(u"late child", u"<lc>", u"<later>"));  // its parent comes after it
    MailBoxAppend(box, Mail(u"a", u"<a>", u"<r>"));
    MailBoxAppend(box, Mail(u"b", u"<b>", u"<r>"));
    MailBoxAppend(box, Mail(u"c", u"<c>", u"<r>"));
    MailBoxAppend(box, Mail(u"b1", u"<b1>", u"<b>"));
    MailBoxAppend(box, Mail(u"later", u"<later>"));
    auto byRefs = Mail(u"c1", u"<c1>");
    byRefs->References = u"<c>";  // a single id in References finds the parent too
    MailBoxAppend(box, byRefs);
    EXPECT_EQ(MailListBuildThreads(box), 8);
    std::vector<const MailItem*> rows = Rows(box);
    MailListSortRows(rows, SORT_THREAD, {});
    // c1 was appended last but moves up behind its parent c, and b1 lands between b and c. The
    // late child keeps its place before later, since a parent stored after its reply is not
    // linked.
    EXPECT_EQ(Subjects(rows),
              (std::vector<std::u16string>{u"root", u"a", u"b", u"b1", u"c", u"c1", u"late child", u"later"}));
    // Items keeps the box order, so 2 is a, 5 is b1 and 1 is the late child, which counts as a
    // root.
    EXPECT_EQ(box.Items[2]->threadLevel, 1);
    EXPECT_EQ(box.Items[5]->threadLevel, 2);
    EXPECT_EQ(box.Items[1]->threadLevel, 0);
    EXPECT_EQ(ThreadIndent(0), u"");
    EXPECT_EQ(ThreadIndent(1), u"  + ");
    EXPECT_EQ(ThreadIndent(2), u"     + ");  // five spaces before the plus
    EXPECT_EQ(ThreadIndent(3), u"         + ");
}

TEST(MailListSort, KeysAndDirections) {
    MailBox box;
    auto big = Mail(u"banana");
    // Sizes are text. Compared as text the order would be 1000, 5, 900; as numbers it is 5, 900,
    // 1000.
    big->Size = u"1000";
    big->From = u"zed";
    big->Date = u"21/12/2026 10:00";
    auto small = Mail(u"Apple");
    small->Size = u"900";
    small->From = u"Amy";
    small->Date = u"21/12/2026 10:00";  // the same minute: a tie keeps the order
    auto old = Mail(u"cherry");
    old->Size = u"5";
    old->From = u"bob";
    old->Date = u"01/01/2020 08:00";
    MailBoxAppend(box, big);
    MailBoxAppend(box, small);
    MailBoxAppend(box, old);
    const std::vector<const MailItem*> rows = Rows(box);
    // Each call sorts a fresh copy, so ties are judged from the box order banana, Apple, cherry.
    // The rows point to the mails, so fields changed further down show up in later calls.
    auto sorted = [&](int key, const MailListOrder& order = {}) {
        std::vector<const MailItem*> r = rows;
        MailListSortRows(r, key, order);
        return Subjects(r);
    };
    EXPECT_EQ(sorted(SORT_SUBJECT), (std::vector<std::u16string>{u"Apple", u"banana", u"cherry"}));
    EXPECT_EQ(sorted(-SORT_SUBJECT), (std::vector<std::u16string>{u"cherry", u"banana", u"Apple"}));
    EXPECT_EQ(sorted(SORT_SIZE), (std::vector<std::u16string>{u"cherry", u"Apple", u"banana"}));  // 900 < 1000
    EXPECT_EQ(sorted(SORT_FROM), (std::vector<std::u16string>{u"Apple", u"cherry", u"banana"}));
    EXPECT_EQ(sorted(SORT_DATE), (std::vector<std::u16string>{u"cherry", u"banana", u"Apple"}));
    EXPECT_EQ(MailListCompare(big.get(), small.get(), SORT_DATE, {}), -1);   // tied: first stays first
    EXPECT_EQ(MailListCompare(big.get(), small.get(), -SORT_DATE, {}), -1);  // in both directions
    EXPECT_EQ(MailListCompare(big.get(), small.get(), SORT_SIZE, {}), 1);
    // Without a second mail there is nothing to order, so the result is 0.
    EXPECT_EQ(MailListCompare(big.get(), nullptr, SORT_SIZE, {}), 0);
    // In the Outbox column 1 is the recipient.
    big->To = u"anna";
    small->To = u"zoe";
    old->To = u"mike";
    MailListOrder outbox;
    outbox.outbox = true;
    EXPECT_EQ(sorted(SORT_FROM, outbox), (std::vector<std::u16string>{u"banana", u"cherry", u"Apple"}));
    // Senders equal but for case tie: they keep their order both ways.
    old->From = u"ZED";
    EXPECT_EQ(sorted(SORT_FROM), (std::vector<std::u16string>{u"Apple", u"banana", u"cherry"}));
    // Reversing the ascending result would put cherry before banana; the sign of the key must turn
    // only unequal pairs round.
    EXPECT_EQ(sorted(-SORT_FROM), (std::vector<std::u16string>{u"banana", u"cherry", u"Apple"}));
}

TEST(MailListSort, IconRank) {
    // The second field goes into complete. It splits Unread into ranks 1 and 2 and Read into 3 and
    // 4.
    const struct {
        MailMark mark;
        bool download;
        int rank;
    } cases[] = {
        {MailMark::Unread, true, 1},
        {MailMark::Unread, false, 2},
        {MailMark::Read, true, 3},
        {MailMark::Read, false, 4},
        {MailMark::Sent, false, 5},
        {MailMark::SendError, false, 6},
        {MailMark::Download, false, 7},
        {MailMark::Delete, true, 8},
        {MailMark::Send, false, 9},
        {MailMark::HeaderOnly, false, 10},
        {static_cast<MailMark>(42), false, 0},  // a stored number without a name
    };
    for (const auto& c : cases) {
        MailItem item;
        item.mark = c.mark;
        item.complete = c.download;
        EXPECT_EQ(MailIconRank(item), c.rank) << static_cast<int>(c.mark);
    }
}

}  // namespace
}  // namespace rorur
