// Reading mbox files, Maildirs and MH folders and writing mbox and Maildir:
// the forms told apart, damaged files, duplicates, Cancel, safe files.
#include <sys/stat.h>

#include "text/codepage.h"
#include "text/multipart.h"

#include "store/mail_export.h"
#include "store/mail_import.h"
#include "store/mail_outside_form.h"

#include "store_test_util.h"

namespace rorur {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct SplitCase {
    const char* name;
    std::string file;
    std::vector<std::string> messages;  // in their stored form
};

// TEST_P needs a fixture that derives from WithParamInterface, so the shared fixture is joined
// with the row type here.
class MboxSplitTest : public test::Utf8Test, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(MboxSplitTest, GivesTheMessages) {
    std::vector<MboxMessage> messages;
    // MboxSplit returns its error, so a false value means success.
    ASSERT_FALSE(MboxSplit(GetParam().file, messages));
    // This stops the test on a mismatch because the loop below indexes the expected list with the
    // position of each split message.
    ASSERT_EQ(messages.size(), GetParam().messages.size());
    // Each message is converted with its own FromQuoted value, so a row checks the split and the
    // conversion together. That value decides whether a quoted From line loses one ">": in the
    // Mboxrd row ">From x" becomes "From x", while in the Mboxcl2 row nothing is taken off.
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(MessageStoredForm(messages[i].Bytes, messages[i].FromQuoted), GetParam().messages[i]) << i;
}

// In the Mboxrd row one ">" goes from ">>From y", but ">Fromage" stays because no blank follows
// "From". The empty line ahead of the next From line separates messages and is not body text. In
// the Mboxcl2 row, 18 is 5 bytes for "line", 1 for the empty line and 12 for "From inside", line
// feeds included. The stored form ends lines with CR LF and doubles a leading dot, so "." becomes
// "..". A missing last line end is not added, and a lone From line gives one empty message.
INSTANTIATE_TEST_SUITE_P(
    Forms, MboxSplitTest,
    ::testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"Mboxrd",
                  "From a@b Mon Jan  1 00:00:00 2027\nS: 1\n\n>From x\n>>From y\n>Fromage\n\nFrom c@d x\nS: 2\n\nb\n\n",
                  {"S: 1\r\n\r\nFrom x\r\n>From y\r\n>Fromage\r\n", "S: 2\r\n\r\nb\r\n"}},
        // mboxcl2: the Content-Length bounds the body, whose From lines are
        // not quoted and stay as they are.
        SplitCase{"Mboxcl2",
                  "From a x\nContent-Length: 18\n\nline\n\nFrom inside\n\nFrom b x\nS: 2\n\nz\n",
                  {"Content-Length: 18\r\n\r\nline\r\n\r\nFrom inside\r\n", "S: 2\r\n\r\nz\r\n"}},
        // A length that lands elsewhere is not trusted.
        SplitCase{"WrongLength",
                  "From a x\nContent-Length: 3\n\nline\n\nFrom b x\nS: 2\n\nz\n",
                  {"Content-Length: 3\r\n\r\nline\r\n", "S: 2\r\n\r\nz\r\n"}},
        SplitCase{"LengthBeyondEnd",
                  "From a x\nContent-Length: 99999999999999999999\n\nline\n",
                  {"Content-Length: 99999999999999999999\r\n\r\nline\r\n"}},
        // A From line without an empty line before it is a body line.
        SplitCase{"FromWithoutBlank", "From a x\nS: 1\n\nt\nFrom here\n", {"S: 1\r\n\r\nt\r\nFrom here\r\n"}},
        SplitCase{"CrLfAndDots", "\r\nFrom a x\r\nS: 1\r\n\r\n.\r\n.x\r\n", {"S: 1\r\n\r\n..\r\n..x\r\n"}},
        SplitCase{"CutShort", "From a x\nS: 1", {"S: 1"}}, SplitCase{"FromLineOnly", "From a x", {""}}),
    [](const auto& row) { return std::string(row.param.name); });

// The text has a header and a body like a mail, but no From line opens it, and that alone makes it
// no mbox file.
TEST(MboxSplit, ReportsAFileThatIsNotMbox) {
    std::vector<MboxMessage> messages;
    const auto error = MboxSplit("Subject: x\n\nbody\n", messages);
    // The error is dereferenced below, so the test must stop here if there is none.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, MoveErrorKind::Damaged);
    EXPECT_NE(error->text.find(u"not an mbox file"), std::u16string::npos);
}

TEST(MessageForms, OutsideFormUndoesTheStoredForm) {
    // The inputs cover a lone dot, a line that already starts with two dots, a last line without a
    // line end, empty text and mixed line ends. The first becomes "a\r\n..\r\n...b\r\nc" in the
    // stored form and must come back as it was.
    for (const std::string bytes : {"a\n.\n..b\nc", "", "\n", "x\r\ny\n"}) {
        const std::string outside = MessageOutsideForm(MessageStoredForm(bytes, false));
        std::string lf = bytes;
        // The outside form has bare line feeds even where the input had CR LF, so the CR of every
        // pair is removed from the expected text: "x\r\ny\n" becomes "x\ny\n".
        for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
        EXPECT_EQ(outside, lf);
    }
}

class MailMoveTest : public test::Utf8Test {
protected:
    TempDir dir;
    // Imports within one test add to this same list, which is how a later import can find
    // duplicates of an earlier one. GoogleTest builds a new fixture for each test, so nothing
    // carries over between tests.
    MailBox box;

    // Each call writes its text to the same in.mbox and then imports it, so only the list
    // accumulates. Without a progress argument an empty callback is passed, and the import has to
    // accept that.
    ImportResult Import(const std::string& mbox, MoveProgress progress = {}) {
        WriteBytes(dir / "in.mbox", mbox);
        return MailImport(box, dir / "in.mbox", MailFolderFormat::Mbox, {}, progress);
    }
};

// The empty line after "body 1" is needed, because a From line counts only after an empty line.
// The text ends with a single line feed, so a test that appends another message must put one more
// "\n" in front of it.
const std::string kTwo =
    "From a x\nMessage-ID: <1@x>\nSubject: one\nStatus: RO\n\nbody 1\n\n"
    "From a x\nMessage-ID: <2@x>\nSubject: two\nX-Status: A\n\nbody 2\n";

TEST_F(MailMoveTest, ReadStatesAndDuplicatesAgainstTheList) {
    ImportResult first = Import(kTwo);
    ASSERT_FALSE(first.error);
    ASSERT_EQ(box.Items.size(), 2u);
    EXPECT_EQ(box.Items[0]->status, MailStatus::Read);
    // "X-Status: A" marks the mail as answered, which alone does not make it read; "Status: RO" on
    // the first mail does.
    EXPECT_EQ(box.Items[1]->status, MailStatus::Unread);
    EXPECT_EQ(*box.Items[1]->Subject, u"two");
    // The first mail has 18 + 13 + 11 bytes of header lines, 1 for the empty line and 7 for "body
    // 1", which makes 50. Line feeds count as one byte, and neither the From line nor the
    // separating empty line is included.
    EXPECT_EQ(*box.Items[0]->Size, u"50");  // the bytes as found in the file
    // Again: both are known now; a mail without a Message-Id never counts.
    const ImportResult second = Import(kTwo + "\nFrom a x\nSubject: three\n\nno id\n");
    ASSERT_FALSE(second.error);
    // Three mails are found: two are skipped by their Message-ID and one is added, so the list
    // grows from 2 to 3.
    EXPECT_EQ(second.imported, 1u);
    EXPECT_EQ(second.duplicates, 2u);
    EXPECT_EQ(box.Items.size(), 3u);
}

// The view shows an imported mail as one kept with "Include header lines":
// the header as it stands, then the text decoded.
TEST_F(MailMoveTest, AnImportedMailShowsItsHeaderAndTheDecodedText) {
    struct Shown {
        const char* header;
        const char* body;
        const char* text;
    };
    // Decoded base64 keeps the bare line feeds that were encoded, while text that was not base64
    // shows the CR LF of the stored form. The ".dot" row checks that the doubled dot of the stored
    // form does not reach the view. The multipart row expects only the text of its part.
    const Shown cases[] = {
        {"Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n", "R3LDvMOfZQouZG90Cg==\n",
         "Grüße\n.dot\n"},  // the lines as they were encoded
        {"Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n", "Gr=FC=DFe\n",
         "Grüße\r\n"},
        {"Content-Type: text/plain\n", ".dot\n", ".dot\r\n"},
        {"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n",
         "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\naGk=\n--b--\n", "hi"},
    };
    for (const Shown& c : cases) {
        // The header strings end with a line feed, so the added "\n" forms the empty line that
        // separates header and body.
        ASSERT_FALSE(Import(std::string("From a x\nSubject: s\n") + c.header + "\n" + c.body).error);
        // No row has a Message-ID, so none is skipped as a duplicate and the last item is the mail
        // just imported.
        const MailItem& item = *box.Items.back();
        std::vector<MimePart> parts;
        const std::u16string shown =
            MailBodyText({item.Body ? std::optional<std::u16string>(item.Body->Wide()) : std::nullopt, item.ContentType,
                          item.Encoding, item.hasAttachments},
                         kMailBodyDecoded, parts);
        // The expected header passes through the stored form to get CR LF line ends, and it
        // includes the closing empty line. For a mail with attachments no header is expected at
        // all.
        const std::string expectedHeader =
            item.hasAttachments ? "" : MessageStoredForm(std::string("Subject: s\n") + c.header + "\n", false);
        EXPECT_EQ(StrToNarrow(shown), expectedHeader + c.text) << c.header;
    }
}

TEST_F(MailMoveTest, CancelAndDamageLeaveTheListAsItWas) {
    // Returning false from the callback cancels. It agrees while done is below 2, so the refusal
    // comes only after some progress; an import that filled the list as it went would leave mails
    // behind.
    const ImportResult cancelled = Import(kTwo, [](std::size_t done, std::size_t) { return done < 2; });
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->kind, MoveErrorKind::Cancelled);
    EXPECT_EQ(box.Items.size(), 0u);

    const ImportResult damaged = Import(std::string("\x89PNG\r\n\x1a\n", 8));
    ASSERT_TRUE(damaged.error);
    EXPECT_EQ(damaged.error->kind, MoveErrorKind::Damaged);
    // A path that does not exist is reported as Unreadable, unlike a file that can be read but has
    // the wrong form.
    const ImportResult missing = MailImport(box, dir / "none", MailFolderFormat::Mbox, {}, {});
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->kind, MoveErrorKind::Unreadable);
    // The folder exists but has none of the Maildir subfolders, so the fault lies in its form and
    // the kind is Damaged.
    const ImportResult notMaildir = MailImport(box, dir.path(), MailFolderFormat::Maildir, {}, {});
    ASSERT_TRUE(notMaildir.error);
    EXPECT_EQ(notMaildir.error->kind, MoveErrorKind::Damaged);
    EXPECT_EQ(box.Items.size(), 0u);
}

TEST_F(MailMoveTest, MaildirFlagsAndMhSequences) {
    for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(dir.path() / "md" / sub);
    // In a Maildir name the letters after ":2," are flags. S means seen and gives Read; R on the
    // next mail means replied and leaves it Unread.
    WriteBytes(dir.path() / "md" / "cur" / "1.a:2,FS", "Subject: seen\n\nx\n");
    WriteBytes(dir.path() / "md" / "cur" / "2.a:2,R", "Subject: replied\n\nx\n");
    WriteBytes(dir.path() / "md" / "new" / "3.a", "Subject: new\n\nx\n");
    // A Maildir's tmp holds deliveries that are not finished, so this file must not be imported:
    // four files give three items.
    WriteBytes(dir.path() / "md" / "tmp" / "4.a", "Subject: half written\n\nx\n");
    ASSERT_FALSE(MailImport(box, dir.path() / "md", MailFolderFormat::Maildir, {}, {}).error);
    ASSERT_EQ(box.Items.size(), 3u);
    EXPECT_EQ(box.Items[0]->status, MailStatus::Read);
    EXPECT_EQ(box.Items[1]->status, MailStatus::Unread);
    EXPECT_EQ(*box.Items[2]->Subject, u"new");

    std::filesystem::create_directories(dir.path() / "mh");
    // The files are created out of order, and sorting the names as text would give 1, 10, 2, 3.
    // Only sorting them as numbers gives the order expected below.
    for (const char* n : {"1", "2", "10", "3"})
        WriteBytes(dir.path() / "mh" / n, std::string("Subject: ") + n + "\n\nx\n");
    WriteBytes(dir.path() / "mh" / "notes", "not a message");
    // The unseen sequence lists 2, 3 and 10, with "2-3" as a range, so only mail 1 is read. The
    // "cur" sequence has no effect on the state of mail 3.
    WriteBytes(dir.path() / "mh" / ".mh_sequences", "cur: 3\nunseen: 2-3 10\n");
    MailBox mh;
    ASSERT_FALSE(MailImport(mh, dir.path() / "mh", MailFolderFormat::Mh, {}, {}).error);
    ASSERT_EQ(mh.Items.size(), 4u);
    const std::u16string order[] = {u"1", u"2", u"3", u"10"};
    const MailStatus states[] = {MailStatus::Read, MailStatus::Unread, MailStatus::Unread, MailStatus::Unread};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(*mh.Items[static_cast<std::size_t>(i)]->Subject, order[i]);
        EXPECT_EQ(mh.Items[static_cast<std::size_t>(i)]->status, states[i]);
    }
}

// An item received without its header (ShowHeader off) gets one made from
// its fields; the file is 0600 and a link planted at the name is replaced,
// not followed.
TEST_F(MailMoveTest, ExportMakesAHeaderAndWritesSafely) {
    MailItem item;
    item.From = u"Jörg <j@example.org>";
    item.Subject = u"Grüße";
    item.MessageId = u"<m@x>";
    // This body is in the stored form, with its leading dot doubled, and has no header in front of
    // it.
    item.Body = CompactFromLocal("..dot\r\nFrom me\r\n");
    item.status = MailStatus::Read;
    item.mark = MailMark::Read;
    // An item without a body has nothing to write; it is counted in withoutBody and leaves the
    // export successful.
    MailItem headerOnly;
    WriteBytes(dir / "victim", "keep");
    std::filesystem::create_symlink(dir / "victim", dir / "out.mbox");
    const ExportResult result = MailExport({&item, &headerOnly}, dir / "out.mbox", MailFolderFormat::Mbox, {});
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.exported, 1u);
    EXPECT_EQ(result.headersMade, 1u);
    EXPECT_EQ(result.withoutBody, 1u);
    EXPECT_EQ(ReadBytes(dir / "victim"), "keep");
    struct stat st {};
    // lstat looks at the name itself. stat would follow a link that was still there and describe
    // its target instead.
    ASSERT_EQ(::lstat((dir / "out.mbox").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string file = ReadBytes(dir / "out.mbox");
    EXPECT_TRUE(file.starts_with("From j@example.org ")) << file;
    EXPECT_NE(file.find("Subject: =?UTF-8?"), std::string::npos) << file;
    EXPECT_NE(file.find("Message-Id: <m@x>\n"), std::string::npos) << file;
    // The body leaves the stored form: "..dot" becomes ".dot", CR LF becomes a line feed, "From
    // me" gets its ">" and an empty line closes the message. The Read status is written as
    // "Status: RO".
    EXPECT_NE(file.find("Status: RO\n\n.dot\n>From me\n\n"), std::string::npos) << file;

    // Read back: the same body, the read state, no duplicate.
    MailBox back;
    ASSERT_FALSE(MailImport(back, dir / "out.mbox", MailFolderFormat::Mbox, {}, {}).error);
    ASSERT_EQ(back.Items.size(), 1u);
    EXPECT_EQ(back.Items[0]->status, MailStatus::Read);
    EXPECT_EQ(*back.Items[0]->Subject, u"Grüße");
    // The import adds the doubled dot and the CR LF again and removes the ">", so the body equals
    // the one exported, now behind the header that was made.
    EXPECT_TRUE(CompactToLocal(*back.Items[0]->Body).ends_with("\r\n\r\n..dot\r\nFrom me\r\n"));
}

TEST_F(MailMoveTest, TheFromLineCarriesTheSenderAndTheDateInUtc) {
    ASSERT_FALSE(Import("From x y\nFrom: Ann <ann@example.org>\nDate: Tue, 05 Jan 2027 06:07:08 +0100\n\nb\n").error);
    ASSERT_FALSE(MailExport({box.Items[0].get()}, dir / "out.mbox", MailFolderFormat::Mbox, {}).error);
    // 06:07:08 at +0100 is 05:07:08 in UTC. The day is padded to two places with a blank, and the
    // sender comes from the From: field, not from the "x" of the imported From line.
    EXPECT_TRUE(ReadBytes(dir / "out.mbox").starts_with("From ann@example.org Tue Jan  5 05:07:08 2027\nFrom: Ann"));
}

TEST_F(MailMoveTest, CancelledExportLeavesTheOldFile) {
    WriteBytes(dir / "out.mbox", "old");
    MailItem item;
    item.Body = CompactFromLocal("Subject: s\r\nFrom: a@b\r\n\r\nx\r\n");
    // The callback refuses at its first call, so the cancel comes while the export is under way
    // and out.mbox must still hold its old text.
    const ExportResult result = MailExport({&item, &item}, dir / "out.mbox", MailFolderFormat::Mbox,
                                           [](std::size_t, std::size_t) { return false; });
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, MoveErrorKind::Cancelled);
    EXPECT_EQ(ReadBytes(dir / "out.mbox"), "old");
    // This test never calls Import, so out.mbox is the one entry the folder may hold.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

}  // namespace
}  // namespace rorur
