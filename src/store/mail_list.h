// Operations on a mailbox's list of items (MailBox::Items). Indexes are slot indexes from 0; "after" is a slot index,
// -1 to start at the first slot. Empty slots are skipped by every search. Every operation that adds or moves items sets
// the thread order mark (ThreadNext of the item in slot 0 becomes 0).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/mailbox.h"

namespace rorur {

// Reserves room for n slots (Items.capacity()), so that appends up to n do
// not reallocate; n no greater than the room there is changes nothing.
[[nodiscard]] bool MailBoxReserve(MailBox& box, std::size_t n);
// Puts `item` in the next slot; false, with the list unchanged, when memory runs out.
bool MailBoxAppend(MailBox& box, MailItemPtr item);
// How MailBoxAddCopy copies.
enum class CopyMode {
    Keep,      // a kept copy
    Outgoing,  // a new outgoing message: MailStatus::HeaderOnly, no Date, no MessageId
};

// Appends MailItemCopy(item); a copy without MailBoxName gets `name`.
// Null, with the list unchanged, on failure.
MailItemPtr MailBoxAddCopy(MailBox& box, const MailItem& item, const std::optional<std::u16string>& name,
                           CopyMode mode);
// Removes the empty slots, keeping the order; false when there are no slots.
bool MailBoxCompact(MailBox& box);
// Drops every item and the slots; an item open in an edit window lives on
// through the window's own reference.
void MailBoxClear(MailBox& box);

// The first item after `after` with that mark; its serverNumber goes to *no when given.
int MailBoxNextMarked(const MailBox& box, int after, MailMark mark, int* no = nullptr);
// The next item marked for sending. With `account` given, an item of that
// account (any item when *account is -1) is preferred, else the first one is
// taken; its account goes back through *account (-1 when there is none).
int MailBoxNextToSend(const MailBoxTable& table, const MailBox& outbox, int after, int* account);
// The next item marked for sending from `account`; -1 for account -1 or none.
int MailBoxNextToSendFor(const MailBoxTable& table, const MailBox& outbox, int after, int account);
int MailBoxFindByNo(const MailBox& box, int no);
// Whether a slot holds exactly this object.
bool MailBoxContains(const MailBox& box, const MailItem* item);
// The last item before slot `before` whose MessageId equals `identity` exactly;
// -1 when the identity is absent or none matches.
int MailBoxFindById(const MailBox& box, const std::optional<std::u16string>& identity, std::size_t before);
int MailBoxCountUnread(const MailBox& box);
int MailBoxCountNew(const MailBox& box);

}  // namespace rorur
