// The settings of one account: the POP3 mailbox, the SMTP server it sends
// through, and how both connections are secured.
#pragma once

#include <QDialog>

#include "store/mailbox.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace rorur {

class AccountDialog final : public QDialog {
    Q_OBJECT
public:
    AccountDialog(MailBox& box, QWidget* parent = nullptr);

    // Writes the fields into the box (OK).
    void accept() override;

private:
    MailBox& box_;
    QLineEdit* name_;
    QLineEdit* server_;
    QSpinBox* port_;
    QComboBox* popSecurity_;
    QLineEdit* user_;
    QLineEdit* pass_;
    QCheckBox* apop_;
    QLineEdit* smtpServer_;
    QSpinBox* smtpPort_;
    QComboBox* smtpSecurity_;
    QCheckBox* smtpAuth_;
    QLineEdit* userName_;
    QLineEdit* mailAddress_;
};

}  // namespace rorur
