// Mail taken out to other mail programs: items written to an mbox file
// (mboxrd) or a Maildir folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/mail_item.h"
#include "store/mail_move.h"

namespace rorur {

struct ExportResult {
    std::size_t exported = 0;
    std::size_t headersMade = 0;  // of those, items without a kept header: one made from their fields
    std::size_t withoutBody = 0;  // items with only a header here, not written
    std::optional<MoveError> error;
};

// Writes the items that hold a body, in order. An mbox file is written under
// a new name beside `target` and renamed over it at the end, so Cancel or an
// error leaves what was there; a Maildir's messages go through its tmp/.
// Every file is made 0600 and never through a link at its name.
[[nodiscard]] ExportResult MailExport(const std::vector<const MailItem*>& items, const std::filesystem::path& target,
                                      MailFolderFormat format, const MoveProgress& progress);

// The message of an item in its outside form (LF lines, doubled dots undone):
// the header kept in front of the body, or else one made from the fields
// (`headerMade` set). The item must hold a body.
std::string MailItemOutsideMessage(const MailItem& item, bool& headerMade);
// True when a stored body begins with the message's header block.
bool BodyHoldsHeader(std::string_view stored);

}  // namespace rorur
