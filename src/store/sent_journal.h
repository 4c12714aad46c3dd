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
#include <sys/types.h>

#include "store/mailbox.h"

namespace rorur {

inline constexpr char kSentJournalFileName[] = "SendBox.sent";

// The identity of an Outbox mail in the record: a digest of what sending does
// not change (account, recipients, subject, attachments, body).
std::string SentJournalKey(const MailItem& item);

// Appends the record of `item`, just accepted by the server (its key, its new
// Message-Id and Date), in one write, flushed to disk. False when it cannot.
[[nodiscard]] bool SentJournalAppend(const std::filesystem::path& path, const MailItem& item);

// The record for a send run. Before a mail's message goes out, Reserve makes
// room for its record in the file (the file grows by zero bytes, which the
// loader passes over), so that a disk that fills up while the server takes
// the mail cannot refuse the record. Append then writes the record into that
// room at once (from then on it outlives the process, whatever becomes of
// it), and Flush, called once the commands that answer the same reply have
// gone out, puts it on the disk while the server reads them, so that the
// flush does not hold the next mail up. Release gives the room left over back
// at the end of the run. Records always go right after the last complete one,
// also after a crash that left reserved room or half a record behind.
class SentJournalWriter {
public:
    // False when the room cannot be had (the disk is full): the mail must not go.
    [[nodiscard]] bool Reserve(const std::filesystem::path& path, const MailItem& item);
    [[nodiscard]] bool Append(const std::filesystem::path& path, const MailItem& item);
    // Does nothing when nothing waits.
    [[nodiscard]] bool Flush();
    // The file ends with its last record again; nothing when there is no file.
    void Release();

private:
    // The journal opened for writing (made when missing), with recordsEnd_
    // found anew when it is not the file this writer wrote last; -1 on failure.
    int Open(const std::filesystem::path& path, off_t& size);

    std::filesystem::path path_;
    dev_t device_ = 0;  // the file written last, to see it replaced
    ino_t inode_ = 0;
    off_t recordsEnd_ = 0;  // where the next record goes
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
