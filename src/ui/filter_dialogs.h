// The "Filter" page of "Account Settings", which lists an account's rules in
// evaluation order, and the "Filter item" dialog, which edits one rule.
#pragma once

#include <QDialog>
#include <QString>

#include "store/mailbox.h"

#include "ui/settings_sheet.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace rorur {

// The texts of the actions, in FILTER_... order; any other number shows as
// "Not download", and a text that is none of them reads as FILTER_NOT_DOWNLOAD.
QString FilterActionText(int action);
int FilterActionFromText(const QString& text);

// How the dialog shows a content pattern: as it is stored, or as a text
// found anywhere in the header value (stored with "*" on both sides).
enum class ContentMatch { Pattern, Contains };

// The stored pattern for what the dialog shows, and back: a pattern "*x*"
// with some x shows as "contains" x; any other as itself.
QString ContentPattern(ContentMatch match, const QString& text);
ContentMatch ContentMatchOf(const QString& pattern, QString& text);

// The list's columns.
enum FilterColumn : int {
    FILTER_COLUMN_STATUS,
    FILTER_COLUMN_ACTION,
    FILTER_COLUMN_ITEM1,
    FILTER_COLUMN_CONTENT1,
    FILTER_COLUMN_ITEM2,
    FILTER_COLUMN_CONTENT2,
    FILTER_COLUMN_COUNT
};

SettingsPage* MakeFilterPage(MailBox& box);

// Edits the row `row` of the page's list, or appends one for -1.
class FilterItemDialog final : public QDialog {
    Q_OBJECT
public:
    FilterItemDialog(QTreeWidget* list, int row, QWidget* parent);
    void accept() override;

    QCheckBox* Enable() const { return enable_; }
    QComboBox* Action() const { return action_; }
    QComboBox* Item1() const { return item1_; }
    QComboBox* Item2() const { return item2_; }
    QLineEdit* Content1() const { return content1_; }
    QLineEdit* Content2() const { return content2_; }
    QComboBox* Match1() const { return match1_; }
    QComboBox* Match2() const { return match2_; }

private:
    QTreeWidget* list_;
    int row_;
    QCheckBox* enable_;
    QComboBox* action_;
    QComboBox* item1_;
    QComboBox* item2_;
    QLineEdit* content1_;
    QLineEdit* content2_;
    QComboBox* match1_;
    QComboBox* match2_;
};

}  // namespace rorur
