// The exchange in the clear that turns a plain POP3 or SMTP connection into a
// TLS one: POP3 "STLS" after the greeting (RFC 2595); SMTP "EHLO", then
// "STARTTLS" when the reply offers it (RFC 3207). Like the sessions, it takes
// one received line at a time and says what to send. A server that does not
// offer TLS, or refuses it, ends the exchange with an error: nothing falls
// back to plain text, and no credentials are ever sent here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/extensions.h"
#include "net/protocol.h"
#include "net/session.h"

namespace rorur {

class TlsUpgrade {
public:
    enum class Result {
        More,      // send `command` (when not empty) and go on
        StartTls,  // the server is ready: start the TLS handshake now
        Failed,    // `error` says why; `command` (QUIT) may be sent before closing
    };

    // `ehloDomain`: the name the SMTP client gives in EHLO.
    TlsUpgrade(Protocol protocol, std::string ehloDomain);

    Result Step(std::string_view line, SessionCommand& command, std::u16string& error);

    // Still reading the greeting (which the session shows itself later).
    bool InGreeting() const { return phase_ == Phase::Greeting; }

    // The greeting's lines as received: the session gets them as its first
    // lines once TLS is up (APOP needs the timestamp).
    const std::vector<std::string>& Greeting() const { return greeting_; }

private:
    enum class Phase { Greeting, Ehlo, StartTls, Done };

    Result PopStep(std::string_view line, SessionCommand& command, std::u16string& error);
    Result SmtpStep(std::string_view line, SessionCommand& command, std::u16string& error);
    Result Fail(std::u16string text, SessionCommand& command, std::u16string& error);

    Protocol protocol_;
    std::string ehloDomain_;
    Phase phase_ = Phase::Greeting;
    std::vector<std::string> greeting_;
    SmtpExtensions offered_;  // what the EHLO reply names
};

}  // namespace rorur
