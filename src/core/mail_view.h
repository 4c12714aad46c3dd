// What the view window shows and writes that needs no widget: its title, the
// header summary, the read mark, the rows it moves to in the mail list, the
// text of Save as and the external viewer, and the name a saved part gets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/multipart.h"

#include "store/mail_item.h"

#include "core/app_state.h"

namespace rorur {

// "Mail View - Box (MailBoxName)", or " - [No.n]" in place of the account
// part; `shownBox` is the box the main window shows.
std::u16string ViewTitle(const AppState& app, int shownBox, const MailItem& item);
// From, Subject with the To/Cc/Bcc labels, Date (with ViewShowDate) and
// Priority, one line each, joined by CR LF.
std::u16string ViewHeaderSummary(const AppState& app, int shownBox, const MailItem& item);
// The mail was opened: unread (or any state up to a delete mark) becomes
// read; the mark follows unless a download or delete mark is pending.
void ViewMarkRead(MailItem& item);

// The rows of the mail list as the list shows them (row index -> item).
using MailRows = std::vector<const MailItem*>;
// The row of `item`, or -1.
int MailListFindItem(const MailRows& rows, const MailItem* item);
// The first row after `row` whose item has a body; -1 when none.
int MailListNextWithBody(const MailRows& rows, int row);
// The last row before `row` (before the end for -1) whose item has a body.
int MailListPrevWithBody(const MailRows& rows, int row);
// The first row in [max(from, 0), to) whose item has a body and is unread.
int MailListFirstUnread(const MailRows& rows, int from, int to);
// The first row whose mail came in with the last check (`isNew`), with or
// without its body; -1 when none.
int MailListFirstNew(const MailRows& rows);

// The templates of Save as and of the header of the external viewer's file.
inline constexpr std::u16string_view kSaveAsTemplate =
    u"From: %f\r\nTo: %t\r\nCc: %c\r\nSubject: %s\r\nDate: %d\r\nMessage-ID: %i\r\n\r\n";
// The file Save as and the external viewer write: the expanded template,
// then the decoded text of the mail.
std::u16string ViewSaveText(std::u16string_view tmpl, const MailItem& item);
// The name proposed by Save as: the subject (at most 205 characters, made
// safe for a file name; "Untitled" when nothing is left) and ".txt".
std::u16string ViewSaveAsName(const MailItem& item);
// The external viewer's file in the data folder ("$zavo_view.txt").
std::filesystem::path ViewExternalPath(const AppState& app);
// The viewer program and its arguments (no shell): ViewApp with the
// ViewAppCmdLine arguments, or the file alone; none when ViewApp is empty
// (the desktop opens the file by its type).
struct ViewerLaunch {
    std::u16string Program;
    std::vector<std::u16string> Arguments;
};
std::optional<ViewerLaunch> ViewExternalLaunch(const Settings& settings, const std::filesystem::path& file);

// The file name proposed for saving a part: its file name without a path,
// made safe (else "attachment" and the extension of its type), and the
// extension for the dialog's filter (without its dot; empty for none).
struct PartSaveName {
    std::u16string Name;
    std::u16string Extension;
};
PartSaveName PartSaveNameMake(const MimePart& part);

}  // namespace rorur
