// A message as other mail programs keep it (LF lines) and as a stored body
// holds it (CR LF lines, leading dots doubled), and the splitting of an mbox
// file into its messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/mail_move.h"

namespace rorur {

// One message of an mbox file: its bytes without the From_ line and without
// the empty line that parts it from the next.
struct MboxMessage {
    std::string_view Bytes;
    // mboxo and mboxrd: a ">From " line (any number of '>') carries one '>'
    // of quoting. False for a message bounded by its Content-Length (mboxcl2).
    bool FromQuoted = true;
};

// Splits an mbox file. A message ends before an empty line followed by a
// From_ line, or where its Content-Length says when a From_ line (or the end)
// is there. An empty file has no messages; a file that does not begin with a
// From_ line is reported as damaged.
[[nodiscard]] std::optional<MoveError> MboxSplit(std::string_view file, std::vector<MboxMessage>& messages);

// The stored form of outside bytes: CR LF lines (a CR LF already there stays
// one), one '>' taken from ">From " lines when `fromQuoted`, leading dots
// doubled. A last line without a line end stays without one.
std::string MessageStoredForm(std::string_view bytes, bool fromQuoted);
// The outside form of a stored message: LF lines, doubled leading dots undone.
std::string MessageOutsideForm(std::string_view stored);

}  // namespace rorur
