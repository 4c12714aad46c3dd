// The mailbox files ("SaveBox.dat", "SendBox.dat", "MailBox%d.dat", the older
// "Address.dat"): a sequence of items, each a block of header-style lines, an
// empty line, the body and a line ".". Written in the local code page with CR
// LF line ends; read from the local code page or from UTF-16 little-endian.
//
// A body line that is exactly "." would end its item early. An item whose body
// holds such a line is written with the line "X-Dot-Escape: 1" in its block,
// and every body line made only of dots gets one dot more; the reader takes it
// off again in such items only, so files without such lines are unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store/mailbox.h"
#include "store/settings.h"

namespace rorur {

// Writes the list to `path` under the ".bak" guard: after a crash or power
// loss at any moment the file loads as the old list or the new one. False when
// the file cannot be written; the old contents then stay in path.bak, which the
// next MailBoxLoad restores.
bool MailBoxSave(const std::filesystem::path& path, const MailBox& box, int mode);
// Reads `path` into `box`'s list (cleared first). A path.bak next to it is put
// back first. A missing or empty file is an empty list. False only when the
// file cannot be read or memory runs out (the list is then empty).
bool MailBoxLoad(const std::filesystem::path& path, MailBox& box);

// The same in memory: the bytes of the file for a list, one item appended to
// `out`, and a list read from the bytes of a file.
std::string MailBoxText(const MailBox& box, int mode);
void MailItemText(const MailItem& item, int mode, std::string& out);
bool MailBoxParse(std::string_view bytes, MailBox& box);

}  // namespace rorur
