/*
 * Checks the address book by writing known bytes to a file, loading them, and comparing both the
 * entries and the bytes that a save produces. A line holds an address and, after a tab, an
 * optional comment, and each saved line ends in CR LF. Loading replaces what the book held and
 * tells a missing file from an empty one. A mailbox file in the older form can fill the same book,
 * which is then saved as lines.
 */
#include "store/address_book.h"

#include "store_test_util.h"

namespace rorur {
namespace {

using test::ReadBytes;
using test::WriteBytes;

using E = AddressEntry;

// Each test has its own folder, so an Address.lst written by one is never found by another.
class AddressBookTest : public test::Utf8Test {
protected:
    test::TempDir dir;
};

TEST_F(AddressBookTest, ReadsTheLinesAndWritesThemBack) {
    // Covers a normal line, empty lines, no comment, a third column, no address, and a last line
    // without a line break.
    WriteBytes(dir / "Address.lst", "addr\tcomment\r\n\r\nplain\r\ntwo\ttabs\tdropped\r\n\r\n\tno address\r\nlast");
    AddressBook book;
    ASSERT_EQ(AddressBookLoad(dir / "Address.lst", book), AddressBookRead::Read);
    // The empty lines give no entries.
    EXPECT_EQ(book.entries,
              (std::vector<E>{
                  {u"addr", u"comment"}, {u"plain", u""}, {u"two", u"tabs"}, {u"", u"no address"}, {u"last", u""}}));
    ASSERT_TRUE(AddressBookSave(dir / "Address.lst", book));
    EXPECT_EQ(ReadBytes(dir / "Address.lst"), "addr\tcomment\r\nplain\r\ntwo\ttabs\r\n\tno address\r\nlast\r\n");
    // A second round must change nothing: the first save has already dropped the empty lines and
    // the third column.
    AddressBook again;
    ASSERT_EQ(AddressBookLoad(dir / "Address.lst", again), AddressBookRead::Read);
    EXPECT_EQ(again.entries, book.entries);
    ASSERT_TRUE(AddressBookSave(dir / "Address.lst", again));
    EXPECT_EQ(ReadBytes(dir / "Address.lst"), "addr\tcomment\r\nplain\r\ntwo\ttabs\r\n\tno address\r\nlast\r\n");
}

TEST_F(AddressBookTest, MissingEmptyAndFolder) {
    AddressBook book;
    EXPECT_EQ(AddressBookLoad(dir / "Address.lst", book), AddressBookRead::NoFile);
    // A folder under the file's name counts as no file.
    std::filesystem::create_directory(dir / "Folder.lst");
    EXPECT_EQ(AddressBookLoad(dir / "Folder.lst", book), AddressBookRead::NoFile);
    WriteBytes(dir / "Empty.lst", "");
    // This entry must be gone after the load, even though the file has none to put in its place.
    book.entries.push_back({u"stale", u""});
    EXPECT_EQ(AddressBookLoad(dir / "Empty.lst", book), AddressBookRead::Read);
    EXPECT_TRUE(book.entries.empty());
    ASSERT_TRUE(AddressBookSave(dir / "Empty.lst", book));
    EXPECT_EQ(ReadBytes(dir / "Empty.lst"), "");
    // Saving does not create a missing folder; it reports failure.
    EXPECT_FALSE(AddressBookSave(dir / "no-folder" / "Address.lst", book));
}

// An entry that reached the book with a tab or line break (from an older
// "Address.dat", say) is written on one line.
TEST_F(AddressBookTest, EntriesStayOnOneLine) {
    AddressBook book;
    // The line break and the space after it become one space, and so does the tab, which would
    // otherwise start a new column.
    book.entries.push_back({u"a@b\r\n c@d", u"x\ty"});
    EXPECT_EQ(AddressBookText(book), "a@b c@d\tx y\r\n");
}

TEST_F(AddressBookTest, AnOlderAddressDatIsReadAsAMailboxFile) {
    AddressBook book;
    ASSERT_EQ(AddressBookLoad(dir / "Address.lst", book), AddressBookRead::NoFile);
    ASSERT_TRUE(AddressBookLoadOld(test::DataFile("Address.dat"), book));
    // bob's mail has no Subject: no comment.
    EXPECT_EQ(book.entries, (std::vector<E>{{u"ann@example.com", u"Ann from work"}, {u"bob@example.com", u""}}));
    // With an empty comment the tab is left out too, as bob's line shows.
    ASSERT_TRUE(AddressBookSave(dir / "Address.lst", book));
    EXPECT_EQ(ReadBytes(dir / "Address.lst"), "ann@example.com\tAnn from work\r\nbob@example.com\r\n");
}

}  // namespace
}  // namespace rorur
