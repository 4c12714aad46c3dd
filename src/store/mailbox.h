// An account (or a local box) with its settings, run-time state and mail list;
// its filter rules; the remembered dial-up entries; and the mailbox table with
// the Savebox at index 0, the Outbox at 1 and the accounts from 2.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/mail_item.h"

namespace rorur {

// Filter actions (Filter::Action); a matching rule contributes the bit
// 1 << Action (Action <= 0 contributes 1).
inline constexpr int FILTER_NOT_DOWNLOAD = 0;
inline constexpr int FILTER_DOWNLOAD = 1;
inline constexpr int FILTER_MARK_DOWNLOAD = 2;
inline constexpr int FILTER_MARK_DELETE = 3;
inline constexpr int FILTER_MARK_READ = 4;
inline constexpr int FILTER_COPY_SAVEBOX = 5;

// PopSecurity and SmtpSecurity values.
inline constexpr int SECURITY_NONE = 0;      // plain text
inline constexpr int SECURITY_TLS = 1;       // TLS from the start (POP3S, SMTPS)
inline constexpr int SECURITY_STARTTLS = 2;  // POP3 STLS after the greeting, SMTP STARTTLS after EHLO

// SmtpAuthType values: the SMTP AUTH mechanism.
inline constexpr int SMTP_AUTH_TYPE_AUTO = 0;  // the best one the server offers
inline constexpr int SMTP_AUTH_TYPE_CRAM_MD5 = 1;
inline constexpr int SMTP_AUTH_TYPE_LOGIN = 2;
inline constexpr int SMTP_AUTH_TYPE_PLAIN = 3;

// How an account signs in to POP3 and SMTP alike: with its password or with
// an OAuth 2.0 access token by one of two SASL mechanisms. A stored number
// without a name signs in with the password and is kept as it was.
enum class OAuthMode : int {
    Password = 0,
    XOAuth2 = 1,
    OAuthBearer = 2,
};

// How an account reaches its servers. A stored number without a name dials
// up, as it always has, and is kept as it was.
enum class ConnectMode : int {
    Lan = 0,     // the network is there
    DialUp = 1,  // dial RasEntry before connecting
};

struct Filter {
    int Enable = 0;                          // 1: used
    int Action = 0;                          // FILTER_...
    std::optional<std::u16string> Header1;   // header name with colon ("Subject:")
    std::optional<std::u16string> Content1;  // pattern; empty: always true
    std::optional<std::u16string> Header2;   // empty: no second condition
    std::optional<std::u16string> Content2;
};

struct MailBox {
    std::optional<std::u16string> Name;  // absent shows as "Untitled"
    std::optional<std::u16string> Server;
    int Port = 110;
    int PopSecurity = 0;                               // SECURITY_...
    std::optional<std::u16string> PopCertFingerprint;  // SHA-256 of a certificate accepted on purpose
    std::optional<std::u16string> User;
    std::optional<std::u16string> Pass;     // plain in memory
    std::optional<std::u16string> TmpPass;  // typed with "Do not save password"; never stored
    int PassKeyring = 0;                    // 1: Pass is kept in the desktop's keyring
    bool APOP = false;
    std::uint32_t ServerAddress = 0;  // resolved IPv4 address; 0: not resolved
    int MailCnt = 0;
    int MailSize = 0;
    std::optional<std::string> LastMessageId;  // 8-bit identity
    int LastNo = 0;                            // -1: start afresh
    std::optional<std::u16string> SmtpServer;
    int SmtpPort = 25;
    int SmtpSecurity = 0;                               // SECURITY_...
    std::optional<std::u16string> SmtpCertFingerprint;  // SHA-256 of a certificate accepted on purpose
    std::optional<std::u16string> UserName;
    std::optional<std::u16string> MailAddress;
    std::optional<std::u16string> Signature;
    std::optional<std::u16string> ReplyTo;
    bool bccMyAddress = false;  // a sent mail goes as Bcc to BccAddr, or else MailAddress
    std::optional<std::u16string> BccAddr;
    bool PopBeforeSmtp = false;
    bool SmtpAuth = false;
    int SmtpAuthType = SMTP_AUTH_TYPE_AUTO;
    bool smtpOwnLogin = false;  // SMTP AUTH signs in with SmtpUser/SmtpPass, else User/Pass
    std::optional<std::u16string> SmtpUser;
    std::optional<std::u16string> SmtpPass;     // plain in memory
    std::optional<std::u16string> SmtpTmpPass;  // never stored
    int SmtpPassKeyring = 0;                    // 1: SmtpPass is kept in the desktop's keyring
    std::uint32_t SmtpServerAddress = 0;
    bool NewMail = false;             // run-time
    bool UnreadMark = false;          // run-time
    bool exemptFromCheckAll = false;  // Check All passes it over
    bool filtersOn = false;           // the rules below are applied
    // The rules; an entry may be null (skipped).
    std::vector<std::unique_ptr<Filter>> Filters;
    ConnectMode connectMode = ConnectMode::Lan;
    std::optional<std::u16string> RasEntry;
    bool redialForAccount = false;  // hang up and dial RasEntry for this account
    // 1: POP3 and SMTP commands go one at a time, also to a server that
    // offers pipelining (a server that mishandles it).
    bool NoPipelining = false;

    // The mail list; a slot may be empty (nullptr) until the list is
    // compacted. Room reserved for a check is Items.capacity().
    MailSlots Items;
    // Signing in with an OAuth 2.0 access token in place of the password, for
    // POP3 and SMTP alike (see core/oauth_account.h).
    OAuthMode oauthMode = OAuthMode::Password;
    std::optional<std::u16string> OAuthTokenCommand;  // a program (and arguments) that prints an access token
    std::optional<std::u16string> OAuthProvider;      // "google", "microsoft" or the issuer's https address
    std::optional<std::u16string> OAuthClientId;
    std::optional<std::u16string> OAuthClientSecret;  // scrambled in the profile
    std::optional<std::u16string> OAuthScope;         // empty: the provider's
    std::optional<std::u16string> OAuthRefreshToken;  // scrambled in the profile, or in the keyring
    int OAuthRefreshTokenKeyring = 0;                 // 1: the refresh token is in the desktop's keyring
    std::string OAuthAccessToken;                     // run-time, never stored
    long long OAuthAccessExpires = 0;                 // run-time: seconds since the epoch; 0 unknown
};

// One remembered dial-up entry.
struct RasInfo {
    std::u16string RasEntry;
    std::u16string RasUser;
    std::u16string RasPass;  // plain in memory
    int RasPassKeyring = 0;  // 1: RasPass is kept in the desktop's keyring
};
using RasInfoList = std::vector<RasInfo>;

// Index of the first entry whose RasEntry equals `name` exactly; -1 for an
// empty name or none.
int RasInfoFind(const RasInfoList& list, std::u16string_view name);
// Empty name: nothing. Existing entry: new user and password. Else appended.
void RasInfoSet(RasInfoList& list, std::u16string_view name, std::u16string_view user, std::u16string_view password);

inline constexpr int kSaveboxIndex = 0;
inline constexpr int kOutboxIndex = 1;
inline constexpr int kFirstAccountIndex = 2;

// The mailbox table. Boxes are held by unique_ptr so a MailBox& stays valid
// while accounts are added or removed around it.
struct MailBoxTable {
    std::vector<std::unique_ptr<MailBox>> boxes;

    // A table with the two local boxes (no server settings, Port and SmtpPort 0).
    MailBoxTable();
    int Count() const { return static_cast<int>(boxes.size()); }
    MailBox& operator[](int index) { return *boxes[static_cast<std::size_t>(index)]; }
    const MailBox& operator[](int index) const { return *boxes[static_cast<std::size_t>(index)]; }
    MailBox& Savebox() { return *boxes[kSaveboxIndex]; }
    MailBox& Outbox() { return *boxes[kOutboxIndex]; }
};

// Index of the first box whose Name equals `name` ignoring case; -1 when none.
int MailBoxFindByName(const MailBoxTable& table, std::u16string_view name);
// Appends an account with the defaults (Port 110, SmtpPort 25, no strings);
// returns its index.
int MailBoxTableAdd(MailBoxTable& table);
// The ports and security an account made by the user starts with: POP3 over
// TLS (995) and SMTP with STARTTLS on the submission port (587), so that no
// password goes out in the clear. Accounts read from a profile keep what it
// holds.
inline constexpr int kNewAccountPopPort = 995;
inline constexpr int kNewAccountSmtpPort = 587;
void MailBoxNewAccountDefaults(MailBox& box);
// MailBoxTableAdd with those defaults.
int MailBoxTableAddNew(MailBoxTable& table);
// Frees the account at `index` (>= 2) and closes the gap; returns index - 1,
// or -1 when the index is not an account.
int MailBoxTableRemove(MailBoxTable& table, int index);
// Swaps the account at `index` with its neighbour above (up) or below; returns
// the account's new index, or `index` when it cannot move.
int MailBoxTableSwap(MailBoxTable& table, int index, bool up);

}  // namespace rorur
