// The POP3 session's common part: the login, finishing and failing, and the
// helpers the check and the update share.
#include "net/pop3_session.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "text/codepage.h"
#include "text/date.h"
#include "text/md5.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_lines.h"
#include "net/pop3_update.h"

namespace rorur {
namespace {

// Lines kept beyond those TOP asked for, for servers that count lines a
// little differently.
constexpr int kTopMarginLines = 10;

// The numbers of the ids listed more than once, in the order listed.
using RepeatedIds = std::unordered_map<std::string_view, std::vector<int>>;

// The new number of each item holding a repeated id: the k-th of them by
// their old numbers takes the k-th number listed with it (0: none left).
std::unordered_map<const MailItem*, int> PairRepeated(const MailBox& box, const RepeatedIds& repeated) {
    std::unordered_map<const MailItem*, int> paired;
    if (repeated.empty()) return paired;
    std::unordered_map<std::string_view, std::vector<const MailItem*>> holders;
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        const MailItem* item = box.Items[i].get();
        if (!item || !item->UIDL) continue;
        // The narrowed id serves the lookup alone. The key in `holders` is the view already held
        // by `repeated`, which stays valid after this iteration.
        const auto found = repeated.find(StrToNarrow(*item->UIDL));
        if (found != repeated.end()) holders[found->first].push_back(item);
    }
    for (auto& [id, items] : holders) {
        // Stable, so items with equal old numbers stay in list order and the pairing is the same
        // on each run.
        std::stable_sort(items.begin(), items.end(),
                         [](const MailItem* a, const MailItem* b) { return a->serverNumber < b->serverNumber; });
        const std::vector<int>& numbers = repeated.at(id);
        // With numbers {3, 7} and three items whose old numbers are 2, 5 and 9, the items get 3, 7
        // and 0. Resynchronise drops an item paired with 0.
        for (std::size_t k = 0; k < items.size(); ++k) paired[items[k]] = k < numbers.size() ? numbers[k] : 0;
    }
    return paired;
}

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

}  // namespace

// Fields not set here keep their defaults: LoginOnly, TypedPassword, OAuth and the pipeline window
// are left for the caller to fill in.
PopOptions PopOptionsMake(const Settings& settings, bool keepHeader) {
    PopOptions options;
    options.ListGetLine = settings.ListGetLine;
    // The setting counts megabytes, and zero or less is taken as 1. It is widened before the shift
    // because 4096 MB is 4294967296 bytes, more than a 32-bit int holds.
    options.MessageSizeLimit = static_cast<long long>(std::max(1, settings.MaxMessageSize)) << 20;
    options.fetchWhole = settings.fetchWhole;
    options.logServerReplies = settings.logServerReplies;
    options.Fill.withHeader = settings.keepHeader || keepHeader;
    options.Fill.date.DateFormat = settings.DateFormat;
    options.Fill.date.TimeFormat = settings.TimeFormat;
    options.Fill.date.LocalOffset = LocalOffsetSetting(settings.TimeZone);
    return options;
}

// Both boxes are held by reference and must outlive the session.
PopSession::PopSession(MailBox& box, MailBox& savebox, PopOptions options, SessionEvents& events)
    : Session(events), box_(box), savebox_(savebox), options_(std::move(options)) {}

std::unique_ptr<PopSession> PopSessionMake(PopKind kind, MailBox& box, MailBox& savebox, PopOptions options,
                                           SessionEvents& events) {
    if (kind == PopKind::Check) return std::make_unique<PopCheckSession>(box, savebox, std::move(options), events);
    return std::make_unique<PopUpdateSession>(box, savebox, std::move(options), events);
}

StepResult PopSession::Step(std::string_view line, std::u16string& error, bool shown) {
    // Fail and Finish write their text through this pointer, so they may run only within a call of
    // Step, while the caller's string exists.
    error_ = &error;
    shown_ = shown;
    if (SkipReply(line)) return StepResult::Continue;
    try {
        const StepResult result = StepReply(line);
        // Sending ahead waits until the reply is fully handled, so that it starts from the new
        // state. A stopped session sends nothing more here.
        if (result != StepResult::Stop && !SendAhead()) return Fail(u"Send error");
        return result;
    } catch (const std::bad_alloc&) {
        // The message text can be by far the largest buffer. Releasing it first leaves memory for
        // the error text and the closing commands that Fail builds.
        message_.clear();
        message_.shrink_to_fit();
        return Fail(u"Memory Allocation error");
    }
}

StepResult PopSession::StepReply(std::string_view line) {
    // The phase is looked at before the login state, because login_ keeps its last value after the
    // session has finished or failed. Replies still arriving then must not drive the states again.
    switch (Phase()) {
    case SessionPhase::Finished:
        if (PopClosingReply(line)) events_.Show(StrToWide(line));
        return StepResult::Continue;
    case SessionPhase::Failed:
        return StepResult::Continue;
    case SessionPhase::Start:
    case SessionPhase::Open:
        break;
    }
    switch (login_) {
    case PopLoginState::Greeting:
    case PopLoginState::User:
    case PopLoginState::Pass:
        return StepLogin(line);
    case PopLoginState::Capabilities:
        return CheckCapa(line);
    case PopLoginState::OAuth:
    case PopLoginState::OAuthRefused:
        return OAuthStep(line);
    case PopLoginState::LoggedIn:
        break;
    }
    return StepLoggedIn(line);
}

bool PopSession::ReplyPending(ReplyShape& shape, bool& begun) const {
    std::optional<ReplyShape> awaited;
    switch (login_) {
    case PopLoginState::Greeting:
        break;
    case PopLoginState::User:
    case PopLoginState::Pass:
    case PopLoginState::OAuth:
    case PopLoginState::OAuthRefused:
        awaited = ReplyShape::PopLine;
        break;
    case PopLoginState::Capabilities:
        awaited = ReplyShape::PopMultiLine;
        break;
    case PopLoginState::LoggedIn:
        awaited = AwaitedReply();
        break;
    }
    // No shape is known for the greeting, nor when the derived session declines to tell. `shape`
    // and `begun` are then left untouched.
    if (!awaited) return false;
    shape = *awaited;
    // gotOk_ has a meaning for multi-line replies only. For a single-line reply it may be left
    // over from an earlier one, hence the test of the shape.
    begun = shape == ReplyShape::PopMultiLine && gotOk_;
    return true;
}

// The greeting, USER and PASS (or APOP).
StepResult PopSession::StepLogin(std::string_view line) {
    ShowLogged(line);
    if (login_ == PopLoginState::Greeting) {
        if (!PopPositive(line)) return FailReply(u"Response not analysed\n\n", line);
        phase_ = SessionPhase::Open;
        if (!box_.NoPipelining) {
            // A server that may take commands ahead says so in its capabilities.
            greeting_ = line;
            // The state changes before the command goes out, so that the next reply is routed to
            // CheckCapa. There gotOk_ tells the status line from the capability lines, so it must
            // start false.
            login_ = PopLoginState::Capabilities;
            gotOk_ = false;
            return Command("CAPA\r\n");
        }
        return Login(line);
    }
    if (login_ == PopLoginState::User) {
        if (!PopPositive(line)) return FailLogin(line, u"Account was not accepted\n\n");
        login_ = PopLoginState::Pass;
        const bool sent = Send("PASS " + loginPassword_ + "\r\n", std::u16string(u"PASS ****"));
        // The password is needed no longer once the command is handed over. It is wiped before the
        // result is looked at, so a failed send clears it too.
        SecretWipe(loginPassword_);
        if (!sent) return Fail(u"Send error");
        return StepResult::Continue;
    }
    // This serves PASS and APOP alike, as APOP enters the Pass state directly.
    if (!PopPositive(line)) return FailLogin(line, u"Username or password error\n\n");
    // Set before LoggedIn() sends its first command, because from here on replies go to
    // StepLoggedIn and their shape comes from AwaitedReply.
    login_ = PopLoginState::LoggedIn;
    return LoggedIn();
}

StepResult PopSession::FailLogin(std::string_view line, std::u16string_view credentials) {
    refusedForNow_ = PopRefusalOf(line) == PopRefusal::Temporary;
    return FailReply(LoginRefusedText(line, credentials), line);
}

// USER (or APOP) after the greeting.
StepResult PopSession::Login(std::string_view greeting) {
    // A token login needs no password, so it branches off before the checks below.
    if (options_.OAuth) return OAuthStart();
    std::string user;
    // The result is kept for later, so that a missing user name is reported as such before
    // anything is said about line breaks.
    const bool userUsable = CommandArgument(box_.User, user);
    if (user.empty()) return Fail(u"No username set");
    // The first password that is set and not empty wins: Pass, then TmpPass, then the typed one.
    // An empty Pass therefore does not hide a filled TmpPass. Pointing at the choice avoids
    // another copy of the secret.
    const std::optional<std::u16string>* password = &box_.Pass;
    if (!box_.Pass || box_.Pass->empty()) password = &box_.TmpPass;
    if (!*password || (*password)->empty()) password = &options_.TypedPassword;
    if (!*password || (*password)->empty()) return Fail(u"No password set");
    // A line break inside an argument would end the command early, and the server would read the
    // rest as a command of its own.
    if (!userUsable || !CommandArgument(*password, loginPassword_)) {
        return Fail(u"Username or password holds a line break");
    }
    if (box_.APOP) {
        if (ApopTimestamp(greeting).empty()) return Fail(u"Server does not accept APOP");
        // APOP carries name and password in one command, so the User state is skipped and the next
        // reply decides the login.
        login_ = PopLoginState::Pass;
        const bool sent = Send(ApopCommand(user, greeting, loginPassword_), std::u16string(u"APOP ****"));
        SecretWipe(loginPassword_);
        if (!sent) return Fail(u"Send error");
        return StepResult::Continue;
    }
    // loginPassword_ stays filled until the reply to USER, when StepLogin sends and wipes it.
    login_ = PopLoginState::User;
    return Command("USER " + user + "\r\n");
}

// The capabilities: PIPELINING lets the check and the update send the
// commands of the next messages ahead. A refusal leaves the session as it
// would be without asking.
StepResult PopSession::CheckCapa(std::string_view line) {
    // Called once for each line: first the status line, then the capabilities, then the "." that
    // ends them. Both the refusal and the end go on to Login with the stored greeting, since
    // `line` is no longer the greeting by then.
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
    // Without the capability, or with a window of zero messages, the pipeline is not started.
    if (capabilities_.Pipelining && options_.PipelineMessages > 0) PipelineStart(options_.PipelineBytes);
    return Login(greeting_);
}

// Continue means only that the command was sent. Its reply comes with a later call of Step, so a
// caller sets the state for that reply beforehand.
StepResult PopSession::Command(std::string bytes) {
    if (!SendShown(std::move(bytes))) return Fail(u"Send error");
    return StepResult::Continue;
}

StepResult PopSession::Finish() {
    phase_ = SessionPhase::Finished;
    // The derived session's hook runs before the list is compacted and before QUIT, with the phase
    // already Finished.
    Finishing();
    MailBoxCompact(box_);
    sizeText_.reset();
    if (!SendShown("QUIT\r\n")) {
        // The error is set here and not through Fail, which would try to send QUIT once more.
        phase_ = SessionPhase::Failed;
        *error_ = u"Send error";
        return StepResult::Stop;
    }
    // The session continues so that the answer to QUIT can still be read; StepReply handles it
    // under Finished.
    return StepResult::Continue;
}

StepResult PopSession::Fail(std::u16string text) {
    phase_ = SessionPhase::Failed;
    MailBoxCompact(box_);
    sizeText_.reset();
    // Deletions sent ahead of a failure are withdrawn: QUIT would make them
    // take effect although the list still holds their items.
    if (IsAhead("DELE ")) Send("RSET\r\n", std::nullopt);
    // The result is ignored: the session has failed already, and the first error is the one to
    // report.
    Send("QUIT\r\n", std::nullopt);
    *error_ = std::move(text);
    return StepResult::Stop;
}

StepResult PopSession::FailReply(std::u16string_view message, std::string_view line) {
    return Fail(ReplyAppended(message, line));
}

void PopSession::ShowLogged(std::string_view line) {
    if (options_.logServerReplies) events_.Show(StrToWide(line));
}

namespace {

// A downloaded body is the user's mail, unless the user marked it for deletion.
bool KeptWhenUnlisted(const MailItem& item) { return item.complete && item.mark != MailMark::Delete; }

}  // namespace

void PopSession::ClearList() {
    // Each kept mail is announced before MailBoxClear, while the list still holds it.
    for (std::size_t i = 0; i < box_.Items.size(); ++i) {
        const MailItemPtr& item = box_.Items[i];
        if (item && KeptWhenUnlisted(*item)) events_.MailNoLongerOnServer(item);
    }
    MailBoxClear(box_);
    if (shown_) events_.ListCleared();
}

// The slot is emptied but not removed, so the indices of a loop over the list stay right;
// Resynchronise compacts afterwards. `item` refers to the slot itself, so both events must come
// before the reset.
void PopSession::DropUnlisted(std::size_t slot) {
    const MailItemPtr& item = box_.Items[slot];
    if (!item) return;
    if (KeptWhenUnlisted(*item)) events_.MailNoLongerOnServer(item);
    if (shown_) events_.ListItemRemoved(*item);
    box_.Items[slot].reset();  // an item open in an edit window lives on there
}

// Must precede the first MessageLine of each message, as it clears the text, the byte count and
// the body state left by the one before.
void PopSession::MessageStart(long long size, MessageKeep keep) {
    const int bodyLines = keep.bodyLines;
    gotOk_ = false;
    message_.clear();
    messageBytes_ = 0;
    // Asking for 0 body lines keeps up to 10, and asking for 100 keeps up to 110. A negative count
    // means the whole message, and the middle case prevents the sum from overflowing.
    keptBodyLines_ = bodyLines < 0                           ? MessageKeep::kWhole
                     : bodyLines > INT_MAX - kTopMarginLines ? INT_MAX
                                                             : bodyLines + kTopMarginLines;
    inBody_ = false;
    // A size announced by the server only guides the first allocation; the
    // buffer still grows as lines arrive, so a hostile size costs nothing.
    constexpr long long kMaxReserve = 16LL << 20;
    // An unknown size reserves 4099 bytes, and an announced 50 MB reserves only a little over 16
    // MB.
    message_.reserve(static_cast<std::size_t>(std::clamp(size <= 0 ? 4096 : size, 0LL, kMaxReserve) + 3));
}

StepResult PopSession::MessageLine(std::string_view line) {
    // The 2 stands for the line end, which `line` comes without. Lines dropped below are counted
    // too, so a server cannot exceed the limit with text that is not kept.
    messageBytes_ += static_cast<long long>(line.size()) + 2;
    if (messageBytes_ > options_.MessageSizeLimit) {
        message_.clear();
        message_.shrink_to_fit();
        return Fail(u"Message too large\n\nThe server sent more than the limit of " +
                    StrToWide(std::to_string(options_.MessageSizeLimit >> 20)) + u" MB for one message");
    }
    // Header lines are never counted against the margin. The blank line after them is not either,
    // as inBody_ is set only after this test.
    if (inBody_ && keptBodyLines_ >= 0) {
        if (keptBodyLines_ == 0) return StepResult::Continue;  // beyond what TOP asked for
        --keptBodyLines_;
    }
    if (line.empty()) inBody_ = true;
    message_.append(line);
    message_.append("\r\n");
    return StepResult::Continue;
}

// Returns null when the message in message_ is the item's, else the error text. message_ must hold
// at least the header by now.
const char16_t* PopSession::VerifyMarked(int no, MailItemPtr& item) {
    static constexpr const char16_t* kNotSynchronised =
        u"Mail numbers not synchronised\n\nNew and existing numbers must agree";
    const int at = MailBoxFindByNo(box_, no);
    if (at < 0) return kNotSynchronised;
    // Filled in before the comparison, so that after a mismatch the caller still learns which item
    // was meant. It stays as passed in when the number is not found.
    item = box_.Items[static_cast<std::size_t>(at)];
    const std::string identity = MailItemIdentity(message_);
    // A text without an identity never counts as a match, even if the item has no Message-Id
    // either.
    if (identity.empty()) return u"Message-Id not acquired";
    if (!item->MessageId || StrToNarrow(*item->MessageId) != identity) return kNotSynchronised;
    return nullptr;
}

bool PopSession::CollectUidLine(std::string_view line, std::size_t limit) {
    // With a limit of 3, the fourth line is not stored and gives false.
    if (uidlLines_.size() >= limit) return false;
    uidlLines_.emplace_back(line);
    return true;
}

// The maps below hold views into the strings of uidlLines_, so that vector must stay unchanged
// until the items have been matched.
void PopSession::Resynchronise(const std::unordered_set<const MailItem*>& keep) {
    // The first line that names a unique id gives its present number, and
    // the first line that names a number gives the id of that message.
    std::unordered_map<std::string_view, int> numbers;
    numbers.reserve(uidlLines_.size());
    RepeatedIds repeated;
    serverIds_.clear();
    for (const std::string& stored : uidlLines_) {
        int no = 0;
        std::string_view id;
        if (!PopUidLine(stored, no, id)) continue;
        // emplace leaves an existing entry alone, so `first` then points to the earlier number.
        // For the lines "1 a", "2 b", "4 a", `numbers` holds a=1 and b=2, and `repeated` holds
        // a={1, 4}: the first repetition puts the earlier number back in front.
        const auto [first, added] = numbers.emplace(id, no);
        if (!added) {
            std::vector<int>& all = repeated[id];
            if (all.empty()) all.push_back(first->second);
            all.push_back(no);
        }
        serverIds_.emplace(no, std::string(id));
    }
    // Must come before the loop, which overwrites the old numbers that the pairing sorts by.
    const auto paired = PairRepeated(box_, repeated);
    if (shown_) events_.ListPainting(false);
    const MailItem* lastMatched = nullptr;
    for (std::size_t i = 0; i < box_.Items.size(); ++i) {
        MailItemPtr& slot = box_.Items[i];
        // Items in `keep` are passed over entirely: they keep their number and do not count as the
        // last match.
        if (!slot || keep.count(slot.get())) continue;
        int no = 0;
        // An item paired with 0 must not go on to `numbers`: it would get the id's first number,
        // which another item already holds.
        if (const auto pair = paired.find(slot.get()); pair != paired.end()) {
            no = pair->second;
        } else if (const auto found = slot->UIDL ? numbers.find(StrToNarrow(*slot->UIDL)) : numbers.end();
                   found != numbers.end()) {
            no = found->second;
        }
        if (no > 0) {
            slot->serverNumber = no;
            // Last means last in list order, which need not be the highest number.
            lastMatched = slot.get();
            continue;
        }
        DropUnlisted(static_cast<std::size_t>(i));
    }
    // A last item without a Message-Id clears the stored one, so that LastNo is not left beside
    // the id of some other message.
    if (lastMatched && lastMatched->MessageId) {
        box_.LastMessageId = StrToNarrow(*lastMatched->MessageId);
    } else {
        box_.LastMessageId.reset();
    }
    box_.LastNo = lastMatched ? lastMatched->serverNumber : 0;
    // Only now may the lines go, as no view into them is used any more.
    uidlLines_.clear();
    uidlLines_.shrink_to_fit();
    // Closes the gaps left by DropUnlisted before painting resumes.
    MailBoxCompact(box_);
    if (shown_) events_.ListPainting(true);
    events_.StatusChanged();
}

}  // namespace rorur
