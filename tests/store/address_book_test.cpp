#include "store/address_book.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "store_test_util.h"

namespace rorur {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class AddressBookTest : public test::Utf8Test {
protected:
    std::vector<std::pair<std::u16string, std::u16string>> Entries(const MailBox& book) {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (std::size_t i = 0; i < book.Items.size(); ++i) {
            const MailItem* e = book.Items[i].get();
            if (e) out.emplace_back(e->To.value_or(u"(absent)"), e->Subject.value_or(u"(absent)"));
        }
        return out;
    }
    test::TempDir dir;
};

TEST_F(AddressBookTest, ReadsTheLinesAndWritesThemBack) {
    WriteBytes(dir / "Address.lst", "addr\tcomment\r\n\r\nplain\r\ntwo\ttabs\tdropped\r\n\r\n\tno address\r\nlast");
    MailBox book;
    ASSERT_EQ(AddressBookLoad(dir / "Address.lst", book), 1);
    using E = std::pair<std::u16string, std::u16string>;
    EXPECT_EQ(Entries(book),
              (std::vector<E>{
                  {u"addr", u"comment"}, {u"plain", u""}, {u"two", u"tabs"}, {u"", u"no address"}, {u"last", u""}}));
    EXPECT_EQ(book.Items.size(), 7u);  // a slot per line, the empty lines' slots stay empty
    ASSERT_TRUE(AddressBookSave(dir / "Address.lst", book));
    EXPECT_EQ(ReadBytes(dir / "Address.lst"), "addr\tcomment\r\nplain\r\ntwo\ttabs\r\n\tno address\r\nlast\r\n");
    MailBox again;
    ASSERT_EQ(AddressBookLoad(dir / "Address.lst", again), 1);
    ASSERT_TRUE(AddressBookSave(dir / "Address.lst", again));
    EXPECT_EQ(ReadBytes(dir / "Address.lst"), "addr\tcomment\r\nplain\r\ntwo\ttabs\r\n\tno address\r\nlast\r\n");
}

TEST_F(AddressBookTest, MissingEmptyAndFolder) {
    MailBox book;
    EXPECT_EQ(AddressBookLoad(dir / "Address.lst", book), 0);
    std::filesystem::create_directory(dir / "Folder.lst");
    EXPECT_EQ(AddressBookLoad(dir / "Folder.lst", book), 0);
    WriteBytes(dir / "Empty.lst", "");
    EXPECT_EQ(AddressBookLoad(dir / "Empty.lst", book), 1);
    EXPECT_EQ(book.Items.size(), 0u);
    ASSERT_TRUE(AddressBookSave(dir / "Empty.lst", book));
    EXPECT_EQ(ReadBytes(dir / "Empty.lst"), "");
    EXPECT_FALSE(AddressBookSave(dir / "no-folder" / "Address.lst", book));
}

// An entry that reached the book with a tab or line break (from an older
// "Address.dat", say) is written on one line.
TEST_F(AddressBookTest, EntriesStayOnOneLine) {
    MailBox book;
    auto entry = std::make_shared<MailItem>();
    entry->To = u"a@b\r\n c@d";
    entry->Subject = u"x\ty";
    MailBoxAppend(book, entry);
    EXPECT_EQ(AddressBookText(book), "a@b c@d\tx y\r\n");
}

TEST_F(AddressBookTest, AnOlderAddressDatIsReadAsAMailboxFile) {
    MailBox book;
    ASSERT_EQ(AddressBookLoad(dir / "Address.lst", book), 0);
    ASSERT_TRUE(MailBoxLoad(test::DataFile("Address.dat"), book));
    using E = std::pair<std::u16string, std::u16string>;
    EXPECT_EQ(Entries(book),
              (std::vector<E>{{u"ann@example.com", u"Ann from work"}, {u"bob@example.com", u"(absent)"}}));
    ASSERT_TRUE(AddressBookSave(dir / "Address.lst", book));
    EXPECT_EQ(ReadBytes(dir / "Address.lst"), "ann@example.com\tAnn from work\r\nbob@example.com\r\n");
}

}  // namespace
}  // namespace rorur
