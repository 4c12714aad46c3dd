/*
 * Carries out the mail and account commands on the shown box, app.table[app.current]. The mark
 * commands look up each selected slot through Selected and change the items in place. The copy and
 * delete commands also append or empty slots, and call MailBoxCompact only once they have finished
 * with the slot numbers. The account commands change the table and then bring app.current into
 * line with it.
 */
#include "core/mail_commands.h"

#include <string>

#include "store/mail_list.h"

#include "core/confirm.h"
#include "core/cycle.h"

namespace rorur {
namespace {

// Null for a slot outside the box and for an emptied slot, so callers skip such rows. The plain
// pointer does not keep the item alive.
MailItem* Selected(AppState& app, int slot) {
    MailBox& box = app.table[app.current];
    if (slot < 0 || static_cast<std::size_t>(slot) >= box.Items.size()) return nullptr;
    return box.Items[static_cast<std::size_t>(slot)].get();
}

std::u16string Number(long long n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

std::u16string BoxDisplayName(const MailBox& box) { return box.Name && !box.Name->empty() ? *box.Name : u"Untitled"; }

void MarkSet(AppState& app, const std::vector<int>& selected) {
    if (app.current == kSaveboxIndex) return;
    const MailMark mark = app.current == kOutboxIndex ? MailMark::Send : MailMark::Download;
    for (int slot : selected)
        if (MailItem* item = Selected(app, slot)) item->mark = mark;
}

void MarkToggle(AppState& app, const std::vector<int>& selected) {
    if (app.current == kSaveboxIndex) return;
    const MailMark mark = app.current == kOutboxIndex ? MailMark::Send : MailMark::Download;
    // Each row is decided by itself, so a mixed selection stays mixed: in an account, a row marked
    // Download returns to the mark of its status while a row marked Delete becomes Download.
    for (int slot : selected)
        if (MailItem* item = Selected(app, slot)) item->mark = item->mark == mark ? MarkOfStatus(item->status) : mark;
}

void MarkDelete(AppState& app, const std::vector<int>& selected) {
    if (app.current < kFirstAccountIndex) return;
    for (int slot : selected)
        if (MailItem* item = Selected(app, slot)) item->mark = MailMark::Delete;
}

void MarkCancel(AppState& app, const std::vector<int>& selected) {
    if (app.current == kSaveboxIndex) return;
    for (int slot : selected)
        if (MailItem* item = Selected(app, slot)) item->mark = MarkOfStatus(item->status);
}

void MarkReadState(AppState& app, const std::vector<int>& selected, MailStatus value) {
    if (app.current == kOutboxIndex) return;
    for (int slot : selected) {
        MailItem* item = Selected(app, slot);
        // Read and Unread change only into each other; an item in another status keeps it.
        if (!item || (item->status != MailStatus::Unread && item->status != MailStatus::Read)) continue;
        item->status = value;
        // A pending Download or Delete outlives the change of status. A mail marked Delete and set
        // to Read keeps Delete, and MarkCancel later gives it the mark of Read.
        if (item->mark != MailMark::Download && item->mark != MailMark::Delete) item->mark = MarkOfStatus(value);
    }
}

MailItemPtr SaveboxPut(MailBox& savebox, const MailItem& item, const std::optional<std::u16string>& accountName) {
    const int kept = MailBoxFindById(savebox, item.MessageId, savebox.Items.size());
    // The slot is emptied, not erased, so the other slot numbers hold until the caller compacts.
    // `item` must not be this earlier copy itself, as it is read again below; CopyToSavebox rules
    // that out by refusing the Savebox as source.
    if (kept >= 0) savebox.Items[static_cast<std::size_t>(kept)].reset();
    return MailBoxAddCopy(savebox, item, accountName, CopyMode::Keep);
}

int CopyToSavebox(AppState& app, const Host& host, const std::vector<int>& selected) {
    if (app.current == kSaveboxIndex || app.current == kOutboxIndex || selected.empty()) return 0;
    if (app.settings.confirmSaveboxCopy &&
        !ConfirmBox(app.settings, host.dialogs,
                    u"Copy " + Number(static_cast<long long>(selected.size())) + u" mail to the Savebox?", u"Copy",
                    BoxIcon::Question))
        return 0;
    MailBox& savebox = app.table.Savebox();
    const auto name = app.table[app.current].Name;
    host.status.SetBusyCursor(true);
    int copied = 0;
    for (int slot : selected) {
        const MailItem* item = Selected(app, slot);
        if (!item) continue;
        const int kept = MailBoxFindById(savebox, item->MessageId, savebox.Items.size());
        // Asks only if an earlier copy exists and has its body while the new one lacks it. A
        // refusal skips this mail alone and is not counted: three selected with one refused
        // returns 2.
        if (kept >= 0 && item->complete != 1 && savebox.Items[static_cast<std::size_t>(kept)]->complete == 1 &&
            !ConfirmBox(app.settings, host.dialogs,
                        u"The Savebox holds \"" + item->Subject.value_or(u"") +
                            u"\" with its body.\nReplace it with this copy without the body?",
                        u"Copy", BoxIcon::Warning))
            continue;
        // Copies made before a failure stay in the Savebox, so it is compacted on this path too;
        // the result is -1 whatever their number.
        if (!SaveboxPut(savebox, *item, name)) {
            host.status.SetBusyCursor(false);
            host.dialogs.MessageBox(u"Copy to Savebox failed", u"Error", BoxIcon::Error);
            MailBoxCompact(savebox);
            return -1;
        }
        ++copied;
    }
    MailBoxCompact(savebox);
    host.status.SetBusyCursor(false);
    return copied;
}

int CopyInOutbox(AppState& app, const Host& host, const std::vector<int>& selected) {
    if (app.current != kOutboxIndex) return -1;
    MailBox& outbox = app.table.Outbox();
    int first = -1;
    for (int slot : selected) {
        const MailItem* item = Selected(app, slot);
        if (!item) continue;
        // The loop appends to the box it reads from. New items go behind the selected slots, and
        // `item` points to the mail itself, which does not move when the vector grows.
        if (!MailBoxAddCopy(outbox, *item, std::nullopt, CopyMode::Outgoing)) {
            host.dialogs.MessageBox(u"Copy failed", u"Error", BoxIcon::Error);
            // Leaves the loop, not the function: earlier copies are kept and the slot of the first
            // is still returned.
            break;
        }
        // The copy just added is the last item: with 5 mails in the box, the first copy gives 6 -
        // 1 = slot 5.
        if (first < 0) first = static_cast<int>(outbox.Items.size()) - 1;
    }
    MailBoxCompact(outbox);
    return first;
}

bool DeleteFromList(AppState& app, const Host& host, const std::vector<int>& selected) {
    if (selected.empty()) return false;
    const std::u16string text = u"Delete " + Number(static_cast<long long>(selected.size())) + u" mail from the list?" +
                                (app.current >= kFirstAccountIndex ? u"\n(Is not deleted from the server)" : u"");
    if (!ConfirmBox(app.settings, host.dialogs, text, u"Delete", BoxIcon::Warning)) return false;
    host.status.SetBusyCursor(true);
    host.list.ListPainting(false);
    MailBox& box = app.table[app.current];
    for (int slot : selected) {
        MailItem* item = Selected(app, slot);
        if (!item) continue;
        // Freeing carries the selection into the second loop. The items must still exist here,
        // because ListItemRemoved is handed a reference to them.
        item->mark = MailMark::Freeing;
        host.list.ListItemRemoved(*item);
    }
    for (std::size_t k = 0; k < box.Items.size(); ++k) {
        const auto& item = box.Items[k];
        if (item && item->mark == MailMark::Freeing) box.Items[k].reset();
    }
    MailBoxCompact(box);
    host.list.ListPainting(true);
    host.status.SetBusyCursor(false);
    return true;
}

int NextUnreadAccount(const AppState& app) {
    if (app.current == kSaveboxIndex) return -1;
    auto unread = [&app](int i) { return MailBoxCountUnread(app.table[i]) > 0; };
    // With accounts A, B, C, D and C shown, D is tried first, then A and B. C itself is not tried,
    // so the result is -1 when only C has unread mail.
    for (int i = app.current + 1; i < app.table.Count(); ++i)
        if (i >= kFirstAccountIndex && unread(i)) return i;
    for (int i = kFirstAccountIndex; i < app.current && i < app.table.Count(); ++i)
        if (unread(i)) return i;
    return -1;
}

void ShowMailBoxState(AppState& app, const Host& host, int index) {
    if (index < 0 || index >= app.table.Count()) return;
    app.current = index;
    MailBox& box = app.table[index];
    box.UnreadMark = false;
    host.status.SetAccountEntry(index, BoxDisplayName(box));
    app.listChanged = false;
}

bool AccountDelete(AppState& app, const Host& host, Cycle& cycle) {
    const int index = app.current;
    if (index < kFirstAccountIndex || index >= app.table.Count()) return false;
    if (cycle.SessionOpen() && cycle.SessionBox() == index) return false;
    if (!host.dialogs.AskYesNo(u"Delete account?", u"Delete", BoxIcon::Warning)) return false;
    // The cycle is told first, while `index` still names this account in the table.
    cycle.AccountRemoved(index);
    const int before = MailBoxTableRemove(app.table, index);
    // app.current is out of date once the table has shrunk; the index returned by the removal
    // becomes the shown box.
    ShowMailBoxState(app, host, before);
    return true;
}

bool AccountMove(AppState& app, Cycle& cycle, bool up) {
    if (!cycle.Idle() || app.current < kFirstAccountIndex || app.table.Count() - kFirstAccountIndex < 2) return false;
    const int moved = MailBoxTableSwap(app.table, app.current, up);
    // An unchanged index counts as no move; otherwise app.current follows the account, so the same
    // one stays shown.
    if (moved == app.current) return false;
    app.current = moved;
    return true;
}

}  // namespace rorur
