// The record of sent Outbox mails, applied to the Outbox as loaded.
#include "store/sent_journal.h"

#include <gtest/gtest.h>

#include "store/mail_list.h"
#include "store/mailbox_file.h"
#include "store/safe_file.h"

#include "store_test_util.h"

namespace rorur {
namespace {

MailItemPtr Waiting(const char16_t* subject) {
    auto mail = std::make_shared<MailItem>();
    mail->MailBoxName = u"Home";
    mail->To = u"ann@example.com";
    mail->Subject = subject;
    mail->Body = u"text\r\n.\r\nmore";
    mail->mark = MailMark::Send;
    return mail;
}

TEST(SentJournal, MarksTheMailsItNamesInTheOutboxAsLoaded) {
    test::TempDir dir;
    const auto journal = dir / "SendBox.sent";
    MailBox outbox;
    for (const char16_t* subject : {u"a", u"b", u"b", u"c"}) MailBoxAppend(outbox, Waiting(subject));
    ASSERT_TRUE(MailBoxSave(dir / "SendBox.dat", outbox, kSaveWithBody));
    // Sent: "b" once (of two equal mails) and "c", with the id and date of the send.
    for (int i : {1, 3}) {
        MailItem sent = *outbox.Items[i];
        sent.MessageId = u"<sent" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"@x>";
        sent.Date = u"2026/12/24 21:00";
        ASSERT_TRUE(SentJournalAppend(journal, sent));
    }
    // A record cut by a crash, and a damaged one.
    std::string bytes = test::ReadBytes(journal) + "bad\tline\n" + SentJournalKey(*outbox.Items[0]);
    ASSERT_TRUE(FileWriteDurable(journal, bytes, WriteOpen::Replace));

    MailBox loaded;
    ASSERT_TRUE(MailBoxLoad(dir / "SendBox.dat", loaded));
    EXPECT_EQ(SentJournalApply(journal, loaded), 2);
    std::vector<MailMark> marks;
    for (std::size_t i = 0; i < loaded.Items.size(); ++i) marks.push_back(loaded.Items[i]->mark);
    EXPECT_EQ(marks, (std::vector<MailMark>{MailMark::Send, MailMark::Sent, MailMark::Send, MailMark::Sent}));
    EXPECT_EQ(loaded.Items[1]->status, MailStatus::Sent);
    EXPECT_EQ(loaded.Items[1]->MessageId, u"<sent1@x>");
    EXPECT_EQ(loaded.Items[3]->Date, u"2026/12/24 21:00");

    ASSERT_TRUE(SentJournalClear(journal));
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_TRUE(SentJournalClear(journal)) << "no journal is no error";
    EXPECT_EQ(SentJournalApply(journal, loaded), 0);
}

// The writer of a send run: the record is in the file at once, the flush
// comes later, and a journal removed meanwhile (written whole into
// "SendBox.dat") is no error.
TEST(SentJournal, WriterRecordsAtOnceAndFlushesLater) {
    test::TempDir dir;
    const auto journal = dir / "SendBox.sent";
    SentJournalWriter writer;
    EXPECT_TRUE(writer.Flush()) << "nothing waits";
    const MailItemPtr mail = Waiting(u"a");
    ASSERT_TRUE(writer.Append(journal, *mail));
    EXPECT_EQ(test::ReadBytes(journal).find(SentJournalKey(*mail)), 0u);
    EXPECT_TRUE(writer.Flush());
    ASSERT_TRUE(writer.Append(journal, *Waiting(u"b")));
    ASSERT_TRUE(SentJournalClear(journal));
    EXPECT_TRUE(writer.Flush());
    EXPECT_FALSE(std::filesystem::exists(journal));
}

bool g_diskFull = false;
bool RoomLeft() { return !g_diskFull; }

// Room is made before a mail goes: a full disk then refuses the next
// reservation but not the record for which room was made. The room is zero
// bytes that the loader passes over; the next run (after a crash that left
// the room) writes right after the last record; Release gives the room back.
TEST(SentJournal, RecordsGoIntoRoomReservedBefore) {
    test::TempDir dir;
    const auto journal = dir / "SendBox.sent";
    MailBox outbox;
    for (const char16_t* subject : {u"a", u"b", u"c"}) MailBoxAppend(outbox, Waiting(subject));
    SafeFileSetRoomHook(RoomLeft);
    {
        SentJournalWriter writer;
        ASSERT_TRUE(writer.Reserve(journal, *outbox.Items[0]));
        g_diskFull = true;
        EXPECT_TRUE(writer.Append(journal, *outbox.Items[0])) << "written into its room";
        EXPECT_TRUE(writer.Flush());
        const std::string bytes = test::ReadBytes(journal);
        EXPECT_GT(bytes.size(), bytes.find('\n') + 1) << "room left behind, as after a crash";
        MailItem big = *outbox.Items[1];
        big.MessageId = u"<" + std::u16string(8000, u'x') + u"@x>";
        EXPECT_FALSE(writer.Reserve(journal, big)) << "no room for a record beyond the room made";
        g_diskFull = false;
    }
    SafeFileSetRoomHook(nullptr);
    SentJournalWriter next;
    ASSERT_TRUE(next.Reserve(journal, *outbox.Items[2]));
    ASSERT_TRUE(next.Append(journal, *outbox.Items[2]));
    ASSERT_TRUE(next.Flush());
    MailBox beforeRelease;
    for (const char16_t* subject : {u"a", u"b", u"c"}) MailBoxAppend(beforeRelease, Waiting(subject));
    EXPECT_EQ(SentJournalApply(journal, beforeRelease), 2) << "the room after the records is passed over";
    next.Release();
    const std::string bytes = test::ReadBytes(journal);
    EXPECT_EQ(bytes, SentJournalKey(*outbox.Items[0]) + "\t\t\n" + SentJournalKey(*outbox.Items[2]) + "\t\t\n");
    EXPECT_EQ(SentJournalApply(journal, outbox), 2);
    EXPECT_EQ(outbox.Items[1]->mark, MailMark::Send);
}

}  // namespace
}  // namespace rorur
