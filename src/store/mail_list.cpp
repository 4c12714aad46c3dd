#include "store/mail_list.h"

#include <new>

namespace rorur {
namespace {

std::size_t Count(const MailBox& box) { return static_cast<std::size_t>(box.ItemCount); }

void SetThreadMark(MailBox& box) {
    if (!box.Items.empty() && box.Items[0]) box.Items[0]->threadNext = 0;
}

// The account of an Outbox item: the box named by its MailBoxName.
int AccountOf(const MailBoxTable& table, const MailItem& item) {
    return item.MailBoxName ? MailBoxFindByName(table, *item.MailBoxName) : -1;
}

std::size_t Start(int after) { return after < 0 ? 0 : static_cast<std::size_t>(after) + 1; }

}  // namespace

bool MailBoxReserve(MailBox& box, int n) {
    if (n <= box.ItemCount) {
        box.ItemCapacity = box.ItemCount;
        return true;
    }
    try {
        box.Items.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    box.ItemCapacity = n;
    return true;
}

bool MailBoxAppend(MailBox& box, MailItemPtr item) {
    const std::size_t at = Count(box);
    if (box.ItemCapacity <= box.ItemCount) {
        try {
            box.Items.resize(at + 1);  // one slot more; the vector amortises the memory
        } catch (const std::bad_alloc&) {
            return false;
        }
        box.ItemCapacity = box.ItemCount + 1;
    }
    box.Items[at] = std::move(item);
    ++box.ItemCount;
    SetThreadMark(box);
    return true;
}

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
        // Exactly ItemCount + 1 slots: reserved room beyond the items is given up.
        box.Items.resize(Count(box) + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;  // nothing was changed yet
    }
    box.Items.back() = copy;
    ++box.ItemCount;
    box.ItemCapacity = box.ItemCount;
    SetThreadMark(box);
    return copy;
}

bool MailBoxCompact(MailBox& box) {
    if (box.Items.empty()) {
        box.ItemCount = 0;
        box.ItemCapacity = 0;
        return false;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < Count(box); ++i) {
        if (box.Items[i]) box.Items[kept++] = std::move(box.Items[i]);
    }
    box.Items.resize(kept);
    box.Items.shrink_to_fit();
    box.ItemCount = static_cast<int>(kept);
    box.ItemCapacity = box.ItemCount;
    SetThreadMark(box);
    return true;
}

void MailBoxClear(MailBox& box) {
    MailItemFree(box.Items, 0, Count(box));
    MailSlots().swap(box.Items);
    box.ItemCount = 0;
    box.ItemCapacity = 0;
}

int MailBoxNextMarked(const MailBox& box, int after, MailMark mark, int* no) {
    for (std::size_t i = Start(after); i < Count(box); ++i) {
        const MailItem* item = box.Items[i].get();
        if (item && item->mark == mark) {
            if (no) *no = item->serverNumber;
            return static_cast<int>(i);
        }
    }
    return -1;
}

int MailBoxNextToSend(const MailBoxTable& table, const MailBox& outbox, int after, int* account) {
    int first = -1, firstAccount = -1;
    for (std::size_t i = Start(after); i < Count(outbox); ++i) {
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
    if (account) *account = firstAccount;
    return first;
}

int MailBoxNextToSendFor(const MailBoxTable& table, const MailBox& outbox, int after, int account) {
    if (account == -1) return -1;
    for (std::size_t i = Start(after); i < Count(outbox); ++i) {
        const MailItem* item = outbox.Items[i].get();
        if (item && item->mark == MailMark::Send && AccountOf(table, *item) == account) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int MailBoxFindByNo(const MailBox& box, int no) {
    for (std::size_t i = 0; i < Count(box); ++i) {
        if (box.Items[i] && box.Items[i]->serverNumber == no) return static_cast<int>(i);
    }
    return -1;
}

bool MailBoxContains(const MailBox& box, const MailItem* item) {
    if (!item) return false;
    for (std::size_t i = 0; i < Count(box); ++i) {
        if (box.Items[i].get() == item) return true;
    }
    return false;
}

int MailBoxFindById(const MailBox& box, const std::optional<std::u16string>& identity, int before) {
    if (!identity) return -1;
    const int last = before > box.ItemCount ? box.ItemCount : before;
    for (int i = last - 1; i >= 0; --i) {
        const MailItem* item = box.Items[static_cast<std::size_t>(i)].get();
        if (item && item->MessageId && *item->MessageId == *identity) return i;
    }
    return -1;
}

int MailBoxCountUnread(const MailBox& box) {
    int n = 0;
    for (std::size_t i = 0; i < Count(box); ++i) n += box.Items[i] && box.Items[i]->status == MailStatus::Unread;
    return n;
}

int MailBoxCountNew(const MailBox& box) {
    int n = 0;
    for (std::size_t i = 0; i < Count(box); ++i) n += box.Items[i] && box.Items[i]->isNew;
    return n;
}

}  // namespace rorur
