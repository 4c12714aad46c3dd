// The address book and its file "Address.lst": one entry per line, the
// address, a tab and the comment (no tab when there is no comment), CR LF.
// An older book, "Address.dat", is a mailbox file whose mails carry the
// address in "To:" and the comment in "Subject:"; it is read, never written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rorur {

struct AddressEntry {
    std::u16string address;
    std::u16string comment;  // empty: none

    bool operator==(const AddressEntry&) const = default;
};

// The entries in the order they were read or arranged.
struct AddressBook {
    std::vector<AddressEntry> entries;
};

// What reading a book came to; the book is empty unless `Read`.
enum class AddressBookRead {
    Read,         // read (an empty file is an empty book)
    NoFile,       // no such file, or a folder of that name
    OutOfMemory,  // memory ran out, or the file could not be read
};

// Writes the book. The new text replaces the file in one step (written under a
// temporary name, flushed, renamed), so a crash leaves the old book or the new
// one. False when it cannot be written.
[[nodiscard]] bool AddressBookSave(const std::filesystem::path& path, const AddressBook& book);
[[nodiscard]] AddressBookRead AddressBookLoad(const std::filesystem::path& path, AddressBook& book);
// The book from the bytes of an "Address.lst": `Read` or `OutOfMemory`.
[[nodiscard]] AddressBookRead AddressBookParse(std::string_view bytes, AddressBook& book);
// The bytes of an "Address.lst" for the book.
std::string AddressBookText(const AddressBook& book);
// The book from an older "Address.dat"; false when that mailbox file cannot
// be read (a missing file is an empty book, as for any mailbox file).
[[nodiscard]] bool AddressBookLoadOld(const std::filesystem::path& path, AddressBook& book);

}  // namespace rorur
