// "Global Options": the sheet that edits the settings of the profile
// section GENERAL. Its pages "Recv", "Send", "Reply", "Check", "Dial-up" and
// "Other", then "Display", "Programs" and "Advanced" for the settings the
// device kept in the profile alone (fonts, dates, the time zone, the external
// programs, the connection and character set details).
#pragma once

#include <QFont>
#include <memory>

#include "store/settings.h"

#include "ui/settings_sheet.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace rorur {

std::unique_ptr<SettingsSheet> MakeGlobalOptionsSheet(Settings& settings, QWidget* parent);

SettingsPage* MakeRecvPage(Settings& s);
SettingsPage* MakeSendPage(Settings& s);
SettingsPage* MakeReplyPage(Settings& s);
SettingsPage* MakeCheckPage(Settings& s);
SettingsPage* MakeDialUpPage(Settings& s);
SettingsPage* MakeOtherPage(Settings& s);
SettingsPage* MakeDisplayPage(Settings& s);
SettingsPage* MakeProgramsPage(Settings& s);
SettingsPage* MakeAdvancedPage(Settings& s);

// A font shown by its name and size, with "Font..." to pick another one and
// "Default" for the desktop's font (stored as an empty name).
class FontChooser final : public QWidget {
    Q_OBJECT
public:
    // An empty `face`: the desktop's font.
    FontChooser(const QString& face, int points, QWidget* parent);
    const QFont& Font() const { return font_; }
    bool DesktopDefault() const { return desktopDefault_; }
    void SetFont(const QFont& font);
    void UseDesktopDefault();
    QPushButton* DefaultButton() const { return default_; }

private:
    void Show();

    QFont font_;
    bool desktopDefault_ = false;
    QLabel* shown_;
    QPushButton* default_;
};

// A "..." button beside `edit` that picks a file into it.
QWidget* WithFilePicker(QLineEdit* edit, const QString& caption, const QString& filter);

}  // namespace rorur
