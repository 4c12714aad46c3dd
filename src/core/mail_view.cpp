#include "core/mail_view.h"

#include "text/address.h"
#include "text/body_text.h"
#include "text/codepage.h"
#include "text/mail_parts.h"
#include "text/mime_type.h"
#include "text/shown_text.h"
#include "text/strings.h"

#include "store/file_routines.h"

#include "core/mail_commands.h"

namespace rorur {
namespace {

constexpr std::size_t kTitleMax = 256;
// Save as proposes at most this much of the subject, so that the name with
// its ".txt" stays within what file systems take.
constexpr std::size_t kSaveAsSubjectMax = 205;
// The name proposed for a saved part is cut to this many characters.
constexpr std::size_t kSaveNameMax = 206;
// Names proposed when the mail gives none that is safe: for Save as (before
// its ".txt") and for a part (before the extension of its type).
constexpr std::u16string_view kUntitledSaveName = u"Untitled";
constexpr std::u16string_view kUnnamedPartName = u"attachment";
constexpr std::u16string_view kViewFileBase = u"$zavo_view";

// The address the mail was sent to when it came to this user: that of the
// shown account, or in the Savebox that of the account it was copied from.
std::u16string OwnAddress(const AppState& app, int shownBox, const MailItem& item) {
    int account = shownBox;
    // An item without a recorded account name gives -1, and the range test below turns that, like
    // the index of any box before the accounts, into an empty address.
    if (shownBox == kSaveboxIndex) account = item.MailBoxName ? MailBoxFindByName(app.table, *item.MailBoxName) : -1;
    if (account < kFirstAccountIndex || account >= app.table.Count()) return {};
    return app.table[account].MailAddress.value_or(u"");
}

// To is worth showing unless it names only the user's own address.
bool ToShown(const AppState& app, int shownBox, const MailItem& item) {
    if (!item.To || item.To->empty()) return false;
    std::u16string first;
    const std::size_t end = AddressExtract(*item.To, first);
    // Text left after the first address means To holds more than that address, so it is shown
    // without a comparison. A single address is hidden only when the own address is known and
    // equal, letter case aside.
    if (end < item.To->size()) return true;
    const std::u16string own = OwnAddress(app, shownBox, item);
    return own.empty() || !StrEqualNoCase(first, own);
}

}  // namespace

std::u16string ViewTitle(const AppState& app, int shownBox, const MailItem& item) {
    std::u16string title = u"Mail View - ";
    std::u16string box = shownBox >= 0 && shownBox < app.table.Count() ? BoxDisplayName(app.table[shownBox]) : u"";
    title += box.empty() ? u"Untitled" : box;
    if (item.MailBoxName && !item.MailBoxName->empty()) title += u" (" + *item.MailBoxName + u")";
    else if (item.serverNumber != 0) title += u" - [No." + StrToWide(std::to_string(item.serverNumber)) + u"]";
    if (title.size() > kTitleMax) title.resize(kTitleMax);
    return title;
}

std::u16string ViewHeaderSummary(const AppState& app, int shownBox, const MailItem& item) {
    // Each field on its line, without the control and bidi characters a mail
    // stored before decoding cleaned them may still hold.
    auto shown = [](const std::optional<std::u16string>& field) -> std::optional<std::u16string> {
        if (!field) return std::nullopt;
        return ShownTextClean(*field, LineBreaks::Removed);
    };
    std::u16string text = u"From: " + shown(item.From).value_or(u"");
    text += u"\r\nSubject: " + shown(item.Subject).value_or(u"");
    if (ToShown(app, shownBox, item)) AddressListLabel(u"To", shown(item.To), text);
    AddressListLabel(u"Cc", shown(item.Cc), text);
    AddressListLabel(u"Bcc", shown(item.Bcc), text);
    if (app.settings.ViewShowDate) text += u"\r\nDate: " + shown(item.Date).value_or(u"");
    if (item.priority == MailPriority::Highest) text += u"\r\nPriority: High";
    if (item.priority == MailPriority::Normal) text += u"\r\nPriority: Normal";
    if (item.priority == MailPriority::Lowest) text += u"\r\nPriority: Low";
    return text;
}

void ViewMarkRead(MailItem& item) {
    if (item.status == MailStatus::Unread) item.status = MailStatus::Read;
    if (item.mark != MailMark::Download && item.mark != MailMark::Delete) item.mark = MarkOfStatus(item.status);
}

int MailListFindItem(const MailRows& rows, const MailItem* item) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r] == item) return static_cast<int>(r);
    return -1;
}

int MailListNextWithBody(const MailRows& rows, int row) {
    // The given row is itself skipped: row 4 starts the search at 5, and any negative row starts
    // it at 0.
    for (int r = row < 0 ? 0 : row + 1; r < static_cast<int>(rows.size()); ++r)
        if (rows[static_cast<std::size_t>(r)]->Body) return r;
    return -1;
}

int MailListPrevWithBody(const MailRows& rows, int row) {
    const int count = static_cast<int>(rows.size());
    // A row outside the list counts as the end, so the search starts at the last row. Row 4 starts
    // it at 3, and row 0 leaves nothing to look at and gives -1.
    for (int r = (row < 0 || row > count ? count : row) - 1; r >= 0; --r)
        if (rows[static_cast<std::size_t>(r)]->Body) return r;
    return -1;
}

int MailListFirstUnread(const MailRows& rows, int from, int to) {
    const int end = std::min(to, static_cast<int>(rows.size()));
    for (int r = std::max(from, 0); r < end; ++r) {
        const MailItem* item = rows[static_cast<std::size_t>(r)];
        if (item->Body && item->status == MailStatus::Unread) return r;
    }
    return -1;
}

int MailListFirstNew(const MailRows& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r]->isNew) return static_cast<int>(r);
    return -1;
}

std::u16string ViewSaveText(std::u16string_view tmpl, const MailItem& item) {
    std::vector<MimePart> parts;
    std::u16string text = TemplateExpand(tmpl, TemplateFieldsOf(item));
    text += MailBodyText({WideOf(item.Body), item.ContentType, item.Encoding, item.hasAttachments}, kMailBodyDecoded,
                         parts);
    return text;
}

std::u16string ViewSaveAsName(const MailItem& item) {
    std::u16string name = item.Subject.value_or(u"").substr(0, kSaveAsSubjectMax);
    SafeFileName(name, kUntitledSaveName);
    return name + u".txt";
}

std::filesystem::path ViewExternalPath(const AppState& app) {
    return app.dataFolder / StrToNarrow(std::u16string(kViewFileBase) + u"." + app.settings.ViewFileSuffix);
}

std::optional<ViewerLaunch> ViewExternalLaunch(const Settings& settings, const std::filesystem::path& file) {
    if (settings.ViewApp.empty()) return std::nullopt;
    const std::u16string path = StrToWide(file.string());
    // An empty setting is passed on as absent, which stands for the file as the only argument.
    std::optional<std::u16string> cmdLine;
    if (!settings.ViewAppCmdLine.empty()) cmdLine = settings.ViewAppCmdLine;
    return ViewerLaunch{settings.ViewApp, CommandLineArguments(cmdLine, path)};
}

PartSaveName PartSaveNameMake(const MimePart& part) {
    PartSaveName save;
    const std::optional<std::u16string> extension = ExtensionFromMimeType(MimeTypeOnly(part.ContentType));
    if (part.FileName) save.Name = std::u16string(PathFileName(*part.FileName));
    if (save.Name.size() > kSaveNameMax) save.Name.resize(kSaveNameMax);
    SafeFileName(save.Name, std::u16string(kUnnamedPartName) + extension.value_or(u""));
    if (extension && extension->size() > 1) {
        save.Extension = extension->substr(1);
    } else {
        const std::size_t dot = save.Name.rfind(u'.');
        if (dot != std::u16string::npos && dot >= 2) save.Extension = save.Name.substr(dot + 1);
    }
    return save;
}

}  // namespace rorur
