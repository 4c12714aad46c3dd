// The main window's commands on mail and accounts that need no widget: marks,
// copies to the Savebox and the Outbox, deleting from the list, switching and
// moving accounts. `selected` are the slot indexes of the selected rows of the
// shown box (app.current); the view redraws the rows afterwards.
#pragma once

#include <vector>

#include "core/app_state.h"
#include "core/host.h"

namespace rorur {

class Cycle;

// Command::MarkForDownload: MailMark::Send in the Outbox, MailMark::Download elsewhere; nothing in the Savebox.
void MarkSet(AppState& app, const std::vector<int>& selected);
// Command::ToggleMark: the same mark, or back to the state when the row already has it.
void MarkToggle(AppState& app, const std::vector<int>& selected);
// Command::MarkForDelete: MailMark::Delete, accounts only.
void MarkDelete(AppState& app, const std::vector<int>& selected);
// Command::CancelMark: no action pending (the mark of the status).
void MarkCancel(AppState& app, const std::vector<int>& selected);
// Command::MarkRead (MailStatus::Read) and Command::MarkUnread (MailStatus::Unread); nothing in the Outbox.
void MarkReadState(AppState& app, const std::vector<int>& selected, MailStatus value);

// A kept copy of `item`, from the account `accountName`, appended to the
// Savebox in place of an earlier copy with the same Message-Id (the slot it
// leaves is empty until the list is compacted). None when it cannot be added.
MailItemPtr SaveboxPut(MailBox& savebox, const MailItem& item, const std::optional<std::u16string>& accountName);
// Command::CopyToSavebox outside the Outbox: copies the selected mail to the Savebox, asking
// first (confirmSaveboxCopy) and before a header-only mail replaces a kept copy with
// a body. Returns the number copied; -1 after "Copy to Savebox failed".
int CopyToSavebox(AppState& app, const Host& host, const std::vector<int>& selected);
// Command::CopyToSavebox in the Outbox ("Create copy"): fresh unsent copies; returns the slot of
// the first copy, or -1.
int CopyInOutbox(AppState& app, const Host& host, const std::vector<int>& selected);
// Command::DeleteFromList: asks "Delete %d mail from the list?%s" and frees the selected mail;
// the server is not touched. False when nothing was deleted.
bool DeleteFromList(AppState& app, const Host& host, const std::vector<int>& selected);

// The account after the current one (wrapping to the first) holding unread
// mail; -1 from the Savebox or when there is none.
int NextUnreadAccount(const AppState& app);
// The state part of switching the shown box: current, UnreadMark cleared, the
// account-list entry without its " *".
void ShowMailBoxState(AppState& app, const Host& host, int index);
// "Untitled" for a box without a name.
std::u16string BoxDisplayName(const MailBox& box);

// Command::DeleteAccount: asks "Delete account?" (also in expert mode) and removes the shown
// account; a session on a later account keeps serving it. False when not done.
bool AccountDelete(AppState& app, const Host& host, Cycle& cycle);
// Command::MoveAccountUp / MoveAccountDown: the shown account changes places with its neighbour.
bool AccountMove(AppState& app, Cycle& cycle, bool up);

}  // namespace rorur
