// What the store writes never goes through a symbolic link planted at one of
// its names, and files that hold mail are readable by the user only.
#include "store/safe_file.h"

#include <functional>
#include <sys/stat.h>

#include "store/address_book.h"
#include "store/file_routines.h"
#include "store/mail_list.h"
#include "store/mailbox_file.h"
#include "store/sent_journal.h"

#include "store_test_util.h"

namespace rorur {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr char kPrecious[] = "the user's own file\n";

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool IsLink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

MailBox OneItemBox() {
    MailBox box;
    MailBoxAppend(box, test::Item(u"hello"));
    return box;
}

AddressBook OneEntryBook() { return AddressBook{{AddressEntry{u"ann@example.com", u"hello"}}}; }

struct LinkCase {
    const char* name;
    const char* file;    // the file the program writes, in the data folder
    const char* linkAt;  // where the link is planted
    std::function<bool(const fs::path& file)> write;
    const char* made;  // the regular file of its own the write leaves; null: the write is refused
};

const LinkCase kLinkCases[] = {
    {"BackupCopyTemporary", "Zavo.ini", "Zavo.ini.bak.tmp", BackupBegin, "Zavo.ini.bak"},
    {"BackupCopy", "Zavo.ini", "Zavo.ini.bak", BackupBegin, "Zavo.ini.bak"},
    {"FreshFile", "new.tmp", "new.tmp",
     [](const fs::path& file) { return FileWriteDurable(file, "new", WriteOpen::Fresh); }, "new.tmp"},
    {"MailboxFile", "MailBox0.dat", "MailBox0.dat",
     [](const fs::path& file) { return MailBoxSave(file, OneItemBox(), kSaveWithBody); }, "MailBox0.dat"},
    {"MailboxEmptyBackup", "MailBox1.dat", "MailBox1.dat.bak",
     [](const fs::path& file) { return MailBoxSave(file, OneItemBox(), kSaveWithBody); }, nullptr},
    {"RestoredMailboxFile", "MailBox2.dat", "MailBox2.dat",
     [](const fs::path& file) {
         test::WriteBytes(BackupPath(file), "Subject: kept\r\n.\r\n");
         return BackupRestore(file);
     },
     "MailBox2.dat"},
    {"AddressBookTemporary", "Address.lst", "Address.lst.tmp",
     [](const fs::path& file) { return AddressBookSave(file, OneEntryBook()); }, "Address.lst"},
    {"AddressBook", "Address.lst", "Address.lst",
     [](const fs::path& file) { return AddressBookSave(file, OneEntryBook()); }, "Address.lst"},
    {"SavedAttachment", "att.bin", "att.bin", [](const fs::path& file) { return SaveBytesWrite(file, "bytes"); },
     nullptr},
    {"SentRecord", kSentJournalFileName, kSentJournalFileName,
     [](const fs::path& file) { return SentJournalAppend(file, *test::Item(u"sent", MailStatus::Sent)); }, nullptr},
};

class PlantedLinkTest : public test::Utf8Test, public ::testing::WithParamInterface<LinkCase> {
protected:
    TempDir data;
    TempDir elsewhere;
};

// The file the link points at keeps its bytes and its mode; the write either
// succeeds with a regular file of its own or is refused.
TEST_P(PlantedLinkTest, LeavesTheFileItPointsAtUntouched) {
    const LinkCase& c = GetParam();
    const fs::path target = elsewhere / "precious";
    test::WriteBytes(target, kPrecious);
    ::chmod(target.c_str(), 0644);
    test::WriteBytes(data / "Zavo.ini", "[GENERAL]\r\n");
    fs::create_symlink(target, data / c.linkAt);

    EXPECT_EQ(c.write(data / c.file), c.made != nullptr);
    EXPECT_EQ(test::ReadBytes(target), kPrecious);
    EXPECT_EQ(ModeOf(target), 0644u);
    if (c.made) {
        EXPECT_FALSE(IsLink(data / c.made));
        EXPECT_EQ(ModeOf(data / c.made), 0600u);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedLinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& row) { return std::string(row.param.name); });

// The profile is rewritten in place: a link the user made to a profile kept
// elsewhere is followed and stays, a link that points nowhere is refused.
TEST_F(PlantedLinkTest, InPlaceWritesTheFileAUserLinkPointsAt) {
    const fs::path kept = elsewhere / "Zavo.ini";
    test::WriteBytes(kept, "old");
    fs::create_symlink(kept, data / "Zavo.ini");
    ASSERT_TRUE(FileWriteDurable(data / "Zavo.ini", "new", WriteOpen::InPlace));
    EXPECT_TRUE(IsLink(data / "Zavo.ini"));
    EXPECT_EQ(test::ReadBytes(kept), "new");
    EXPECT_EQ(ModeOf(kept), 0600u);

    fs::create_symlink(elsewhere / "missing", data / "dangling.ini");
    EXPECT_FALSE(FileWriteDurable(data / "dangling.ini", "new", WriteOpen::InPlace));
    EXPECT_FALSE(fs::exists(elsewhere / "missing"));
}

// Saved attachments hold mail: readable by the user only, whatever the umask,
// and an existing file that others could read is made private.
TEST(SavedFileModeTest, SavedAttachmentsAreReadableByTheUserOnly) {
    TempDir dir;
    const mode_t old = ::umask(0);
    EXPECT_TRUE(SaveBytesWrite(dir / "new.bin", "x"));
    test::WriteBytes(dir / "old.bin", "old");
    ::chmod((dir / "old.bin").c_str(), 0644);
    EXPECT_TRUE(SaveBytesWrite(dir / "old.bin", "new"));
    ::umask(old);
    EXPECT_EQ(ModeOf(dir / "new.bin"), 0600u);
    EXPECT_EQ(ModeOf(dir / "old.bin"), 0600u);
    EXPECT_EQ(test::ReadBytes(dir / "old.bin"), "new");
}

}  // namespace
}  // namespace rorur
