// The security an account asks for on a session's connection (PopSecurity,
// SmtpSecurity): none, TLS from the start, or STLS/STARTTLS after the
// greeting. Drivers secure a connection right after connecting, before the
// session sees a line, so that no password ever goes out in the clear when
// a security setting is on.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/mailbox.h"

#include "net/protocol.h"
#include "net/session.h"
#include "net/session_driver.h"
#include "net/socket.h"
#include "net/tls_transport.h"

namespace rorur {

struct SessionSecurity {
    int Mode = SECURITY_NONE;  // SECURITY_...
    Protocol protocol = Protocol::Pop3;
    TlsOptions Tls;            // the server's name and the trusted fingerprint
    std::string EhloDomain;    // SMTP: the name given in EHLO before STARTTLS
    bool ShowReplies = false;  // the exchange's replies are shown, not only its commands
};

// The security of the account's POP3 or SMTP connection.
// `sendHelo` is SendHelo (the EHLO name when set); `showReplies` as logServerReplies
// asks for POP3 (SMTP sessions show every reply).
SessionSecurity SessionSecurityMake(const MailBox& box, Protocol protocol, std::u16string_view sendHelo,
                                    bool showReplies);

// Secures a connection just made: nothing for SECURITY_NONE, the TLS
// handshake for SECURITY_TLS, and for SECURITY_STARTTLS the exchange in the
// clear, then the handshake. The greeting read in the clear is left in
// `greeting`: the driver hands it to the session as its first lines. Waits
// `timeout` at most in all. False with the reason in `error`; the connection
// is then closed.
bool SocketSecure(SocketConnection& connection, const SessionSecurity& security, const SocketStatus& show,
                  std::chrono::milliseconds timeout, std::vector<std::string>& greeting, std::u16string& error);

// SessionRunTo over a connection secured as `security` asks.
std::u16string SessionRunSecure(Session& session, const std::optional<std::u16string>& server, std::uint16_t port,
                                const SessionSecurity& security, const SessionRunOptions& options = {});

}  // namespace rorur
