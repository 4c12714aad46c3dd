/*
 * Turns the book into tab-separated lines of narrow text and back, and moves that text to and from
 * disk. Saving composes the whole text first, writes it beside the target and renames it over, so
 * the target name is touched only by the rename. Loading takes the size, reads that many bytes and
 * hands them to the parser; an older book goes through the mailbox loader instead. Each reading
 * function clears the book before it starts and empties it again when memory runs out, so a caller
 * never sees half a book.
 */
#include "store/address_book.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>

#include "text/codepage.h"
#include "text/strings.h"

#include "store/file_routines.h"
#include "store/mailbox.h"
#include "store/mailbox_file.h"
#include "store/safe_file.h"

namespace rorur {
namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsFieldEnd(char16_t c) { return c == u'\t' || IsBreak(c); }

// Lines of the text: each CR LF, CR or LF ends one; a last line without a
// break counts too.
std::size_t LineCount(std::u16string_view text) {
    // Serves as an upper bound for reserving entries. Blank lines count here although the parser
    // skips runs of breaks: "a", CR LF, CR LF, "b" gives 3 lines but 2 entries.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Steps onto the LF of a CR LF pair, so that the pair counts once.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        if (IsBreak(text[i])) ++lines;
    }
    if (!text.empty() && !IsBreak(text.back())) ++lines;
    return lines;
}

// An address or comment on one line: a tab or a line break of its own would
// cut the entry in two when read back.
std::u16string OneLine(const std::u16string& text) {
    if (text.find_first_of(u"\t\r\n") == std::u16string::npos) return text;
    std::u16string line = text;
    StrSingleLine(line);
    return line;
}

}  // namespace

std::string AddressBookText(const AddressBook& book) {
    std::u16string text;
    for (const AddressEntry& entry : book.entries) {
        text += OneLine(entry.address);
        if (!entry.comment.empty()) {
            text += u'\t';
            text += OneLine(entry.comment);
        }
        text += u"\r\n";
    }
    return StrToNarrow(text);
}

bool AddressBookSave(const std::filesystem::path& path, const AddressBook& book) {
    try {
        std::filesystem::path temporary = path;
        // The temporary name stays in the target's folder, because a rename can replace a file in
        // one step only within one file system.
        temporary += ".tmp";
        if (!FileWriteDurable(temporary, AddressBookText(book), WriteOpen::Fresh)) {
            std::remove(temporary.c_str());
            return false;
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            std::remove(temporary.c_str());
            return false;
        }
        // The rename is an entry in the folder, so the folder is synced too. A bare file name has
        // no parent path and stands in the current folder. False from here means that the new book
        // is already in place but not confirmed on disk.
        return FolderSync(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

AddressBookRead AddressBookParse(std::string_view bytes, AddressBook& book) {
    book.entries.clear();
    try {
        const std::u16string text = StrToWide(bytes);
        book.entries.reserve(LineCount(text));
        std::size_t pos = 0;
        // Each round uses up at least one character. "a", tab, "b", tab, "c", CR LF, "d" gives the
        // entries a/b and d with no comment; "c" is skipped.
        while (pos < text.size()) {
            AddressEntry entry;
            std::size_t end = pos;
            while (end < text.size() && !IsFieldEnd(text[end])) ++end;
            entry.address = text.substr(pos, end - pos);
            pos = end;
            if (pos < text.size() && text[pos] == u'\t') {
                // Steps over the tab first, so the comment starts after it and may be empty.
                end = ++pos;
                while (end < text.size() && !IsFieldEnd(text[end])) ++end;
                entry.comment = text.substr(pos, end - pos);
                pos = end;
            }
            while (pos < text.size() && !IsBreak(text[pos])) ++pos;  // after a second tab
            while (pos < text.size() && IsBreak(text[pos])) ++pos;
            book.entries.push_back(std::move(entry));
        }
        return AddressBookRead::Read;
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector gives the reserved memory back, which clear() would not
        // do.
        std::vector<AddressEntry>().swap(book.entries);
        return AddressBookRead::OutOfMemory;
    }
}

AddressBookRead AddressBookLoad(const std::filesystem::path& path, AddressBook& book) {
    book.entries.clear();
    const std::int64_t size = FileSize(path);
    if (size < 0) return AddressBookRead::NoFile;
    if (size == 0) return AddressBookRead::Read;
    std::optional<std::string> bytes;
    try {
        // A file that shrank since its size was taken gives fewer bytes, and those are parsed as
        // they are.
        bytes = ReadWholeFile(path, static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return AddressBookRead::OutOfMemory;
    }
    if (!bytes) return AddressBookRead::OutOfMemory;  // there but unreadable: not the missing-file case
    return AddressBookParse(*bytes, book);
}

bool AddressBookLoadOld(const std::filesystem::path& path, AddressBook& book) {
    book.entries.clear();
    MailBox old;
    if (!MailBoxLoad(path, old)) return false;
    try {
        book.entries.reserve(old.Items.size());
        for (const MailItemPtr& item : old.Items) {
            // A mail without "To:" or "Subject:" still makes an entry, with that field empty; null
            // items are skipped.
            if (item) book.entries.push_back({item->To.value_or(u""), item->Subject.value_or(u"")});
        }
    } catch (const std::bad_alloc&) {
        std::vector<AddressEntry>().swap(book.entries);
        return false;
    }
    return true;
}

}  // namespace rorur
