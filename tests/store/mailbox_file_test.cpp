/*
 * Checks how a mail list is written to its text file and read back, mostly by comparing whole
 * texts or the fields after a round trip. Some tests stay in memory with MailBoxText and
 * MailBoxParse; others go through MailBoxSave and MailBoxLoad, which also deal with a ".bak" file
 * next to the list. The golden files fix the exact bytes, so a change of format shows up there
 * first. Several tests write what they have read a second time, because a value that changes at
 * each save would wear away over time. The local code page is shared state, and tests that change
 * it set it again at the end.
 */
#include "store/mailbox_file.h"

#include <sys/stat.h>

#include "text/codepage.h"
#include "text/utf8.h"

#include "store/mail_list.h"
#include "store/safe_file.h"

#include "store_test_util.h"

namespace rorur {
namespace {

using test::DataFile;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The list that "golden_mode2.dat" holds.
MailBox GoldenBox() {
    // The three items differ on purpose: the first has nearly every field, the second almost none,
    // and the third is a sent mail with an attachment. A change to any value also changes the
    // bytes expected from the golden files.
    MailBox box;
    auto a = std::make_shared<MailItem>();
    a->From = u"Ann <ann@example.com>";
    a->To = u"bob@example.com,carl@example.com";
    a->Cc = u"dan@example.com";
    a->Date = u"22/12/2026 03:00";
    a->Subject = u"Grüße";
    a->Size = u"1234";
    a->ReplyTo = u"ann@reply.example.com";
    a->ContentType = u"text/plain; charset=\"UTF-8\"";
    a->MessageId = u"<a1@example.com>";
    a->InReplyTo = u"<p@example.com>";
    // The value contains a fold, a CR LF followed by a blank, which has to survive as it stands.
    a->References = u"<r@example.com>\r\n <s@example.com>";
    a->priority = MailPriority::High;
    a->readReceipt = true;
    a->deliveryReceipt = true;
    a->UIDL = u"UID1";
    a->MailBoxName = u"Work";
    a->serverNumber = 5;
    a->status = MailStatus::Unread;
    a->mark = MailMark::Delete;
    a->complete = true;
    a->Body = u"Line 1\r\nLine 2\r\n";
    auto b = std::make_shared<MailItem>();
    // An empty subject is not the same as no subject; the fields left unset here have to come back
    // as absent.
    b->Subject = u"";
    b->MessageId = u"<b2@example.com>";
    b->priority = MailPriority::Normal;
    auto c = std::make_shared<MailItem>();
    c->To = u"x@example.com";
    c->Bcc = u"z@example.com";
    c->Subject = u"Report";
    c->Encoding = u"8bit";
    c->priority = MailPriority::Low;
    c->MailBoxName = u"Work";
    c->Attach = u"report.txt";
    c->status = MailStatus::Sent;
    c->mark = MailMark::Sent;
    // There is no line end after the text, so a reader that added one would be noticed.
    c->Body = u"Sent body";
    for (auto& item : {a, b, c}) MailBoxAppend(box, item);
    return box;
}

class MailBoxFileTest : public test::Utf8Test {};

TEST_F(MailBoxFileTest, WritesTheGoldenFiles) {
    const MailBox box = GoldenBox();
    // The same list is written in both modes and compared byte for byte, which covers the order of
    // the fields, the line ends and the terminators.
    EXPECT_EQ(MailBoxText(box, kSaveWithBody), ReadBytes(DataFile("golden_mode2.dat")));
    EXPECT_EQ(MailBoxText(box, kSaveHeaderOnly), ReadBytes(DataFile("golden_mode1.dat")));
}

TEST_F(MailBoxFileTest, ReadsEveryFieldBack) {
    TempDir dir;
    // The load works on a copy because it may replace the file it is given when a backup lies
    // beside it.
    ASSERT_TRUE(std::filesystem::copy_file(DataFile("golden_mode2.dat"), dir / "SaveBox.dat"));
    MailBox box;
    ASSERT_TRUE(MailBoxLoad(dir / "SaveBox.dat", box));
    ASSERT_EQ(box.Items.size(), 3u);
    const MailItem& a = *box.Items[0];
    EXPECT_EQ(a.Subject, u"Grüße");
    EXPECT_EQ(a.References, u"<r@example.com>\r\n <s@example.com>");  // folds kept as they stand
    // The list was built with High but reads back as Highest, so the file does not keep the two
    // apart. Low and Lowest behave the same way in the third item.
    EXPECT_EQ(a.priority, MailPriority::Highest);
    EXPECT_TRUE(a.readReceipt);
    EXPECT_TRUE(a.deliveryReceipt);
    EXPECT_EQ(a.serverNumber, 5);
    EXPECT_EQ(a.status, MailStatus::Unread);
    EXPECT_EQ(a.mark, MailMark::Delete);
    EXPECT_EQ(a.Body, u"Line 1\r\nLine 2\r\n");
    EXPECT_FALSE(a.hasAttachments);
    const MailItem& b = *box.Items[1];
    EXPECT_EQ(b.Subject, u"");  // present and empty
    EXPECT_FALSE(b.From.has_value());
    EXPECT_FALSE(b.Body.has_value());
    // The mark has to agree with the one that MarkOfStatus derives from the status just read.
    EXPECT_EQ(b.mark, MarkOfStatus(b.status));
    const MailItem& c = *box.Items[2];
    EXPECT_EQ(c.Body, u"Sent body");  // no CR LF added
    EXPECT_EQ(c.priority, MailPriority::Lowest);
    EXPECT_TRUE(c.hasAttachments);  // X-Attach makes it multipart
    EXPECT_EQ(c.status, MailStatus::Sent);
}

// Every mailbox file of the test data loads and saves back to the same bytes;
// the UTF-16 file and the file with the older names give the lists of their
// current-form twins.
TEST_F(MailBoxFileTest, DataFilesReadBackAndSaveBackUnchanged) {
    // The second column names the file whose bytes the save must produce. It differs from the
    // first for the UTF-16 files and the older names, since saving always uses the current form.
    const struct {
        const char* file;
        const char* savesAs;
    } cases[] = {
        {"golden_mode2.dat", "golden_mode2.dat"},     {"golden_utf16.dat", "golden_mode2.dat"},
        {"golden_utf16_bom.dat", "golden_mode2.dat"}, {"current_names.dat", "current_names.dat"},
        {"older_names.dat", "current_names.dat"},     {"Address.dat", "Address.dat"},
        {"dot_lines.dat", "dot_lines.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        std::filesystem::copy_file(DataFile(c.file), dir / "box.dat");
        MailBox box;
        ASSERT_TRUE(MailBoxLoad(dir / "box.dat", box));
        // Saving over the file that was just loaded takes the path on which an old file exists.
        // After a successful save no backup may remain.
        ASSERT_TRUE(MailBoxSave(dir / "box.dat", box, kSaveWithBody));
        EXPECT_EQ(ReadBytes(dir / "box.dat"), ReadBytes(DataFile(c.savesAs)));
        EXPECT_FALSE(std::filesystem::exists(dir / "box.dat.bak"));
    }
}

TEST_F(MailBoxFileTest, HeaderOnlyModeDropsBodiesAndTheirState) {
    TempDir dir;
    MailBox box = GoldenBox();
    ASSERT_TRUE(MailBoxSave(dir / "MailBox0.dat", box, kSaveHeaderOnly));
    MailBox back;
    ASSERT_TRUE(MailBoxLoad(dir / "MailBox0.dat", back));
    ASSERT_EQ(back.Items.size(), 3u);
    // The first item was Unread with a body. Once the body is dropped, that status would claim
    // text the file no longer holds, so it becomes HeaderOnly and complete is cleared.
    EXPECT_EQ(back.Items[0]->status, MailStatus::HeaderOnly);
    EXPECT_FALSE(back.Items[0]->complete);
    EXPECT_EQ(back.Items[0]->mark, MailMark::Delete);    // a pending mark survives
    EXPECT_EQ(back.Items[2]->status, MailStatus::Sent);  // sent mail stays sent
    EXPECT_FALSE(back.Items[0]->Body.has_value());
}

TEST_F(MailBoxFileTest, SaveModeNothingDeletesTheFileAndItsBackup) {
    TempDir dir;
    WriteBytes(dir / "MailBox0.dat", "x");
    // A backup left behind would be put back by the next load and bring the deleted list to life
    // again, so it has to go as well.
    WriteBytes(dir / "MailBox0.dat.bak", "y");
    // Nothing is written in this mode, yet the result is true, because removing the files is what
    // was asked for.
    EXPECT_TRUE(MailBoxSave(dir / "MailBox0.dat", GoldenBox(), kSaveNothing));
    EXPECT_FALSE(std::filesystem::exists(dir / "MailBox0.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "MailBox0.dat.bak"));
}

TEST_F(MailBoxFileTest, EmptyListIsAnEmptyFileReadableByTheUserOnly) {
    TempDir dir;
    MailBox box;
    ASSERT_TRUE(MailBoxSave(dir / "SendBox.dat", box, kSaveWithBody));
    // An empty list still produces a file, of zero bytes, instead of leaving none.
    EXPECT_EQ(std::filesystem::file_size(dir / "SendBox.dat"), 0u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "SendBox.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    MailBox back;
    // The list starts with one empty slot to show that a load replaces what the list held and does
    // not add to it.
    back.Items.resize(1);
    EXPECT_TRUE(MailBoxLoad(dir / "SendBox.dat", back));
    EXPECT_EQ(back.Items.size(), 0u);
    // A missing file is no error: the load succeeds and gives an empty list.
    EXPECT_TRUE(MailBoxLoad(dir / "missing.dat", back));
    EXPECT_EQ(back.Items.size(), 0u);
}

TEST_F(MailBoxFileTest, BackupReplacesTheFileBeforeReading) {
    TempDir dir;
    // A ".bak" beside the file means that a save did not finish, so the shorter text here must
    // lose against the backup.
    WriteBytes(dir / "SaveBox.dat", "Subject: half writ");
    std::filesystem::copy_file(DataFile("current_names.dat"), dir / "SaveBox.dat.bak");
    MailBox box;
    ASSERT_TRUE(MailBoxLoad(dir / "SaveBox.dat", box));
    ASSERT_EQ(box.Items.size(), 1u);
    EXPECT_EQ(box.Items[0]->Subject, u"Old");
    // The backup is moved into place, not copied. If it stayed, a later load would take it for the
    // sign of another unfinished save.
    EXPECT_FALSE(std::filesystem::exists(dir / "SaveBox.dat.bak"));
}

// After a failed save the ".bak" holds the last good list; a second save must
// not throw it away for the unfinished file.
TEST_F(MailBoxFileTest, SaveKeepsAnEarlierBackupAsTheOldFile) {
    TempDir dir;
    WriteBytes(dir / "SaveBox.dat", "From: unfinished");
    std::filesystem::copy_file(DataFile("current_names.dat"), dir / "SaveBox.dat.bak");
    // With a backup already present, BackupMove gives up the current file and leaves the backup
    // untouched. Moving the current file over it would replace the good list with "From:
    // unfinished".
    ASSERT_TRUE(BackupMove(dir / "SaveBox.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "SaveBox.dat"));
    EXPECT_EQ(ReadBytes(dir / "SaveBox.dat.bak"), ReadBytes(DataFile("current_names.dat")));
}

TEST_F(MailBoxFileTest, SaveFailsWhenTheFolderIsMissing) {
    TempDir dir;
    // The save reports the failure through its result and does not create the folder.
    EXPECT_FALSE(MailBoxSave(dir / "no-such-folder" / "SaveBox.dat", GoldenBox(), kSaveWithBody));
}

TEST_F(MailBoxFileTest, BlankLinesBetweenItemsArePassedOver) {
    // Two empty lines stand between the first terminator and the next item's header.
    const std::string text =
        "Subject: one\r\nX-Status: 1\r\n\r\nbody 1\r\n.\r\n\r\n\r\n"
        "Subject: two\r\nX-Status: 1\r\n\r\nbody 2\r\n.\r\n";
    MailBox box;
    ASSERT_TRUE(MailBoxParse(text, box));
    std::vector<std::u16string> subjects;
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        // A slot may hold no item, so it is tested before use.
        if (box.Items[i]) subjects.push_back(*box.Items[i]->Subject);
    }
    EXPECT_EQ(subjects, (std::vector<std::u16string>{u"one", u"two"}));
    // The blank lines took no slot of their own, so the second item is at index 1. The CR LF ahead
    // of the dot line belongs to the terminator, hence no line end after "body 2".
    EXPECT_EQ(box.Items[1]->Body, u"body 2");
}

TEST_F(MailBoxFileTest, DamagedTextFollowsTheReadingRules) {
    // Slots and items are counted apart because blank lines after the last terminator open a slot
    // that no item fills, giving 2 slots and 1 item. Text after the last terminator counts as an
    // item even without a terminator of its own, so "y" is kept as a body.
    const struct {
        const char* name;
        std::string text;
        int slots;                 // slots the list gets
        int items;                 // slots that hold an item
        const char16_t* lastBody;  // body of the last item read, null: none
    } cases[] = {
        {"text after the last terminator is one more item", "Subject: a\r\n\r\nx\r\n.\r\nSubject: b\r\n\r\ny", 2, 2,
         u"y"},
        {"blank lines after the last terminator leave an empty slot", "Subject: a\r\n\r\nx\r\n.\r\n\r\n", 2, 1, u"x"},
        {"an item without an empty line keeps its fields", "Subject: a\r\nX-Status: 1", 1, 1, nullptr},
        {"a cut inside a header line", "Subject: a\r\nX-Sta", 1, 1, nullptr},
        {"a file of only a dot line", ".\r\n", 1, 1, nullptr},
        {"a file of one or two bytes is UTF-16 text", "ab", 1, 1, nullptr},
        {"missing numbers take their defaults", "X-No: x\r\n\r\nb\r\n.\r\n", 1, 1, u"b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailBox box;
        // Damage never makes the parse fail in these rows; it returns true and keeps what it could
        // read.
        ASSERT_TRUE(MailBoxParse(c.text, box));
        EXPECT_EQ(box.Items.size(), c.slots);
        int items = 0;
        const MailItem* last = nullptr;
        for (std::size_t i = 0; i < box.Items.size(); ++i) {
            if (const MailItem* item = box.Items[i].get()) {
                ++items;
                last = item;
            }
        }
        EXPECT_EQ(items, c.items);
        // Each row yields at least one item, and the checks below dereference it.
        ASSERT_NE(last, nullptr);
        if (c.lastBody) {
            EXPECT_EQ(last->Body, std::u16string(c.lastBody));
        } else {
            EXPECT_FALSE(last->Body.has_value());
            // An item that was read without a body gets the status HeaderOnly.
            EXPECT_EQ(last->status, MailStatus::HeaderOnly);
        }
    }
}

TEST_F(MailBoxFileTest, BodyLinesOfDotsAreKeptWhole) {
    // Each body has at least one line that is a single dot, which unescaped would end the item
    // early. The dot stands first, last, alone and among longer runs of dots.
    const std::u16string bodies[] = {
        u"a\r\n.\r\nb", u".\r\nfirst line is a dot", u"last line is a dot\r\n.",
        u".",           u"..\r\n.\r\n...\r\n",       u".\r\n\r\n.\r\n",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(Utf16ToUtf8(body));
        MailBox box;
        auto item = test::Item(u"dots");
        item->Body = body;
        MailBoxAppend(box, item);
        // This second item shows that the reader found the true end of the body: it would be lost
        // or displaced if the first item ended too soon or ran on.
        MailBoxAppend(box, test::Item(u"after", MailStatus::HeaderOnly));
        const std::string text = MailBoxText(box, kSaveWithBody);
        // The extra header line tells the reader that the dots were escaped. Without it, escaped
        // lines could not be told from lines that really begin with two dots.
        EXPECT_NE(text.find("X-Dot-Escape: 1\r\n"), std::string::npos);
        MailBox back;
        ASSERT_TRUE(MailBoxParse(text, back));
        ASSERT_EQ(back.Items.size(), 2u);
        EXPECT_EQ(back.Items[0]->Body, body);
        EXPECT_EQ(back.Items[1]->Subject, u"after");
        // Writing the list that was read gives the same text, so the escape is not applied on top
        // of itself.
        EXPECT_EQ(MailBoxText(back, kSaveWithBody), text);
    }
}

TEST_F(MailBoxFileTest, LinesOfDotsWithoutALoneDotAreWrittenAsTheyAre) {
    MailBox box;
    auto item = test::Item(u"stuffed");
    // No line here is a single dot, so nothing could be mistaken for the terminator and no escape
    // is needed.
    item->Body = u"..\r\n..x\r\n";  // a received body keeps the server's doubling
    MailBoxAppend(box, item);
    const std::string text = MailBoxText(box, kSaveWithBody);
    EXPECT_EQ(text.find("X-Dot-Escape"), std::string::npos);
    // The writer puts CR LF, a dot and CR LF after the body even when the body already ends with a
    // line end. The reader takes off exactly that, which is how both kinds of ending are kept.
    EXPECT_NE(text.find("\r\n\r\n..\r\n..x\r\n\r\n.\r\n"), std::string::npos);
    MailBox back;
    ASSERT_TRUE(MailBoxParse(text, back));
    EXPECT_EQ(back.Items[0]->Body, u"..\r\n..x\r\n");
}

// A body keeps its bytes through saving and loading whatever they are: text
// that is not valid UTF-8, Japanese text, lines of dots, in UTF-8 and CP932.
TEST_F(MailBoxFileTest, BodyBytesSurviveSaveAndLoad) {
    const struct {
        const char* codePage;
        std::string body;
    } cases[] = {
        {"UTF-8", "caf\xC3\xA9 \xE2\x80\x94 see you\r\n"},
        {"UTF-8", "caf\xC3\xA9\r\n.\r\n..\r\nend"},
        {"UTF-8", "stray \x80\xFF bytes, \xED\xA0\x80\r\n.\r\nafter a dot line"},
        {"UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n"},
        {"CP932", "\x93\xFA\x96\x7B\x8C\xEA \xFF\r\n.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The code page must be set before the body is built, because the bytes are converted by
        // way of the local code page.
        ASSERT_TRUE(CodePage::SetLocal(c.codePage));
        MailBox box;
        auto item = test::Item(u"bytes");
        item->Body = CompactFromLocal(c.body);
        // The compact form must widen to the same text as a direct conversion, also for bytes that
        // are not valid in the code page.
        EXPECT_EQ(item->Body->Wide(), StrToWide(c.body));
        MailBoxAppend(box, item);
        const std::string saved = MailBoxText(box, kSaveWithBody);
        MailBox back;
        ASSERT_TRUE(MailBoxParse(saved, back));
        ASSERT_EQ(back.Items.size(), 1u);
        ASSERT_TRUE(back.Items[0]->Body.has_value());
        // The bytes themselves are compared, since comparing decoded text could hide that one
        // invalid byte had turned into another.
        EXPECT_EQ(CompactToLocal(*back.Items[0]->Body), c.body);
        EXPECT_EQ(MailBoxText(back, kSaveWithBody), saved);
    }
    // The setting outlives this test, so UTF-8 is put back for those that follow.
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
}

// A header value that holds a line break of its own (a decoded encoded word,
// say) cannot end its field or its item early, nor add fields.
TEST_F(MailBoxFileTest, LineBreaksInsideValuesCannotAddFieldsOrItems) {
    MailBox box;
    // Written as it stands, this subject would end the item at the dot line or set a mark of its
    // own.
    auto item = test::Item(u"a\r\n.\r\nX-Mark: 4\r\n\r\nfake", MailStatus::Read);
    item->From = u"x\ny\rz";
    item->Body = u"body";
    MailBoxAppend(box, item);
    MailBox back;
    ASSERT_TRUE(MailBoxParse(MailBoxText(box, kSaveWithBody), back));
    ASSERT_EQ(back.Items.size(), 1u);
    EXPECT_EQ(back.Items[0]->mark, MailMark::Read);
    // Every CR and every LF becomes one blank: the two CR LF pairs before "fake" give four blanks,
    // and a single pair gives two.
    EXPECT_EQ(back.Items[0]->Subject, u"a  .  X-Mark: 4    fake");
    EXPECT_EQ(back.Items[0]->From, u"x y z");
}

// A status or mark number that has no name (written by a later version, say)
// is kept: read as it stands and written back the same.
TEST_F(MailBoxFileTest, UnnamedStatusAndMarkNumbersSurviveLoadAndSave) {
    const struct {
        int status, mark;
        bool body;
    } cases[] = {
        {9, 12, true},  // both unnamed
        {6, 6, false},  // unnamed, no action pending: no X-Mark line
        {2, 42, true},  // a named status under an unnamed mark
        {42, 4, true},  // an unnamed status under a named mark
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << "/" << c.mark);
        MailBox box;
        // The casts put numbers without a name into the enums, as a file could when it is read.
        auto item = test::Item(u"s", static_cast<MailStatus>(c.status));
        item->mark = static_cast<MailMark>(c.mark);
        if (c.body) item->Body = u"body";
        MailBoxAppend(box, item);
        const std::string text = MailBoxText(box, kSaveWithBody);
        EXPECT_NE(text.find("X-Status: " + std::to_string(c.status) + "\r\n"), std::string::npos);
        // The X-Mark line is written only when the number of the mark differs from that of the
        // status. For 6 and 6 it is left out, and the mark is taken from the status again on
        // reading.
        EXPECT_EQ(text.find("X-Mark:") != std::string::npos, c.mark != c.status);
        MailBox back;
        ASSERT_TRUE(MailBoxParse(text, back));
        ASSERT_EQ(back.Items.size(), 1u);
        EXPECT_EQ(static_cast<int>(back.Items[0]->status), c.status);
        EXPECT_EQ(static_cast<int>(back.Items[0]->mark), c.mark);
        EXPECT_EQ(MailBoxText(back, kSaveWithBody), text);
    }
}

// What the file holds once written, read back and written again.
std::string Resaved(std::string_view bytes) {
    // The check is an EXPECT because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    MailBox box;
    EXPECT_TRUE(MailBoxParse(bytes, box));
    return MailBoxText(box, kSaveWithBody);
}

TEST_F(MailBoxFileTest, AValueThatBeginsWithBlanksOrBreaksSettles) {
    // A line break at the start is turned into blanks by the writer, and the reader drops leading
    // blanks, so "\r\nMessage" reads back as "Message". A fold is the exception and keeps its
    // break. A value of blanks alone comes back present and empty, not absent.
    const struct {
        const char* name;
        std::u16string value;
        std::u16string readBack;
    } cases[] = {
        {"leading blanks", u"  \tMessage", u"Message"},
        {"leading line feed", u"\nMessage", u"Message"},
        {"leading CR LF", u"\r\nMessage", u"Message"},
        {"blank and break mixed", u" \r \n x", u"x"},
        {"a fold at the start stays", u"\r\n <s@example.com>", u"\r\n <s@example.com>"},
        {"only blanks", u" \t ", u""},
    };
    for (const auto& c : cases) {
        MailBox box;
        auto item = test::Item(u"s", MailStatus::Read);
        // The date field is used as plain text here; none of the values has to be a date.
        item->Date = c.value;
        item->Body = u"body";
        MailBoxAppend(box, item);
        const std::string first = MailBoxText(box, kSaveWithBody);
        MailBox back;
        ASSERT_TRUE(MailBoxParse(first, back)) << c.name;
        EXPECT_EQ(back.Items[0]->Date, c.readBack) << c.name;
        // The first text must already be stable: reading it and writing it again may not change a
        // byte.
        EXPECT_EQ(Resaved(first), first) << c.name;
    }
}

// A fuzzed file (UTF-16 with stray bytes, read in a double-byte code page):
// its first reading holds a "Date:" value that begins with a line feed, and
// that value lost one blank at every save.
TEST_F(MailBoxFileTest, TheFuzzedFileWithALeadingBreakSettles) {
    const std::string saved = CodePage::Local().Name();
    ASSERT_TRUE(CodePage::SetLocal("CP932"));
    // The first pass turns the UTF-16 input into the current form, so its result is not compared
    // with the input.
    const std::string once = Resaved(ReadBytes(DataFile("leading_blank_unsettled.dat")));
    const std::string twice = Resaved(once);
    // The file is allowed two passes to settle; from then on another pass must give identical
    // bytes.
    EXPECT_EQ(Resaved(twice), twice);
    // The page in use before the test is put back, because later tests work with the same setting.
    CodePage::SetLocal(saved);
}

}  // namespace
}  // namespace rorur
