/*
 * Shows an account's filter rules as rows of text and turns the rows back into Filter objects.
 * While the page is open the list's cells are the working copy: moving, deleting and the item
 * dialog change rows, and box_.Filters is untouched until Store() rebuilds it from them. Each cell
 * therefore has to translate back to the value it came from, which the action, status and content
 * helpers do in pairs. The item dialog gets the list and a row number and, once accepted, writes
 * the cells itself.
 */
#include "ui/filter_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "ui/qt_text.h"

namespace rorur {
namespace {

// The index is the action number, so the order must follow the FILTER_... constants. The same
// texts are compared to read an action back from its cell, so they must stay distinct.
const char* const kActionTexts[] = {
    "Not download", "Download", "Mark for download", "Mark for deletion", "Mark as read", "Copy to Savebox",
};
constexpr int kActionCount = static_cast<int>(std::size(kActionTexts));

// Suggestions for the header boxes. The boxes are editable, so a rule may name a header that is
// not listed here.
const char* const kHeaderNames[] = {
    "From:", "To:",       "Cc:",     "Subject:",  "Organization:", "Reply-To:", "Comments:",  "Content-Type:",
    "Date:", "Keywords:", "Sender:", "X-Mailer:", "X-Priority:",   "X-Sender:", "X-ML-Name:",
};

// The status cell holds one of these two texts, and Store() and the dialog compare against kUse to
// get the flag back.
const QString kUse = QStringLiteral("Use");
const QString kUnused = QStringLiteral("Unused");

// A column is as wide as the widest of its title and `sample`, or `chars`
// average characters of the list's font.
struct ColumnTitle {
    const char* title;
    // May be null for a column of free text, whose width then comes from `chars`.
    const char* sample;
    int chars;
};
// In FilterColumn order, because the page sets title and width by that index. The samples stand
// for the longest texts of their columns; the content columns have no longest text and ask for 18
// characters instead.
constexpr ColumnTitle kColumns[FILTER_COLUMN_COUNT] = {
    {"Status", "Unused", 0},    {"Action", "Mark for download", 0}, {"Item 1", "Organization:", 0},
    {"Content 1", nullptr, 18}, {"Item 2", "Organization:", 0},     {"Content 2", nullptr, 18},
};

int ColumnWidth(const QTreeWidget* list, const ColumnTitle& column) {
    // Room for the cell's margins on both sides.
    constexpr int kMarginChars = 2;
    const QFontMetrics metrics = list->fontMetrics();
    const int chars = metrics.averageCharWidth();
    // With an average character width of 7, "Content 1" asks for 18 * 7 = 126 pixels; unless the
    // title is wider, the margin of 2 * 7 makes the column 140.
    int text = std::max(metrics.horizontalAdvance(QString::fromLatin1(column.title)), column.chars * chars);
    if (column.sample) text = std::max(text, metrics.horizontalAdvance(QString::fromLatin1(column.sample)));
    return text + kMarginChars * chars;
}

QComboBox* HeaderChoice(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    // Pressing Enter after typing a header of one's own must not add it to the drop-down list.
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const char* name : kHeaderNames) box->addItem(QString::fromLatin1(name));
    box->lineEdit()->setMaxLength(kSettingEditLimit);
    return box;
}

// Applies the edit fields' length limit to text on its way to a cell or to the mailbox, since
// cells loaded from a rule did not pass through those fields.
QString Cut(const QString& text) { return text.left(kSettingEditLimit); }

// The choices of a content row, in ContentMatch order.
const char* const kMatchTexts[] = {"matches", "contains"};

const char kMatchHint[] =
    "\"matches\" compares the content with the whole header value: * stands for any text, ? for one "
    "character, and letters A to Z match in either case. \"contains\" finds the text anywhere in the value. "
    "An empty content matches every mail.";

const QChar kAnyText = u'*';

// The entry's index is cast to ContentMatch and back, so the box must keep exactly the entries of
// kMatchTexts in their order.
QComboBox* MatchChoice(QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const char* text : kMatchTexts) box->addItem(QString::fromLatin1(text));
    return box;
}

QLineEdit* ContentEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(kSettingEditLimit);
    // Room for a typical address or subject pattern.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 36);
    return edit;
}

// ContentMatchOf() fills `text` while it picks the choice, so the field is set after that call.
// The pattern "*news*" shows as "contains" with "news" in the field.
void ShowContent(const QString& pattern, QComboBox* match, QLineEdit* edit) {
    QString text;
    match->setCurrentIndex(static_cast<int>(ContentMatchOf(pattern, text)));
    edit->setText(text);
}

// The reverse of ShowContent(): "contains" with "news" gives "*news*" again.
QString StoredContent(const QComboBox* match, const QLineEdit* edit) {
    return ContentPattern(static_cast<ContentMatch>(match->currentIndex()), edit->text());
}

// Makes `row` the one selected row and brings it into view. A null row leaves nothing selected,
// which Delete() relies on when the list becomes empty.
void SelectOnly(QTreeWidget* list, QTreeWidgetItem* row) {
    list->clearSelection();
    if (!row) return;
    list->setCurrentItem(row);
    row->setSelected(true);
    list->scrollToItem(row);
}

// Keeps a reference to the mailbox, which must outlive the page. The callbacks given to AddField()
// at the end of the constructor are the places that write to it.
class FilterPage final : public SettingsPage {
public:
    explicit FilterPage(MailBox& box);

private:
    void Store();
    void Move(bool up);
    void Edit(int row);
    void Delete();
    int SelectedRow() const;

    MailBox& box_;
    QCheckBox* enable_;
    QTreeWidget* list_;
};

FilterPage::FilterPage(MailBox& box) : box_(box) {
    auto* layout = new QVBoxLayout(this);
    enable_ = new QCheckBox(QStringLiteral("Enable filter"), this);
    enable_->setChecked(box.filtersOn);
    layout->addWidget(enable_);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("filterList"));
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    QStringList titles;
    for (const ColumnTitle& c : kColumns) titles << QString::fromLatin1(c.title);
    list_->setHeaderLabels(titles);
    for (int c = 0; c < FILTER_COLUMN_COUNT; ++c) list_->setColumnWidth(c, ColumnWidth(list_, kColumns[c]));
    for (const auto& filter : box.Filters) {
        // Null entries get no row, so a row number is a position in the list and not necessarily
        // an index into box.Filters.
        if (!filter) continue;
        auto* row = new QTreeWidgetItem(list_);
        // Any Enable value other than 1 shows as unused, and Store() then writes it as 0.
        row->setText(FILTER_COLUMN_STATUS, filter->Enable == 1 ? kUse : kUnused);
        row->setText(FILTER_COLUMN_ACTION, FilterActionText(filter->Action));
        row->setText(FILTER_COLUMN_ITEM1, Q(filter->Header1));
        row->setText(FILTER_COLUMN_CONTENT1, Q(filter->Content1));
        row->setText(FILTER_COLUMN_ITEM2, Q(filter->Header2));
        row->setText(FILTER_COLUMN_CONTENT2, Q(filter->Content2));
    }
    layout->addWidget(list_, 1);

    // The list and its five buttons follow "Enable filter".
    std::vector<QWidget*> followers{list_};
    auto* buttons = new QHBoxLayout;
    // Takes `followers` by reference to add each button to it, which is fine because this lambda
    // is used within the constructor alone.
    auto button = [this, buttons, &followers](const char* name, const char* text, auto slot) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Inside a dialog a push button is auto-default, so Enter could press one of these instead
        // of the dialog's own button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        followers.push_back(b);
    };
    button("up", "^", [this] { Move(true); });
    button("down", "v", [this] { Move(false); });
    buttons->addStretch(1);
    // Row -1 makes the dialog append a new rule.
    button("add", "Add", [this] { Edit(-1); });
    button("edit", "Edit", [this] {
        if (SelectedRow() >= 0) Edit(SelectedRow());
    });
    button("delete", "Delete", [this] { Delete(); });
    layout->addLayout(buttons);
    // Copies the vector, since the connection below outlives the constructor. The copy has to be
    // made after the last button is added; a button created later would not be switched.
    auto follow = [followers](bool on) {
        for (QWidget* w : followers) w->setEnabled(on);
    };
    // The check box was set before the connection exists, so the initial state is applied by hand.
    follow(enable_->isChecked());
    connect(enable_, &QCheckBox::toggled, this, follow);
    connect(list_, &QTreeWidget::itemActivated, this, [this] {
        if (SelectedRow() >= 0) Edit(SelectedRow());
    });
    // The widget context limits the Delete key to the list while it has the focus, so the key
    // keeps its normal meaning in other fields.
    auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), list_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, [this] { Delete(); });

    AddField(QStringLiteral("FilterEnable"), enable_, [this] { box_.filtersOn = enable_->isChecked(); });
    AddField(QStringLiteral("FILTER-%d_%s"), list_, [this] { Store(); });
}

// Several rows can be selected; the topmost one counts. Returns -1 when none is selected.
int FilterPage::SelectedRow() const {
    for (int r = 0; r < list_->topLevelItemCount(); ++r)
        if (list_->topLevelItem(r)->isSelected()) return r;
    return -1;
}

void FilterPage::Move(bool up) {
    const int row = SelectedRow();
    const int to = up ? row - 1 : row + 1;
    // With no selection `row` is -1 and moving down gives `to` = 0, a valid position, so `row`
    // needs its own check. The first row cannot go up nor the last one down.
    if (row < 0 || to < 0 || to >= list_->topLevelItemCount()) return;
    // Taking the item out hands its ownership to this method until it is inserted again. `to`
    // still fits after the removal: moving row 1 of 3 down takes it out, leaves two rows and
    // inserts at 2, the end.
    QTreeWidgetItem* item = list_->takeTopLevelItem(row);
    list_->insertTopLevelItem(to, item);
    SelectOnly(list_, item);
}

// The result of exec() is not needed: accept() has already changed the list, and a cancelled
// dialog has not touched it.
void FilterPage::Edit(int row) {
    FilterItemDialog dialog(list_, row, this);
    dialog.exec();
}

void FilterPage::Delete() {
    const int row = SelectedRow();
    if (row < 0) return;
    if (QMessageBox::question(this, QStringLiteral("Delete"), QStringLiteral("Delete it?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // A taken item no longer belongs to the list, so it is deleted here.
    delete list_->takeTopLevelItem(row);
    // Selects the row that moved up into the gap, or the new last one. Deleting row 2 of 3 leaves
    // two rows, so row 1 is selected; deleting the sole row asks for item -1, which is null.
    SelectOnly(list_, list_->topLevelItem(row < list_->topLevelItemCount() ? row : row - 1));
    if (list_->topLevelItemCount() == 0) list_->clearSelection();
}

// Replaces all rules by the rows in their displayed order, so the order on screen becomes the
// order in the mailbox.
void FilterPage::Store() {
    box_.Filters.clear();
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = list_->topLevelItem(r);
        auto filter = std::make_unique<Filter>();
        filter->Enable = row->text(FILTER_COLUMN_STATUS) == kUse ? 1 : 0;
        // An action number outside the table was shown as "Not download" and is stored as
        // FILTER_NOT_DOWNLOAD from here on.
        filter->Action = FilterActionFromText(row->text(FILTER_COLUMN_ACTION));
        filter->Header1 = W16(Cut(row->text(FILTER_COLUMN_ITEM1)));
        filter->Content1 = W16(Cut(row->text(FILTER_COLUMN_CONTENT1)));
        filter->Header2 = W16(Cut(row->text(FILTER_COLUMN_ITEM2)));
        filter->Content2 = W16(Cut(row->text(FILTER_COLUMN_CONTENT2)));
        box_.Filters.push_back(std::move(filter));
    }
}

}  // namespace

QString FilterActionText(int action) {
    // The range check keeps a number such as -1 or 6 from indexing outside the six texts.
    return QString::fromLatin1(kActionTexts[action >= 0 && action < kActionCount ? action : FILTER_NOT_DOWNLOAD]);
}

int FilterActionFromText(const QString& text) {
    for (int a = 0; a < kActionCount; ++a)
        if (text == QLatin1String(kActionTexts[a])) return a;
    return FILTER_NOT_DOWNLOAD;
}

SettingsPage* MakeFilterPage(MailBox& box) { return new FilterPage(box); }

QString ContentPattern(ContentMatch match, const QString& text) {
    // An empty text stays empty, because the empty pattern is the one that matches every mail;
    // wrapping it would store "**".
    if (match == ContentMatch::Pattern || text.isEmpty()) return text;
    return kAnyText + text + kAnyText;
}

ContentMatch ContentMatchOf(const QString& pattern, QString& text) {
    // The size must exceed 2 so that something is left between the stars: "**" stays a pattern as
    // it is. Stars further inside do not matter: "*a*b*" shows as "contains" with "a*b" and is
    // stored as "*a*b*" again.
    const bool around = pattern.size() > 2 && pattern.front() == kAnyText && pattern.back() == kAnyText;
    text = around ? pattern.mid(1, pattern.size() - 2) : pattern;
    return around ? ContentMatch::Contains : ContentMatch::Pattern;
}

// Fills its inputs from the cells of the row, not from a Filter, so it also shows changes that are
// not in the mailbox yet. The list must outlive the dialog.
FilterItemDialog::FilterItemDialog(QTreeWidget* list, int row, QWidget* parent)
    : QDialog(parent), list_(list), row_(row) {
    setWindowTitle(QStringLiteral("Filter item"));
    auto* layout = new QVBoxLayout(this);
    enable_ = new QCheckBox(QStringLiteral("Enable filter item"), this);
    layout->addWidget(enable_);
    action_ = new QComboBox(this);
    for (const char* text : kActionTexts) action_->addItem(QString::fromLatin1(text));
    item1_ = HeaderChoice(this);
    item2_ = HeaderChoice(this);
    match1_ = MatchChoice(this);
    match2_ = MatchChoice(this);
    content1_ = ContentEdit(this);
    content2_ = ContentEdit(this);

    // One row per input; a content row holds its match choice and the text.
    auto* grid = new QGridLayout;
    grid->setColumnStretch(2, 1);
    auto addRow = [this, grid](const char* label, QWidget* first, QWidget* second) {
        // A new grid layout already counts one row, so the first input lands in row 1 and row 0
        // stays empty.
        const int at = grid->rowCount();
        auto* text = new QLabel(QString::fromLatin1(label), this);
        text->setBuddy(first);
        grid->addWidget(text, at, 0);
        if (second) {
            grid->addWidget(first, at, 1);
            grid->addWidget(second, at, 2);
        } else {
            grid->addWidget(first, at, 1, 1, 2);
        }
    };
    addRow("Action:", action_, nullptr);
    // Setting a height for the row after the last one makes the grid count it, so the next
    // addRow() goes below this gap: the action is in row 1, the gap in 2 and Item1 in 3.
    grid->setRowMinimumHeight(grid->rowCount(), fontMetrics().height() / 2);
    addRow("Item1:", item1_, nullptr);
    addRow("Content1:", match1_, content1_);
    grid->setRowMinimumHeight(grid->rowCount(), fontMetrics().height() / 2);
    addRow("Item2:", item2_, nullptr);
    addRow("Content2:", match2_, content2_);
    layout->addLayout(grid);

    auto* hint = new QLabel(QString::fromLatin1(kMatchHint), this);
    hint->setObjectName(QStringLiteral("matchHint"));
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(hint);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    const QTreeWidgetItem* item = row >= 0 ? list->topLevelItem(row) : nullptr;
    if (!item) {
        // A row number that the list does not have also ends up as -1, so accept() appends instead
        // of looking up a missing row.
        row_ = -1;
        enable_->setChecked(true);
        // A filled combo box starts on its first entry; index -1 empties the field, so that the
        // user has to choose or type a header.
        item1_->setCurrentIndex(-1);
        item2_->setCurrentIndex(-1);
    } else {
        enable_->setChecked(item->text(FILTER_COLUMN_STATUS) == kUse);
        action_->setCurrentIndex(FilterActionFromText(item->text(FILTER_COLUMN_ACTION)));
        item1_->setEditText(item->text(FILTER_COLUMN_ITEM1));
        ShowContent(item->text(FILTER_COLUMN_CONTENT1), match1_, content1_);
        item2_->setEditText(item->text(FILTER_COLUMN_ITEM2));
        ShowContent(item->text(FILTER_COLUMN_CONTENT2), match2_, content2_);
    }
    // Switching the rule off greys the inputs out but keeps their contents, and accept() stores
    // them all the same.
    auto follow = [this] {
        for (QWidget* w :
             std::initializer_list<QWidget*>{action_, item1_, item2_, match1_, match2_, content1_, content2_})
            w->setEnabled(enable_->isChecked());
    };
    follow();
    connect(enable_, &QCheckBox::toggled, this, follow);
}

void FilterItemDialog::accept() {
    const QString item1 = Cut(item1_->currentText());
    // Checked before any row is created, so a refused OK leaves no blank row in the list. It
    // applies to an unused rule as well; Item 2 may stay empty.
    if (item1.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Item 1 not set"));
        return;
    }
    // Constructing the item with the list as parent appends it at the end, as the last rule.
    QTreeWidgetItem* row = row_ >= 0 ? list_->topLevelItem(row_) : new QTreeWidgetItem(list_);
    row->setText(FILTER_COLUMN_STATUS, enable_->isChecked() ? kUse : kUnused);
    row->setText(FILTER_COLUMN_ACTION, action_->currentText());
    row->setText(FILTER_COLUMN_ITEM1, item1);
    row->setText(FILTER_COLUMN_CONTENT1, Cut(StoredContent(match1_, content1_)));
    row->setText(FILTER_COLUMN_ITEM2, Cut(item2_->currentText()));
    row->setText(FILTER_COLUMN_CONTENT2, Cut(StoredContent(match2_, content2_)));
    SelectOnly(list_, row);
    QDialog::accept();
}

}  // namespace rorur
