// The pictures of the mail list (one per mail state, with a mark for new
// mail), the tray's three pictures and the program's icon.
#pragma once

#include <QIcon>
#include <QString>

#include "store/mail_item.h"

#include "core/host.h"
#include "core/mail_list_rules.h"

namespace rorur {

QIcon MailIcon(MailMark mark, bool isNew);
QIcon TrayIcon(TrayPicture picture);
QIcon AppIcon();
// The resource path of the list picture of `mark` (":/icons/mail-read.svg").
QString MailIconPath(MailMark mark);
// The resource path of a state picture; empty for MailStatePicture::None.
QString MailStatePicturePath(MailStatePicture picture);

// The picture of a row of the mail list: the mark's picture (with the
// new-mail dot) and, beside it, the attachment and priority picture. It is
// twice as wide as high (MailRowIconSize) and drawn from the SVGs at the
// size and pixel ratio it is painted at; a ghosted row is drawn faded.
QIcon MailRowIcon(MailMark mark, bool isNew, MailStatePicture state, bool ghosted);
// The size of that picture for list icons of `side` pixels.
QSize MailRowIconSize(int side);

}  // namespace rorur
