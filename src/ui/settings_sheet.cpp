/*
 * Binds the controls of tabbed pages to a record's fields and defers each write until OK. An Add
 * helper fills its control from a field and queues a lambda that later reads the control back into
 * that field; accept() runs those queues on the built pages. The sheet holds one slot per tab, and
 * Build() fills a slot when its tab becomes current or Page() asks for it. The queued lambdas
 * refer to the fields directly, so the record has to outlive the sheet's OK.
 */
#include "ui/settings_sheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <memory>

#include "ui/qt_text.h"

namespace rorur {

namespace {

// The width of `edit` with room for `textWidth` pixels of text.
int FieldWidth(const QLineEdit* edit, int textWidth) {
    // QLineEdit keeps this margin on each side of its text.
    constexpr int kTextMargin = 2;
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    // initFrom() copies only general widget state such as font and direction; the style also needs
    // the frame width to work out how much to add around the text.
    frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
    const QSize inside(textWidth + 2 * kTextMargin, edit->fontMetrics().height());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, inside, edit).width();
}

}  // namespace

// The text can raise the width only up to a cap. With an average of 7 pixels and 44 characters the
// base is 308: a text of 500 pixels gives 500, one of 1000 is held at 616. Only the minimum is
// set, so a layout may still stretch the edit.
void WidenForText(QLineEdit* edit, int chars) {
    const QFontMetrics metrics = edit->fontMetrics();
    const int wanted = metrics.averageCharWidth() * chars;
    const int text = std::min(metrics.horizontalAdvance(edit->text()), 2 * wanted);
    edit->setMinimumWidth(FieldWidth(edit, std::max(wanted, text)));
}

void FitNumberField(QLineEdit* edit) {
    // Ports, counts, minutes: a few digits are enough to show.
    constexpr int kShownDigits = 8;
    // Limits the width, not the input: longer numbers can still be typed and scroll inside the
    // edit.
    edit->setMaximumWidth(FieldWidth(edit, edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kShownDigits));
}

int NumberFromText(const QString& text) {
    bool ok = false;
    // Parsed in 64 bits so that a number above the int range is still read and can then be
    // clamped: 3000000000 becomes 2147483647. Empty text fails the conversion and gives 0.
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok) return 0;
    return value > static_cast<qulonglong>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

std::u16string MultiLineStored(const QString& shown) {
    QString text = shown;
    // Existing CRs go first, or a CR LF in the input would turn into CR CR LF. "a\r\nb" becomes
    // "a\nb" and then "a\r\nb" again.
    text.remove(u'\r');
    text.replace(u'\n', QStringLiteral("\r\n"));
    return W16(text);
}

QString MultiLineShown(const std::u16string& stored) {
    QString text = Q(stored);
    text.remove(u'\r');
    return text;
}

// All stores of the page run before the first step, so a step sees every field of its own page
// already updated. Pages later in the sheet have not been applied at that point.
void SettingsPage::Apply() {
    for (const auto& store : stores_) store();
    for (const auto& step : applySteps_) step();
}

// A name the page gave the widget beforehand is kept; otherwise the key becomes its object name.
// The key is listed in Fields() either way.
void SettingsPage::AddField(const QString& key, QWidget* widget, std::function<void()> store) {
    if (widget->objectName().isEmpty()) widget->setObjectName(key);
    fields_.push_back({key, widget});
    stores_.push_back(std::move(store));
}

QCheckBox* SettingsPage::AddCheck(const QString& key, const QString& text, int& field) {
    auto* box = new QCheckBox(text, this);
    // Only 1 shows as checked. A field holding 2 appears unchecked, and Apply then writes 0 over
    // it.
    box->setChecked(field == 1);
    AddField(key, box, [box, &field] { field = box->isChecked() ? 1 : 0; });
    return box;
}

QCheckBox* SettingsPage::AddCheck(const QString& key, const QString& text, bool& field) {
    auto* box = new QCheckBox(text, this);
    box->setChecked(field);
    AddField(key, box, [box, &field] { field = box->isChecked(); });
    return box;
}

QLineEdit* SettingsPage::AddNumber(const QString& key, int& field) {
    // A negative value is shown as 0, and Apply stores that 0 if the user leaves it alone.
    auto* edit = new QLineEdit(QString::number(field < 0 ? 0 : field), this);
    // The pattern also accepts an empty edit, which NumberFromText reads as 0. Ten digits can
    // exceed an int, which is why that function clamps.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setMaxLength(10);
    FitNumberField(edit);
    AddField(key, edit, [edit, &field] { field = NumberFromText(edit->text()); });
    return edit;
}

QLineEdit* SettingsPage::AddText(const QString& key, std::u16string& field, int maxLength) {
    auto* edit = new QLineEdit(Q(field), this);
    edit->setMaxLength(maxLength);
    AddField(key, edit, [edit, &field] { field = W16(edit->text()); });
    return edit;
}

QLineEdit* SettingsPage::AddText(const QString& key, std::optional<std::u16string>& field, int maxLength) {
    auto* edit = new QLineEdit(Q(field), this);
    edit->setMaxLength(maxLength);
    // Apply always leaves a value in the optional, an empty string if the edit is empty, so an
    // absent setting becomes a present one.
    AddField(key, edit, [edit, &field] { field = W16(edit->text()); });
    return edit;
}

QLineEdit* SettingsPage::AddPassword(const QString& key, std::optional<std::u16string>& field) {
    QLineEdit* edit = AddText(key, field);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QPlainTextEdit* SettingsPage::AddMultiLine(const QString& key, std::u16string& field) {
    auto* edit = new QPlainTextEdit(MultiLineShown(field), this);
    // MultiLineShown strips the CRs for display and MultiLineStored puts them back, so the record
    // keeps its CR LF line ends.
    AddField(key, edit, [edit, &field] { field = MultiLineStored(edit->toPlainText()); });
    return edit;
}

QPlainTextEdit* SettingsPage::AddMultiLine(const QString& key, std::optional<std::u16string>& field) {
    auto* edit = new QPlainTextEdit(MultiLineShown(field.value_or(u"")), this);
    AddField(key, edit, [edit, &field] { field = MultiLineStored(edit->toPlainText()); });
    return edit;
}

SettingsSheet::SettingsSheet(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    // Room for a server name or a mail address beside its label.
    constexpr int kMinimumWidthChars = 92;
    setMinimumWidth(fontMetrics().averageCharWidth() * kMinimumWidthChars);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Connected before any page exists: the first tab to be added becomes current and may already
    // call Build().
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { Build(index); });
}

// The tab gets an empty holder at once, so that titles and indexes exist before the page does. The
// slot is pushed before addTab() because adding the first tab can emit currentChanged, and Build()
// looks the slot up by the same index.
void SettingsSheet::AddPage(const QString& title, std::function<SettingsPage*()> make) {
    auto* holder = new QWidget(tabs_);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    slots_.push_back({std::move(make), nullptr});
    tabs_->addTab(holder, title);
    // Wide enough for every tab title.
    setMinimumWidth(std::max(minimumWidth(),
                             tabs_->tabBar()->sizeHint().width() + 2 * QDialog::layout()->contentsMargins().left()));
    if (slots_.size() == 1) Build(0);  // the sheet starts on its first page
}

int SettingsSheet::PageCount() const { return static_cast<int>(slots_.size()); }

SettingsPage* SettingsSheet::BuiltPage(int index) const {
    return index >= 0 && index < PageCount() ? slots_[static_cast<std::size_t>(index)].page : nullptr;
}

SettingsPage* SettingsSheet::Page(int index) {
    if (index < 0 || index >= PageCount()) return nullptr;
    // Changing the tab builds the page through currentChanged, but no signal comes if the tab is
    // already current. The explicit Build() covers that case and does nothing for a page already
    // built.
    tabs_->setCurrentIndex(index);
    Build(index);
    return BuiltPage(index);
}

void SettingsSheet::Build(int index) {
    // Ignores the index -1 that the tab widget reports when it has no current tab.
    if (index < 0 || index >= PageCount()) return;
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    if (slot.page) return;
    slot.page = slot.make();
    QWidget* holder = tabs_->widget(index);
    // The holder becomes the page's parent and so deletes it; the slot's pointer does not own it.
    slot.page->setParent(holder);
    holder->layout()->addWidget(slot.page);
}

void SettingsSheet::setVisible(bool visible) {
    // Measuring comes before the base call, so that the dialog is first laid out with the holders'
    // final minimum sizes. Later shows skip it.
    if (visible && !fitted_) FitLargestPage();
    QDialog::setVisible(visible);
}

void SettingsSheet::FitLargestPage() {
    // A page not yet built is made once to be measured, in its place so that
    // it is laid out in the sheet's font and style, and thrown away: it stays
    // unbuilt, and OK leaves its settings alone.
    fitted_ = true;
    QSize largest;
    for (int index = 0; index < PageCount(); ++index) {
        QWidget* holder = tabs_->widget(index);
        const Slot& slot = slots_[static_cast<std::size_t>(index)];
        // Frees the trial page at the end of each pass, which also takes it out of the holder. The
        // slot's page stays null, so accept() skips it and Build() makes a new one.
        std::unique_ptr<SettingsPage> scratch;
        const SettingsPage* page = slot.page;
        if (!page) {
            scratch.reset(slot.make());
            scratch->setParent(holder);
            page = scratch.get();
        }
        // Width and height grow separately: pages of 300 by 200 and 250 by 400 give 300 by 400.
        largest = largest.expandedTo(page->sizeHint()).expandedTo(page->minimumSizeHint());
    }
    for (int index = 0; index < PageCount(); ++index) tabs_->widget(index)->setMinimumSize(largest);
}

// The fields are written before the dialog closes, so a caller that sees Accepted finds the record
// updated. Cancel goes to reject() and never gets here.
void SettingsSheet::accept() {
    for (Slot& slot : slots_)
        if (slot.page) slot.page->Apply();
    QDialog::accept();
}

}  // namespace rorur
