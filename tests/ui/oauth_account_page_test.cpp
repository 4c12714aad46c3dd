// The sign-in page of the account settings: its fields reach the account's
// keys, the controls follow the chosen method, and a changed provider forgets
// the old sign-in.
#include "ui/oauth_account_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/oauth_account.h"

namespace rorur {
namespace {

QLineEdit* Field(OAuthAccountPage& page, const char* placeholderPart) {
    for (auto* edit : page.findChildren<QLineEdit*>())
        if (edit->placeholderText().contains(QString::fromUtf8(placeholderPart))) return edit;
    return nullptr;
}

TEST(OAuthAccountPage, RoundTripsTheAccountAndFollowsTheMethod) {
    MailBox box;
    box.User = u"joe@example.com";
    box.oauthMode = OAuthMode::OAuthBearer;
    box.OAuthProvider = u"https://id.example";
    box.OAuthClientId = u"client-1";
    box.OAuthRefreshToken = u"rt";
    OAuthAccountPage page;
    page.Load(box);
    auto combos = page.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    EXPECT_EQ(combos[0]->currentText(), QStringLiteral("OAuth 2.0 (OAUTHBEARER)"));
    EXPECT_EQ(combos[1]->currentText(), QStringLiteral("Another provider (its address)"));
    EXPECT_EQ(Field(page, "login.example.com")->text(), QStringLiteral("https://id.example"));
    auto* signIn = page.findChild<QPushButton*>();
    EXPECT_TRUE(signIn->isEnabled());

    // A token command takes the place of the built-in sign-in.
    Field(page, "prints an access token")->setText(QStringLiteral("pass show mail-token"));
    EXPECT_FALSE(signIn->isEnabled());
    MailBox stored;
    stored.OAuthProvider = box.OAuthProvider;
    stored.OAuthClientId = box.OAuthClientId;
    stored.OAuthRefreshToken = box.OAuthRefreshToken;
    page.Store(stored);
    EXPECT_EQ(stored.OAuthTokenCommand, u"pass show mail-token");
    EXPECT_EQ(stored.OAuthRefreshToken, u"rt");  // same provider and client: still signed in
    EXPECT_TRUE(stored.SmtpAuth);

    // Another provider forgets the sign-in of the old one.
    combos[1]->setCurrentIndex(0);
    page.Store(stored);
    EXPECT_EQ(stored.OAuthProvider, u"google");
    EXPECT_FALSE(stored.OAuthRefreshToken);

    combos[0]->setCurrentIndex(0);
    EXPECT_FALSE(combos[1]->isEnabled());
    page.Store(stored);
    EXPECT_EQ(OAuthMechanismOf(stored), OAuthMechanism::None);
}

}  // namespace
}  // namespace rorur
