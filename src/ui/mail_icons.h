// The pictures of the mail list (one per mail state, with a mark for new
// mail), the tray's three pictures and the program's icon.
#pragma once

#include <QIcon>
#include <QString>

#include "core/host.h"

namespace rorur {

QIcon MailIcon(int mark, bool isNew);
QIcon TrayIcon(TrayPicture picture);
QIcon AppIcon();
// The resource path of the list picture of `mark` (":/icons/mail-read.svg").
QString MailIconPath(int mark);

}  // namespace rorur
