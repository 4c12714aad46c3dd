/*
 * Turns the new-mail state of the mailbox table into one notice. A pass over the accounts collects
 * names, counts and body lines; the summary then comes from their total.
 */
#include "core/new_mail_notice.h"

#include <string>

namespace rorur {
namespace {

std::u16string Number(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

NewMailNotice NewMailNoticeFor(const MailBoxTable& table) {
    NewMailNotice notice;
    for (int i = kFirstAccountIndex; i < table.Count(); ++i) {
        const MailBox& box = table[i];
        if (!box.NewMail) continue;
        int count = 0;
        for (std::size_t k = 0; k < box.Items.size(); ++k) {
            const auto& item = box.Items[k];
            // A null item is skipped by the && before it is dereferenced.
            count += item && item->isNew == 1;
        }
        if (count == 0) continue;
        std::u16string name = box.Name && !box.Name->empty() ? *box.Name : u"Untitled";
        if (!notice.body.empty()) notice.body += u'\n';
        // Counts of 1 and 3 give two lines, "A: 1 new message" and "B: 3 new messages", and a
        // summary that says 4 messages.
        notice.body += name + u": " + Number(count) + (count == 1 ? u" new message" : u" new messages");
        notice.accounts.push_back({i, std::move(name), count});
    }
    // Without such an account `first` stays -1 and both texts stay empty.
    if (notice.accounts.empty()) return notice;
    notice.first = notice.accounts.front().index;
    int total = 0;
    for (const auto& account : notice.accounts) total += account.count;
    notice.summary =
        total == 1 ? std::u16string(u"New mail has arrived") : u"New mail has arrived: " + Number(total) + u" messages";
    return notice;
}

}  // namespace rorur
