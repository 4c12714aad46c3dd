// The POP3 sessions of an account: the check, which lists the messages that
// are new since the last check (header and first lines, through the account's
// filters), and the update, which retrieves the messages marked for download
// and deletes those marked for deletion, each after making sure the server's
// message under that number is still the same one.
#pragma once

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
#include "net/session.h"

namespace rorur {

// The window of a pipelined session: messages whose commands are sent
// ahead, and bytes of commands not yet answered.
inline constexpr int kPopPipelineMessages = 32;
inline constexpr std::size_t kPopPipelineBytes = 2048;

// The settings a POP3 session reads.
struct PopOptions {
    int ListGetLine = 100;   // body lines fetched with TOP
    int ListDownload = 0;    // 1: new messages are fetched whole (RETR)
    int SocLog = 0;          // 1: server replies are shown too
    bool LoginOnly = false;  // check: quit right after the login (POP before SMTP)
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

// PopState values.
enum PopStateValue : int {
    POP_GREETING = SESSION_START,
    POP_USER = 1,
    POP_PASS = 2,
    POP_LOGGED_IN = 3,
    POP_STAT = 4,
    POP_LIST = 5,
    POP_UIDL = 6,
    POP_TOP = 7,   // check: TOP (or RETR) of a message; update: a message about to be deleted
    POP_RETR = 8,  // check: RETR of a new message; update: a marked message
    POP_DELE = 9,
    POP_UID_MAP = 12,         // check: the server's unique ids, asked once before new messages are listed
    POP_UID_ONE = 13,         // check: the unique id of the one message about to be listed
    POP_AUTH = 14,            // AUTH with an access token sent
    POP_AUTH_REFUSED = 15,    // the token's refusal answered; its final -ERR expected
    POP_LAST_UID = 16,        // check: the unique id of the last known message ("UIDL n")
    POP_MARKED_UID = 17,      // update: the unique id of a marked message ("UIDL n")
    POP_MARKED_LIST = 18,     // update: the size of a marked message ("LIST n"), server without UIDL
    POP_RESYNC_UIDL = 19,     // update: the whole unique-id list, after the numbering moved
    POP_CAPA = 20,            // the capabilities, asked after the greeting when the account may pipeline
    POP_UPDATE_UID_MAP = 21,  // update: the whole unique-id list, read first when pipelining
    POP_FINISHED = SESSION_FINISHED,
    POP_FAILED = SESSION_FAILED,
};

class PopSession final : public Session {
public:
    // `savebox` receives the copies of the "Copy to Savebox" filter action.
    PopSession(PopKind kind, MailBox& box, MailBox& savebox, PopOptions options, SessionEvents& events);

    // PopCheckStep or PopUpdateStep, by the kind.
    StepResult Step(std::string_view line, std::u16string& error, bool shown) override;

    PopKind Kind() const { return kind_; }
    // What the CAPA reply listed (nothing when CAPA was not asked or refused).
    const PopCapabilities& Capabilities() const { return capabilities_; }
    bool RefusedForNow() const override { return refusedForNow_; }

private:
    using Result = StepResult;

    Result StepReply(std::string_view line);
    Result StepLogin(std::string_view line);
    Result OAuthStart();
    Result OAuthStep(std::string_view line);
    std::optional<Result> OAuthRetry(std::u16string_view refusal);
    Result Login(std::string_view greeting);
    Result CheckCapa(std::string_view line);
    Result LoggedIn();
    Result CheckStat(std::string_view line);
    Result CheckList(std::string_view line);
    Result CheckMessage(std::string_view line);
    Result CheckMessageDone();
    Result CheckNewMessage(const std::string& identity);
    Result CheckNext();
    Result CheckUidl(std::string_view line);
    Result CheckUidlDone();
    Result CheckUidMap(std::string_view line);
    Result CheckUidOne(std::string_view line);
    Result CheckLastUid(std::string_view line);
    Result CheckLastByTop();
    Result CheckResyncStart();
    // Items numbered beyond LastNo, or two items under one number.
    bool ListOutOfStep() const;
    Result SendList();
    Result UpdateNext();
    Result UpdateVerify();
    Result UpdateAct(bool verifiedById);
    Result UpdateMarkedUid(std::string_view line);
    Result UpdateMarkedList(std::string_view line);
    // A refused login, with the text its response code calls for
    // (`credentials` for a wrong name, password or token).
    Result FailLogin(std::string_view line, std::u16string_view credentials);
    Result UpdateResyncStart();
    Result UpdateMismatch(const MailItemPtr& item, const char16_t* problem);
    Result UpdateResyncUidl(std::string_view line);
    bool UpdateWantsUidList() const;
    Result UpdateUidMap(std::string_view line);
    Result UpdateRetr(std::string_view line);
    Result UpdateRetrDone();
    Result UpdateTop(std::string_view line);
    Result UpdateDele(std::string_view line);
    Result UpdateDeleteDone();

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
    // Check against a server without unique ids: the messages are listed
    // from the first, and each one whose Message-Id and size an item of the
    // list holds is that item (it takes the message's number), not new mail.
    // Items that no message matched leave the list at the end.
    void RelistStart();
    bool RelistMatch(const std::string& identity);
    void RelistDone();
    // A new message: `size` guides the buffer; with `bodyLines` of 0 or
    // more, only the header and that many body lines (and a margin) are kept
    // of the answer to TOP.
    void MessageStart(long long size, int bodyLines = -1);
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
    void Resynchronise();

    // Pipelining (pop3_pipeline.cpp): the commands of the next messages.
    bool NextAhead(AheadCommand& next) override;
    void AheadRestart() override;
    bool ReplyPending(ReplyShape& shape, bool& begun) const override;
    bool NextCheckAhead(AheadCommand& next);
    bool NextUpdateAhead(AheadCommand& next);

    PopKind kind_;
    MailBox& box_;
    MailBox& savebox_;
    PopOptions options_;
    std::u16string* error_ = nullptr;
    bool shown_ = false;

    int currentNo_ = 0;
    int downloadNo_ = 0;
    int deleteNo_ = 0;
    bool useRetr_ = false;
    bool deleteByRetr_ = false;
    bool gotOk_ = false;
    bool firstNewSeen_ = false;
    std::string message_;
    long long messageBytes_ = 0;  // received for the message, kept or not
    int keptBodyLines_ = -1;      // -1: every line is kept
    bool inBody_ = false;
    std::optional<std::u16string> sizeText_;
    std::vector<std::string> uidlLines_;
    // The server's unique id of each message number, learnt once per check
    // before new messages are listed, so that every listed item carries it
    // and a later re-synchronisation can find it.
    std::unordered_map<int, std::string> serverIds_;
    bool serverIdsAsked_ = false;
    // A few new messages in a large mailbox: each one's id is asked alone
    // ("UIDL n") instead of the whole list.
    bool serverIdsOneByOne_ = false;
    // Update: what is about to be done with the marked message `markedNo_`,
    // once it is known to be the same message.
    enum class MarkedAction { Download, Delete };
    MarkedAction action_ = MarkedAction::Download;
    int markedNo_ = 0;
    // Whether the server gives unique ids: unknown until asked; serverIds_
    // holds its whole list once it was read in this session.
    enum class ServerIds { Unknown, Listed, None };
    ServerIds serverIdState_ = ServerIds::Unknown;
    bool resynchronised_ = false;
    bool relisting_ = false;
    std::unordered_set<const MailItem*> relisted_;                       // items matched or added while relisting
    std::unordered_map<std::string, std::vector<MailItem*>> relistIds_;  // the items of each Message-Id, in order
    bool refusedForNow_ = false;  // the login was refused with a response code of a passing cause
    // Items whose DELE the server accepted in this session, and the slot
    // after which the next one marked for deletion is looked for.
    std::unordered_set<const MailItem*> deleted_;
    int deleteCursor_ = -1;
    // Update: unique ids that more than one item holds (a server that takes
    // a message's own X-UIDL line for its id lists copies under one id).
    // They do not tell the message: its Message-Id must agree too.
    std::unordered_set<std::string> sharedIds_;
    bool IdShared(const MailItem& item) const;
    std::string loginPassword_;
    std::string oauthPending_;     // an initial response waiting for the server's "+ "
    std::u16string oauthRefusal_;  // the clear text of a refused token
    bool oauthRenewed_ = false;    // a refused token was renewed once in this session
    long long progressBytes_ = 0;
    int progressLines_ = 0;

    std::string greeting_;  // kept for APOP while CAPA is asked
    PopCapabilities capabilities_;
    // Where the foreseeing of commands stands. Check: the message and which
    // of its commands (0 "UIDL n", 1 "LIST n", 2 "TOP"/"RETR"). Update: the
    // phase (downloads, deletions or none), the item last foreseen, and
    // whether its verification was foreseen but not yet its RETR.
    int aheadNo_ = 0;
    int aheadPart_ = 0;
    int aheadPhase_ = 0;
    int aheadIndex_ = -1;
    // Update: whether the item's message is known to be the same without
    // asking (its id in the whole list read first).
    bool ListedSame(const MailItem& item, int no) const;
};

}  // namespace rorur
