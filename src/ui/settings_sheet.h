// The two settings sheets share this frame: a modal dialog of tabbed pages
// without an Apply button. A page is built when it is first shown; OK copies
// every page that was built into its record, a page never shown changes
// nothing, and Cancel changes nothing. The sheet keeps one size whichever
// pages are visited: the one its largest page needs.
//
// A page builds its controls through the Add… helpers, which tie each control
// to one field of the edited record and to the profile key that field is
// stored under; Fields() lists them, so that tests can see which keys the
// pages reach.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace rorur {

// Edit controls of the settings accept at most this many characters.
inline constexpr int kSettingEditLimit = 254;

// One control of a page and the profile key it edits.
struct PageField {
    QString key;
    QWidget* widget = nullptr;
};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr) : QWidget(parent) {}

    const std::vector<PageField>& Fields() const { return fields_; }
    // Copies the controls into the record (the sheet's OK).
    virtual void Apply();

    // A check box: checked for 1.
    QCheckBox* AddCheck(const QString& key, const QString& text, int& field);
    QCheckBox* AddCheck(const QString& key, const QString& text, bool& field);
    // Digits only; read as an unsigned decimal number, anything else as 0.
    QLineEdit* AddNumber(const QString& key, int& field);
    QLineEdit* AddText(const QString& key, std::u16string& field, int maxLength = kSettingEditLimit);
    QLineEdit* AddText(const QString& key, std::optional<std::u16string>& field, int maxLength = kSettingEditLimit);
    // Hidden characters.
    QLineEdit* AddPassword(const QString& key, std::optional<std::u16string>& field);
    QPlainTextEdit* AddMultiLine(const QString& key, std::u16string& field);
    QPlainTextEdit* AddMultiLine(const QString& key, std::optional<std::u16string>& field);
    // A control of the page's own making; `store` runs on Apply.
    void AddField(const QString& key, QWidget* widget, std::function<void()> store);
    // Runs on Apply after the fields: what a page does beyond copying them.
    void OnApply(std::function<void()> step) { applySteps_.push_back(std::move(step)); }

private:
    std::vector<PageField> fields_;
    std::vector<std::function<void()>> stores_;
    std::vector<std::function<void()>> applySteps_;
};

// Makes `edit` wide enough, in its own font, for `chars` characters and for
// the text it holds (up to twice that).
void WidenForText(QLineEdit* edit, int chars);
// Keeps a number's edit as narrow as a few digits of its font (AddNumber's do).
void FitNumberField(QLineEdit* edit);

// The number an edit control holds (unsigned decimal; anything else 0).
int NumberFromText(const QString& text);
// Multi-line text as the record keeps it (CR LF line ends) and as shown.
std::u16string MultiLineStored(const QString& shown);
QString MultiLineShown(const std::u16string& stored);

class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    SettingsSheet(const QString& caption, QWidget* parent);

    // Pages in order; `make` builds the page when it is first shown.
    void AddPage(const QString& title, std::function<SettingsPage*()> make);
    int PageCount() const;
    // The page at `index`, built now when it was not yet (and shown).
    SettingsPage* Page(int index);
    // The page at `index` when it has been built, else null.
    SettingsPage* BuiltPage(int index) const;
    QTabWidget* Tabs() const { return tabs_; }

    // Applies every page that was built, in page order, then closes.
    void accept() override;
    // The first show sizes the sheet for its largest page.
    void setVisible(bool visible) override;

private:
    void Build(int index);
    void FitLargestPage();

    struct Slot {
        std::function<SettingsPage*()> make;
        SettingsPage* page = nullptr;
    };
    QTabWidget* tabs_;
    std::vector<Slot> slots_;
    bool fitted_ = false;
};

}  // namespace rorur
