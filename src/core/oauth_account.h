// The access token of an account that signs in with OAuth 2.0, for its POP3
// and SMTP sessions: printed by the account's token command, or obtained with
// the refresh token that the built-in sign-in (ui/oauth_sign_in.h) stored.
// Access tokens stay in memory only and are never shown or logged.
#pragma once

#include <optional>
#include <string>

#include "store/mailbox.h"

#include "net/oauth_sasl.h"
#include "net/oauth_token.h"
#include "net/protocol.h"

namespace rorur {

// The mechanism an account signs in with; None for a password.
OAuthMechanism OAuthMechanismOf(const MailBox& box);

struct OAuthTokenResult {
    bool ok = false;
    bool signInAgain = false;          // the refresh token is gone: the user must sign in again
    bool refreshTokenChanged = false;  // the provider sent a new refresh token: the profile must be saved
    std::u16string error;              // why there is no token
};

// A usable access token in `token`. `refused`: the server refused the last
// one, so a new one is fetched even if it has not expired.
OAuthTokenResult OAuthAccessTokenGet(MailBox& box, bool refused, std::string& token);

// Whether a token the server refuses can be renewed in the same session:
// the account keeps a refresh token (a token command's token is not renewed).
bool OAuthRenewable(const MailBox& box);

// What the cycle asks before a session of `box` (Protocol::Smtp: its SMTP AUTH):
// nothing when the account signs in with a password; else the credentials
// with a usable token. False with `error` when the account cannot sign in
// (no TLS, no token); `saveProfile` when a new refresh token came that the
// profile must keep.
bool OAuthSessionPrepare(MailBox& box, Protocol protocol, std::optional<OAuthCredentials>& credentials,
                         std::u16string& error, bool& saveProfile);

// The provider's endpoints for the account: a preset or the issuer's metadata;
// the account's scope, when set, replaces the provider's.
bool OAuthProviderOf(const MailBox& box, OAuthProvider& provider, std::u16string& error);
// The account's client registration, else the one built in for its preset.
OAuthClient OAuthClientOf(const MailBox& box);

// Runs the token command (split into an argument list as a command line is
// read, started without a shell) and takes the first line it prints; its
// output is never logged. False with the reason.
bool OAuthTokenFromCommand(const std::u16string& command, std::string& token, std::u16string& error);

}  // namespace rorur
