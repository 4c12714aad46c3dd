/*
 * Edits how one account signs in, moving its values between a MailBox and the widgets. Load fills
 * the page and Store writes it back, while UpdateEnabled greys out whatever the chosen method,
 * provider or token command makes irrelevant. SignIn runs the browser dialog on a scratch MailBox
 * and keeps the resulting tokens in signedIn_, so the real account changes only when Store is
 * called on it. Load should come before SignIn, because it supplies the user name the scratch box
 * needs.
 */
#include "ui/oauth_account_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "net/oauth_sasl.h"

#include "ui/oauth_sign_in_dialog.h"
#include "ui/qt_text.h"

namespace rorur {
namespace {

// The provider list: presets by name, then "another provider" by its address.
struct ProviderChoice {
    const char* label;
    const char16_t* name;  // empty: the address field
};
// The rows of the combo box follow this order, and Store uses the current row as an index into it.
constexpr ProviderChoice kProviders[] = {
    {"Google", u"google"},
    {"Microsoft", u"microsoft"},
    {"Another provider (its address)", u""},
};
// Must be the index of the last entry: Load searches only the presets below it, and the address
// field belongs to this row alone.
constexpr int kOtherProvider = 2;

}  // namespace

OAuthAccountPage::OAuthAccountPage(QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout(this);
    method_ = new QComboBox(this);
    // Each row carries its OAuthMode as item data, so Load and Store do not depend on the order of
    // the rows.
    method_->addItem(QStringLiteral("Password"), static_cast<int>(OAuthMode::Password));
    method_->addItem(QStringLiteral("OAuth 2.0 (XOAUTH2)"), static_cast<int>(OAuthMode::XOAuth2));
    method_->addItem(QStringLiteral("OAuth 2.0 (OAUTHBEARER)"), static_cast<int>(OAuthMode::OAuthBearer));
    form->addRow(QStringLiteral("Sign in &with:"), method_);
    provider_ = new QComboBox(this);
    for (const ProviderChoice& p : kProviders) provider_->addItem(QString::fromUtf8(p.label));
    form->addRow(QStringLiteral("&Provider:"), provider_);
    issuer_ = new QLineEdit(this);
    issuer_->setPlaceholderText(QStringLiteral("https://login.example.com"));
    form->addRow(QStringLiteral("Provider &address:"), issuer_);
    clientId_ = new QLineEdit(this);
    form->addRow(QStringLiteral("&Client ID:"), clientId_);
    clientSecret_ = new QLineEdit(this);
    clientSecret_->setEchoMode(QLineEdit::Password);
    clientSecret_->setPlaceholderText(QStringLiteral("only if the provider requires one"));
    form->addRow(QStringLiteral("Client s&ecret:"), clientSecret_);
    scope_ = new QLineEdit(this);
    scope_->setPlaceholderText(QStringLiteral("the provider's mail scope"));
    form->addRow(QStringLiteral("&Scope:"), scope_);
    tokenCommand_ = new QLineEdit(this);
    tokenCommand_->setPlaceholderText(QStringLiteral("a program that prints an access token (optional)"));
    form->addRow(QStringLiteral("&Token command:"), tokenCommand_);
    signIn_ = new QPushButton(QStringLiteral("Sign &in..."), this);
    state_ = new QLabel(this);
    form->addRow(signIn_, state_);
    // Connected only now because adding the first item to an empty combo box already changes its
    // index, and UpdateEnabled reads widgets that are created after it.
    connect(method_, &QComboBox::currentIndexChanged, this, &OAuthAccountPage::UpdateEnabled);
    connect(provider_, &QComboBox::currentIndexChanged, this, &OAuthAccountPage::UpdateEnabled);
    connect(tokenCommand_, &QLineEdit::textChanged, this, &OAuthAccountPage::UpdateEnabled);
    connect(signIn_, &QPushButton::clicked, this, &OAuthAccountPage::SignIn);
}

void OAuthAccountPage::Load(const MailBox& box) {
    // findData gives -1 for a mode that has no row; max turns that into row 0, the password.
    method_->setCurrentIndex(std::max(0, method_->findData(static_cast<int>(box.oauthMode))));
    // An unset or unrecognised provider falls to the last row. "microsoft" selects row 1 and
    // leaves the address blank, while any other text selects row 2 and appears in the address
    // field.
    int provider = kOtherProvider;
    for (int i = 0; i < kOtherProvider; ++i)
        if (box.OAuthProvider && *box.OAuthProvider == kProviders[i].name) provider = i;
    provider_->setCurrentIndex(provider);
    issuer_->setText(provider == kOtherProvider ? Q(box.OAuthProvider) : QString());
    clientId_->setText(Q(box.OAuthClientId));
    clientSecret_->setText(Q(box.OAuthClientSecret));
    scope_->setText(Q(box.OAuthScope));
    tokenCommand_->setText(Q(box.OAuthTokenCommand));
    hadRefreshToken_ = box.OAuthRefreshToken && !box.OAuthRefreshToken->empty();
    // Kept for SignIn, since the page has no field for the user and Store does not write one.
    user_ = box.User;
    state_->setText(hadRefreshToken_ ? QStringLiteral("Signed in") : QStringLiteral("Not signed in"));
    UpdateEnabled();
}

void OAuthAccountPage::Store(MailBox& box) const {
    box.oauthMode = static_cast<OAuthMode>(method_->currentData().toInt());
    const int provider = provider_->currentIndex();
    // A preset is stored by its short name, another provider by its trimmed address, both in the
    // same field; Load tells them apart by comparing with the presets.
    const std::u16string name = provider == kOtherProvider ? W16(issuer_->text().trimmed()) : kProviders[provider].name;
    const std::u16string clientId = W16(clientId_->text().trimmed());
    // Has to be worked out before the two assignments below overwrite the old values. An unset
    // provider or client ID counts as empty text, so filling nothing in is no change.
    const bool sameClient = box.OAuthProvider.value_or(u"") == name && box.OAuthClientId.value_or(u"") == clientId;
    box.OAuthProvider = name;
    box.OAuthClientId = clientId;
    box.OAuthClientSecret = W16(clientSecret_->text());
    box.OAuthScope = W16(scope_->text().trimmed());
    box.OAuthTokenCommand = W16(tokenCommand_->text().trimmed());
    // signedIn_ receives a refresh token only through an accepted SignIn. The access token and its
    // expiry are copied along with it, as they belong to the same sign-in.
    if (signedIn_.OAuthRefreshToken) {
        box.OAuthRefreshToken = signedIn_.OAuthRefreshToken;
        box.OAuthAccessToken = signedIn_.OAuthAccessToken;
        box.OAuthAccessExpires = signedIn_.OAuthAccessExpires;
    } else if (!sameClient) {
        box.OAuthRefreshToken.reset();
        box.OAuthAccessToken.clear();
    }
    // Tokens go to the server the same way for POP3 and SMTP.
    if (box.oauthMode != OAuthMode::Password) box.SmtpAuth = true;
}

// Runs after every change of method, provider or token command. A filled token command disables
// the provider, client and scope fields and the button, since the token then comes from that
// program; the command field itself stays open so it can be cleared again.
void OAuthAccountPage::UpdateEnabled() {
    // Relies on OAuthMode::Password having the value 0.
    const bool oauth = method_->currentData().toInt() != 0;
    const bool command = !tokenCommand_->text().trimmed().isEmpty();
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(provider_), static_cast<QWidget*>(clientId_),
                       static_cast<QWidget*>(clientSecret_), static_cast<QWidget*>(scope_)})
        w->setEnabled(oauth && !command);
    issuer_->setEnabled(oauth && !command && provider_->currentIndex() == kOtherProvider);
    tokenCommand_->setEnabled(oauth);
    signIn_->setEnabled(oauth && !command);
    state_->setEnabled(oauth);
}

// Store fills a scratch box with what is typed at this moment, so a sign-in can be tried before
// the sheet is accepted. The dialog writes its tokens into that box, and they are copied out only
// on success.
void OAuthAccountPage::SignIn() {
    MailBox box;
    box.User = user_;
    Store(box);
    OAuthSignInDialog dialog(box, this);
    if (dialog.exec() == QDialog::Accepted) {
        signedIn_.OAuthRefreshToken = box.OAuthRefreshToken;
        signedIn_.OAuthAccessToken = box.OAuthAccessToken;
        signedIn_.OAuthAccessExpires = box.OAuthAccessExpires;
        state_->setText(QStringLiteral("Signed in"));
    } else if (!dialog.Error().empty()) {
        // Reached only when the dialog was not accepted and left a reason; an empty reason brings
        // up no message.
        QMessageBox::warning(this, QStringLiteral("Sign in"), Q(dialog.Error()));
    }
}

}  // namespace rorur
