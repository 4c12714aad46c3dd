// Writing items to mbox files and Maildir folders.
#include "store/mail_export.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "text/address.h"
#include "text/codepage.h"
#include "text/date.h"
#include "text/encoded_word.h"
#include "text/header.h"
#include "text/strings.h"

#include "store/mail_outside_form.h"
#include "store/safe_file.h"

namespace rorur {
namespace {

namespace fs = std::filesystem;

// The blank belongs to the pattern: a body line "From: x" does not match and is not quoted.
constexpr std::string_view kFromLine = "From ";
constexpr std::string_view kStatusField = "Status:";
constexpr std::string_view kNoSender = "MAILER-DAEMON";
// The usual result, such as "Sun Sep  9 01:46:40 2001", takes 24 characters and the terminating
// zero.
constexpr std::size_t kAsctimeSize = 32;
constexpr mode_t kFolderMode = 0700;

std::u16string PathText(const fs::path& path) { return StrToWide(path.string()); }

MoveError Unwritable(const fs::path& path) { return {MoveErrorKind::Unwritable, u"Cannot write " + PathText(path)}; }

MoveError Cancelled() { return {MoveErrorKind::Cancelled, u"The export was cancelled"}; }

// True for "Subject: x". False for "Hello there: x", which has a blank before the colon, for ":x"
// and for a line without a colon. Bytes from 0x80 up fail whether char is signed or not: they are
// then either below the blank or above '~'.
bool IsFieldLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (line[i] <= ' ' || line[i] > '~') return false;
    return true;
}

// One header line "Name: value" CR LF, the value encoded for a header.
void AddField(std::string& header, std::string_view name, const std::optional<std::u16string>& value, bool address) {
    // An absent field gives no line at all, while one that is present but empty still gets its
    // line. `name` has to bring its own colon.
    if (!value) return;
    MimeOptions options;
    options.HeadCharset = u"UTF-8";
    header += name;
    header += ' ';
    header += StrToNarrow(HeaderEncode(*value, address, options));
    header += "\r\n";
}

bool HasEightBit(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// A header from the fields of an item whose body is the message body alone.
// What the fields do not hold (Received lines, other fields, the date as it
// was sent: Date is kept in its display form) is not there.
std::string HeaderFromFields(const MailItem& item, std::string_view body) {
    std::string header;
    AddField(header, "From:", item.From, true);
    AddField(header, "To:", item.To, true);
    AddField(header, "Cc:", item.Cc, true);
    AddField(header, "Date:", item.Date, false);
    AddField(header, "Subject:", item.Subject, false);
    AddField(header, "Reply-To:", item.ReplyTo, true);
    AddField(header, "Message-Id:", item.MessageId, false);
    AddField(header, "In-Reply-To:", item.InReplyTo, false);
    AddField(header, "References:", item.References, false);
    if (item.ContentType) {
        header += "MIME-Version: 1.0\r\n";
        AddField(header, "Content-Type:", item.ContentType, false);
    }
    // A stored encoding takes precedence. The body is only searched when there is none, and a pure
    // ASCII body gets no encoding line.
    if (item.Encoding) {
        AddField(header, "Content-Transfer-Encoding:", item.Encoding, false);
    } else if (HasEightBit(body)) {
        header += "Content-Transfer-Encoding: 8bit\r\n";
    }
    if (item.priority != MailPriority::Normal && item.priority != MailPriority::None)
        header += "X-Priority: " + std::to_string(static_cast<int>(item.priority)) + "\r\n";
    // The empty line that ends the header; the caller appends the body directly behind it.
    header += "\r\n";
    return header;
}

// The header block of an outside message (through its empty line) and the rest.
std::size_t OutsideBodyStart(std::string_view message) {
    // A leading line feed means an empty header, with the body at 1. "A: 1", two line feeds and
    // "x" give 6. Without an empty line the whole message counts as header.
    if (message.starts_with('\n')) return 1;
    const std::size_t blank = message.find("\n\n");
    return blank == std::string_view::npos ? message.size() : blank + 2;
}

// The Status line made to say the read state: R added or taken away; a read
// mail without the line gets "Status: RO".
std::string WithReadStatus(std::string message, bool read) {
    const std::size_t bodyAt = OutsideBodyStart(message);
    std::size_t at = 0;
    while (at < bodyAt) {
        std::size_t end = message.find('\n', at);
        // Keeps the line within the header, also when the last line has no line feed.
        if (end == std::string::npos || end >= bodyAt) end = bodyAt;
        if (std::string_view(message).substr(at, kStatusField.size()) == kStatusField) {
            // The field name itself has no capital R, so an R found before the line end is the
            // flag. For an unread mail "Status: RO" becomes "Status: O".
            const std::size_t r = message.find('R', at);
            const bool hasRead = r != std::string::npos && r < end;
            if (read && !hasRead) message.insert(at + kStatusField.size(), " R");
            if (!read && hasRead) message.erase(r, 1);
            // Only the first Status line is adjusted.
            return message;
        }
        at = end + 1;
    }
    if (read) {
        // bodyAt - 1 is the line feed of the empty line, so the new field becomes the last header
        // line. In "A: 1", two line feeds, "x" it goes in at 5. A message that is all header gets
        // it at the very end.
        const std::size_t insertAt =
            bodyAt == message.size() && !message.ends_with("\n\n") ? message.size() : bodyAt - 1;
        message.insert(insertAt, "Status: RO\n");
    }
    return message;
}

// mboxrd: one '>' more in front of every body line that is ">*From ".
std::string FromQuoted(std::string_view message) {
    std::string out;
    // The extra 64th leaves room for added '>' signs; more of them only cost a reallocation.
    out.reserve(message.size() + message.size() / 64);
    std::size_t at = 0;
    const std::size_t bodyAt = OutsideBodyStart(message);
    while (at < message.size()) {
        std::size_t end = message.find('\n', at);
        end = end == std::string_view::npos ? message.size() : end + 1;
        const std::string_view line = message.substr(at, end - at);
        if (at >= bodyAt) {
            // Lines that are quoted already get one more sign as well: "From me" becomes ">From
            // me" and ">From me" becomes ">>From me". A reader that takes one sign off each such
            // line gets the exact text back.
            const std::size_t quotes = line.find_first_not_of('>');
            if (quotes != std::string_view::npos && line.substr(quotes, kFromLine.size()) == kFromLine) out += '>';
        }
        out += line;
        at = end;
    }
    return out;
}

// The value of a header field of an outside message (its first line only);
// none when the header has no such field.
std::optional<std::string_view> OutsideField(std::string_view message, std::string_view name) {
    // The search ends with the header, so a "Date:" line in the body is not found. The returned
    // view points into `message` and is valid only as long as that text is.
    const std::size_t headerEnd = OutsideBodyStart(message);
    std::size_t at = 0;
    while (at < headerEnd) {
        std::size_t end = message.find('\n', at);
        if (end == std::string_view::npos || end > headerEnd) end = headerEnd;
        const std::string_view line = message.substr(at, end - at);
        // `name` includes the colon, so a longer field name with the same beginning does not
        // match.
        if (line.size() >= name.size() && StrCompareNoCase(line.substr(0, name.size()), name) == 0) {
            std::string_view value = line.substr(name.size());
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            return value;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// The moment of the mail's Date in UTC, else now, as asctime writes it.
std::string FromLineDate(std::string_view message) {
    // Fixed English names keep the line independent of the locale.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    constexpr int kUtc = 0;
    std::optional<DateTime> when;
    if (const auto date = OutsideField(message, "Date:")) {
        // Tries the date with weekday and seconds, then without the weekday, then without seconds,
        // and stops at the first valid result.
        for (const std::string_view form : {"w, d m y h:n:s t", "d m y h:n:s t", "w, d m y h:n t"})
            if ((when = DateParse(form, *date, kUtc)) && DateIsValid(*when)) break;
        // The loop may end with a date that was parsed but is not valid. It has to go, since the
        // month is used as a table index below.
        if (when && !DateIsValid(*when)) when.reset();
    }
    if (!when) {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        // tm counts years from 1900 and months from 0, so 101 and 8 become 2001 and 9.
        when = DateTime{static_cast<std::uint16_t>(utc.tm_year + 1900), static_cast<std::uint16_t>(utc.tm_mon + 1),
                        static_cast<std::uint16_t>(utc.tm_mday),        static_cast<std::uint16_t>(utc.tm_hour),
                        static_cast<std::uint16_t>(utc.tm_min),         static_cast<std::uint16_t>(utc.tm_sec)};
    }
    char text[kAsctimeSize];
    // "%2u" pads the day with a blank, not a zero, as asctime does.
    std::snprintf(text, sizeof text, "%s %s %2u %02u:%02u:%02u %u", kDays[DateWeekday(*when)], kMonths[when->Month - 1],
                  unsigned{when->Day}, unsigned{when->Hour}, unsigned{when->Minute}, unsigned{when->Second},
                  unsigned{when->Year});
    return text;
}

// "From sender date": the sender's address (MAILER-DAEMON when there is
// none) and the mail's date.
std::string FromLine(const MailItem& item, std::string_view message) {
    std::string sender;
    if (item.From) {
        const std::string from = StrToNarrow(*item.From);
        const std::string angle = AngleAddress(from);
        // More than two characters means that there is something between the brackets, and the
        // substr takes the brackets off. Otherwise the whole From text is tried as an address.
        sender = angle.size() > 2 ? angle.substr(1, angle.size() - 2) : from;
        // Blanks separate the parts of a "From " line, so a sender containing one would shift the
        // date. A bare name such as "Ann" has no '@' and is replaced by the fallback.
        if (sender.find_first_of(" \t\r\n") != std::string::npos || sender.find('@') == std::string::npos)
            sender.clear();
    }
    if (sender.empty()) sender = kNoSender;
    return std::string(kFromLine) + sender + ' ' + FromLineDate(message) + '\n';
}

bool IsRead(const MailItem& item) { return item.status == MailStatus::Read; }

// Writes the complete mbox under a temporary name beside the target and renames it at the end.
// Until then an older file of the target's name stays as it was, also on an error or a cancel. The
// pointers in `items` must not be null.
ExportResult MboxWrite(const std::vector<const MailItem*>& items, const fs::path& target,
                       const MoveProgress& progress) {
    ExportResult result;
    fs::path temporary = target;
    temporary += ".rorur-tmp";
    DurableWriter writer;
    if (!writer.Open(temporary, WriteOpen::Fresh)) {
        result.error = Unwritable(target);
        return result;
    }
    // Takes the errors of the clean-up, which are ignored so that the first failure is the one
    // reported.
    std::error_code ec;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MailItem& item = *items[i];
        if (!item.Body) {
            // An item without a body is counted and skipped, not treated as an error; it still
            // counts for the progress below.
            ++result.withoutBody;
        } else {
            bool made = false;
            std::string message = WithReadStatus(MailItemOutsideMessage(item, made), IsRead(item));
            // The message must end its last line, or the empty line written after it would only
            // close that line and not separate it from the next "From " line.
            if (!message.ends_with('\n')) message += '\n';
            // The separator line is made from the unquoted message, and quoting comes last, so
            // that the "From " line itself stays without a '>'.
            if (!writer.Write(FromLine(item, message)) || !writer.Write(FromQuoted(message)) || !writer.Write("\n")) {
                fs::remove(temporary, ec);
                result.error = Unwritable(target);
                return result;
            }
            ++result.exported;
            result.headersMade += made;
        }
        // Called after the item is done, so it runs from 1 to the item count. False after the last
        // item still cancels and discards the file.
        if (progress && !progress(i + 1, items.size())) {
            fs::remove(temporary, ec);
            result.error = Cancelled();
            return result;
        }
    }
    // The order matters: the data is committed before the rename makes it visible, and the folder
    // is synced after it. When only the sync fails, the target has already been replaced although
    // an error is reported.
    if (!writer.Commit() || ::rename(temporary.c_str(), target.c_str()) != 0 ||
        !FolderSync(target.parent_path().empty() ? fs::path(".") : target.parent_path())) {
        fs::remove(temporary, ec);
        result.error = Unwritable(target);
    }
    return result;
}

// Makes a single level, so the parent has to exist. An existing folder is fine, but lstat does not
// follow links, so a symbolic link at that name is refused even when it leads to a folder.
bool FolderMake(const fs::path& folder) {
    if (::mkdir(folder.c_str(), kFolderMode) == 0) return true;
    struct stat st {};
    // errno is tested before lstat runs, which could overwrite it.
    return errno == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name no other writer picks: seconds, microseconds, process and a count,
// and the host (without '/' and ':').
std::string MaildirUniqueName(std::size_t count) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
    // Only the part within the second, 0 to 999999. The name comes out like
    // "1000000000.M250000P42Q0.host".
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - seconds);
    char host[256] = {};
    // One byte less than the array keeps a terminating zero even for a name that fills the buffer.
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string hostName(host);
    for (char& c : hostName)
        if (c == '/' || c == ':') c = '_';
    if (hostName.empty()) hostName = "localhost";
    return std::to_string(seconds.count()) + ".M" + std::to_string(micros.count()) + "P" + std::to_string(::getpid()) +
           "Q" + std::to_string(count) + "." + hostName;
}

ExportResult MaildirWrite(const std::vector<const MailItem*>& items, const fs::path& target,
                          const MoveProgress& progress) {
    ExportResult result;
    // The target comes first, because its subfolders can only be made inside it.
    for (const fs::path& folder : {target, target / "tmp", target / "new", target / "cur"}) {
        if (!FolderMake(folder)) {
            result.error = Unwritable(folder);
            return result;
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MailItem& item = *items[i];
        if (!item.Body) {
            ++result.withoutBody;
        } else {
            bool made = false;
            const std::string message = MailItemOutsideMessage(item, made);
            const std::string name = MaildirUniqueName(i);
            // The message is completed in "tmp" and then renamed, so a mail reader watching "new"
            // or "cur" does not meet half a file.
            const fs::path temporary = target / "tmp" / name;
            // Read mail goes to "cur" with the seen flag "S"; other mail goes to "new", where
            // names carry no flags.
            const fs::path final = IsRead(item) ? target / "cur" / (name + ":2,S") : target / "new" / name;
            if (!FileWriteDurable(temporary, message, WriteOpen::Fresh) ||
                ::rename(temporary.c_str(), final.c_str()) != 0) {
                std::error_code ec;
                // Removes only the message that failed; those delivered before it stay, and
                // `exported` tells how many.
                fs::remove(temporary, ec);
                result.error = Unwritable(final);
                return result;
            }
            ++result.exported;
            result.headersMade += made;
        }
        // Unlike the mbox writer, a cancel here keeps the messages already delivered.
        if (progress && !progress(i + 1, items.size())) {
            result.error = Cancelled();
            return result;
        }
    }
    // One sync per folder after the loop covers all the renames in it, instead of one for each
    // message.
    if (!FolderSync(target / "new") || !FolderSync(target / "cur")) result.error = Unwritable(target);
    return result;
}

}  // namespace

bool BodyHoldsHeader(std::string_view stored) {
    const std::size_t bodyAt = BodyStart(stored);
    // Leaves out the CR LF of the empty line but keeps the one that ends the last field. Without
    // an empty line the whole text is tested as a header.
    const std::size_t headerEnd = bodyAt == kNotFound ? stored.size() : bodyAt - 2;
    if (headerEnd == 0) return false;
    std::size_t at = 0;
    while (at < headerEnd) {
        std::size_t end = stored.find("\r\n", at);
        if (end == std::string_view::npos || end > headerEnd) end = headerEnd;
        const std::string_view line = stored.substr(at, end - at);
        // A line starting with a blank or tab continues the field above it, so the first line
        // cannot be one.
        const bool continuation = at > 0 && (line.starts_with(' ') || line.starts_with('\t'));
        if (!continuation && !IsFieldLine(line)) return false;
        at = end + 2;
    }
    // Looking like fields is not enough: a body that is just "Note: call me" passes the loop. One
    // of three usual mail fields has to be there as well.
    const std::string_view header = stored.substr(0, headerEnd);
    return HeaderFind(header, "From:") != kNotFound || HeaderFind(header, "Message-Id:") != kNotFound ||
           HeaderFind(header, "Date:") != kNotFound;
}

// `item.Body` must be set; both writers test it first. The flag is written on each call, so its
// old value does not matter.
std::string MailItemOutsideMessage(const MailItem& item, bool& headerMade) {
    const std::string stored = CompactToLocal(*item.Body);
    headerMade = !BodyHoldsHeader(stored);
    if (!headerMade) return MessageOutsideForm(stored);
    // The header is built from the same local bytes that follow it, so its 8bit line fits the body
    // really written.
    return MessageOutsideForm(HeaderFromFields(item, stored) + stored);
}

ExportResult MailExport(const std::vector<const MailItem*>& items, const fs::path& target, MailFolderFormat format,
                        const MoveProgress& progress) {
    if (format == MailFolderFormat::Maildir) return MaildirWrite(items, target, progress);
    if (format == MailFolderFormat::Mbox) return MboxWrite(items, target, progress);
    // Other formats end in an error before anything on disk is touched.
    ExportResult result;
    result.error = MoveError{MoveErrorKind::Unwritable, u"Mail is exported to mbox files and Maildir folders only"};
    return result;
}

}  // namespace rorur
