/*
 * Maps a protocol and a request to a concrete session, copying the settings into that protocol's
 * options and moving the typed password and OAuth token into them. A protocol that cannot do the
 * job leaves the switch and yields an empty MadeSession.
 */
#include "core/session_factory.h"

#include <utility>

#include "net/pop3_session.h"
#include "net/smtp_session.h"

namespace rorur {

Protocol FetchProtocolOf(const MailBox& /*box*/) { return Protocol::Pop3; }

MadeSession SessionMakeFetch(Protocol protocol, const FetchRequest& request, SessionInputs inputs) {
    switch (protocol) {
    case Protocol::Pop3: {
        PopOptions options = PopOptionsMake(inputs.settings, request.keepHeader);
        options.LoginOnly = request.kind == FetchKind::Login;
        options.TypedPassword = std::move(inputs.typedPassword);
        options.OAuth = std::move(inputs.oauth);
        // Login shares the Check kind; the LoginOnly option set above is what tells the two apart.
        const PopKind kind = request.kind == FetchKind::Update ? PopKind::Update : PopKind::Check;
        return {PopSessionMake(kind, request.box, request.savebox, std::move(options), inputs.events), inputs.signedIn};
    }
    case Protocol::Smtp:
        break;  // SMTP only sends
    }
    return {};
}

MadeSession SessionMakeSend(Protocol protocol, const SendRequest& request, SessionInputs inputs,
                            std::u16string& error) {
    switch (protocol) {
    case Protocol::Smtp: {
        SmtpOptions options = SmtpOptionsMake(inputs.settings);
        options.TypedPassword = std::move(inputs.typedPassword);
        options.OAuth = std::move(inputs.oauth);
        auto session = std::make_unique<SmtpSession>(request.table, request.account, request.mail, request.endMode,
                                                     std::move(options), inputs.events);
        // After a failed sign-in Start is not called and `error` is left as it was. The session is
        // returned even when not ready, so callers must test `ready` and not just the pointer.
        const bool ready = inputs.signedIn && session->Start(error);
        return {std::move(session), ready};
    }
    case Protocol::Pop3:
        break;  // POP3 only fetches
    }
    return {};
}

}  // namespace rorur
