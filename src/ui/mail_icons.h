// The pictures of the mail list: one per mail state, with a mark for new mail.
#pragma once

#include <QIcon>

namespace rorur {

QIcon MailIcon(int mark, bool isNew);
QIcon AppIcon();

}  // namespace rorur
