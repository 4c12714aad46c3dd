// The address book file "Address.lst": one entry per line, the address, a tab
// and the comment (no tab when there is no comment), CR LF. In memory the book
// is a MailBox whose items hold the address in To and the comment in Subject.
#pragma once

#include <filesystem>
#include <string_view>

#include "store/mailbox.h"

namespace rorur {

// Writes the book. The new text replaces the file in one step (written under a
// temporary name, flushed, renamed), so a crash leaves the old book or the new
// one. False when it cannot be written.
bool AddressBookSave(const std::filesystem::path& path, const MailBox& book);
// 0: no such file (or a folder of that name); 1: read (an empty file is an
// empty book); -1: memory ran out (the book is empty).
int AddressBookLoad(const std::filesystem::path& path, MailBox& book);
// The book from the bytes of an "Address.lst".
int AddressBookParse(std::string_view bytes, MailBox& book);
// The bytes of an "Address.lst" for the book.
std::string AddressBookText(const MailBox& book);

}  // namespace rorur
