#include "ui/setting_font.h"

#include <QFontDatabase>

#include "ui/qt_text.h"

namespace rorur {

QFont SettingFont(const std::u16string& name, int size, const QFont& base) {
    QFont font = base;
    if (name.empty()) return font;  // the desktop's font, its size too
    // Asked for a face it does not have, the font system answers with its
    // default face rather than the next family: only an installed face is set.
    if (QFontDatabase::hasFamily(Q(name))) font.setFamily(Q(name));
    if (size > 0) font.setPointSize(size);
    return font;
}

}  // namespace rorur
