// Mail items as a busy work account holds them, for the benchmarks of the
// mailbox files and the mail list: realistic headers and a 40-line body.
#pragma once

#include <string>

#include "store/mail_item.h"

namespace rorur::bench {

// The decimal digits of n >= 0.
std::u16string Digits(int n);
// Item `i` of such a mailbox (unread, downloaded, numbered i + 1).
MailItemPtr RealisticItem(int i);

}  // namespace rorur::bench
