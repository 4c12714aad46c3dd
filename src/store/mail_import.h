// Mail brought in from other mail programs: an mbox file, a Maildir or an MH
// folder, added to a list (the Savebox or an account's) as downloaded mails.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "store/mail_item.h"
#include "store/mail_move.h"
#include "store/mailbox.h"

namespace rorur {

// The format a path holds: a file is mbox, a folder with cur/ and new/ a
// Maildir, another folder MH. None when the path does not exist.
std::optional<MailFolderFormat> MailFolderFormatGuess(const std::filesystem::path& path);

struct ImportResult {
    std::size_t imported = 0;
    std::size_t duplicates = 0;  // skipped: the identity is in the list or came earlier in the import
    std::optional<MoveError> error;
};

// Reads every message of `source` and appends those whose identity
// (MailItemIdentity: the Message-Id, else X-UIDL, else Date and From) the
// list does not hold yet. Each item keeps the whole message as its body
// (header in front, as with "Include header lines"); its fields come from
// the header, dates shown by `date`. Read mail (Maildir's S flag, mbox's
// Status R, MH's not "unseen") is MailStatus::Read, the rest MailStatus::Unread.
// On an error or Cancel the list is left as it was.
[[nodiscard]] ImportResult MailImport(MailBox& target, const std::filesystem::path& source, MailFolderFormat format,
                                      const DateOptions& date, const MoveProgress& progress);

// The item made from one message in its stored form (MessageStoredForm);
// `outsideSize` is its size as it was found, the item's Size.
MailItemPtr MailItemFromStored(const std::string& stored, std::size_t outsideSize, bool read, const DateOptions& date);

}  // namespace rorur
