/*
 * Implements three small dialogs that differ in how they live and report back. The password prompt
 * exists for one modal call and returns its answer by value, with a static pointer that keeps
 * Ask() from opening a second one. The new-mail box is shown without blocking, is hidden rather
 * than destroyed when answered, and runs a callback on "Yes". The Initialise dialog turns the
 * user's choice into the mailbox's LastNo when OK is pressed.
 */
#include "ui/small_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "net/product.h"

#include "ui/mail_icons.h"
#include "ui/qt_text.h"
#include "ui/settings_sheet.h"

namespace rorur {

QString ProductNameAndVersion() { return Q(kProductNameAndVersion); }

// --- password prompt ----------------------------------------------------------

PasswordPrompt* PasswordPrompt::open_ = nullptr;

PasswordPrompt::PasswordPrompt(std::u16string_view name, bool keepPassword, QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Rorur - [") + Q(name) + QLatin1Char(']'));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Password:"), this));
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    constexpr int kPasswordChars = 44;
    WidenForText(password_, kPasswordChars);
    layout->addWidget(password_);
    doNotSave_ = new QCheckBox(QStringLiteral("Do not save password"), this);
    // The box is offered, and ticked at first, only when keepPassword is set. Otherwise it is
    // hidden and unticked.
    doNotSave_->setChecked(keepPassword);
    doNotSave_->setVisible(keepPassword);
    layout->addWidget(doNotSave_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Only the first prompt registers itself; one constructed while another is open leaves the
    // pointer alone.
    if (!open_) open_ = this;
}

PasswordPrompt::~PasswordPrompt() {
    // The check keeps an unregistered prompt from clearing the pointer to the one still open.
    if (open_ == this) open_ = nullptr;
}

// exec() runs its own event loop, so a second request can arrive while the first prompt is still
// up. That request brings the open prompt to the front and returns nullopt, which its caller
// cannot tell from Cancel. The local prompt's destructor clears open_ on every way out.
std::optional<PasswordAnswer> PasswordPrompt::Ask(std::u16string_view name, bool keepPassword, QWidget* owner) {
    if (open_) {
        open_->raise();
        open_->activateWindow();
        return std::nullopt;
    }
    PasswordPrompt prompt(name, keepPassword, owner);
    if (prompt.exec() != QDialog::Accepted) return std::nullopt;
    // The controls outlive exec(), so they can still be read here. Testing keepPassword as well
    // makes the flag false whenever the check box was not offered.
    return PasswordAnswer{W16(prompt.password_->text()), keepPassword && prompt.doNotSave_->isChecked()};
}

// --- new-mail box --------------------------------------------------------------

NewMailBox::NewMailBox(std::function<void()> view) : QDialog(nullptr), view_(std::move(view)) {
    setWindowTitle(ProductNameAndVersion());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("You've got new mail!\nWould you like to view it now?"), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    yes_ = new QPushButton(QStringLiteral("&Yes"), this);
    no_ = new QPushButton(QStringLiteral("&No"), this);
    // Enter answers "Yes".
    yes_->setDefault(true);
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    right->addLayout(buttons);
    layout->addLayout(right);
    connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);
}

// The box is reused, so the attribute is set anew on each call, and before show(), which is when
// it takes effect. With activate false the box appears without taking the focus from the window in
// use.
void NewMailBox::Notify(bool activate) {
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    // The size has to be settled first, since centring uses rect(). With a screen centre at (960,
    // 540) and a box of 300 by 100, whose centre is (149, 49), the box moves to (811, 491).
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    if (activate) {
        raise();
        activateWindow();
    }
}

// Both buttons end up here through accept() and reject(). The callback runs last, when the box is
// already hidden, and an empty callback is skipped.
void NewMailBox::done(int result) {
    // Closed, it is only hidden, with the focus back on "&Yes" for the next notice.
    yes_->setFocus();
    QDialog::done(result);
    if (result == QDialog::Accepted && view_) view_();
}

// --- Initialise ----------------------------------------------------------------

QString InitialiseSizeText(int bytes) {
    const QLocale locale;
    // Sizes below 1024 are given in bytes; from there on the division drops the remainder, so 2047
    // bytes reads as 1 KB.
    if (bytes < 1024) return locale.toString(bytes) + QStringLiteral(" bytes");
    return locale.toString(bytes / 1024) + QStringLiteral(" KB");
}

InitialiseDialog::InitialiseDialog(MailBox& box, QWidget* parent) : QDialog(parent), box_(box) {
    setWindowTitle(QStringLiteral("Initialise"));
    auto* layout = new QVBoxLayout(this);
    newOnly_ = new QRadioButton(QStringLiteral("New mail only"), this);
    fromNumber_ = new QRadioButton(QStringLiteral("Mail from item number:"), this);
    number_ = new QLineEdit(QStringLiteral("1"), this);
    number_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), number_));
    number_->setMaxLength(10);
    FitNumberField(number_);
    layout->addWidget(newOnly_);
    auto* fromRow = new QHBoxLayout;
    fromRow->addWidget(fromNumber_);
    fromRow->addWidget(number_);
    fromRow->addStretch(1);
    layout->addLayout(fromRow);
    auto* form = new QFormLayout;
    count_ = new QLabel(QString::number(box.MailCnt), this);
    size_ = new QLabel(InitialiseSizeText(box.MailSize), this);
    form->addRow(QStringLiteral("# of Mails:"), count_);
    form->addRow(QStringLiteral("Total Size:"), size_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    newOnly_->setChecked(true);
    // "New mail only" is the starting choice, so the number starts disabled; the connection below
    // follows later changes only. Both radio buttons share this dialog as parent, which makes them
    // exclusive although they sit in different layouts.
    number_->setEnabled(false);
    connect(fromNumber_, &QRadioButton::toggled, number_, &QWidget::setEnabled);
}

void InitialiseDialog::accept() {
    const int typed = NumberFromText(number_->text());
    // LastNo becomes -1 for "New mail only", and also when the number is empty or 0. With "Mail
    // from item number:" chosen, 25 is stored as 25. Cancel leaves LastNo as it was.
    box_.LastNo = newOnly_->isChecked() || typed < 1 ? -1 : typed;
    QDialog::accept();
}

}  // namespace rorur
