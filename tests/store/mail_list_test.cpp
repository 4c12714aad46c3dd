/*
 * Covers the item list of a mailbox, the table of mailboxes with its search for the next mail to
 * send, and a small list of named logins. BoxOf builds a list from subjects and Subjects turns it
 * back into text, so order and gaps can be compared at once. A slot holds a shared pointer and may
 * be empty: the list operations have to step over gaps, and an item may outlive its list. Queued
 * mail refers to its account by name, which the send search turns into a table index.
 */
#include "store/mail_list.h"

#include "store_test_util.h"

namespace rorur {
namespace {

using test::Item;

// A null subject makes an empty slot, so this relies on MailBoxAppend taking a null pointer and
// still adding a place for it.
MailBox BoxOf(std::initializer_list<const char16_t*> subjects) {
    MailBox box;
    for (const char16_t* s : subjects) MailBoxAppend(box, s ? Item(s) : nullptr);
    return box;
}

// An item that is present must have a Subject, since it is dereferenced here. An empty slot shows
// up as "(empty)" and is not left out.
std::vector<std::u16string> Subjects(const MailBox& box) {
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        const auto& item = box.Items[i];
        out.push_back(item ? *item->Subject : u"(empty)");
    }
    return out;
}

TEST(MailListTest, AppendAddsExactlyOneSlot) {
    MailBox box;
    for (std::size_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(MailBoxAppend(box, Item(u"x")));
        EXPECT_EQ(box.Items.size(), i);
    }
}

TEST(MailListTest, ReserveMakesRoomOnceAndNeverShrinksTheItems) {
    MailBox box = BoxOf({u"a", u"b"});
    ASSERT_TRUE(MailBoxReserve(box, 10));
    EXPECT_GE(box.Items.capacity(), 10u);
    EXPECT_EQ(box.Items.size(), 2u);
    // A vector that reallocates moves its storage, so an unchanged data pointer proves that
    // neither the append nor the smaller reserve below did so.
    const MailItemPtr* room = box.Items.data();
    ASSERT_TRUE(MailBoxAppend(box, Item(u"c")));
    EXPECT_EQ(box.Items.data(), room);  // appends fill the reserved room
    ASSERT_TRUE(MailBoxReserve(box, 1));
    EXPECT_EQ(box.Items.data(), room);
    EXPECT_EQ(Subjects(box), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST(MailListTest, EveryOperationThatAddsOrMovesSetsTheThreadMark) {
    MailBox box = BoxOf({u"a", nullptr, u"b"});
    // Plants a stale nonzero link that each operation must bring back to 0, even though this item
    // stays in slot 0 throughout.
    auto mark = [&] { box.Items[0]->threadNext = 7; };
    mark();
    MailBoxAppend(box, Item(u"c"));
    EXPECT_EQ(box.Items[0]->threadNext, 0);
    mark();
    // The source is an item of the same box. If the list grows, the pointers move but not the
    // items, so the reference stays good.
    MailBoxAddCopy(box, *box.Items[2], u"acct", CopyMode::Keep);
    EXPECT_EQ(box.Items[0]->threadNext, 0);
    mark();
    MailBoxCompact(box);
    EXPECT_EQ(box.Items[0]->threadNext, 0);
}

// Keep copies the message with its date and id but without its ties to the server. Outgoing makes
// a new message of it: recipient, body and attachment stay, date and Message-Id go, and it is not
// queued, as its mark is HeaderOnly and not Send.
TEST(MailListTest, AddCopyCopiesByMode) {
    MailBox box = BoxOf({u"a"});
    ASSERT_TRUE(MailBoxReserve(box, 5));
    MailItem sent;
    sent.Subject = u"report";
    sent.To = u"x@example.com";
    sent.Body = u"text";
    sent.Attach = u"a.txt";
    sent.Date = u"01/01/2026 10:00";
    sent.MessageId = u"<id@x>";
    sent.status = MailStatus::Sent;
    sent.mark = MailMark::Send;
    sent.serverNumber = 4;
    sent.UIDL = u"u";
    MailItemPtr kept = MailBoxAddCopy(box, sent, u"Work", CopyMode::Keep);
    ASSERT_TRUE(kept);
    EXPECT_EQ(box.Items.size(), 2u);
    EXPECT_EQ(kept->mark, MailMark::Sent);  // pending marks are not copied
    EXPECT_EQ(kept->serverNumber, 0);
    EXPECT_FALSE(kept->UIDL.has_value());
    // The source has no box name yet, so the name passed in is used.
    EXPECT_EQ(kept->MailBoxName, u"Work");
    EXPECT_EQ(kept->MessageId, u"<id@x>");

    sent.MailBoxName = u"Home";
    MailItemPtr fresh = MailBoxAddCopy(box, sent, u"Work", CopyMode::Outgoing);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, MailStatus::HeaderOnly);
    EXPECT_EQ(fresh->mark, MailMark::HeaderOnly);
    EXPECT_FALSE(fresh->Date.has_value());
    EXPECT_FALSE(fresh->MessageId.has_value());
    EXPECT_EQ(fresh->MailBoxName, u"Home");  // its own name wins
    EXPECT_EQ(fresh->To, sent.To);
    EXPECT_EQ(fresh->Body, sent.Body);
    EXPECT_EQ(fresh->Attach, sent.Attach);
}

TEST(MailListTest, CompactKeepsTheOrder) {
    MailBox box = BoxOf({nullptr, u"a", nullptr, u"b", nullptr});
    ASSERT_TRUE(MailBoxCompact(box));
    EXPECT_EQ(Subjects(box), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(box.Items.capacity(), 2u);  // the room of the empty slots is given back

    MailBox empties = BoxOf({nullptr, nullptr});
    ASSERT_TRUE(MailBoxCompact(empties));
    EXPECT_EQ(empties.Items.size(), 0u);
    EXPECT_EQ(empties.Items.capacity(), 0u);

    MailBox never;
    // A box without a single slot gives false, unlike the one above, whose slots were there but
    // empty.
    EXPECT_FALSE(MailBoxCompact(never));
}

// An item open in an edit window outlives the list that drops it.
TEST(MailListTest, ClearLeavesItemsHeldByAnEditWindowAlive) {
    MailBox box = BoxOf({u"a", u"b"});
    MailItemPtr editing = box.Items[1];  // the edit window's reference
    // A weak pointer watches the first item without keeping it alive, so it expires once the list
    // lets go of the last reference.
    std::weak_ptr<MailItem> other = box.Items[0];
    MailBoxClear(box);
    EXPECT_EQ(box.Items.size(), 0u);
    EXPECT_EQ(box.Items.capacity(), 0u);
    EXPECT_TRUE(box.Items.empty());
    EXPECT_TRUE(other.expired());
    EXPECT_EQ(editing->Subject, u"b");
}

TEST(MailListTest, SearchesSkipEmptySlots) {
    MailBox box = BoxOf({u"a", nullptr, u"b", u"c"});
    box.Items[0]->mark = MailMark::Delete;
    box.Items[0]->serverNumber = 1;
    box.Items[2]->serverNumber = 3;
    box.Items[3]->mark = MailMark::Delete;
    box.Items[3]->serverNumber = 4;
    box.Items[2]->MessageId = u"<m>";
    box.Items[3]->MessageId = u"<m>";
    box.Items[0]->isNew = true;
    int no = 0;
    // The search starts after the given index, so -1 takes in slot 0 and the last hit can be
    // passed back to go on. The server number of the hit comes out through the pointer, which may
    // be left out.
    EXPECT_EQ(MailBoxNextMarked(box, -1, MailMark::Delete, &no), 0);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(MailBoxNextMarked(box, 0, MailMark::Delete, &no), 3);
    EXPECT_EQ(no, 4);
    EXPECT_EQ(MailBoxNextMarked(box, 3, MailMark::Delete), -1);
    EXPECT_EQ(MailBoxFindByNo(box, 3), 2);
    EXPECT_EQ(MailBoxFindByNo(box, 2), -1);
    // Slots 2 and 3 both carry this id, and the last one below the limit wins: 3 with a limit of
    // 4, and 2 with a limit of 3.
    EXPECT_EQ(MailBoxFindById(box, u"<m>", box.Items.size()), 3);
    EXPECT_EQ(MailBoxFindById(box, u"<m>", 3), 2);   // not at or after `before`
    EXPECT_EQ(MailBoxFindById(box, u"<M>", 4), -1);  // case matters
    EXPECT_EQ(MailBoxFindById(box, std::nullopt, 4), -1);
    EXPECT_TRUE(MailBoxContains(box, box.Items[2].get()));
    MailItem twin = *box.Items[2];
    // Membership goes by address, so an equal copy is not in the box.
    EXPECT_FALSE(MailBoxContains(box, &twin));
    // The empty slot is not counted, and the delete marks on two of the items make no difference.
    EXPECT_EQ(MailBoxCountUnread(box), 3);
    EXPECT_EQ(MailBoxCountNew(box), 1);
}

class NextToSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        table[0].Name = u"[Savebox]";
        table[1].Name = u"[Outbox]";
        // The savebox and outbox take indexes 0 and 1, so A to D become accounts 2 to 5, the
        // numbers the test below expects.
        for (const char16_t* name : {u"A", u"B", u"C", u"D"}) table[MailBoxTableAdd(table)].Name = name;
    }
    void Queue(const char16_t* account, MailMark mark = MailMark::Send) {
        auto item = Item(u"m", MailStatus::HeaderOnly);
        item->mark = mark;
        if (account) item->MailBoxName = account;
        MailBoxAppend(table.Outbox(), item);
    }
    MailBoxTable table;
};

TEST_F(NextToSendTest, PrefersTheGivenAccountAndFallsBackToTheFirst) {
    Queue(u"d", MailMark::HeaderOnly);  // not marked
    Queue(u"d");                        // account 5 (names ignore case)
    Queue(u"B");                        // account 3
    // The variable carries the preferred account in and the account of the mail found out, or -1
    // if there is none. It has to be set again before a call that needs a certain preference.
    int account = 3;
    EXPECT_EQ(MailBoxNextToSend(table, table.Outbox(), -1, &account), 2);
    EXPECT_EQ(account, 3);
    account = 4;  // nothing for account 4: the first candidate, and its account
    EXPECT_EQ(MailBoxNextToSend(table, table.Outbox(), -1, &account), 1);
    EXPECT_EQ(account, 5);
    account = -1;
    EXPECT_EQ(MailBoxNextToSend(table, table.Outbox(), -1, &account), 1);
    EXPECT_EQ(account, 5);
    EXPECT_EQ(MailBoxNextToSend(table, table.Outbox(), -1, nullptr), 1);
    account = 3;
    EXPECT_EQ(MailBoxNextToSend(table, table.Outbox(), 2, &account), -1);
    EXPECT_EQ(account, -1);
    // This form has no fallback: it takes mail of account 3 or nothing. An account of -1, which
    // means no preference above, finds nothing here.
    EXPECT_EQ(MailBoxNextToSendFor(table, table.Outbox(), -1, 3), 2);
    EXPECT_EQ(MailBoxNextToSendFor(table, table.Outbox(), 2, 3), -1);
    EXPECT_EQ(MailBoxNextToSendFor(table, table.Outbox(), -1, -1), -1);
}

TEST(MailBoxTableTest, LocalBoxesFirstThenAccounts) {
    MailBoxTable table;
    // A new table already has its two local boxes, with ports of 0. Added accounts start with the
    // usual POP3 and SMTP ports and no name.
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Savebox().Port, 0);
    EXPECT_EQ(table.Outbox().SmtpPort, 0);
    table[0].Name = u"[Savebox]";
    table[1].Name = u"[Outbox]";
    const int a = MailBoxTableAdd(table);
    const int b = MailBoxTableAdd(table);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(table[a].Port, 110);
    EXPECT_EQ(table[a].SmtpPort, 25);
    EXPECT_FALSE(table[a].Name.has_value());
    table[a].Name = u"Work";
    table[b].Name = u"Home";
    EXPECT_EQ(MailBoxFindByName(table, u"[OUTBOX]"), 1);
    EXPECT_EQ(MailBoxFindByName(table, u"home"), 3);
    EXPECT_EQ(MailBoxFindByName(table, u"nothing"), -1);

    MailBox* home = &table[b];
    // True moves an account towards the front and false towards the back. The answer is the index
    // where it ends up, which is the old one if it cannot move.
    EXPECT_EQ(MailBoxTableSwap(table, b, true), 2);
    EXPECT_EQ(&table[2], home);                       // the record itself moves
    EXPECT_EQ(MailBoxTableSwap(table, 2, true), 2);   // the first account stays
    EXPECT_EQ(MailBoxTableSwap(table, 3, false), 3);  // so does the last
    // Home is at 2 after the swap, so removing it lets Work move down from 3. The answer is the
    // index before the removed one.
    EXPECT_EQ(MailBoxTableRemove(table, 2), 1);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table[2].Name, u"Work");
    EXPECT_EQ(MailBoxTableRemove(table, 1), -1);  // local boxes stay
}

// Setting a name that is there already replaces its login, and an empty name is ignored, so the
// four calls leave two entries.
TEST(RasInfoTest, FindAndSet) {
    RasInfoList list;
    RasInfoSet(list, u"", u"u", u"p");
    EXPECT_TRUE(list.empty());
    RasInfoSet(list, u"Dial", u"u", u"p");
    RasInfoSet(list, u"dial", u"u2", u"p2");
    RasInfoSet(list, u"Dial", u"u3", u"p3");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(RasInfoFind(list, u"Dial"), 0);
    EXPECT_EQ(RasInfoFind(list, u"dial"), 1);  // exact, case matters
    EXPECT_EQ(list[0].RasUser, u"u3");
    EXPECT_EQ(RasInfoFind(list, u""), -1);
}

}  // namespace
}  // namespace rorur
