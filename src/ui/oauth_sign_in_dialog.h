// The sign-in of an account with OAuth 2.0 in the desktop's browser: the
// provider's page is opened with the desktop's handler, and this small dialog
// waits (the window stays responsive) until the browser comes back or the
// user cancels.
#pragma once

#include <QDialog>
#include <memory>

#include "store/mailbox.h"

#include "core/oauth_sign_in.h"

class QLabel;
class QTimer;

namespace rorur {

class OAuthSignInDialog final : public QDialog {
    Q_OBJECT
public:
    // `box` receives the tokens when the sign-in succeeds (Accepted).
    OAuthSignInDialog(MailBox& box, QWidget* parent = nullptr);

    // Opens the browser and waits; Accepted when signed in. On failure the
    // reason is shown in the dialog and kept in Error().
    int exec() override;
    const std::u16string& Error() const { return error_; }

private:
    void PollOnce();

    MailBox& box_;
    OAuthSignIn signIn_;
    QLabel* text_ = nullptr;
    QTimer* timer_ = nullptr;
    std::u16string error_;
};

}  // namespace rorur
