// The account's SMTP AUTH setting as stored, and the mechanism it leads to.
#include "net/smtp_auth.h"

#include <gtest/gtest.h>

#include "store/mailbox.h"

namespace rorur::test {
namespace {

struct StoredAuthCase {
    int stored;  // SmtpAuthType as the profile holds it
    SmtpAuthSetting setting;
    SmtpAuthMechanism chosen;  // with a server whose EHLO offered LOGIN
};

// The profile's numbers stay what they always were; a number outside them
// asks for CRAM-MD5, as before.
TEST(SmtpAuthSettingTest, StoredNumbersKeepTheirMeaning) {
    const StoredAuthCase cases[] = {
        {SMTP_AUTH_TYPE_AUTO, SmtpAuthSetting::BestOffered, SmtpAuthMechanism::Login},
        {SMTP_AUTH_TYPE_CRAM_MD5, SmtpAuthSetting::CramMd5, SmtpAuthMechanism::CramMd5},
        {SMTP_AUTH_TYPE_LOGIN, SmtpAuthSetting::Login, SmtpAuthMechanism::Login},
        {SMTP_AUTH_TYPE_PLAIN, SmtpAuthSetting::Plain, SmtpAuthMechanism::Plain},
        {7, SmtpAuthSetting::CramMd5, SmtpAuthMechanism::CramMd5},
        {-1, SmtpAuthSetting::CramMd5, SmtpAuthMechanism::CramMd5},
    };
    for (const StoredAuthCase& c : cases) {
        const SmtpAuthSetting setting = SmtpAuthSettingOf(c.stored);
        EXPECT_EQ(setting, c.setting) << c.stored;
        EXPECT_EQ(SmtpAuthChoose(setting, SmtpAuthMechanism::Login), c.chosen) << c.stored;
    }
    EXPECT_EQ(SmtpAuthChoose(SmtpAuthSetting::BestOffered, SmtpAuthMechanism::NoneSeen), SmtpAuthMechanism::NoneSeen)
        << "nothing offered: the session tries CRAM-MD5";
}

}  // namespace
}  // namespace rorur::test
