// The record of Outbox mails that a server has accepted, kept beside
// "SendBox.dat" ("SendBox.sent") until "SendBox.dat" is next written whole.
//
// Rewriting "SendBox.dat" takes many writes; a crash among them would leave
// the old file, in which the mail is still marked for sending, and the next
// run would send it again. So right after the server's acceptance one short
// record is appended here in a single write, and loading the Outbox applies
// the records to the mails they name.
#pragma once

#include <filesystem>
#include <string>

#include "store/mailbox.h"

namespace rorur {

inline constexpr char kSentJournalFileName[] = "SendBox.sent";

// The identity of an Outbox mail in the record: a digest of what sending does
// not change (account, recipients, subject, attachments, body).
std::string SentJournalKey(const MailItem& item);

// Appends the record of `item`, just accepted by the server (its key, its new
// Message-Id and Date), in one write, flushed to disk. False when it cannot.
bool SentJournalAppend(const std::filesystem::path& path, const MailItem& item);

// The same in two halves, for a send run: Append writes the record at once
// (from then on it outlives the process, whatever becomes of it), and Flush,
// called once the commands that answer the same reply have gone out, puts it
// on the disk while the server reads them, so that the flush does not hold
// the next mail up. Flush does nothing when nothing waits.
class SentJournalWriter {
public:
    bool Append(const std::filesystem::path& path, const MailItem& item);
    bool Flush();

private:
    std::filesystem::path path_;
    bool pending_ = false;  // written since the last flush
    bool created_ = false;  // the file is new: its folder is flushed too
};

// Each record marks as sent the first mail of `outbox` still marked for
// sending whose key it names, with the recorded Message-Id and Date. Damaged
// lines are passed over. The number of mails marked.
int SentJournalApply(const std::filesystem::path& path, MailBox& outbox);

// Removes the journal, once "SendBox.dat" holds every sent state.
bool SentJournalClear(const std::filesystem::path& path);

}  // namespace rorur
