/*
 * Feeds received lines through a phase machine that ends in StartTls or Failed. Step clears the
 * command and hands the line to PopStep or SmtpStep, which judge it by the current phase, advance
 * phase_ and build the next command with Shown. Refusals go through Fail, which also ends in
 * Phase::Done. Since phase_ carries the state between calls, lines must arrive in order and one
 * object serves one exchange.
 */
#include "net/tls_upgrade.h"

#include "text/codepage.h"

namespace rorur {
namespace {

// A greeting longer than this is no greeting: the server is broken or hostile.
constexpr std::size_t kMaxGreetingLines = 100;

bool PopOk(std::string_view line) { return line.size() >= 3 && line.substr(0, 3) == "+OK"; }

// SMTP: the reply code when the line starts with three digits, else 0; `last`
// when it is the reply's last line (no "-" after the code).
int SmtpCode(std::string_view line, bool& last) {
    // Set before the length check, so malformed lines get an answer too: "250-SIZE" gives false,
    // while "250 OK", "250" and an empty line give true.
    last = line.size() < 4 || line[3] != '-';
    if (line.size() < 3) return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

SessionCommand Shown(std::string bytes) {
    SessionCommand command;
    // Converted first, because the move below leaves `bytes` unspecified.
    command.shown = StrToWide(bytes);
    command.bytes = std::move(bytes);
    return command;
}

}  // namespace

TlsUpgrade::TlsUpgrade(Protocol protocol, std::string ehloDomain)
    : protocol_(protocol), ehloDomain_(std::move(ehloDomain)) {}

TlsUpgrade::Result TlsUpgrade::Step(std::string_view line, SessionCommand& command, std::u16string& error) {
    command = {};
    // After success or failure, further lines are swallowed: More with an empty command, and
    // `error` stays as it was.
    if (phase_ == Phase::Done) return Result::More;
    return protocol_ == Protocol::Smtp ? SmtpStep(line, command, error) : PopStep(line, command, error);
}

TlsUpgrade::Result TlsUpgrade::PopStep(std::string_view line, SessionCommand& command, std::u16string& error) {
    if (phase_ == Phase::Greeting) {
        greeting_.emplace_back(line);
        if (!PopOk(line)) return Fail(ReplyAppended(u"Response not analysed\n\n", line), command, error);
        phase_ = Phase::StartTls;
        command = Shown("STLS\r\n");
        return Result::More;
    }
    if (!PopOk(line)) return Fail(ReplyAppended(u"Server does not offer STLS\n\n", line), command, error);
    phase_ = Phase::Done;
    return Result::StartTls;
}

TlsUpgrade::Result TlsUpgrade::SmtpStep(std::string_view line, SessionCommand& command, std::u16string& error) {
    bool last = true;
    const int code = SmtpCode(line, last);
    switch (phase_) {
    case Phase::Greeting:
        greeting_.emplace_back(line);
        // The line is already stored, so a 100th line that announces more fails, while a 100th
        // that ends the reply is judged by its code.
        if (!last && greeting_.size() >= kMaxGreetingLines) {
            return Fail(ReplyAppended(u"Response not analysed\n\n", line), command, error);
        }
        if (!last) return Result::More;
        if (code != 220) return Fail(ReplyAppended(u"Response not analysed\n\n", line), command, error);
        phase_ = Phase::Ehlo;
        command = Shown("EHLO " + ehloDomain_ + "\r\n");
        return Result::More;
    case Phase::Ehlo:
        SmtpExtensionsAdd(offered_, line);
        if (!last) return Result::More;
        // Only the last line's code decides, but the offers were gathered from every line of the
        // reply.
        if (code != 250 || !offered_.StartTls) {
            return Fail(code == 250 ? std::u16string(u"Server does not offer STARTTLS")
                                    : ReplyAppended(u"Server does not offer STARTTLS\n\n", line),
                        command, error);
        }
        phase_ = Phase::StartTls;
        command = Shown("STARTTLS\r\n");
        return Result::More;
    case Phase::StartTls:
        if (!last) return Result::More;
        if (code != 220) return Fail(ReplyAppended(u"Server refused STARTTLS\n\n", line), command, error);
        phase_ = Phase::Done;
        return Result::StartTls;
    case Phase::Done:
        break;
    }
    return Result::More;
}

TlsUpgrade::Result TlsUpgrade::Fail(std::u16string text, SessionCommand& command, std::u16string& error) {
    // Makes Step ignore whatever the server still sends, such as its answer to QUIT.
    phase_ = Phase::Done;
    error = std::move(text);
    command = SessionCommand{"QUIT\r\n", std::nullopt};
    return Result::Failed;
}

}  // namespace rorur
