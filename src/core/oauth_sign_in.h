// The interactive sign-in of an account that uses OAuth 2.0: the browser is
// sent to the provider's page (the caller opens the address Start gives), the
// provider sends it back to a one-shot listener on this machine, and the code
// it brings is exchanged for the tokens, which the account keeps. The caller
// polls; nothing here blocks for long or needs a window.
#pragma once

#include <memory>
#include <string>

#include "store/mailbox.h"

#include "net/oauth_authorize.h"
#include "net/oauth_token.h"

namespace rorur {

class OAuthSignIn {
public:
    enum class State { Waiting, SignedIn, Failed };

    // Prepares the sign-in of `box` (its provider, client id and user); false
    // with the reason. On success `url` is the page to open in the browser.
    bool Start(const MailBox& box, std::string& url, std::u16string& error);
    // Waits up to `waitMs` for the browser. SignedIn: the tokens are in
    // `box` (refresh token kept, access token for this run); Failed: `error`.
    State Poll(MailBox& box, int waitMs, std::u16string& error);

private:
    OAuthProvider provider_;
    OAuthClient client_;
    OAuthAuthorization authorization_;
    std::unique_ptr<OAuthLoopback> loopback_;
};

}  // namespace rorur
