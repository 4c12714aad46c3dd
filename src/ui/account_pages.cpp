// The POP3, SMTP and Signature pages of "Account Settings" and the
// "SMTP-AUTH" dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "net/tls_transport.h"

#include "ui/account_sheet.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

// None and STARTTLS share port 110 for POP3 because STARTTLS begins in plain text and then
// switches to TLS on the same connection; ports 995 and 465 speak TLS from the first byte.
constexpr int kPop3Port = 110;
constexpr int kPop3sPort = 995;
constexpr int kSmtpPort = 25;
constexpr int kSmtpsPort = 465;
constexpr int kSubmissionPort = 587;

struct SecurityText {
    int value;
    const char* text;
};
// The value travels as item data, so the order is free except for the first entry: SecurityChoice
// falls back to index 0 for a value that is not listed.
constexpr SecurityText kSecurityTexts[] = {
    {SECURITY_NONE, "None"},
    {SECURITY_TLS, "TLS"},
    {SECURITY_STARTTLS, "STARTTLS"},
};

struct AuthMethodText {
    int value;
    const char* text;
};
constexpr AuthMethodText kAuthMethods[] = {
    {SMTP_AUTH_TYPE_AUTO, "Best offered"},
    {SMTP_AUTH_TYPE_CRAM_MD5, "CRAM-MD5"},
    {SMTP_AUTH_TYPE_LOGIN, "LOGIN"},
    {SMTP_AUTH_TYPE_PLAIN, "PLAIN"},
};

// Tells a port left at a default from one the user chose, whatever the security in force. The
// protocol matters: 110 is usual for POP3 but not for SMTP, and 2525 is usual for neither.
bool UsualPortOf(int port, Protocol protocol) {
    if (protocol == Protocol::Smtp) return port == kSmtpPort || port == kSmtpsPort || port == kSubmissionPort;
    return port == kPop3Port || port == kPop3sPort;
}

// The trusted certificate of a connection: a fingerprint typed or pasted from
// a refusal, kept in the form the refusals show.
QLineEdit* FingerprintEdit(std::optional<std::u16string>& field, SettingsPage* page) {
    auto* edit = new QLineEdit(Q(field), page);
    edit->setPlaceholderText(QStringLiteral("SHA-256, when the system does not trust it"));
    edit->setToolTip(
        QStringLiteral("The SHA-256 fingerprint of a certificate to accept although the system does not trust it.\n"
                       "A refused certificate's fingerprint is shown in the error message and can be accepted there."));
    return edit;
}

// A fingerprint in the refusals' form when it is one, else as typed.
std::u16string FingerprintStored(const QLineEdit* edit) {
    const QString typed = edit->text().trimmed();
    // An empty result means the text is no fingerprint; it is then kept as typed, apart from the
    // trimmed ends, so a mistyped value is not lost.
    const std::string normal = TlsFingerprintNormal(typed.toStdString());
    return normal.empty() ? W16(typed) : W16(QString::fromStdString(normal));
}

}  // namespace

// A security value outside the known ones gets the plain port, like None. For SMTP the choices
// None, TLS and STARTTLS give 25, 465 and 587; for POP3 STARTTLS falls through to 110, the port it
// is negotiated on.
int UsualPort(int security, Protocol protocol) {
    if (protocol == Protocol::Smtp)
        return security == SECURITY_TLS ? kSmtpsPort : security == SECURITY_STARTTLS ? kSubmissionPort : kSmtpPort;
    return security == SECURITY_TLS ? kPop3sPort : kPop3Port;
}

QComboBox* SecurityChoice(int value, QLineEdit* port, Protocol protocol, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const SecurityText& s : kSecurityTexts) box->addItem(QString::fromLatin1(s.text), s.value);
    const int at = box->findData(value);
    // findData gives -1 for an unknown value; the box then shows None, and that is what its
    // currentData reports.
    box->setCurrentIndex(at < 0 ? 0 : at);
    // Connected after the first index is set, so filling the box does not touch the stored port:
    // an account kept at TLS on port 25 opens as it is. The lambda holds port as a bare pointer,
    // which must live as long as the box can change.
    QObject::connect(box, qOverload<int>(&QComboBox::currentIndexChanged), box, [box, port, protocol] {
        // With POP3 at 110, choosing TLS writes 995 and going back to None writes 110 again; a
        // port such as 2110 is left alone. For SMTP, 25 becomes 587 with STARTTLS.
        if (UsualPortOf(NumberFromText(port->text()), protocol))
            port->setText(QString::number(UsualPort(box->currentData().toInt(), protocol)));
    });
    return box;
}

// Ties the controls to fields of box under their setting keys. The lambdas hold box by reference,
// so it has to outlive the page.
SettingsPage* MakePop3Page(MailBox& box) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    form->addRow(QStringLiteral("Account:"), page->AddText(QStringLiteral("Name"), box.Name));
    form->addRow(QStringLiteral("POP3 server:"), page->AddText(QStringLiteral("Server"), box.Server));
    QLineEdit* port = page->AddNumber(QStringLiteral("Port"), box.Port);
    form->addRow(QStringLiteral("Port:"), port);
    form->addRow(QStringLiteral("Username:"), page->AddText(QStringLiteral("User"), box.User));
    form->addRow(QStringLiteral("Password:"), page->AddPassword(QStringLiteral("Pass"), box.Pass));
    layout->addWidget(page->AddCheck(QStringLiteral("APOP"), QStringLiteral("Enable APOP"), box.APOP));
    layout->addWidget(
        page->AddCheck(QStringLiteral("CyclicFlag"), QStringLiteral("Exempt from Check All"), box.exemptFromCheckAll));

    auto* secure = new QGroupBox(QStringLiteral("Secure connection"), page);
    auto* secureForm = new QFormLayout(secure);
    QComboBox* security = SecurityChoice(box.PopSecurity, port, Protocol::Pop3, secure);
    page->AddField(QStringLiteral("PopSecurity"), security,
                   [security, &box] { box.PopSecurity = security->currentData().toInt(); });
    secureForm->addRow(QStringLiteral("Security:"), security);
    QLineEdit* trusted = FingerprintEdit(box.PopCertFingerprint, page);
    page->AddField(QStringLiteral("PopCertFingerprint"), trusted,
                   [trusted, &box] { box.PopCertFingerprint = FingerprintStored(trusted); });
    secureForm->addRow(QStringLiteral("Trusted certificate:"), trusted);
    layout->addWidget(secure);
    auto* pipelining = new QCheckBox(QStringLiteral("Pipelining"), page);
    pipelining->setToolTip(
        QStringLiteral("Send POP3 and SMTP commands ahead of the replies when the server offers it.\n"
                       "Turn it off for a server that mishandles it."));
    // The check box is worded positively while the stored flag is negative, so the value is
    // inverted here and again in the callback: unticked stores NoPipelining = true.
    pipelining->setChecked(!box.NoPipelining);
    page->AddField(QStringLiteral("NoPipelining"), pipelining,
                   [pipelining, &box] { box.NoPipelining = !pipelining->isChecked(); });
    layout->addWidget(pipelining);
    layout->addStretch(1);

    // A changed server or password takes effect at the next connection.
    page->OnApply([&box] {
        // Done on each apply, whether or not a field changed. SmtpTmpPass is dropped as well,
        // since the SMTP login can be the POP3 one (smtpOwnLogin false).
        box.ServerAddress = 0;
        box.TmpPass.reset();
        box.SmtpTmpPass.reset();
    });
    return page;
}

SettingsPage* MakeSmtpPage(MailBox& box) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    form->addRow(QStringLiteral("Name:"), page->AddText(QStringLiteral("UserName"), box.UserName));
    form->addRow(QStringLiteral("Address:"), page->AddText(QStringLiteral("MailAddress"), box.MailAddress));
    form->addRow(QStringLiteral("SMTP server:"), page->AddText(QStringLiteral("SmtpServer"), box.SmtpServer));
    QLineEdit* port = page->AddNumber(QStringLiteral("SmtpPort"), box.SmtpPort);
    form->addRow(QStringLiteral("Port:"), port);

    auto* authRow = new QHBoxLayout;
    QCheckBox* auth = page->AddCheck(QStringLiteral("SmtpAuth"), QStringLiteral("Enable SMTP-AUTH"), box.SmtpAuth);
    auto* setup = new QPushButton(QStringLiteral("setup"), page);
    setup->setObjectName(QStringLiteral("setup"));
    // toggled fires only on a change, so the first state is set by hand.
    setup->setEnabled(auth->isChecked());
    QObject::connect(auth, &QCheckBox::toggled, setup, &QWidget::setEnabled);
    // The result of exec() needs no check: SmtpAuthDialog::accept has written the login into box
    // by then, and Cancel writes nothing.
    QObject::connect(setup, &QPushButton::clicked, page, [page, &box] {
        SmtpAuthDialog dialog(box, page);
        dialog.exec();
    });
    authRow->addWidget(auth);
    authRow->addWidget(setup);
    authRow->addStretch(1);
    layout->addLayout(authRow);
    layout->addWidget(
        page->AddCheck(QStringLiteral("PopBeforeSmtp"), QStringLiteral("POP before SMTP"), box.PopBeforeSmtp));
    layout->addWidget(
        page->AddCheck(QStringLiteral("MyAddr2Bcc"), QStringLiteral("Send copy to self"), box.bccMyAddress));

    auto* secure = new QGroupBox(QStringLiteral("Secure connection"), page);
    auto* secureForm = new QFormLayout(secure);
    QComboBox* security = SecurityChoice(box.SmtpSecurity, port, Protocol::Smtp, secure);
    page->AddField(QStringLiteral("SmtpSecurity"), security,
                   [security, &box] { box.SmtpSecurity = security->currentData().toInt(); });
    secureForm->addRow(QStringLiteral("Security:"), security);
    QLineEdit* trusted = FingerprintEdit(box.SmtpCertFingerprint, page);
    page->AddField(QStringLiteral("SmtpCertFingerprint"), trusted,
                   [trusted, &box] { box.SmtpCertFingerprint = FingerprintStored(trusted); });
    secureForm->addRow(QStringLiteral("Trusted certificate:"), trusted);
    layout->addWidget(secure);
    layout->addStretch(1);

    // As with ServerAddress on the POP3 page, the address kept for the old server must not be used
    // with a changed server name.
    page->OnApply([&box] { box.SmtpServerAddress = 0; });
    return page;
}

SettingsPage* MakeSignaturePage(MailBox& box) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    QPlainTextEdit* text = page->AddMultiLine(QStringLiteral("Signature"), box.Signature);
    // Tab moves on to the next control instead of entering a tab character, so the keyboard can
    // leave the edit.
    text->setTabChangesFocus(true);
    layout->addWidget(text);
    return page;
}

// Fills the controls from box and changes nothing in it; only accept() writes. The check box shows
// the opposite of smtpOwnLogin.
SmtpAuthDialog::SmtpAuthDialog(MailBox& box, QWidget* parent) : QDialog(parent), box_(box) {
    setWindowTitle(QStringLiteral("SMTP-AUTH"));
    auto* layout = new QVBoxLayout(this);
    usePop3_ = new QCheckBox(QStringLiteral("Use POP3 option"), this);
    usePop3_->setObjectName(QStringLiteral("AuthUserPass"));
    usePop3_->setChecked(!box.smtpOwnLogin);
    layout->addWidget(usePop3_);
    auto* form = new QFormLayout;
    user_ = new QLineEdit(Q(box.SmtpUser), this);
    user_->setObjectName(QStringLiteral("SmtpUser"));
    user_->setMaxLength(kSettingEditLimit);
    pass_ = new QLineEdit(Q(box.SmtpPass), this);
    pass_->setObjectName(QStringLiteral("SmtpPass"));
    pass_->setMaxLength(kSettingEditLimit);
    pass_->setEchoMode(QLineEdit::Password);
    method_ = new QComboBox(this);
    method_->setObjectName(QStringLiteral("SmtpAuthType"));
    for (const AuthMethodText& m : kAuthMethods) method_->addItem(QString::fromLatin1(m.text), m.value);
    const int at = method_->findData(box.SmtpAuthType);
    method_->setCurrentIndex(at < 0 ? 0 : at);
    // Room for a whole mail address, the usual user name.
    constexpr int kAddressChars = 32;
    WidenForText(user_, kAddressChars);
    form->addRow(QStringLiteral("Username:"), user_);
    form->addRow(QStringLiteral("Password:"), pass_);
    form->addRow(QStringLiteral("Method:"), method_);
    layout->addLayout(form);
    // Disabling an edit keeps its text, so ticking and unticking the box loses no typed login. The
    // direct call below sets the first state, which toggled would not report.
    auto follow = [this] {
        user_->setEnabled(!usePop3_->isChecked());
        pass_->setEnabled(!usePop3_->isChecked());
    };
    follow();
    connect(usePop3_, &QCheckBox::toggled, this, follow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so this connection runs SmtpAuthDialog::accept and not just the closing
    // in QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The name and password are stored even when the POP3 login is chosen, so they are there again
// once the box is unticked. The base call comes last, as it closes the dialog.
void SmtpAuthDialog::accept() {
    box_.smtpOwnLogin = !usePop3_->isChecked();
    box_.SmtpUser = W16(user_->text());
    box_.SmtpPass = W16(pass_->text());
    box_.SmtpAuthType = method_->currentData().toInt();
    QDialog::accept();
}

}  // namespace rorur
