// The Find dialog of the view window: the text to search for and the three
// search settings (match case, all mails of the box, the subject too).
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;

namespace rorur {

struct Settings;

class FindDialog final : public QDialog {
    Q_OBJECT
public:
    // Starts with `findText` and the settings; OK writes them back.
    FindDialog(std::optional<std::u16string>& findText, Settings& settings, QWidget* parent = nullptr);

    void accept() override;

private:
    void UpdateSubjectBox();

    std::optional<std::u16string>& findText_;
    Settings& settings_;
    QLineEdit* text_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* allMails_ = nullptr;
    QCheckBox* subject_ = nullptr;
};

}  // namespace rorur
