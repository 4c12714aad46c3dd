/*
 * Exercises the file helpers on real files in a temporary folder, then larger structures built on
 * top of them. The small tests write bytes, call a helper and read the result back, including the
 * cases where a file is missing, empty or in a folder that does not exist. The last two work in
 * memory: one turns a big mailbox into text and back, the other checks who keeps a mail alive once
 * its account is removed.
 */
#include "store/file_routines.h"

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "store_test_util.h"

namespace rorur {
namespace {

using test::TempDir;
using test::WriteBytes;

class FileRoutinesTest : public test::Utf8Test {
protected:
    TempDir dir;
};

TEST_F(FileRoutinesTest, SizeReadAndDelete) {
    WriteBytes(dir / "a.txt", "hello");
    EXPECT_EQ(FileSize(dir / "a.txt"), 5);
    EXPECT_EQ(FileSize(dir / "missing"), -1);
    // A folder has no file size, so it gives -1 just like a missing file.
    EXPECT_EQ(FileSize(dir.path()), -1);
    // The number is an upper limit: 3 cuts "hello" to "hel", while 50 returns all five bytes.
    EXPECT_EQ(ReadWholeFile(dir / "a.txt", 3), "hel");
    EXPECT_EQ(ReadWholeFile(dir / "a.txt", 50), "hello");
    EXPECT_FALSE(ReadWholeFile(dir / "missing", 1).has_value());
    DeleteDataFile(dir.path(), "a.txt");
    EXPECT_EQ(FileSize(dir / "a.txt"), -1);
    DeleteDataFile(dir.path(), "a.txt");  // already gone: nothing happens
}

TEST_F(FileRoutinesTest, WriteTextUsesTheLocalCodePage) {
    DurableWriter file;
    ASSERT_TRUE(file.Open(dir / "t.txt", WriteOpen::Replace));
    // Writing an empty text succeeds and adds nothing to the file.
    EXPECT_TRUE(WriteText(file, u""));
    EXPECT_TRUE(WriteText(file, u"\u00FC"));
    // The file is read back only after Commit, which completes the replacement.
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(test::ReadBytes(dir / "t.txt"), "\xC3\xBC");
    EXPECT_EQ(OpenTextFileRead(dir / "t.txt"), u"\u00FC");
    WriteBytes(dir / "empty.txt", "");
    // An empty file gives no value, the same as a missing one.
    EXPECT_FALSE(OpenTextFileRead(dir / "empty.txt").has_value());
    EXPECT_FALSE(OpenTextFileRead(dir / "missing.txt").has_value());
}

TEST_F(FileRoutinesTest, SafeFileNameAndDialogPaths) {
    const struct {
        std::u16string in, out;
    } names[] = {
        {u"a\"b*c,d/e:f;g<h>i?j\\k|l.txt", u"a_b_c_d_e_f_g_h_i_j_k_l.txt"},
        {u"../../.bashrc", u"_.._.bashrc"},
        {u" . .hidden", u"hidden"},
        {u"..", u"file"},
        {u"", u"file"},
        {u"\u202E\u2066", u"file"},
        {u"invoice\u202Etxt.exe", u"invoicetxt.exe"},
        {u"a\x07\x1b]0;t\x07"
         u"b\r\nc\td",
         u"abc_d"},
        {u"x..y.", u"x..y."},
    };
    for (const auto& n : names) {
        std::u16string name = n.in;
        // In "../../.bashrc" the slashes become underscores and the leading dots go, which leaves
        // "_.._.bashrc". When nothing is left, as with "..", the second argument is used. Trailing
        // dots stay.
        SafeFileName(name, u"file");
        EXPECT_EQ(name, n.out) << StrToNarrow(n.in);
    }
    EXPECT_EQ(AskFileNameClean(u"\\\\server\\share\\x."), u"\\server\\share\\x");
    EXPECT_EQ(AskFileNameClean(u"/home/u/file.txt"), u"/home/u/file.txt");
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string.
    EXPECT_TRUE(SaveBytesWrite(dir / "att.bin", std::string("\0\1\2", 3)));
    EXPECT_EQ(test::ReadBytes(dir / "att.bin"), std::string("\0\1\2", 3));
    EXPECT_FALSE(SaveBytesWrite(dir / "no" / "att.bin", "x"));
}

// Large files are read by several threads; the list must be the same as one
// thread reads it, in order.
TEST_F(FileRoutinesTest, ALargeFileReadsBackInOrder) {
    MailBox box;
    for (int i = 0; i < 9000; ++i) {
        auto item = test::Item(u"s");
        item->serverNumber = i;
        // Every tenth body adds a line holding just a dot and a non-ASCII character; both have to
        // survive the round trip.
        item->Body = std::u16string(4000, u'x') + (i % 10 ? u"" : u"\r\n.\r\n\u00FC");
        MailBoxAppend(box, item);
    }
    const std::string text = MailBoxText(box, kSaveWithBody);
    // 9000 bodies of 4000 characters make at least 36,000,000 bytes, above the 33,554,432 required
    // here. With fewer or shorter mails the text might no longer count as large.
    ASSERT_GT(text.size(), 32u << 20);
    MailBox back;
    ASSERT_TRUE(MailBoxParse(text, back));
    ASSERT_EQ(back.Items.size(), 9000u);
    // The serial numbers reveal any block of mails put back in the wrong place.
    for (int i = 0; i < 9000; ++i) ASSERT_EQ(back.Items[static_cast<std::size_t>(i)]->serverNumber, i);
    EXPECT_EQ(MailBoxText(back, kSaveWithBody), text);
}

TEST(MailBoxTableTest, RemovingAnAccountKeepsItsItemOpenInAnEditWindow) {
    MailBoxTable table;
    const int index = MailBoxTableAdd(table);
    MailBox& box = table[index];
    box.Name = u"Work";
    box.Filters.push_back(std::make_unique<Filter>());
    MailBoxAppend(box, test::Item(u"a"));
    MailBoxAppend(box, test::Item(u"b"));
    MailItemPtr editing = box.Items[0];  // the edit window's reference
    // A weak pointer does not keep the mail alive, so it shows whether the removal really released
    // it.
    const std::weak_ptr<MailItem> other = box.Items[1];
    // The result is the index before the removed one. The reference box must not be used from here
    // on.
    EXPECT_EQ(MailBoxTableRemove(table, index), index - 1);
    EXPECT_EQ(table.Count(), kFirstAccountIndex);
    EXPECT_TRUE(other.expired());
    // The shared pointer alone now owns this mail, and its contents are intact.
    EXPECT_EQ(editing->Subject, u"a");
}

}  // namespace
}  // namespace rorur
