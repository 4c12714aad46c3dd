// The program's name and version, one text wherever it shows: the X-Mailer
// line of sent mail, "About" and the caption of the new-mail box.
#pragma once

#include <string_view>

namespace rorur {

inline constexpr std::u16string_view kProductNameAndVersion = u"Rorur Ver. 1.0.1.4 Beta 2";

}  // namespace rorur
