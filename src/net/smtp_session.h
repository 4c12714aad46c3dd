// The SMTP session: greeting with HELO or EHLO, SMTP AUTH (CRAM-MD5, LOGIN or
// PLAIN), the envelope, DATA with the header block built from the Outbox item
// and the account, and the item marked sent or failed. In the continuing mode
// every marked message of the account goes out over the one connection.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoded_word.h"

#include "store/mailbox.h"
#include "store/settings.h"

#include "net/extensions.h"
#include "net/oauth_sasl.h"
#include "net/oauth_sasl_exchange.h"
#include "net/session.h"
#include "net/smtp_auth.h"
#include "net/smtp_reply.h"

namespace rorur {

// The settings an SMTP session reads.
struct SmtpOptions {
    bool greetWithEhlo = false;
    std::u16string SendHelo;
    bool SendDate = true;
    bool SendMessageId = true;
    MimeOptions Mime;
    std::u16string TimeZone;  // empty: the system's zone
    std::u16string DateFormat = u"dd/MM/yyyy";
    std::u16string TimeFormat = u"HH:mm";
    // The password typed at the prompt for this session.
    std::optional<std::u16string> TypedPassword;
    // Set: SMTP AUTH with an OAuth 2.0 access token in place of the password.
    std::optional<OAuthCredentials> OAuth;
    // The moment of sending; absent: the clock (tests fix it).
    std::optional<std::time_t> Now;
};

SmtpOptions SmtpOptionsMake(const Settings& settings);

// With a server that offers PIPELINING (and the account's NoPipelining
// unset), MAIL FROM, the RCPT TOs and DATA go out together, and in the
// continuing mode the next message's RSET and envelope follow the end of a
// message at once: at most this many bytes of them unanswered.
inline constexpr std::size_t kSmtpPipelineBytes = 4096;

// How far a session goes.
enum class SmtpEndMode {
    Continue,  // on with the account's next marked message
    Single,    // this message only
};

// Where an open SMTP session stands: the reply it waits for.
enum class SmtpState {
    Greeting,
    EhloAuth,       // EHLO before SMTP AUTH
    CramMd5,        // AUTH CRAM-MD5 sent: the challenge
    LoginPassword,  // AUTH LOGIN sent: the password prompt
    Helo,           // HELO or EHLO, or the login's result
    Reset,          // RSET
    MailFrom,
    RcptTo,
    Data,
    MessageSent,   // the message's final dot
    OAuth,         // AUTH with an access token sent
    OAuthRefused,  // the token's refusal answered; the final 535 expected
};

// The text that goes after DATA: the header lines, the empty line, the body
// (dots doubled at line starts, every line ended by CR LF) and "\r\n.\r\n".
// Changes the item as sending does: From, Date (display form), MessageId.
// On failure `error` says why ("Attached file was not found").
struct SmtpMessage {
    std::vector<std::string> HeaderLines;  // each "Name: value\r\n"
    std::string Body;                      // from the empty line through "\r\n.\r\n"
};
// What the server takes, for the message built for it.
struct SmtpTransfer {
    bool EightBit = true;  // 8-bit text may go as it is (8BITMIME); else it goes quoted-printable
    bool Utf8 = false;     // the message goes with SMTPUTF8: header addresses as typed, in UTF-8
};
bool SmtpMessageBuild(const MailBox& account, MailItem& item, const SmtpOptions& options, const SmtpTransfer& transfer,
                      std::time_t now, SmtpMessage& message, std::u16string& error);
// The size of a built message as SIZE counts it: the header block and the body
// without the final dot (the doubled dots counted, which only overstates it).
std::uint64_t SmtpMessageSize(const SmtpMessage& message);

class SmtpSession final : public Session {
public:
    // Sends `item` of the Outbox of `table` from the account at `account`.
    SmtpSession(MailBoxTable& table, int account, MailItemPtr item, SmtpEndMode endMode, SmtpOptions options,
                SessionEvents& events);

    // SmtpStart's checks before connecting: "Destination not set" when the
    // item has no recipient. The driver then connects to SmtpServer, SmtpPort.
    bool Start(std::u16string& error);

    // SmtpStep.
    StepResult Step(std::string_view line, std::u16string& error, bool shown) override;
    // SmtpFail: the current item (if any) gets MailStatus::SendError.
    void Abort() override;
    // While DATA may be answered with the go-ahead, RSET and QUIT would be
    // taken as the message: nothing is sent, and the connection must close.
    // With a message out and its reply due, that reply is awaited first, so
    // that a mail the server took is marked as sent.
    bool Stop() override;

    const MailItemPtr& Item() const { return item_; }
    MailBox& Account() { return table_[account_]; }
    const MailBox& Account() const { return table_[account_]; }
    // What the last EHLO reply offered (nothing after HELO).
    const SmtpExtensions& Extensions() const { return extensions_; }
    // The reply an open session waits for.
    [[nodiscard]] SmtpState State() const { return state_; }

private:
    StepResult StepReply(std::string_view line);
    // The most continuation lines ("250-") one reply may have.
    static constexpr int kReplyLinesMax = 1000;
    int continuationLines_ = 0;
    SmtpReplyText replyText_;  // the lines of the reply so far
    std::string reply_;        // the last whole reply, its lines joined
    StepResult Run(std::string_view line, int code);
    StepResult Greet();
    StepResult EhloAuth(int code);
    StepResult AuthChallenge(std::string_view line, int code);
    StepResult AuthPassword(std::string_view line, int code);
    StepResult OAuthStart();
    StepResult OAuthStep(std::string_view line, int code);
    std::optional<StepResult> OAuthRetry(std::u16string_view refusal);
    StepResult Helo(std::string_view line, int code);
    // A message built for this server, with its MAIL FROM and RCPT TO
    // commands (To, Cc, Bcc, self copy).
    struct Prepared {
        SmtpMessage message;
        std::string mailFrom;
        std::vector<std::string> rcptCommands;
    };
    StepResult Reset();
    // Builds `item` (which changes as sending changes it) into `out`; false
    // with the reason when it cannot go to this server.
    bool Prepare(MailItem& item, Prepared& out, std::u16string& error) const;
    std::vector<std::u16string> EnvelopeAddresses(const MailItem& item) const;
    std::optional<std::u16string> AddressNeedingUtf8(const MailItem& item) const;
    // A mail of this session can only go with SMTPUTF8 (the greeting must be EHLO).
    bool SessionNeedsUtf8() const;
    // Once a message is out: the account's next mail is built (on a copy)
    // and its RSET and envelope are foreseen behind the message.
    void PrepareNext();
    // The account's next mail marked for sending other than `besides`:
    // `preferred` while it still is one, else the first; null when none.
    MailItemPtr NextToSend(const MailItemPtr& preferred, const MailItemPtr& besides) const;
    // Ends the session without a word to the server, which has taken
    // commands sent ahead for nothing (and may be waiting for message text):
    // closing the connection keeps anything from being delivered.
    StepResult CloseQuietly();
    StepResult NextRecipient();
    StepResult SendMessage();
    StepResult Sent(std::string_view line, int code);

    StepResult Command(std::string bytes);
    StepResult CommandShownAs(std::string bytes, std::u16string shown);
    StepResult Failed(std::u16string text);
    StepResult FailedReply(std::u16string_view message);
    void MarkItem(MailStatus state);
    bool Password(std::string& password);
    std::string AuthUser() const;

    // Pipelining: the envelope of the message, foreseen when RSET is sent.
    bool NextAhead(AheadCommand& next) override;
    void AheadRestart() override;
    bool ReplyPending(ReplyShape& shape, bool& begun) const override;

    MailBoxTable& table_;
    int account_;
    MailItemPtr item_;
    SmtpEndMode endMode_;
    SmtpState state_ = SmtpState::Greeting;
    SmtpOptions options_;
    std::u16string* error_ = nullptr;
    bool shown_ = false;
    bool authTried_ = false;
    SmtpAuthMechanism authMechanism_ = SmtpAuthMechanism::NoneSeen;
    std::string authPassword_;
    OAuthSaslExchange oauth_;
    SmtpExtensions extensions_;
    bool ehloPending_ = false;  // the reply to EHLO is being read
    // The message being sent, built before its RSET, and the next of its
    // RCPT TO commands to send.
    Prepared prepared_;
    std::size_t rcptNext_ = 0;
    std::vector<std::string> aheadPlan_;
    std::size_t aheadNext_ = 0;
    // The mail whose RSET and envelope went out behind the current message,
    // its copy as built and what was built.
    MailItemPtr nextItem_;
    MailItem nextBuilt_;
    Prepared nextPrepared_;
    bool stopAfterReply_ = false;  // Stop came while the message's reply was due
};

}  // namespace rorur
