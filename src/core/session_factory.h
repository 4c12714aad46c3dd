// The cycle's sessions, made by the protocol of the connection they serve:
// the account's protocol for fetching its mail, SMTP for sending. Another
// protocol is a new session type made here, not a branch through the cycle.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store/mail_item.h"
#include "store/mailbox.h"
#include "store/settings.h"

#include "net/oauth_sasl.h"
#include "net/protocol.h"
#include "net/session.h"
#include "net/smtp_session.h"

namespace rorur {

// What a session on the account's mail server does.
enum class FetchKind {
    Check,   // lists the new mail (and fetches it as the settings say)
    Login,   // a check that ends right after the login (POP before SMTP)
    Update,  // fetches and deletes what is marked
};

// The protocol the account fetches its mail with. POP3 is the only one, so
// an account stores no choice yet.
Protocol FetchProtocolOf(const MailBox& box);

// What every session is given, whatever its protocol.
struct SessionInputs {
    const Settings& settings;
    SessionEvents& events;
    // The password typed at the prompt for this session, when none is stored.
    std::optional<std::u16string> typedPassword;
    // The access token of an account that signs in with OAuth 2.0.
    std::optional<OAuthCredentials> oauth;
    // False when the sign-in failed before the session: it is made (its end
    // reports the failure) but not readied.
    bool signedIn = true;
};

// A check or an update of one account.
struct FetchRequest {
    FetchKind kind = FetchKind::Check;
    MailBox& box;
    MailBox& savebox;  // where downloaded mail the server no longer lists is kept
    bool keepHeader;   // the Shift key of an update: received mail keeps its header
};

// One Outbox mail sent from an account.
struct SendRequest {
    MailBoxTable& table;
    int account;
    MailItemPtr mail;
    SmtpEndMode endMode;  // how the session ends after this mail
};

// A session as made; `ready` when it may connect. One that is not ready is
// still held by the cycle until its end has reported why.
struct MadeSession {
    std::unique_ptr<Session> session;
    bool ready = false;
};

// A fetch session over `protocol`; none for a protocol that only sends.
MadeSession SessionMakeFetch(Protocol protocol, const FetchRequest& request, SessionInputs inputs);

// A send session over `protocol`, ready once its message is prepared (the
// reason in `error` when it is not); none for a protocol that only fetches.
MadeSession SessionMakeSend(Protocol protocol, const SendRequest& request, SessionInputs inputs, std::u16string& error);

}  // namespace rorur
