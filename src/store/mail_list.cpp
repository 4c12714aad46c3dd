/*
 * Keeps a mailbox's list of items: adding, compacting and clearing slots, and searching or
 * counting over them. A slot may be null, so the loops here test the pointer before reading an
 * item. Appending, copying in and compacting finish by resetting the thread mark of slot 0, while
 * the searches leave the list as it is. The send searches also go through the mailbox table to
 * turn an item's box name into an account index.
 */
#include "store/mail_list.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

namespace rorur {
namespace {

// Only slot 0 is touched; an empty list or a null first slot is left alone. It has to run after
// the list has changed, because compaction can bring another item into slot 0.
void SetThreadMark(MailBox& box) {
    if (!box.Items.empty() && box.Items[0]) box.Items[0]->threadNext = 0;
}

// The account of an Outbox item: the box named by its MailBoxName.
int AccountOf(const MailBoxTable& table, const MailItem& item) {
    return item.MailBoxName ? MailBoxFindByName(table, *item.MailBoxName) : -1;
}

// Turns the exclusive "after" into the first index to look at: 4 gives 5, and -1 or any other
// negative gives 0.
std::size_t Start(int after) { return after < 0 ? 0 : static_cast<std::size_t>(after) + 1; }

}  // namespace

bool MailBoxReserve(MailBox& box, std::size_t n) {
    try {
        box.Items.reserve(n);  // no-op when the room is there already
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool MailBoxAppend(MailBox& box, MailItemPtr item) {
    try {
        box.Items.push_back(std::move(item));  // reserved room first, then the vector amortises
    } catch (const std::bad_alloc&) {
        return false;
    }
    SetThreadMark(box);
    return true;
}

// The copy is completed before it enters the list, so an allocation failure at any step leaves the
// box as it was.
MailItemPtr MailBoxAddCopy(MailBox& box, const MailItem& item, const std::optional<std::u16string>& name,
                           CopyMode mode) {
    MailItemPtr copy;
    try {
        copy = MailItemCopy(item);
        if (!copy->MailBoxName) copy->MailBoxName = name;
        if (mode == CopyMode::Outgoing) {
            copy->mark = MailMark::HeaderOnly;
            copy->status = MailStatus::HeaderOnly;
            copy->Date.reset();
            copy->MessageId.reset();
        }
        // Copied, not moved, because the same pointer is returned to the caller below.
        box.Items.push_back(copy);
    } catch (const std::bad_alloc&) {
        return nullptr;  // nothing was changed yet
    }
    SetThreadMark(box);
    return copy;
}

// Slot indexes taken earlier no longer hold: in [A, null, B], B moves from 2 to 1. A list of
// nothing but null slots ends up empty and still returns true.
bool MailBoxCompact(MailBox& box) {
    if (box.Items.empty()) {
        // Swapping with a temporary also releases reserved room, which clear() would keep.
        MailSlots().swap(box.Items);
        return false;
    }
    std::erase(box.Items, nullptr);
    box.Items.shrink_to_fit();
    SetThreadMark(box);
    return true;
}

void MailBoxClear(MailBox& box) {
    // An item open in an edit window is also held by that window and lives on.
    MailSlots().swap(box.Items);
}

// Passing the returned index back as "after" walks through all matches. *no is left unwritten when
// none is found.
int MailBoxNextMarked(const MailBox& box, int after, MailMark mark, int* no) {
    for (std::size_t i = Start(after); i < box.Items.size(); ++i) {
        const MailItem* item = box.Items[i].get();
        if (item && item->mark == mark) {
            if (no) *no = item->serverNumber;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// With marked items of account 3 in slot 0 and account 2 in slot 2, and after = -1, asking for 2
// returns slot 2. Asking for 4 returns slot 0 and sets *account to 3.
int MailBoxNextToSend(const MailBoxTable& table, const MailBox& outbox, int after, int* account) {
    int first = -1, firstAccount = -1;
    for (std::size_t i = Start(after); i < outbox.Items.size(); ++i) {
        const MailItem* item = outbox.Items[i].get();
        if (!item || item->mark != MailMark::Send) continue;
        if (!account) return static_cast<int>(i);
        const int its = AccountOf(table, *item);
        if (*account == -1 || its == *account) {
            *account = its;
            return static_cast<int>(i);
        }
        if (first < 0) {
            first = static_cast<int>(i);
            firstAccount = its;
        }
    }
    // With nothing left to send this writes -1, which a later call would read as "any account".
    if (account) *account = firstAccount;
    return first;
}

int MailBoxNextToSendFor(const MailBoxTable& table, const MailBox& outbox, int after, int account) {
    // Items whose box name is absent or unknown also resolve to -1 and would otherwise match.
    if (account == -1) return -1;
    for (std::size_t i = Start(after); i < outbox.Items.size(); ++i) {
        const MailItem* item = outbox.Items[i].get();
        if (item && item->mark == MailMark::Send && AccountOf(table, *item) == account) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int MailBoxFindByNo(const MailBox& box, int no) {
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        if (box.Items[i] && box.Items[i]->serverNumber == no) return static_cast<int>(i);
    }
    return -1;
}

bool MailBoxContains(const MailBox& box, const MailItem* item) {
    // Empty slots hold null, so a null argument would otherwise be found in them.
    if (!item) return false;
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        if (box.Items[i].get() == item) return true;
    }
    return false;
}

int MailBoxFindById(const MailBox& box, const std::optional<std::u16string>& identity, std::size_t before) {
    if (!identity) return -1;
    const std::size_t last = std::min(before, box.Items.size());
    // Testing before decrementing lets the unsigned index stop after slot 0; before = 3 visits 2,
    // 1, 0.
    for (std::size_t i = last; i-- > 0;) {
        const MailItem* item = box.Items[i].get();
        if (item && item->MessageId && *item->MessageId == *identity) return static_cast<int>(i);
    }
    return -1;
}

int MailBoxCountUnread(const MailBox& box) {
    int n = 0;
    for (std::size_t i = 0; i < box.Items.size(); ++i) n += box.Items[i] && box.Items[i]->status == MailStatus::Unread;
    return n;
}

int MailBoxCountNew(const MailBox& box) {
    int n = 0;
    for (std::size_t i = 0; i < box.Items.size(); ++i) n += box.Items[i] && box.Items[i]->isNew == 1;
    return n;
}

}  // namespace rorur
