// The POP3 sessions of an account: the check, which lists the messages that
// are new since the last check (header and first lines, through the account's
// filters), and the update, which retrieves the messages marked for download
// and deletes those marked for deletion, each after making sure the server's
// message under that number is still the same one. Both share the login and
// the helpers of this base class; PopCheckSession (net/pop3_check.h) and
// PopUpdateSession (net/pop3_update.h) each run their own states after it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/mailbox.h"
#include "store/settings.h"

#include "net/extensions.h"
#include "net/oauth_sasl.h"
#include "net/oauth_sasl_exchange.h"
#include "net/session.h"

namespace rorur {

// The window of a pipelined session: messages whose commands are sent
// ahead, and bytes of commands not yet answered.
inline constexpr int kPopPipelineMessages = 32;
inline constexpr std::size_t kPopPipelineBytes = 2048;

// The settings a POP3 session reads.
struct PopOptions {
    int ListGetLine = 100;          // body lines fetched with TOP
    bool fetchWhole = false;        // new messages are fetched whole (RETR)
    bool logServerReplies = false;  // server replies are shown too
    bool LoginOnly = false;         // check: quit right after the login (POP before SMTP)
    // The password typed at the prompt for this session, when neither Pass
    // nor TmpPass is set.
    std::optional<std::u16string> TypedPassword;
    // Set: AUTH with an OAuth 2.0 access token in place of USER and PASS.
    std::optional<OAuthCredentials> OAuth;
    MailFillOptions Fill;
    // With a server that offers PIPELINING (and the account's NoPipelining
    // unset): the window.
    int PipelineMessages = kPopPipelineMessages;
    std::size_t PipelineBytes = kPopPipelineBytes;
    // The most bytes one message may take (RETR, or the whole answer to TOP);
    // beyond it the session ends with an error.
    long long MessageSizeLimit = 100LL << 20;
};

// The most messages a server may hold for a session: numbers beyond it are
// taken as damage, not as a mailbox.
inline constexpr int kPopMessagesMax = kMailCountRange.max;

// The options of `settings`; `keepHeader` is the one-shot Shift flag of an update.
PopOptions PopOptionsMake(const Settings& settings, bool keepHeader = false);

enum class PopKind { Check, Update };

// Where the login of a POP3 session stands: the reply it waits for.
enum class PopLoginState {
    Greeting,
    Capabilities,  // CAPA, asked after the greeting when the account may pipeline
    User,
    Pass,          // PASS or APOP
    OAuth,         // AUTH with an access token sent
    OAuthRefused,  // the token's refusal answered; its final -ERR expected
    LoggedIn,      // the check's or the update's own states go on
};

// How much of a received message's text a POP3 session keeps.
struct PopMessageKeep {
    static constexpr int kWhole = -1;
    int bodyLines = kWhole;  // with TOP: the body lines asked for (a margin is kept too)
};

class PopSession : public Session {
public:
    // `savebox` receives the copies of the "Copy to Savebox" filter action.
    PopSession(MailBox& box, MailBox& savebox, PopOptions options, SessionEvents& events);

    StepResult Step(std::string_view line, std::u16string& error, bool shown) final;

    [[nodiscard]] virtual PopKind Kind() const = 0;
    [[nodiscard]] PopLoginState LoginState() const { return login_; }
    // What the CAPA reply listed (nothing when CAPA was not asked or refused).
    const PopCapabilities& Capabilities() const { return capabilities_; }
    bool RefusedForNow() const override { return refusedForNow_; }

protected:
    using Result = StepResult;
    using MessageKeep = PopMessageKeep;

    // The first command after the login.
    virtual Result LoggedIn() = 0;
    // A reply after the login.
    virtual Result StepLoggedIn(std::string_view line) = 0;
    // The shape of the reply awaited after the login; none when the
    // session does not tell.
    [[nodiscard]] virtual std::optional<ReplyShape> AwaitedReply() const = 0;
    // Just before QUIT of a normal end.
    virtual void Finishing() {}

    Result Command(std::string bytes);
    Result Finish();
    Result Fail(std::u16string text);
    Result FailReply(std::u16string_view message, std::string_view line);
    void ShowLogged(std::string_view line);
    // Empties the list (the server holds nothing, or the list is read
    // afresh); every downloaded mail goes to MailNoLongerOnServer first.
    void ClearList();
    // Frees the item in `slot`, which the server no longer lists (its row
    // goes too when shown). A downloaded mail that the user did not mark for
    // deletion goes to MailNoLongerOnServer first.
    void DropUnlisted(std::size_t slot);
    // A new message: `size` guides the buffer.
    void MessageStart(long long size, PopMessageKeep keep = {});
    // Appends one line of the message; fails the session past the limit.
    Result MessageLine(std::string_view line);
    // The marked item `no` must be the message just received.
    const char16_t* VerifyMarked(int no, MailItemPtr& item);
    // Collects one line of a UIDL listing into uidlLines_ (at most `limit`);
    // false when the listing runs beyond it.
    bool CollectUidLine(std::string_view line, std::size_t limit);
    // Renumbers the list by the collected UIDL lines: an item whose unique id
    // is listed takes that message's number, any other item is freed, except
    // those in `keep` (already deleted in this session: the server no longer
    // lists them, and their numbers hold until QUIT). An id listed more than
    // once gives its numbers in order to the items holding it, by their old
    // numbers. LastNo and LastMessageId follow the last matched item. The ids
    // are kept in serverIds_.
    void Resynchronise(const std::unordered_set<const MailItem*>& keep);

    MailBox& box_;
    MailBox& savebox_;
    PopOptions options_;
    std::u16string* error_ = nullptr;
    bool shown_ = false;

    bool gotOk_ = false;  // the "+OK" of the multi-line reply being read came
    std::string message_;
    long long messageBytes_ = 0;  // received for the message, kept or not
    int keptBodyLines_ = PopMessageKeep::kWhole;
    bool inBody_ = false;
    std::optional<std::u16string> sizeText_;
    std::vector<std::string> uidlLines_;
    // The server's unique id of each message number, as far as this session
    // learnt them.
    std::unordered_map<int, std::string> serverIds_;

private:
    Result StepReply(std::string_view line);
    Result StepLogin(std::string_view line);
    Result OAuthStart();
    Result OAuthStep(std::string_view line);
    std::optional<Result> OAuthRetry(std::u16string_view refusal);
    Result Login(std::string_view greeting);
    Result CheckCapa(std::string_view line);
    // A refused login, with the text its response code calls for
    // (`credentials` for a wrong name, password or token).
    Result FailLogin(std::string_view line, std::u16string_view credentials);
    bool ReplyPending(ReplyShape& shape, bool& begun) const final;

    PopLoginState login_ = PopLoginState::Greeting;
    bool refusedForNow_ = false;  // the login was refused with a response code of a passing cause
    std::string loginPassword_;
    OAuthSaslExchange oauth_;
    std::string greeting_;  // kept for APOP while CAPA is asked
    PopCapabilities capabilities_;
};

// A check or an update session of `kind`.
[[nodiscard]] std::unique_ptr<PopSession> PopSessionMake(PopKind kind, MailBox& box, MailBox& savebox,
                                                         PopOptions options, SessionEvents& events);

}  // namespace rorur
