// The desktop notification of new mail: which accounts got how many mails,
// and its texts. The window system shows it (replacing the previous one);
// its "Show" action brings the window up on `first`.
#pragma once

#include <string>
#include <vector>

#include "store/mailbox.h"

namespace rorur {

struct NewMailAccount {
    int index = -1;  // in the mailbox table
    std::u16string name;
    int count = 0;  // mails still marked new: arrived since the user last looked
};

struct NewMailNotice {
    std::vector<NewMailAccount> accounts;
    int first = -1;  // the account the "Show" action opens
    std::u16string summary;
    std::u16string body;  // one line per account, "Name: N new messages"
};

// The accounts of `table` that got new mail in the last check; empty
// `accounts` when none did.
NewMailNotice NewMailNoticeFor(const MailBoxTable& table);

}  // namespace rorur
