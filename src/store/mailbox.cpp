/*
 * Looks up and updates remembered dial-up entries, and manages the table of mailboxes. The table
 * starts with two local boxes, and removing or swapping refuses their indexes, so they stay at 0
 * and 1 while accounts move behind them.
 */
#include "store/mailbox.h"

#include "text/strings.h"

namespace rorur {

int RasInfoFind(const RasInfoList& list, std::u16string_view name) {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].RasEntry == name) return static_cast<int>(i);
    }
    return -1;
}

void RasInfoSet(RasInfoList& list, std::u16string_view name, std::u16string_view user, std::u16string_view password) {
    // The lookup never finds an empty name, so without this each call would append another entry.
    if (name.empty()) return;
    const int at = RasInfoFind(list, name);
    if (at >= 0) {
        list[static_cast<std::size_t>(at)].RasUser = user;
        list[static_cast<std::size_t>(at)].RasPass = password;
        return;
    }
    list.push_back(RasInfo{std::u16string(name), std::u16string(user), std::u16string(password)});
}

MailBoxTable::MailBoxTable() {
    for (int i = 0; i < kFirstAccountIndex; ++i) {
        auto box = std::make_unique<MailBox>();
        // Replaces the struct's default of 110, which is meant for accounts.
        box->Port = 0;
        box->SmtpPort = 0;
        boxes.push_back(std::move(box));
    }
}

// A box without a name never matches, not even an empty `name`.
int MailBoxFindByName(const MailBoxTable& table, std::u16string_view name) {
    for (int i = 0; i < table.Count(); ++i) {
        const auto& boxName = table[i].Name;
        if (boxName && StrEqualNoCase(*boxName, name)) return i;
    }
    return -1;
}

int MailBoxTableAdd(MailBoxTable& table) {
    table.boxes.push_back(std::make_unique<MailBox>());
    return table.Count() - 1;
}

void MailBoxNewAccountDefaults(MailBox& box) {
    box.Port = kNewAccountPopPort;
    box.PopSecurity = SECURITY_TLS;
    box.SmtpPort = kNewAccountSmtpPort;
    box.SmtpSecurity = SECURITY_STARTTLS;
}

int MailBoxTableAddNew(MailBoxTable& table) {
    const int index = MailBoxTableAdd(table);
    MailBoxNewAccountDefaults(table[index]);
    return index;
}

int MailBoxTableRemove(MailBoxTable& table, int index) {
    if (index < kFirstAccountIndex || index >= table.Count()) return -1;
    // Only the pointers shift, so references to other boxes stay valid, but every later account's
    // index drops by one. Removing index 2 returns 1, the Outbox.
    table.boxes.erase(table.boxes.begin() + index);
    return index - 1;
}

int MailBoxTableSwap(MailBoxTable& table, int index, bool up) {
    const int other = up ? index - 1 : index + 1;
    if (index < kFirstAccountIndex || index >= table.Count()) return index;
    // Keeps accounts from trading places with a local box: moving index 2 up gives other = 1, so 2
    // is returned unchanged.
    if (other < kFirstAccountIndex || other >= table.Count()) return index;
    std::swap(table.boxes[static_cast<std::size_t>(index)], table.boxes[static_cast<std::size_t>(other)]);
    return other;
}

}  // namespace rorur
