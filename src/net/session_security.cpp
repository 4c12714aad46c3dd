#include "net/session_security.h"

#include "text/address_intl.h"
#include "text/codepage.h"

#include "net/tls_upgrade.h"

namespace rorur {
namespace {

using Clock = std::chrono::steady_clock;

// The EHLO name before STARTTLS, as the SMTP session picks it after: SendHelo,
// else the domain of the account's address.
std::string EhloDomainOf(const MailBox& box, std::u16string_view sendHelo) {
    std::optional<std::u16string> domain;
    if (!sendHelo.empty()) {
        domain = std::u16string(sendHelo);
    } else if (box.MailAddress) {
        const std::size_t at = box.MailAddress->find(u'@');
        if (at != std::u16string::npos) domain = box.MailAddress->substr(at + 1);
    }
    // The greeting names the domain in its ASCII form.
    const std::optional<std::string> ascii = domain ? DomainAsciiForm(*domain) : std::nullopt;
    if (!ascii || ascii->empty()) return "localhost";
    return *ascii;
}

// The STLS/STARTTLS exchange, up to the server's go-ahead.
bool Negotiate(SocketConnection& connection, const SessionSecurity& security, const SocketStatus& show,
               Clock::time_point deadline, std::vector<std::string>& greeting, std::u16string& error) {
    TlsUpgrade upgrade(security.protocol, security.EhloDomain);
    bool ready = false;
    bool failed = false;
    const LineSink sink = [&](std::string_view line) {
        if (show && security.ShowReplies && !upgrade.InGreeting()) show(StrToWide(line));
        SessionCommand command;
        const TlsUpgrade::Result result = upgrade.Step(line, command, error);
        if (!command.bytes.empty()) {
            if (show && command.shown) show(*command.shown);
            const bool sent = SocketSend(connection, command.bytes) == 0;
            if (!sent && result != TlsUpgrade::Result::Failed) {
                error = u"Send error";
                failed = true;
            }
        }
        failed = failed || result == TlsUpgrade::Result::Failed;
        ready = result == TlsUpgrade::Result::StartTls;
        return !failed && !ready;
    };
    while (!ready && !failed) {
        if (!connection.HasBufferedInput() &&
            !SocketWaitReady(connection.NativeHandle(), IoStatus::WantRead, deadline)) {
            error = u"Connection timed-out";
            return false;
        }
        const int received = SocketReceive(connection, sink);
        if (ready || failed) break;
        if (received == SOCKET_CLOSED) {
            error = u"Server disconnected";
            return false;
        }
        if (received < 0) {
            error = SocketResultText(received);
            return false;
        }
    }
    if (failed) return false;
    greeting = upgrade.Greeting();
    return true;
}

}  // namespace

SessionSecurity SessionSecurityMake(const MailBox& box, Protocol protocol, std::u16string_view sendHelo,
                                    bool showReplies) {
    const bool isSmtp = protocol == Protocol::Smtp;
    SessionSecurity security;
    security.protocol = protocol;
    security.Mode = isSmtp ? box.SmtpSecurity : box.PopSecurity;
    security.Tls.host = StrToNarrow((isSmtp ? box.SmtpServer : box.Server).value_or(u""));
    security.Tls.trusted_fingerprint =
        StrToNarrow((isSmtp ? box.SmtpCertFingerprint : box.PopCertFingerprint).value_or(u""));
    if (isSmtp) security.EhloDomain = EhloDomainOf(box, sendHelo);
    security.ShowReplies = isSmtp || showReplies;
    return security;
}

bool SocketSecure(SocketConnection& connection, const SessionSecurity& security, const SocketStatus& show,
                  std::chrono::milliseconds timeout, std::vector<std::string>& greeting, std::u16string& error) {
    greeting.clear();
    if (security.Mode == SECURITY_NONE) return true;
    // One deadline covers the exchange and the handshake: with 180 s allowed and 20 s spent on
    // STARTTLS, the handshake gets 160 s.
    const Clock::time_point deadline = Clock::now() + timeout;
    bool ok = false;
    if (security.Mode == SECURITY_TLS || security.Mode == SECURITY_STARTTLS) {
        ok = security.Mode == SECURITY_TLS || Negotiate(connection, security, show, deadline, greeting, error);
    } else {
        // A value this program does not know: never plain text in its place.
        error = u"Unknown security setting";
    }
    if (ok) {
        TlsOptions tls = security.Tls;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A handshake limit set by the caller is kept. Otherwise the remainder is used, raised to
        // 1 ms when the deadline has already passed.
        if (!tls.handshake_timeout) tls.handshake_timeout = std::max(left, std::chrono::milliseconds(1));
        ok = SocketStartTls(connection, tls, show, error);
    }
    if (!ok) {
        greeting.clear();
        SocketClose(connection);
    }
    return ok;
}

std::u16string SessionRunSecure(Session& session, const std::optional<std::u16string>& server, std::uint16_t port,
                                const SessionSecurity& security, const SessionRunOptions& options) {
    std::u16string error;
    const std::optional<SocketAddress> address = SocketResolve(server, {}, error);
    std::unique_ptr<SocketConnection> connection;
    if (address) connection = SocketConnect(*address, port, {}, error);
    std::vector<std::string> greeting;
    // A failed resolve leaves the connection null, so this one test covers all three stages, and
    // error holds the text of the one that failed.
    if (!connection || !SocketSecure(*connection, security, {}, options.Timeout, greeting, error)) {
        session.Abort();
        return error;
    }
    // The greeting read before STLS/STARTTLS reaches the session now, over TLS.
    session.SetSender(
        [&connection](const SessionCommand& command) { return SocketQueue(*connection, command.bytes) == 0; });
    // Empty unless STARTTLS was used. Commands the session answers with are queued through the
    // sender set above.
    for (const std::string& line : greeting) {
        if (session.Step(line, error, options.Shown) == StepResult::Stop) {
            // Commands queued by the last step are flushed before the close.
            SocketFlush(*connection);
            // The sender refers to the local connection, so it must not outlive this function.
            session.SetSender({});
            SocketClose(*connection);
            return error;
        }
    }
    return SessionRun(session, *connection, options);
}

}  // namespace rorur
