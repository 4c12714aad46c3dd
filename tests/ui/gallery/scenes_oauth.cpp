// The sign-in page of the account settings and the dialog that waits for the browser.
#include "ui/main_window.h"
#include "ui/oauth_account_page.h"
#include "ui/oauth_sign_in_dialog.h"

#include "gallery/gallery.h"

namespace rorur::gallery {
namespace {

RORUR_GALLERY_SCENE("account-sign-in-oauth", [](GalleryContext&) -> QWidget* {
    MailBox box;
    box.User = u"joe.miller@example.com";
    box.oauthMode = OAuthMode::XOAuth2;
    box.OAuthProvider = u"google";
    box.OAuthClientId = u"1234567890-example.apps.example.com";
    box.OAuthRefreshToken = u"kept";
    auto* page = new OAuthAccountPage;
    page->Load(box);
    page->resize(520, page->sizeHint().height());
    return page;
});

RORUR_GALLERY_SCENE("account-sign-in-waiting", [](GalleryContext& g) -> QWidget* {
    static MailBox box;
    box.User = u"joe.miller@example.com";
    return new OAuthSignInDialog(box, &g.main);
});

}  // namespace
}  // namespace rorur::gallery
