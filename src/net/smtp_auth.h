// SMTP AUTH: the account's setting of which mechanism to use, and the
// mechanism a session uses, chosen from the setting and what the server's
// EHLO reply offers.
#pragma once

#include <string_view>

namespace rorur {

// What the account asks for (the SmtpAuthType field of MailBox, stored as
// the numbers SMTP_AUTH_TYPE_*).
enum class SmtpAuthSetting {
    BestOffered,  // the best mechanism the server offers
    CramMd5,
    Login,
    Plain,
};

// The setting of a stored SmtpAuthType. A number outside the named ones
// asks for CRAM-MD5, as it always has.
[[nodiscard]] SmtpAuthSetting SmtpAuthSettingOf(int storedAuthType);

// The mechanism a session signs in with.
enum class SmtpAuthMechanism {
    CramMd5,
    Login,
    Plain,
    NoneSeen,  // the EHLO reply named none of them (CRAM-MD5 is tried)
};

// The mechanism an AUTH line of an EHLO reply names ("250-AUTH LOGIN PLAIN",
// "250 AUTH=LOGIN"), by preference CRAM-MD5, LOGIN, PLAIN; `current` when
// the line is no AUTH line or names none of them.
[[nodiscard]] SmtpAuthMechanism SmtpAuthLine(std::string_view line, SmtpAuthMechanism current);

// The mechanism for `setting` when the server's reply gave `offered`.
[[nodiscard]] SmtpAuthMechanism SmtpAuthChoose(SmtpAuthSetting setting, SmtpAuthMechanism offered);

}  // namespace rorur
