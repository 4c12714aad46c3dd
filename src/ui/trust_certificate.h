// A session error that refuses a server's certificate shows its SHA-256
// fingerprint; this box shows the error and lets the user trust that
// certificate for one connection of an account from now on.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>

#include "store/mailbox.h"

#include "core/cycle.h"

class QComboBox;

namespace rorur {

class TrustCertificateBox final : public QDialog {
    Q_OBJECT
public:
    // `fingerprint` as the refusal shows it; `caption` is the error's
    // ("Error - " and the account, "[Outbox]" for a send). The connection
    // offered first is `refused` when it names an account, else the one the
    // caption names.
    TrustCertificateBox(MailBoxTable& table, std::u16string_view text, std::u16string_view caption,
                        const std::string& fingerprint, QWidget* parent, SessionConnection refused = {});
    // "Trust": the chosen connection keeps the fingerprint.
    void accept() override;
    QComboBox* Connection() const { return connection_; }

private:
    MailBoxTable& table_;
    std::string fingerprint_;
    QComboBox* connection_;
};

// Shows the box when `text` is a certificate refusal; false (nothing shown)
// for every other text.
bool OfferCertificateTrust(MailBoxTable& table, std::u16string_view text, std::u16string_view caption, QWidget* parent,
                           SessionConnection refused = {});

}  // namespace rorur
