// Helpers of the settings sheet tests: setting a page's control by its key,
// and reading what a save wrote to "Zavo.ini".
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "core/profile.h"
#include "core/settings_io.h"

#include "ui/qt_text.h"
#include "ui/settings_sheet.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace rorur::testing_support {

// Sets a control the way a user would: a check box or radio button to
// "1"/"0", an edit to the text, a choice to the entry with that text.
inline bool SetControl(QWidget* widget, const QString& value) {
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        check->setChecked(value == QLatin1String("1"));
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        radio->setChecked(value == QLatin1String("1"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        text->setPlainText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const int at = combo->findText(value);
        if (at < 0 && !combo->isEditable()) return false;
        if (at >= 0) combo->setCurrentIndex(at);
        else combo->setEditText(value);
    } else {
        return false;
    }
    return true;
}

// The control of `page` that edits `key`; a test without it cannot go on.
inline QWidget* ControlOf(const SettingsPage* page, const QString& key) {
    if (page)
        for (const PageField& f : page->Fields())
            if (f.key == key && f.widget) return f.widget;
    std::fprintf(stderr, "no control for %s\n", key.toUtf8().constData());
    std::abort();
}

// The control as the widget type it must be.
template <typename W>
W* ControlAs(const SettingsPage* page, const QString& key) {
    auto* w = qobject_cast<W*>(ControlOf(page, key));
    if (!w) {
        std::fprintf(stderr, "control for %s has another type\n", key.toUtf8().constData());
        std::abort();
    }
    return w;
}

// Every key the built pages of `sheet` edit (every page is built).
inline std::set<std::string> SheetKeys(SettingsSheet& sheet) {
    std::set<std::string> keys;
    for (int p = 0; p < sheet.PageCount(); ++p)
        for (const PageField& f : sheet.Page(p)->Fields()) keys.insert(f.key.toStdString());
    return keys;
}

// The keys of one section of the profile in `dir`.
inline std::set<std::string> SectionKeys(const std::filesystem::path& dir, std::u16string_view section) {
    ProfileFile profile;
    ProfileRead(profile, ProfilePath(dir));
    std::set<std::string> keys;
    for (const ProfileSection& s : profile.sections)
        if (s.name == section)
            for (const ProfileKey& k : s.keys)
                if (!k.isComment) keys.insert(QString::fromStdU16String(k.name).toStdString());
    return keys;
}

inline QString StoredValue(const std::filesystem::path& dir, std::u16string_view section, const QString& key) {
    ProfileFile profile;
    ProfileRead(profile, ProfilePath(dir));
    return Q(ProfileGetString(profile, section, W16(key), u"<absent>", 4096));
}

}  // namespace rorur::testing_support

#include <QApplication>
#include <QTimer>
#include <functional>

namespace rorur::testing_support {

// Runs `work` on the next modal window of type W once it is open (and shown
// modal), then closes it with OK (QDialog::accept). Other modal windows are
// left alone.
template <typename W>
void WhenModalOpens(std::function<void(W&)> work) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, work] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window) return;
        poll->stop();
        poll->deleteLater();
        work(*window);
        window->accept();
    });
    poll->start();
}

}  // namespace rorur::testing_support
