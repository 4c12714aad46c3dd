// What mail brought in from other mail programs and taken out to them shares:
// the folder formats, the error of a move, and the progress callback.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace rorur {

// The mail folders other programs keep.
enum class MailFolderFormat {
    Mbox,     // one file; mboxo, mboxrd and mboxcl2 are told apart per message
    Maildir,  // a folder with cur/, new/ and tmp/, one file per message
    Mh,       // a folder of numbered files with ".mh_sequences"
};

enum class MoveErrorKind {
    Unreadable,  // the source cannot be opened or read
    Damaged,     // the source is not in the format, or is cut short
    Unwritable,  // the target cannot be made or written
    Cancelled,   // the user pressed Cancel
};

struct MoveError {
    MoveErrorKind kind = MoveErrorKind::Damaged;
    std::u16string text;  // shown to the user
};

// Called after each message with the count done and the count in all; false
// cancels the move.
using MoveProgress = std::function<bool(std::size_t done, std::size_t total)>;

}  // namespace rorur
