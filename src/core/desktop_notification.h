// The new-mail notice of the batch program as a desktop notification, sent to
// org.freedesktop.Notifications on the user's session bus (sd-bus). The window
// has its own notifier with a "Show" action; this one only informs.
#pragma once

#include "core/new_mail_notice.h"

namespace rorur {

// The application id: the .desktop file's name, the installed icon's theme
// name and the notifications' "desktop-entry" hint.
inline constexpr const char* kAppId = "org.rorur.Rorur";

// Sends `notice` when it names an account; false when there was nothing to
// say, no session bus, or no notification service answered.
bool NotifyDesktop(const NewMailNotice& notice);

}  // namespace rorur
