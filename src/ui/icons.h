// The program's pictures: the desktop theme's icon where the theme has one,
// else our own SVG drawing (data/icons, compiled in as ":/icons/NAME.svg").
// Toolbar and menu pictures take the theme first so that Rorur fits the
// desktop; the list states and the tray use our own set, whose colours carry
// the mail state.
#pragma once

#include <QIcon>
#include <QString>
#include <vector>

#include "core/desktop_notification.h"

namespace rorur {

enum class IconId {
    Program,
    TrayIdle,
    TrayBusy,
    TrayNewMail,
    CheckAccount,
    CheckAll,
    UpdateAccount,
    UpdateAll,
    SendOutbox,
    NewMessage,
    Reply,
    ReplyAll,
    Forward,
    Delete,
    MarkDownload,
    MarkDelete,
    Unmark,
    Stop,
    AddressBook,
    Settings,
    Find,
    SaveBox,
    OpenMail,
    Attachment,
    DialUpConnect,
    DialUpDisconnect,
};

// The theme's icon when it has one of the names listed for `id`, else ours.
QIcon Icon(IconId id);
// Our own drawing only.
QIcon OwnIcon(IconId id);
// The resource path of our drawing (":/icons/check.svg").
QString OwnIconPath(IconId id);
// Every id, in declaration order (for the gallery and the tests).
const std::vector<IconId>& AllIconIds();

}  // namespace rorur
