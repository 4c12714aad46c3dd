/*
 * Turns a refused certificate into a choice of connection and writes the fingerprint into the
 * account chosen. OfferCertificateTrust takes the fingerprint out of the error text and runs the
 * box modally. The constructor lists two connections per account and preselects the likeliest, and
 * accept() changes the caller's table in place.
 */
#include "ui/trust_certificate.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "net/tls_transport.h"

#include "core/mail_commands.h"

#include "ui/qt_text.h"

namespace rorur {
namespace {

// A choice of the connection list: the table index, negative for SMTP.
int ChoiceOf(int index, Protocol protocol) { return protocol == Protocol::Smtp ? -index : index; }

}  // namespace

TrustCertificateBox::TrustCertificateBox(MailBoxTable& table, std::u16string_view text, std::u16string_view caption,
                                         const std::string& fingerprint, QWidget* parent, SessionConnection refused)
    : QDialog(parent), table_(table), fingerprint_(fingerprint) {
    setWindowTitle(Q(caption));
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(Q(text), this);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setWordWrap(true);
    layout->addWidget(message);
    layout->addWidget(new QLabel(
        QStringLiteral("Trust this certificate from now on only when you know its fingerprint is the server's."),
        this));
    connection_ = new QComboBox(this);
    // The account is known only from the caption: "Error - Work" gives "Work". A caption without
    // the prefix gives an empty name.
    const std::u16string prefix = u"Error - ";
    const std::u16string named =
        caption.substr(0, prefix.size()) == prefix ? std::u16string(caption.substr(prefix.size())) : std::u16string();
    // A send error names the outbox and not an account, so it needs another way to pick the
    // connection below.
    const bool sending = named == u"[Outbox]" || (table.Outbox().Name && named == *table.Outbox().Name);
    int preferred = -1;
    // Each account adds its POP3 entry and then its SMTP entry, and count() - 1 is the one just
    // added. Account 3 is stored as 3 and -3. The first match wins: for a send the first account
    // whose SMTP uses encryption, otherwise the POP3 entry of the first account with the caption's
    // name.
    for (int i = kFirstAccountIndex; i < table.Count(); ++i) {
        const MailBox& box = table[i];
        const QString name = Q(BoxDisplayName(box));
        connection_->addItem(name + QStringLiteral(" (POP3 ") + Q(box.Server) + QLatin1Char(')'),
                             ChoiceOf(i, Protocol::Pop3));
        if (!sending && box.Name && *box.Name == named && preferred < 0) preferred = connection_->count() - 1;
        connection_->addItem(name + QStringLiteral(" (SMTP ") + Q(box.SmtpServer) + QLatin1Char(')'),
                             ChoiceOf(i, Protocol::Smtp));
        if (sending && box.SmtpSecurity != SECURITY_NONE && preferred < 0) preferred = connection_->count() - 1;
    }
    // A connection given by the caller is exact, so it overrides the guess made from the caption.
    if (refused.account >= kFirstAccountIndex) {
        const int known = connection_->findData(ChoiceOf(refused.account, refused.protocol));
        if (known >= 0) preferred = known;
    }
    if (preferred >= 0) connection_->setCurrentIndex(preferred);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Connection:"), connection_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* trust = buttons->addButton(QStringLiteral("&Trust"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    // Enter then closes the box; trusting takes a deliberate choice. Without autoDefault, "Trust"
    // does not become the default button by getting the focus.
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    trust->setAutoDefault(false);
    trust->setEnabled(connection_->count() > 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The sign picks the protocol and the absolute value the account: -3 writes SmtpCertFingerprint of
// account 3. An index outside the table writes nothing, yet the box still closes as accepted.
void TrustCertificateBox::accept() {
    const int choice = connection_->currentData().toInt();
    const int index = choice < 0 ? -choice : choice;
    if (index >= kFirstAccountIndex && index < table_.Count()) {
        MailBox& box = table_[index];
        (choice < 0 ? box.SmtpCertFingerprint : box.PopCertFingerprint) = W16(QString::fromStdString(fingerprint_));
    }
    QDialog::accept();
}

bool OfferCertificateTrust(MailBoxTable& table, std::u16string_view text, std::u16string_view caption, QWidget* parent,
                           SessionConnection refused) {
    const std::string fingerprint = TlsRefusedFingerprint(text);
    if (fingerprint.empty()) return false;
    TrustCertificateBox box(table, text, caption, fingerprint, parent, refused);
    box.exec();
    // True means that the box was shown, not that the user chose to trust.
    return true;
}

}  // namespace rorur
