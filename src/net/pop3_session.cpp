// The POP3 session's common part: the login, finishing and failing, and the
// helpers the check and the update share.
#include "net/pop3_session.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <new>

#include "text/codepage.h"
#include "text/date.h"
#include "text/md5.h"

#include "store/mail_list.h"

#include "net/pop3_lines.h"

namespace rorur {
namespace {

// Lines kept beyond those TOP asked for, for servers that count lines a
// little differently.
constexpr int kTopMarginLines = 10;

}  // namespace
namespace {

// The error text of a refused login by the reply's response code: a
// refusal for now or for good is no reason to type the password again.
std::u16string_view LoginRefusedText(std::string_view line, std::u16string_view credentials) {
    switch (PopRefusalOf(line)) {
    case PopRefusal::Temporary:
        return u"The server refused the login for now; it will be tried again later\n\n";
    case PopRefusal::Permanent:
        return u"The server refused the login\n\n";
    case PopRefusal::Credentials:
        break;
    }
    return credentials;
}

// The unique ids that more than one item of the list holds.
std::unordered_set<std::string> SharedIds(const MailBox& box) {
    std::unordered_set<std::string> seen, shared;
    for (int i = 0; i < box.ItemCount; ++i) {
        const MailItem* item = box.Items[static_cast<std::size_t>(i)].get();
        if (!item || !item->UIDL || item->UIDL->empty()) continue;
        std::string id = StrToNarrow(*item->UIDL);
        if (!seen.insert(id).second) shared.insert(std::move(id));
    }
    return shared;
}

}  // namespace

bool PopSession::IdShared(const MailItem& item) const {
    return item.UIDL && !sharedIds_.empty() && sharedIds_.count(StrToNarrow(*item.UIDL)) > 0;
}

PopOptions PopOptionsMake(const Settings& settings, bool keepHeader) {
    PopOptions options;
    options.ListGetLine = settings.ListGetLine;
    options.MessageSizeLimit = static_cast<long long>(std::max(1, settings.MaxMessageSize)) << 20;
    options.ListDownload = settings.ListDownload;
    options.SocLog = settings.SocLog;
    options.Fill.withHeader = settings.ShowHeader == 1 || keepHeader;
    options.Fill.date.DateFormat = settings.DateFormat;
    options.Fill.date.TimeFormat = settings.TimeFormat;
    options.Fill.date.LocalOffset = LocalOffsetSetting(settings.TimeZone);
    return options;
}

PopSession::PopSession(PopKind kind, MailBox& box, MailBox& savebox, PopOptions options, SessionEvents& events)
    : Session(events), kind_(kind), box_(box), savebox_(savebox), options_(std::move(options)) {}

StepResult PopSession::Step(std::string_view line, std::u16string& error, bool shown) {
    error_ = &error;
    shown_ = shown;
    if (SkipReply(line)) return StepResult::Continue;
    try {
        const StepResult result = StepReply(line);
        if (result != StepResult::Stop && !SendAhead()) return Fail(u"Send error");
        return result;
    } catch (const std::bad_alloc&) {
        message_.clear();
        message_.shrink_to_fit();
        return Fail(u"Memory Allocation error");
    }
}

StepResult PopSession::StepReply(std::string_view line) {
    switch (state_) {
    case POP_GREETING:
    case POP_USER:
    case POP_PASS:
        return StepLogin(line);
    case POP_AUTH:
    case POP_AUTH_REFUSED:
        return OAuthStep(line);
    case POP_STAT:
        return kind_ == PopKind::Check ? CheckStat(line) : StepResult::Continue;
    case POP_LIST:
        return kind_ == PopKind::Check ? CheckList(line) : StepResult::Continue;
    case POP_UIDL:
        return kind_ == PopKind::Check ? CheckUidl(line) : StepResult::Continue;
    case POP_UID_MAP:
        return kind_ == PopKind::Check ? CheckUidMap(line) : StepResult::Continue;
    case POP_UID_ONE:
        return kind_ == PopKind::Check ? CheckUidOne(line) : StepResult::Continue;
    case POP_LAST_UID:
        return kind_ == PopKind::Check ? CheckLastUid(line) : StepResult::Continue;
    case POP_MARKED_UID:
        return kind_ == PopKind::Update ? UpdateMarkedUid(line) : StepResult::Continue;
    case POP_MARKED_LIST:
        return kind_ == PopKind::Update ? UpdateMarkedList(line) : StepResult::Continue;
    case POP_RESYNC_UIDL:
        return kind_ == PopKind::Update ? UpdateResyncUidl(line) : StepResult::Continue;
    case POP_TOP:
        return kind_ == PopKind::Check ? CheckMessage(line) : UpdateTop(line);
    case POP_RETR:
        return kind_ == PopKind::Check ? CheckMessage(line) : UpdateRetr(line);
    case POP_DELE:
        return kind_ == PopKind::Update ? UpdateDele(line) : StepResult::Continue;
    case POP_CAPA:
        return CheckCapa(line);
    case POP_UPDATE_UID_MAP:
        return kind_ == PopKind::Update ? UpdateUidMap(line) : StepResult::Continue;
    case POP_FINISHED:
        if (PopClosingReply(line)) events_.Show(StrToWide(line));
        return StepResult::Continue;
    default:
        return StepResult::Continue;
    }
}

// POP_GREETING, POP_USER and POP_PASS: greeting, USER and PASS (or APOP).
StepResult PopSession::StepLogin(std::string_view line) {
    ShowLogged(line);
    if (state_ == POP_GREETING) {
        if (!PopPositive(line)) return FailReply(u"Response not analysed\n\n", line);
        if (box_.NoPipelining != 1) {
            // A server that may take commands ahead says so in its capabilities.
            greeting_ = line;
            state_ = POP_CAPA;
            gotOk_ = false;
            return Command("CAPA\r\n");
        }
        return Login(line);
    }
    if (state_ == POP_USER) {
        if (!PopPositive(line)) return FailLogin(line, u"Account was not accepted\n\n");
        state_ = POP_PASS;
        const bool sent = Send("PASS " + loginPassword_ + "\r\n", std::u16string(u"PASS ****"));
        SecretWipe(loginPassword_);
        if (!sent) return Fail(u"Send error");
        return StepResult::Continue;
    }
    if (!PopPositive(line)) return FailLogin(line, u"Username or password error\n\n");
    state_ = POP_LOGGED_IN;
    return LoggedIn();
}

StepResult PopSession::FailLogin(std::string_view line, std::u16string_view credentials) {
    refusedForNow_ = PopRefusalOf(line) == PopRefusal::Temporary;
    return FailReply(LoginRefusedText(line, credentials), line);
}

// USER (or APOP) after the greeting.
StepResult PopSession::Login(std::string_view greeting) {
    if (options_.OAuth) return OAuthStart();
    std::string user;
    const bool userUsable = CommandArgument(box_.User, user);
    if (user.empty()) return Fail(u"No username set");
    const std::optional<std::u16string>* password = &box_.Pass;
    if (!box_.Pass || box_.Pass->empty()) password = &box_.TmpPass;
    if (!*password || (*password)->empty()) password = &options_.TypedPassword;
    if (!*password || (*password)->empty()) return Fail(u"No password set");
    if (!userUsable || !CommandArgument(*password, loginPassword_)) {
        return Fail(u"Username or password holds a line break");
    }
    if (box_.APOP == 1) {
        if (ApopTimestamp(greeting).empty()) return Fail(u"Server does not accept APOP");
        state_ = POP_PASS;
        const bool sent = Send(ApopCommand(user, greeting, loginPassword_), std::u16string(u"APOP ****"));
        SecretWipe(loginPassword_);
        if (!sent) return Fail(u"Send error");
        return StepResult::Continue;
    }
    state_ = POP_USER;
    return Command("USER " + user + "\r\n");
}

// The capabilities: PIPELINING lets the check and the update send the
// commands of the next messages ahead. A refusal leaves the session as it
// would be without asking.
StepResult PopSession::CheckCapa(std::string_view line) {
    if (!gotOk_) {
        ShowLogged(line);
        if (!PopPositive(line)) return Login(greeting_);
        gotOk_ = true;
        return StepResult::Continue;
    }
    if (line != ".") {
        PopCapabilitiesAdd(capabilities_, line);
        return StepResult::Continue;
    }
    gotOk_ = false;
    if (capabilities_.Pipelining && options_.PipelineMessages > 0) PipelineStart(options_.PipelineBytes);
    return Login(greeting_);
}

StepResult PopSession::LoggedIn() {
    if (kind_ == PopKind::Update) {
        deleteByRetr_ = false;
        deleted_.clear();
        sharedIds_ = SharedIds(box_);
        deleteCursor_ = -1;
        if (UpdateWantsUidList()) {
            state_ = POP_UPDATE_UID_MAP;
            gotOk_ = false;
            return Command("UIDL\r\n");
        }
        return UpdateNext();
    }
    if (options_.LoginOnly) return Finish();
    state_ = POP_STAT;
    return Command("STAT\r\n");
}

StepResult PopSession::Command(std::string bytes) {
    if (!SendShown(std::move(bytes))) return Fail(u"Send error");
    return StepResult::Continue;
}

StepResult PopSession::Finish() {
    state_ = POP_FINISHED;
    if (relisting_) RelistDone();
    MailBoxCompact(box_);
    sizeText_.reset();
    if (!SendShown("QUIT\r\n")) {
        state_ = POP_FAILED;
        *error_ = u"Send error";
        return StepResult::Stop;
    }
    return StepResult::Continue;
}

StepResult PopSession::Fail(std::u16string text) {
    state_ = POP_FAILED;
    MailBoxCompact(box_);
    sizeText_.reset();
    // Deletions sent ahead of a failure are withdrawn: QUIT would make them
    // take effect although the list still holds their items.
    if (IsAhead("DELE ")) Send("RSET\r\n", std::nullopt);
    Send("QUIT\r\n", std::nullopt);
    *error_ = std::move(text);
    return StepResult::Stop;
}

StepResult PopSession::FailReply(std::u16string_view message, std::string_view line) {
    return Fail(ReplyAppended(message, line));
}

void PopSession::ShowLogged(std::string_view line) {
    if (options_.SocLog == 1) events_.Show(StrToWide(line));
}

namespace {

// A downloaded body is the user's mail, unless the user marked it for deletion.
bool KeptWhenUnlisted(const MailItem& item) { return item.Download == 1 && item.Mark != MAIL_MARK_DELETE; }

}  // namespace

void PopSession::ClearList() {
    for (int i = 0; i < box_.ItemCount; ++i) {
        const MailItemPtr& item = box_.Items[static_cast<std::size_t>(i)];
        if (item && KeptWhenUnlisted(*item)) events_.MailNoLongerOnServer(item);
    }
    MailBoxClear(box_);
    if (shown_) events_.ListCleared();
}

void PopSession::DropUnlisted(std::size_t slot) {
    const MailItemPtr& item = box_.Items[slot];
    if (!item) return;
    if (KeptWhenUnlisted(*item)) events_.MailNoLongerOnServer(item);
    if (shown_) events_.ListItemRemoved(*item);
    MailItemFree(box_.Items, slot, 1);
}

void PopSession::MessageStart(long long size, int bodyLines) {
    gotOk_ = false;
    message_.clear();
    messageBytes_ = 0;
    keptBodyLines_ = bodyLines < 0 ? -1 : bodyLines > INT_MAX - kTopMarginLines ? INT_MAX : bodyLines + kTopMarginLines;
    inBody_ = false;
    // A size announced by the server only guides the first allocation; the
    // buffer still grows as lines arrive, so a hostile size costs nothing.
    constexpr long long kMaxReserve = 16LL << 20;
    message_.reserve(static_cast<std::size_t>(std::clamp(size <= 0 ? 4096 : size, 0LL, kMaxReserve) + 3));
}

StepResult PopSession::MessageLine(std::string_view line) {
    messageBytes_ += static_cast<long long>(line.size()) + 2;
    if (messageBytes_ > options_.MessageSizeLimit) {
        message_.clear();
        message_.shrink_to_fit();
        return Fail(u"Message too large\n\nThe server sent more than the limit of " +
                    StrToWide(std::to_string(options_.MessageSizeLimit >> 20)) + u" MB for one message");
    }
    if (inBody_ && keptBodyLines_ >= 0) {
        if (keptBodyLines_ == 0) return StepResult::Continue;  // beyond what TOP asked for
        --keptBodyLines_;
    }
    if (line.empty()) inBody_ = true;
    message_.append(line);
    message_.append("\r\n");
    return StepResult::Continue;
}

const char16_t* PopSession::VerifyMarked(int no, MailItemPtr& item) {
    static constexpr const char16_t* kNotSynchronised =
        u"Mail numbers not synchronised\n\nNew and existing numbers must agree";
    const int at = MailBoxFindByNo(box_, no);
    if (at < 0) return kNotSynchronised;
    item = box_.Items[static_cast<std::size_t>(at)];
    const std::string identity = MailItemIdentity(message_);
    if (identity.empty()) return u"Message-Id not acquired";
    if (!item->MessageId || StrToNarrow(*item->MessageId) != identity) return kNotSynchronised;
    return nullptr;
}

}  // namespace rorur
