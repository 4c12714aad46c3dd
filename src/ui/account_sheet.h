// "Account Settings": the sheet that edits one account, with its pages
// "POP3", "SMTP", "Signature", "Filter" and "Connection", and the
// "SMTP-AUTH" dialog opened from the SMTP page.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/mailbox.h"

#include "net/protocol.h"

#include "ui/settings_sheet.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace rorur {

// The dial-up connections the Connection page offers.
struct DialUpEntries {
    bool available = true;  // false: the page disables its LAN/dial-up controls
    std::vector<std::u16string> names;
};
using DialUpEntryLister = std::function<DialUpEntries()>;

// The names of the remembered dial-up entries (RASINFO of the profile).
DialUpEntries RasInfoEntries(const RasInfoList& rasInfo);

// At most this many connections are offered.
inline constexpr int kDialUpEntryMax = 100;

// The sheet for `box` (an account); `entries` fills the Connection page's
// list (empty: the remembered entries of `rasInfo`).
std::unique_ptr<SettingsSheet> MakeAccountSettingsSheet(MailBox& box, RasInfoList& rasInfo, QWidget* parent,
                                                        DialUpEntryLister entries = {});

SettingsPage* MakePop3Page(MailBox& box);
SettingsPage* MakeSmtpPage(MailBox& box);
SettingsPage* MakeSignaturePage(MailBox& box);
SettingsPage* MakeConnectionPage(MailBox& box, RasInfoList& rasInfo, const DialUpEntryLister& entries);

// "SMTP-AUTH": the login the SMTP server is given. OK writes smtpOwnLogin,
// SmtpUser, SmtpPass and SmtpAuthType into the account at once, whatever
// the sheet does afterwards.
class SmtpAuthDialog final : public QDialog {
    Q_OBJECT
public:
    SmtpAuthDialog(MailBox& box, QWidget* parent);
    void accept() override;

    QCheckBox* UsePop3() const { return usePop3_; }
    QLineEdit* User() const { return user_; }
    QLineEdit* Pass() const { return pass_; }
    QComboBox* Method() const { return method_; }

private:
    MailBox& box_;
    QCheckBox* usePop3_;
    QLineEdit* user_;
    QLineEdit* pass_;
    QComboBox* method_;
};

// A security choice (None, TLS, STARTTLS) whose change moves a port edit
// that holds one of the usual ports to the usual port of the new choice.
QComboBox* SecurityChoice(int value, QLineEdit* port, Protocol protocol, QWidget* parent);
// The usual port of a security choice.
int UsualPort(int security, Protocol protocol);

}  // namespace rorur
