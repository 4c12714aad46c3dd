// The account's TLS and pipelining settings in the profile: they round-trip,
// an older profile without them reads as "none" (pipelining allowed) and is
// saved without them, and turning TLS off again sticks.
#include "core/settings_fixture.h"

namespace rorur::testing_settings {
namespace {

constexpr char16_t kFingerprint[] =
    u"00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF";

// Asks for the key twice with different defaults. A stored key answers the same both times, while
// an absent one gives "a" and then "b", so the comparison is false.
bool HasKey(const ProfileFile& p, std::u16string_view key) {
    return ProfileGetString(p, u"MAILBOX-0", key, u"a", 2) == ProfileGetString(p, u"MAILBOX-0", key, u"b", 2);
}

// The keys that a save must leave out when an older profile held none of them.
constexpr const char16_t* kSecurityKeys[] = {u"PopSecurity", u"PopCertFingerprint", u"SmtpSecurity",
                                             u"SmtpCertFingerprint", u"NoPipelining"};

using SecuritySettings = SettingsIoTest;

// The first account added takes table index 2, and its section is MAILBOX-0.
TEST_F(SecuritySettings, RoundTripBesideTheOtherAccountKeys) {
    MailBox account = FullAccount();
    account.PopSecurity = SECURITY_TLS;
    account.SmtpSecurity = SECURITY_STARTTLS;
    account.SmtpCertFingerprint = kFingerprint;
    account.NoPipelining = true;
    table_[MailBoxTableAdd(table_)] = std::move(account);
    // Saving with the mailbox files also stores LastNo and LastMessageId, which ExpectSameAccount
    // compares below.
    ASSERT_TRUE(Save(true));
    const ProfileFile p = Reread();
    // The raw number in the file is checked here. The default -1 tells a missing key from a stored
    // 0.
    EXPECT_EQ(ProfileGetInt(p, u"MAILBOX-0", u"PopSecurity", -1), 1);
    EXPECT_EQ(ProfileGetInt(p, u"MAILBOX-0", u"SmtpSecurity", -1), 2);
    EXPECT_EQ(ProfileGetString(p, u"MAILBOX-0", u"SmtpCertFingerprint", u"", 256), kFingerprint);
    EXPECT_EQ(ProfileGetInt(p, u"MAILBOX-0", u"NoPipelining", -1), 1);
    EXPECT_FALSE(HasKey(p, u"PopCertFingerprint")) << "an absent fingerprint is not written";

    ASSERT_TRUE(Load().ok);
    ASSERT_EQ(table_.Count(), 3);
    const MailBox& loaded = table_[2];
    EXPECT_EQ(loaded.PopSecurity, SECURITY_TLS);
    EXPECT_EQ(loaded.SmtpSecurity, SECURITY_STARTTLS);
    EXPECT_EQ(loaded.SmtpCertFingerprint.value_or(u""), kFingerprint);
    EXPECT_EQ(loaded.PopCertFingerprint.value_or(u""), u"");
    EXPECT_TRUE(loaded.NoPipelining);
    // The first copy was moved into the table, so a new one is built. ExpectSameAccount does not
    // look at the security fields, hence the separate checks above.
    MailBox expected = FullAccount();
    ExpectSameAccount(loaded, expected);
}

TEST_F(SecuritySettings, OlderProfileReadsAsPlainAndIsSavedWithoutTheNewKeys) {
    WriteIni(
        "[GENERAL]\r\nMailBoxCnt=1\r\n[MAILBOX-0]\r\nName=\"old\"\r\nServer=\"pop.example.net\"\r\n"
        "Port=110\r\nSmtpServer=\"smtp.example.net\"\r\nSmtpPort=25\r\n");
    ASSERT_TRUE(Load().ok);
    ASSERT_EQ(table_.Count(), 3);
    EXPECT_EQ(table_[2].PopSecurity, SECURITY_NONE);
    EXPECT_EQ(table_[2].SmtpSecurity, SECURITY_NONE);
    EXPECT_EQ(table_[2].PopCertFingerprint.value_or(u""), u"");
    EXPECT_EQ(table_[2].NoPipelining, 0);
    ASSERT_TRUE(Save(false));
    const ProfileFile p = Reread();
    for (const char16_t* key : kSecurityKeys) EXPECT_FALSE(HasKey(p, key)) << StrToNarrow(key);
}

TEST_F(SecuritySettings, TurningTlsOffAgainIsSaved) {
    MailBox account = FullAccount();
    account.PopSecurity = SECURITY_STARTTLS;
    account.PopCertFingerprint = kFingerprint;
    table_[MailBoxTableAdd(table_)] = std::move(account);
    ASSERT_TRUE(Save(false));
    ASSERT_TRUE(Load().ok);
    table_[2].PopSecurity = SECURITY_NONE;
    table_[2].PopCertFingerprint.reset();
    // The first save left STARTTLS and a fingerprint in the file. If this save omitted the "none"
    // values, as it may for an older profile, the next load would bring the old ones back.
    ASSERT_TRUE(Save(false));
    ASSERT_TRUE(Load().ok);
    EXPECT_EQ(table_[2].PopSecurity, SECURITY_NONE);
    EXPECT_EQ(table_[2].PopCertFingerprint.value_or(u""), u"");
}

}  // namespace
}  // namespace rorur::testing_settings
