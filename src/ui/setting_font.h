// The fonts the settings name (FontName/FontSize for the view and edit
// windows' text, LvFontName/LvFontSize for the list and the summaries).
#pragma once

#include <QFont>
#include <string>

namespace rorur {

// `base` in the face `name` (when it is installed) and `size` points. An
// empty name is the desktop's choice: `base` as it is, its size too; a
// missing face, or a size of 0, keeps base's.
QFont SettingFont(const std::u16string& name, int size, const QFont& base);

}  // namespace rorur
