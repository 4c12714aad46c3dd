// The "Sign-in" page of the account settings: a password (the Account page's)
// or OAuth 2.0 with XOAUTH2 or OAUTHBEARER, the provider (a preset or the
// address of another one), the client registration, an optional token
// command, and the button that signs in in the browser.
#pragma once

#include <QWidget>

#include "store/mailbox.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rorur {

class OAuthAccountPage final : public QWidget {
    Q_OBJECT
public:
    explicit OAuthAccountPage(QWidget* parent = nullptr);

    void Load(const MailBox& box);
    // Writes the page into `box`. A changed provider or client forgets the old sign-in.
    void Store(MailBox& box) const;

private:
    void UpdateEnabled();
    void SignIn();

    QComboBox* method_ = nullptr;
    QComboBox* provider_ = nullptr;
    QLineEdit* issuer_ = nullptr;
    QLineEdit* clientId_ = nullptr;
    QLineEdit* clientSecret_ = nullptr;
    QLineEdit* scope_ = nullptr;
    QLineEdit* tokenCommand_ = nullptr;
    QPushButton* signIn_ = nullptr;
    QLabel* state_ = nullptr;
    MailBox signedIn_;  // the tokens of a sign-in made on this page
    bool hadRefreshToken_ = false;
    std::optional<std::u16string> user_;
};

}  // namespace rorur
