// Writing mailbox files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "store/mailbox_file.h"
#include "store/safe_file.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace rorur {
namespace {

constexpr std::size_t kFlushSize = 256 * 1024;

void AppendNarrow(std::string& out, std::u16string_view text) {
    if (CodePage::Local().IsUtf8()) {
        Utf16ToUtf8Append(text, out);
    } else {
        out += StrToNarrow(text);
    }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// A header value is written on its line as it is, except that a CR or LF that
// is not part of a fold (CR LF followed by a space or a tab) becomes a space:
// such a break would end the field, or the item, early when read back.
void AppendValue(std::string& out, std::u16string_view value) {
    std::size_t clean = 0;
    while (clean < value.size()) {
        const char16_t c = value[clean];
        if (c == u'\r' && clean + 2 < value.size() && value[clean + 1] == u'\n' && IsBlank(value[clean + 2])) {
            clean += 3;
        } else if (c == u'\r' || c == u'\n') {
            break;
        } else {
            ++clean;
        }
    }
    if (clean == value.size()) {
        AppendNarrow(out, value);
        return;
    }
    std::u16string fixed(value);
    for (std::size_t i = clean; i < fixed.size(); ++i) {
        if (fixed[i] == u'\r' && i + 2 < fixed.size() && fixed[i + 1] == u'\n' && IsBlank(fixed[i + 2])) {
            i += 2;
        } else if (fixed[i] == u'\r' || fixed[i] == u'\n') {
            fixed[i] = u' ';
        }
    }
    AppendNarrow(out, fixed);
}

void TextLine(std::string& out, std::string_view name, const std::optional<std::u16string>& value) {
    if (!value) return;
    out += name;
    out += ' ';
    AppendValue(out, *value);
    out += "\r\n";
}

void NumberLine(std::string& out, std::string_view name, int value) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    out += name;
    out += ' ';
    out.append(digits, static_cast<std::size_t>(n));
    out += "\r\n";
}

bool IsDotsOnly(std::u16string_view line) {
    return !line.empty() && line.find_first_not_of(u'.') == std::u16string_view::npos;
}

// Calls f(line, last) for each CR LF separated line of the body.
template <class F>
void ForEachLine(std::u16string_view body, F f) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = body.find(u"\r\n", pos);
        if (end == std::u16string_view::npos) {
            f(body.substr(pos), true);
            return;
        }
        f(body.substr(pos, end - pos), false);
        pos = end + 2;
    }
}

bool HasDotLine(std::u16string_view body) {
    bool found = false;
    ForEachLine(body, [&](std::u16string_view line, bool) { found = found || line == u"."; });
    return found;
}

void AppendEscapedBody(std::string& out, std::u16string_view body) {
    ForEachLine(body, [&](std::u16string_view line, bool last) {
        if (IsDotsOnly(line)) out += '.';
        AppendNarrow(out, line);
        if (!last) out += "\r\n";
    });
}

const char* PriorityText(int priority) {
    if (priority == 1 || priority == 2) return "1";
    if (priority == 4 || priority == 5) return "5";
    return "3";
}

bool WriteItems(DurableWriter& file, const MailBox& box, int mode) {
    std::string chunk;
    chunk.reserve(kFlushSize * 2);
    for (int i = 0; i < box.ItemCount; ++i) {
        const MailItem* item = box.Items[static_cast<std::size_t>(i)].get();
        if (!item) continue;
        MailItemText(*item, mode, chunk);
        if (chunk.size() >= kFlushSize) {
            if (!file.Write(chunk)) return false;
            chunk.clear();
        }
    }
    return chunk.empty() || file.Write(chunk);
}

}  // namespace

void MailItemText(const MailItem& item, int mode, std::string& out) {
    TextLine(out, "From:", item.From);
    TextLine(out, "To:", item.To);
    TextLine(out, "Cc:", item.Cc);
    TextLine(out, "Bcc:", item.Bcc);
    TextLine(out, "Date:", item.Date);
    TextLine(out, "Subject:", item.Subject);
    TextLine(out, "Content-Length:", item.Size);
    TextLine(out, "Reply-To:", item.ReplyTo);
    TextLine(out, "Content-Type:", item.ContentType);
    TextLine(out, "Content-Transfer-Encoding:", item.Encoding);
    TextLine(out, "Message-Id:", item.MessageId);
    TextLine(out, "In-Reply-To:", item.InReplyTo);
    TextLine(out, "References:", item.References);
    out += "X-Priority: ";
    out += PriorityText(item.Priority);
    out += "\r\n";
    if (item.ReadReceipt == 1) {
        TextLine(out, "X-Confirm-Reading-To:", item.From);
        TextLine(out, "Disposition-Notification-To:", item.From);
    }
    if (item.DeliveryReceipt == 1) TextLine(out, "Return-Receipt-To:", item.From);
    TextLine(out, "X-UIDL:", item.UIDL);
    TextLine(out, "X-MailBox:", item.MailBoxName);
    TextLine(out, "X-Attach:", item.Attach);
    NumberLine(out, "X-No:", item.No);
    NumberLine(out, "X-Status:", item.Status);
    if (item.Mark != item.Status) NumberLine(out, "X-Mark:", item.Mark);
    NumberLine(out, "X-Download:", item.Download);
    const bool withBody = mode == kSaveWithBody && item.Body && !item.Body->empty();
    const bool escape = withBody && HasDotLine(*item.Body);
    if (escape) out += "X-Dot-Escape: 1\r\n";
    out += "\r\n";
    if (escape) {
        AppendEscapedBody(out, *item.Body);
    } else if (withBody) {
        AppendNarrow(out, *item.Body);
    }
    out += "\r\n.\r\n";
}

std::string MailBoxText(const MailBox& box, int mode) {
    std::string out;
    for (int i = 0; i < box.ItemCount; ++i) {
        const MailItem* item = box.Items[static_cast<std::size_t>(i)].get();
        if (item) MailItemText(*item, mode, out);
    }
    return out;
}

bool MailBoxSave(const std::filesystem::path& path, const MailBox& box, int mode) {
    if (mode == kSaveNothing) {
        // The ".bak" goes too, or the next load would bring the list back.
        ::unlink(BackupPath(path).c_str());
        ::unlink(path.c_str());
        return true;
    }
    try {
        if (!BackupMove(path)) return false;
        SafeFileStep();
        DurableWriter file;
        if (!file.Open(path) || !WriteItems(file, box, mode) || !file.Commit()) return false;
        SafeFileStep();
        if (!BackupEnd(path)) return false;
        SafeFileStep();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace rorur
