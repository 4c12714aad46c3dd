#include "store/address_book.h"

#include <cstdio>
#include <new>

#include "text/codepage.h"
#include "text/strings.h"

#include "store/file_routines.h"
#include "store/mail_list.h"
#include "store/safe_file.h"

namespace rorur {
namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsFieldEnd(char16_t c) { return c == u'\t' || IsBreak(c); }

// Lines of the text: each CR LF, CR or LF ends one; a last line without a
// break counts too.
std::size_t LineCount(std::u16string_view text) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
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

std::string AddressBookText(const MailBox& book) {
    std::u16string text;
    for (std::size_t i = 0; i < book.Items.size(); ++i) {
        const MailItem* entry = book.Items[i].get();
        if (!entry) continue;
        if (entry->To) text += OneLine(*entry->To);
        if (entry->Subject && !entry->Subject->empty()) {
            text += u'\t';
            text += OneLine(*entry->Subject);
        }
        text += u"\r\n";
    }
    return StrToNarrow(text);
}

bool AddressBookSave(const std::filesystem::path& path, const MailBox& book) {
    try {
        std::filesystem::path temporary = path;
        temporary += ".tmp";
        if (!FileWriteDurable(temporary, AddressBookText(book), WriteOpen::Fresh)) {
            std::remove(temporary.c_str());
            return false;
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            std::remove(temporary.c_str());
            return false;
        }
        return FolderSync(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int AddressBookParse(std::string_view bytes, MailBox& book) {
    MailBoxClear(book);
    try {
        const std::u16string text = StrToWide(bytes);
        const std::size_t slots = LineCount(text);
        book.Items.assign(slots, nullptr);
        std::size_t pos = 0, slot = 0;
        while (pos < text.size() && slot < slots) {
            auto entry = std::make_shared<MailItem>();
            std::size_t end = pos;
            while (end < text.size() && !IsFieldEnd(text[end])) ++end;
            entry->To = text.substr(pos, end - pos);
            pos = end;
            if (pos < text.size() && text[pos] == u'\t') {
                end = ++pos;
                while (end < text.size() && !IsFieldEnd(text[end])) ++end;
                entry->Subject = text.substr(pos, end - pos);
                pos = end;
            } else {
                entry->Subject = std::u16string();
            }
            while (pos < text.size() && !IsBreak(text[pos])) ++pos;  // after a second tab
            while (pos < text.size() && IsBreak(text[pos])) ++pos;
            book.Items[slot++] = std::move(entry);
        }
        return 1;
    } catch (const std::bad_alloc&) {
        MailBoxClear(book);
        return -1;
    }
}

int AddressBookLoad(const std::filesystem::path& path, MailBox& book) {
    MailBoxClear(book);
    const std::int64_t size = FileSize(path);
    if (size < 0) return 0;
    if (size == 0) return 1;
    std::optional<std::string> bytes;
    try {
        bytes = ReadWholeFile(path, static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!bytes) return -1;  // there but unreadable: not the missing-file case
    return AddressBookParse(*bytes, book);
}

}  // namespace rorur
