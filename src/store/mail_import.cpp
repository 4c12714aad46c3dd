// Reading mbox files, Maildirs and MH folders into a mail list.
#include "store/mail_import.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "text/codepage.h"
#include "text/header.h"
#include "text/strings.h"

#include "store/mail_list.h"
#include "store/mail_outside_form.h"
#include "store/safe_file.h"

namespace rorur {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMaildirInfo = ":2,";
constexpr char kMaildirSeen = 'S';
constexpr std::string_view kMhSequences = ".mh_sequences";
// The colon is part of the match, so a sequence whose name merely begins the same way, such as
// "unseenold: 4", is not taken for it.
constexpr std::string_view kMhUnseen = "unseen:";

// One message still to read: in memory (mbox) or in a file of its own.
struct Pending {
    // Used when `file` is empty, which is how MailImport tells an mbox message from one in a file
    // of its own. It is a view, so the text it points into must outlive the pending list.
    std::string_view bytes;
    fs::path file;
    bool fromQuoted = false;
    std::optional<bool> read;  // none: read from the Status lines
};

std::u16string PathText(const fs::path& path) { return StrToWide(path.string()); }

MoveError Unreadable(const fs::path& path) { return {MoveErrorKind::Unreadable, u"Cannot read " + PathText(path)}; }

// Maildir: the files of new/ (unread) and cur/ (read with the S flag), in
// name order; hidden files are not messages.
std::optional<MoveError> MaildirList(const fs::path& folder, std::vector<Pending>& out) {
    for (const char* sub : {"cur", "new"}) {
        std::error_code ec;
        fs::directory_iterator it(folder / sub, ec);
        if (ec)
            return MoveError{MoveErrorKind::Damaged,
                             PathText(folder) + u" is not a Maildir folder: it has no " + StrToWide(sub) + u" folder"};
        std::vector<Pending> found;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return Unreadable(folder / sub);
            const std::string name = it->path().filename().string();
            if (name.starts_with('.') || !it->is_regular_file(ec)) continue;
            // The flags are what follows the last ":2,". "17.a:2,RS" has an S there and counts as
            // read; "17.S" has no such part, so its S means nothing and the message is unread.
            const std::size_t info = name.rfind(kMaildirInfo);
            const bool seen =
                info != std::string::npos && name.find(kMaildirSeen, info + kMaildirInfo.size()) != std::string::npos;
            found.push_back({{}, it->path(), false, seen});
        }
        // Directory iteration has no set order, so the sort makes the import order repeatable. It
        // covers one subfolder at a time, which puts the messages of cur/ ahead of those of new/.
        std::sort(found.begin(), found.end(), [](const Pending& a, const Pending& b) { return a.file < b.file; });
        out.insert(out.end(), found.begin(), found.end());
    }
    return std::nullopt;
}

// The whole text has to be one positive int: "12" and "012" give 12, while "", "0", "-3", "12a"
// and a number too large for int give none. MhList uses this to pass over files that are not
// messages, MhUnseen to drop bad range ends.
std::optional<int> MessageNumber(std::string_view text) {
    int number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || number <= 0) return std::nullopt;
    return number;
}

// The ranges of the "unseen" sequence ("unseen: 1-3 7"), sorted by start.
using MhRanges = std::vector<std::pair<int, int>>;

// For "unseen: 1-3 7" the space after the colon yields an empty piece that MessageNumber refuses,
// "1-3" gives (1, 3), and "7", having no dash, uses its first number as its last and gives (7, 7).
// A reversed range such as "5-2" is dropped. Empty text gives no ranges.
MhRanges MhUnseen(std::string_view sequences) {
    MhRanges unseen;
    std::size_t at = 0;
    while (at < sequences.size()) {
        std::size_t end = sequences.find('\n', at);
        if (end == std::string_view::npos) end = sequences.size();
        std::string_view line = sequences.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(kMhUnseen)) continue;
        line.remove_prefix(kMhUnseen.size());
        std::size_t pos = 0;
        while (pos < line.size()) {
            const std::size_t stop = std::min(line.find(' ', pos), line.size());
            const std::string_view range = line.substr(pos, stop - pos);
            pos = stop + 1;
            const std::size_t dash = range.find('-');
            const auto first = MessageNumber(range.substr(0, dash));
            const auto last = dash == std::string_view::npos ? first : MessageNumber(range.substr(dash + 1));
            if (first && last && *first <= *last) unseen.emplace_back(*first, *last);
        }
    }
    std::sort(unseen.begin(), unseen.end());
    return unseen;
}

bool InRanges(const MhRanges& ranges, int number) {
    // The ranges that start at or before `number`; any of them may hold it.
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), std::pair<int, int>(number, INT_MAX));
    // Ranges may overlap, so looking at the nearest one is not enough: with (1, 10) and (3, 4),
    // the number 7 is only in the first. INT_MAX above keeps ranges that start exactly at `number`
    // among the candidates.
    for (auto it = ranges.begin(); it != after; ++it)
        if (it->second >= number) return true;
    return false;
}

// MH: the numbered files in number order; read unless "unseen".
std::optional<MoveError> MhList(const fs::path& folder, std::vector<Pending>& out) {
    std::string sequences;
    std::error_code ec;
    // A folder without this file is no error: `sequences` stays empty, nothing is unseen, and
    // every message is imported as read.
    if (fs::exists(folder / kMhSequences, ec) && !FileReadAll(folder / kMhSequences, sequences))
        return Unreadable(folder / kMhSequences);
    const MhRanges unseen = MhUnseen(sequences);
    std::vector<std::pair<int, fs::path>> numbered;
    fs::directory_iterator it(folder, ec);
    if (ec) return Unreadable(folder);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return Unreadable(folder);
        const auto number = MessageNumber(it->path().filename().string());
        if (number && it->is_regular_file(ec)) numbered.emplace_back(*number, it->path());
    }
    // By number and not by name, so 2 comes before 10. Two names with the same number, such as 7
    // and 07, are ordered by path.
    std::sort(numbered.begin(), numbered.end());
    for (const auto& [number, path] : numbered) out.push_back({{}, path, false, !InRanges(unseen, number)});
    return std::nullopt;
}

// mbox's read state: an R in the Status or X-Status line.
bool StatusSaysRead(std::string_view stored) {
    // Either line is enough, and the letter may stand anywhere in the value: "RO" is read, "O" is
    // not.
    for (const std::string_view name : {"Status:", "X-Status:"})
        if (const auto value = HeaderGet(stored, name); value && value->find('R') != std::string::npos) return true;
    return false;
}

// The identity that counts for duplicates, as the Savebox's copies use it:
// the Message-Id's <...>, else X-UIDL, else Date "." From. A message with
// none of them (the identity ".") is never a duplicate.
std::u16string DuplicateKey(const MailItem& item) {
    // Mails whose identity is "." would otherwise share one key, and the second would be dropped
    // as a copy of the first. The empty key tells MailImport to skip the lookup.
    if (!item.MessageId || *item.MessageId == u".") return {};
    return *item.MessageId;
}

}  // namespace

std::optional<MailFolderFormat> MailFolderFormatGuess(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return std::nullopt;
    if (!fs::is_directory(status)) return MailFolderFormat::Mbox;
    // MH has no mark of its own here, so the Maildir test comes first and a folder lacking cur/ or
    // new/ is called MH even when it holds no numbered file.
    if (fs::is_directory(path / "cur", ec) && fs::is_directory(path / "new", ec)) return MailFolderFormat::Maildir;
    return MailFolderFormat::Mh;
}

MailItemPtr MailItemFromStored(const std::string& stored, std::size_t outsideSize, bool read, const DateOptions& date) {
    auto item = std::make_shared<MailItem>();
    const std::size_t bodyAt = BodyStart(stored);
    // `stored` can be longer than the message was outside, since CR LF line ends and doubled dots
    // add bytes, so its own length is not used.
    const std::u16string size = StrToWide(std::to_string(outsideSize));
    // The fields from the header alone: the body is kept as it came, its
    // transfer encoding with it.
    MailFillOptions options;
    options.date = date;
    // With no body behind the header, MailItemFill decodes nothing, and Encoding still describes
    // the text put into Body below. A message without a body start is treated as all header.
    const std::string_view header =
        bodyAt == kNotFound ? std::string_view(stored) : std::string_view(stored).substr(0, bodyAt);
    MailItemFill(*item, header, &size, options);
    item->Body = CompactFromLocal(stored);
    item->status = read ? MailStatus::Read : MailStatus::Unread;
    item->mark = MarkOfStatus(item->status);
    item->complete = true;
    return item;
}

// Works in two stages: the source becomes a list of pending messages, then each is converted to
// its stored form, made into an item and checked for duplicates. New items gather in `added`, and
// `target` is changed only after the loop.
ImportResult MailImport(MailBox& target, const fs::path& source, MailFolderFormat format, const DateOptions& date,
                        const MoveProgress& progress) {
    ImportResult result;
    // Declared outside the mbox branch because the pending messages are views, not copies, and are
    // still read in the loop below.
    std::string file;
    std::vector<Pending> pending;
    if (format == MailFolderFormat::Mbox) {
        if (!FileReadAll(source, file)) {
            result.error = Unreadable(source);
            return result;
        }
        std::vector<MboxMessage> messages;
        if ((result.error = MboxSplit(file, messages))) return result;
        pending.reserve(messages.size());
        for (const MboxMessage& m : messages) pending.push_back({m.Bytes, {}, m.FromQuoted, std::nullopt});
    } else {
        result.error = format == MailFolderFormat::Maildir ? MaildirList(source, pending) : MhList(source, pending);
        if (result.error) return result;
    }

    std::unordered_set<std::u16string> known;
    for (std::size_t i = 0; i < target.Items.size(); ++i)
        if (const auto& item = target.Items[static_cast<std::size_t>(i)]; item && item->MessageId)
            known.insert(*item->MessageId);
    std::vector<MailItemPtr> added;
    std::string bytes;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Pending& p = pending[i];
        std::string_view message = p.bytes;
        if (!p.file.empty()) {
            if (!FileReadAll(p.file, bytes)) {
                result.error = Unreadable(p.file);
                return result;
            }
            message = bytes;
        }
        const std::string stored = MessageStoredForm(message, p.fromQuoted);
        // The test is for presence, not value: a Maildir or MH message that is unread holds a
        // present false and must not fall back to its Status lines.
        MailItemPtr item = MailItemFromStored(stored, message.size(), p.read ? *p.read : StatusSaysRead(stored), date);
        const std::u16string key = DuplicateKey(*item);
        // The insert both asks and records, so one set catches mails already in the list and
        // repeats within the import. Of two equal messages the first is kept.
        if (!key.empty() && !known.insert(key).second) {
            ++result.duplicates;
        } else {
            added.push_back(std::move(item));
        }
        // Called after duplicates too, so the count reaches pending.size(). A false after the last
        // message still cancels the whole import.
        if (progress && !progress(i + 1, pending.size())) {
            result.error = MoveError{MoveErrorKind::Cancelled, u"The import was cancelled; nothing was added"};
            return result;
        }
    }
    // Room for all new items is reserved before the first append, so a refusal comes while the
    // list is still unchanged.
    if (!MailBoxReserve(target, target.Items.size() + added.size())) {
        result.error = MoveError{MoveErrorKind::Unwritable, u"Memory Allocation error"};
        return result;
    }
    for (MailItemPtr& item : added) (void)MailBoxAppend(target, std::move(item));
    result.imported = added.size();
    return result;
}

}  // namespace rorur
