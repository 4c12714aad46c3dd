/*
 * Lets the user edit the POP3 and SMTP settings of one MailBox. The constructor copies the box's
 * values into the widgets, and accept copies them back on OK; in between the box is untouched, so
 * Cancel has nothing to undo. The dialog keeps a reference to the box, which must therefore
 * outlive it.
 */
#include "ui/account_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace rorur {
namespace {

// The result always holds a value: an emptied field is stored as an empty string, not as absent.
std::optional<std::u16string> Text(const QLineEdit* edit) { return W16(edit->text().trimmed()); }

// The index in the list is itself the stored value (0 None, 1 TLS, 2 STARTTLS), so the order of
// the items must not change. A value outside 0 to 2 shows as None, and OK then stores 0.
QComboBox* SecurityChoice(int value, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItems({QStringLiteral("None"), QStringLiteral("TLS"), QStringLiteral("STARTTLS")});
    box->setCurrentIndex(value >= 0 && value <= 2 ? value : 0);
    return box;
}

// Zero or a negative port shows as 1 and 70000 as 65535; OK stores what is shown.
QSpinBox* PortChoice(int value, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(1, 65535);
    spin->setValue(value > 0 ? value : 1);
    return spin;
}

}  // namespace

AccountDialog::AccountDialog(MailBox& box, QWidget* parent) : QDialog(parent), box_(box) {
    setWindowTitle(QStringLiteral("Account settings"));
    auto* layout = new QVBoxLayout(this);

    auto* pop = new QGroupBox(QStringLiteral("POP3"), this);
    auto* popForm = new QFormLayout(pop);
    name_ = new QLineEdit(Q(box.Name), pop);
    server_ = new QLineEdit(Q(box.Server), pop);
    port_ = PortChoice(box.Port, pop);
    popSecurity_ = SecurityChoice(box.PopSecurity, pop);
    user_ = new QLineEdit(Q(box.User), pop);
    pass_ = new QLineEdit(Q(box.Pass), pop);
    pass_->setEchoMode(QLineEdit::Password);
    apop_ = new QCheckBox(QStringLiteral("APOP"), pop);
    apop_->setChecked(box.APOP == 1);
    popForm->addRow(QStringLiteral("Account &name:"), name_);
    popForm->addRow(QStringLiteral("POP3 &server:"), server_);
    popForm->addRow(QStringLiteral("&Port:"), port_);
    popForm->addRow(QStringLiteral("Se&curity:"), popSecurity_);
    popForm->addRow(QStringLiteral("&User name:"), user_);
    popForm->addRow(QStringLiteral("Pass&word:"), pass_);
    popForm->addRow(QString(), apop_);
    layout->addWidget(pop);

    auto* smtp = new QGroupBox(QStringLiteral("SMTP"), this);
    auto* smtpForm = new QFormLayout(smtp);
    smtpServer_ = new QLineEdit(Q(box.SmtpServer), smtp);
    smtpPort_ = PortChoice(box.SmtpPort, smtp);
    smtpSecurity_ = SecurityChoice(box.SmtpSecurity, smtp);
    smtpAuth_ = new QCheckBox(QStringLiteral("SMTP &authentication"), smtp);
    smtpAuth_->setChecked(box.SmtpAuth == 1);
    userName_ = new QLineEdit(Q(box.UserName), smtp);
    mailAddress_ = new QLineEdit(Q(box.MailAddress), smtp);
    smtpForm->addRow(QStringLiteral("SMTP s&erver:"), smtpServer_);
    smtpForm->addRow(QStringLiteral("P&ort:"), smtpPort_);
    smtpForm->addRow(QStringLiteral("Secur&ity:"), smtpSecurity_);
    smtpForm->addRow(QString(), smtpAuth_);
    smtpForm->addRow(QStringLiteral("Your na&me:"), userName_);
    smtpForm->addRow(QStringLiteral("Mail a&ddress:"), mailAddress_);
    layout->addWidget(smtp);

    // The usual ports follow the security choice while the port is a usual one.
    connect(popSecurity_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int v) {
        // The connection is made after the first values are set, so opening the dialog leaves the
        // stored port alone. Port 110 turns into 995 for TLS, and 995 into 110 for the other two
        // choices; 8110 stays.
        if (port_->value() == 110 || port_->value() == 995) port_->setValue(v == 1 ? 995 : 110);
    });
    connect(smtpSecurity_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int v) {
        const int p = smtpPort_->value();
        if (p == 25 || p == 465 || p == 587) smtpPort_->setValue(v == 1 ? 465 : v == 2 ? 587 : 25);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK reaches AccountDialog::accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void AccountDialog::accept() {
    box_.Name = Text(name_);
    box_.Server = Text(server_);
    box_.Port = port_->value();
    box_.PopSecurity = popSecurity_->currentIndex();
    box_.User = Text(user_);
    // Not trimmed like the other texts, since a password may begin or end with a space.
    box_.Pass = W16(pass_->text());
    box_.APOP = apop_->isChecked() ? 1 : 0;
    box_.SmtpServer = Text(smtpServer_);
    box_.SmtpPort = smtpPort_->value();
    box_.SmtpSecurity = smtpSecurity_->currentIndex();
    box_.SmtpAuth = smtpAuth_->isChecked() ? 1 : 0;
    box_.UserName = Text(userName_);
    box_.MailAddress = Text(mailAddress_);
    // Comes last: it ends the dialog as accepted, and a caller waiting for that finds the box
    // already filled.
    QDialog::accept();
}

}  // namespace rorur
