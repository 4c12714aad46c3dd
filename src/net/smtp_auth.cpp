#include "net/smtp_auth.h"

#include <algorithm>
#include <string_view>

#include "text/strings.h"

#include "store/mailbox.h"

namespace rorur {

SmtpAuthSetting SmtpAuthSettingOf(int storedAuthType) {
    switch (storedAuthType) {
    case SMTP_AUTH_TYPE_AUTO:
        return SmtpAuthSetting::BestOffered;
    case SMTP_AUTH_TYPE_LOGIN:
        return SmtpAuthSetting::Login;
    case SMTP_AUTH_TYPE_PLAIN:
        return SmtpAuthSetting::Plain;
    case SMTP_AUTH_TYPE_CRAM_MD5:
    default:
        return SmtpAuthSetting::CramMd5;
    }
}

SmtpAuthMechanism SmtpAuthLine(std::string_view line, SmtpAuthMechanism current) {
    if (line.size() < 4) return current;
    std::string_view rest = line.substr(4);
    if (!StrStartsNoCase(rest, "AUTH")) return current;
    rest.remove_prefix(4);
    struct Named {
        std::string_view name;
        SmtpAuthMechanism mechanism;
    };
    static constexpr Named kByPreference[] = {
        {"CRAM-MD5", SmtpAuthMechanism::CramMd5},
        {"LOGIN", SmtpAuthMechanism::Login},
        {"PLAIN", SmtpAuthMechanism::Plain},
    };
    for (const Named& named : kByPreference) {
        std::size_t pos = 0;
        while (pos < rest.size()) {
            while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == '=')) ++pos;
            const std::size_t end = std::min(rest.find_first_of(" =", pos), rest.size());
            if (StrStartsNoCase(rest.substr(pos, end - pos), named.name)) return named.mechanism;
            pos = end;
        }
    }
    return current;
}

SmtpAuthMechanism SmtpAuthChoose(SmtpAuthSetting setting, SmtpAuthMechanism offered) {
    switch (setting) {
    case SmtpAuthSetting::BestOffered:
        return offered;
    case SmtpAuthSetting::Login:
        return SmtpAuthMechanism::Login;
    case SmtpAuthSetting::Plain:
        return SmtpAuthMechanism::Plain;
    case SmtpAuthSetting::CramMd5:
        break;
    }
    return SmtpAuthMechanism::CramMd5;
}

}  // namespace rorur
