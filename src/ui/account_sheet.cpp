/*
 * Assembles the account settings sheet from one factory lambda per page, all bound to the same
 * account by reference, so the account and the dial-up list must outlive the sheet. The sign-in
 * page is built here around a single widget that loads the account at once and stores it back on
 * apply.
 */
#include "ui/account_sheet.h"

#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "ui/filter_dialogs.h"
#include "ui/oauth_account_page.h"

namespace rorur {
namespace {

// The keys the "Sign-in" page writes.
const char* const kSignInKeys[] = {
    "OAuth",      "OAuthProvider",     "OAuthClientId",     "OAuthClientSecret",
    "OAuthScope", "OAuthTokenCommand", "OAuthRefreshToken",
};

SettingsPage* MakeSignInPage(MailBox& box) {
    auto* page = new SettingsPage;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* signIn = new OAuthAccountPage(page);
    signIn->Load(box);
    layout->addWidget(signIn);
    // The keys share one widget and have empty writers, because Store() in OnApply writes all the
    // sign-in fields together.
    for (const char* key : kSignInKeys) page->AddField(QString::fromLatin1(key), signIn, [] {});
    page->OnApply([signIn, &box] { signIn->Store(box); });
    return page;
}

}  // namespace

std::unique_ptr<SettingsSheet> MakeAccountSettingsSheet(MailBox& box, RasInfoList& rasInfo, QWidget* parent,
                                                        DialUpEntryLister entries) {
    auto sheet = std::make_unique<SettingsSheet>(QStringLiteral("Account Settings"), parent);
    sheet->AddPage(QStringLiteral("POP3"), [&box] { return MakePop3Page(box); });
    sheet->AddPage(QStringLiteral("SMTP"), [&box] { return MakeSmtpPage(box); });
    sheet->AddPage(QStringLiteral("Signature"), [&box] { return MakeSignaturePage(box); });
    sheet->AddPage(QStringLiteral("Filter"), [&box] { return MakeFilterPage(box); });
    // The sheet measures the page before it is shown: the connections are
    // listed once for both.
    DialUpEntryLister listedOnce;
    // Copies of a std::function copy its captures, so the result sits behind a shared_ptr that all
    // copies use. The optional tells "not listed yet" from an empty list. Without a lister,
    // listedOnce stays empty too.
    if (entries)
        listedOnce = [entries = std::move(entries), listed = std::make_shared<std::optional<DialUpEntries>>()] {
            if (!*listed) *listed = entries();
            return **listed;
        };
    sheet->AddPage(QStringLiteral("Connection"), [&box, &rasInfo, listedOnce = std::move(listedOnce)] {
        return MakeConnectionPage(box, rasInfo, listedOnce);
    });
    sheet->AddPage(QStringLiteral("Sign-in"), [&box] { return MakeSignInPage(box); });
    return sheet;
}

}  // namespace rorur
