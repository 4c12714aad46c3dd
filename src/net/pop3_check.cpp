// The POP3 check's states after the login.
#include "net/pop3_check.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "text/codepage.h"
#include "text/strings.h"

#include "store/filter.h"
#include "store/mail_list.h"

#include "net/pop3_lines.h"

namespace rorur {
namespace {

// Reserving list slots or UIDL lines for a message count the server gave is
// capped: beyond it the list still grows as appends need, and a hostile
// count must not allocate gigabytes up front.
constexpr std::size_t kReserveCap = 100000;

}  // namespace

StepResult PopCheckSession::LoggedIn() {
    if (options_.LoginOnly) return Finish();
    state_ = PopCheckState::Stat;
    return Command("STAT\r\n");
}

StepResult PopCheckSession::StepLoggedIn(std::string_view line) {
    switch (state_) {
    case PopCheckState::Stat:
        return CheckStat(line);
    case PopCheckState::LastUid:
        return CheckLastUid(line);
    case PopCheckState::Uidl:
        return CheckUidl(line);
    case PopCheckState::UidMap:
        return CheckUidMap(line);
    case PopCheckState::UidOne:
        return CheckUidOne(line);
    case PopCheckState::List:
        return CheckList(line);
    case PopCheckState::Top:
    case PopCheckState::Retr:
        return CheckMessage(line);
    }
    return StepResult::Continue;
}

std::optional<ReplyShape> PopCheckSession::AwaitedReply() const {
    switch (state_) {
    case PopCheckState::Stat:
    case PopCheckState::List:
    case PopCheckState::UidOne:
        return ReplyShape::PopLine;
    case PopCheckState::Top:
    case PopCheckState::Retr:
    case PopCheckState::Uidl:
    case PopCheckState::UidMap:
        return ReplyShape::PopMultiLine;
    case PopCheckState::LastUid:
        break;
    }
    return std::nullopt;
}

void PopCheckSession::Finishing() {
    if (relisting_) RelistDone();
}

// PopCheckState::Stat: the message count and size.
StepResult PopCheckSession::CheckStat(std::string_view line) {
    ShowLogged(line);
    if (!PopPositive(line)) return FailReply(u"STAT was not accepted\n\n", line);
    const int count = StrToInt(PopWord(line, 1));
    if (count < 0 || count > kPopMessagesMax) return FailReply(u"STAT was not accepted\n\n", line);
    box_.MailCnt = count;
    box_.MailSize = StrToInt(PopWord(line, 2));
    if (box_.MailCnt == 0 || box_.LastNo == -1) {
        ClearList();
        box_.LastNo = 0;
        if (box_.MailCnt == 0) {
            events_.StatusChanged();
            return Finish();
        }
    }
    events_.StatusChanged();
    firstNewSeen_ = false;
    useRetr_ = options_.fetchWhole;
    // A list that does not fit LastNo (left so by a save cut short, or by
    // another program) is renumbered before anything is listed after it.
    if (ListOutOfStep() || box_.LastNo > box_.MailCnt) return CheckResyncStart();
    if (box_.LastNo > 0 && box_.LastMessageId) {
        if (box_.MailCnt < box_.LastNo) return CheckResyncStart();
        currentNo_ = box_.LastNo;
        // The last known message is still in place when its unique id is.
        const int last = MailBoxFindByNo(box_, box_.LastNo);
        if (last >= 0 && box_.Items[static_cast<std::size_t>(last)]->UIDL) {
            state_ = PopCheckState::LastUid;
            return Command(PopCommandNo("UIDL", box_.LastNo));
        }
        return CheckLastByTop();
    }
    currentNo_ = box_.LastNo > 0 ? box_.LastNo : 1;
    return SendList();
}

bool PopCheckSession::ListOutOfStep() const {
    std::unordered_set<int> numbers;
    for (std::size_t i = 0; i < box_.Items.size(); ++i) {
        const MailItem* item = box_.Items[i].get();
        if (!item || item->serverNumber <= 0) continue;
        if (item->serverNumber > box_.LastNo || !numbers.insert(item->serverNumber).second) return true;
    }
    return false;
}

StepResult PopCheckSession::CheckResyncStart() {
    state_ = PopCheckState::Uidl;
    gotOk_ = false;
    return Command("UIDL\r\n");
}

// The Message-Id of the last known message must still be LastMessageId.
StepResult PopCheckSession::CheckLastByTop() {
    MessageStart(4096, {0});
    state_ = PopCheckState::Top;
    return Command(PopTop(box_.LastNo, 0));
}

// PopCheckState::LastUid: the unique id of the last known message.
StepResult PopCheckSession::CheckLastUid(std::string_view line) {
    ShowLogged(line);
    if (!PopPositive(line)) return CheckLastByTop();  // no unique ids here
    const int last = MailBoxFindByNo(box_, box_.LastNo);
    const std::string uid =
        last >= 0 ? StrToNarrow(box_.Items[static_cast<std::size_t>(last)]->UIDL.value_or(u"")) : std::string();
    if (!PopUidReplyMatches(line, box_.LastNo, uid)) return CheckResyncStart();
    return CheckNext();
}

// Before the first LIST of a check, the server's unique ids are asked once,
// so that each new item records its own (see CheckUidMap).
StepResult PopCheckSession::SendList() {
    if (!serverIdsAsked_) {
        serverIdsAsked_ = true;
        const long long remaining = static_cast<long long>(box_.MailCnt) - currentNo_ + 1;
        // One "UIDL n" costs a round trip; the whole list costs a line per
        // message on the server.
        serverIdsOneByOne_ = remaining <= kUidOneByOneMax && remaining * kLinesPerRoundTrip < box_.MailCnt;
        if (!serverIdsOneByOne_) {
            state_ = PopCheckState::UidMap;
            gotOk_ = false;
            return Command("UIDL\r\n");
        }
    }
    if (serverIdsOneByOne_) {
        state_ = PopCheckState::UidOne;
        return Command(PopCommandNo("UIDL", currentNo_));
    }
    state_ = PopCheckState::List;
    return Command(PopCommandNo("LIST", currentNo_));
}

// PopCheckState::UidOne: "+OK n id" for the message about to be listed. A server that
// refuses it is not asked again in this check.
StepResult PopCheckSession::CheckUidOne(std::string_view line) {
    ShowLogged(line);
    if (PopPositive(line)) {
        const std::string_view id = PopWord(line, 2);
        if (StrToInt(PopWord(line, 1)) == currentNo_ && !id.empty()) serverIds_.emplace(currentNo_, std::string(id));
    } else {
        serverIdsOneByOne_ = false;
    }
    state_ = PopCheckState::List;
    return Command(PopCommandNo("LIST", currentNo_));
}

// PopCheckState::UidMap: the unique ids for the items about to be listed. A server
// without UIDL leaves the items with the X-UIDL of their own header.
StepResult PopCheckSession::CheckUidMap(std::string_view line) {
    if (!gotOk_) {
        ShowLogged(line);
        if (!PopPositive(line)) {
            state_ = PopCheckState::List;
            return Command(PopCommandNo("LIST", currentNo_));
        }
        gotOk_ = true;
        return StepResult::Continue;
    }
    if (line != ".") {
        const int no = StrToInt(line);
        const std::size_t blank = line.find(' ');
        if (no >= currentNo_ && no <= box_.MailCnt && blank != std::string_view::npos) {
            serverIds_.emplace(no, std::string(line.substr(blank + 1)));
        }
        return StepResult::Continue;
    }
    state_ = PopCheckState::List;
    return Command(PopCommandNo("LIST", currentNo_));
}

// PopCheckState::List: the size of the message about to be listed.
StepResult PopCheckSession::CheckList(std::string_view line) {
    ShowLogged(line);
    sizeText_.reset();
    long long expected = 0;
    if (PopPositive(line)) {
        sizeText_ = StrToWide(PopWord(line, 2));
        expected = StrToInt(*sizeText_);
    }
    if (!useRetr_) {
        const long long limit = static_cast<long long>(options_.ListGetLine) * 80 + 2400;
        if (expected <= 0 || expected >= limit) expected = limit;
    }
    MessageStart(expected, {useRetr_ ? MessageKeep::kWhole : options_.ListGetLine});
    if (useRetr_) {
        state_ = PopCheckState::Retr;
        return Command(PopCommandNo("RETR", currentNo_));
    }
    state_ = PopCheckState::Top;
    return Command(PopTop(currentNo_, options_.ListGetLine));
}

// PopCheckState::Top and PopCheckState::Retr: the lines of a message.
StepResult PopCheckSession::CheckMessage(std::string_view line) {
    if (!gotOk_) {
        events_.Show(StrToWide(line));
        if (line == ".") return StepResult::Continue;
        if (PopPositive(line)) {
            gotOk_ = true;
            return StepResult::Continue;
        }
        message_.clear();
        if (currentNo_ == box_.LastNo) {
            if (state_ == PopCheckState::Top) {
                // The server refuses TOP: the last known message is told by
                // the header of its RETR, and the rest of the check retrieves.
                useRetr_ = true;
                MessageStart(4096, {0});
                state_ = PopCheckState::Retr;
                return Command(PopCommandNo("RETR", currentNo_));
            }
            state_ = PopCheckState::Uidl;
            gotOk_ = false;
            return Command("UIDL\r\n");
        }
        if (useRetr_) return FailReply(u"RETR was not accepted\n\n", line);
        // The server refuses TOP: whole messages for the rest of the check.
        useRetr_ = true;
        MessageStart(4096);
        state_ = PopCheckState::Retr;
        return Command(PopCommandNo("RETR", currentNo_));
    }
    if (line != ".") return MessageLine(line);
    return CheckMessageDone();
}

StepResult PopCheckSession::CheckMessageDone() {
    const std::string identity = MailItemIdentity(message_);
    if (currentNo_ == box_.LastNo && box_.LastMessageId) {
        if (identity.empty()) return Fail(u"Message-Id not acquired");
        if (identity != *box_.LastMessageId) {
            state_ = PopCheckState::Uidl;
            gotOk_ = false;
            return Command("UIDL\r\n");
        }
        message_.clear();
        return CheckNext();
    }
    if (currentNo_ == box_.LastNo) ClearList();
    if (relisting_ && RelistMatch(identity)) {
        message_.clear();
        message_.shrink_to_fit();
        return CheckNext();
    }
    return CheckNewMessage(identity);
}

StepResult PopCheckSession::CheckNewMessage(const std::string& identity) {
    if (!firstNewSeen_) {
        if (shown_) events_.ListExpect(box_.MailCnt);
        if (!MailBoxReserve(
                box_, std::min(static_cast<std::size_t>(std::max(0, box_.MailCnt)), box_.Items.size() + kReserveCap))) {
            return Fail(u"Memory Allocation error");
        }
    }
    const Received received =
        ReceiveMessage(box_, savebox_, message_, sizeText_ ? &*sizeText_ : nullptr, options_.Fill);
    sizeText_.reset();
    if (received.result == ReceiveResult::OutOfMemory) return Fail(u"Memory Allocation error");
    if (received.result == ReceiveResult::Kept && received.item) {
        MailItem& item = *received.item;
        const bool pending = events_.NewMailUnacknowledged();
        if (!firstNewSeen_ && !pending) {
            for (std::size_t i = 0; i < box_.Items.size(); ++i) {
                if (box_.Items[i]) box_.Items[i]->isNew = 0;
            }
        }
        item.isNew = true;
        item.complete = useRetr_;
        item.serverNumber = currentNo_;
        if (relisting_) relisted_.insert(&item);
        if (auto id = serverIds_.find(currentNo_); id != serverIds_.end()) item.UIDL = StrToWide(id->second);
        if (shown_) events_.ListAddReceived(received.item, !firstNewSeen_, pending);
        firstNewSeen_ = true;
        events_.NewMailCounted();
        box_.NewMail = true;
    }
    if (identity.empty()) return Fail(u"Message-Id not acquired");
    box_.LastNo = currentNo_;
    box_.LastMessageId = identity;
    message_.clear();
    message_.shrink_to_fit();
    return CheckNext();
}

StepResult PopCheckSession::CheckNext() {
    ++currentNo_;
    if (currentNo_ > box_.MailCnt) return Finish();
    return SendList();
}

// PopCheckState::Uidl: the unique ids, to find where the last check stopped.
StepResult PopCheckSession::CheckUidl(std::string_view line) {
    if (!gotOk_) {
        events_.Show(StrToWide(line));
        if (!PopPositive(line)) {
            // No UIDL: the whole mailbox is listed again, known mail
            // recognised by its identity.
            RelistStart();
            events_.StatusChanged();
            currentNo_ = 1;
            serverIdsAsked_ = true;
            state_ = PopCheckState::List;
            return Command(PopCommandNo("LIST", currentNo_));
        }
        gotOk_ = true;
        uidlLines_.clear();
        uidlLines_.reserve(std::min(static_cast<std::size_t>(std::max(0, box_.MailCnt)), kReserveCap));
        return StepResult::Continue;
    }
    if (line != ".") {
        if (!CollectUidLine(line, static_cast<std::size_t>(box_.MailCnt))) return Fail(u"Memory Allocation error");
        return StepResult::Continue;
    }
    return CheckUidlDone();
}

StepResult PopCheckSession::CheckUidlDone() {
    Resynchronise({});
    serverIdsAsked_ = true;
    currentNo_ = box_.LastNo + 1;
    if (currentNo_ > box_.MailCnt) return Finish();
    return SendList();
}

void PopCheckSession::RelistStart() {
    relisting_ = true;
    relisted_.clear();
    relistIds_.clear();
    for (std::size_t i = 0; i < box_.Items.size(); ++i) {
        MailItem* item = box_.Items[i].get();
        if (item && item->MessageId) relistIds_[StrToNarrow(*item->MessageId)].push_back(item);
    }
    box_.LastNo = 0;
    box_.LastMessageId.reset();
}

bool PopCheckSession::RelistMatch(const std::string& identity) {
    const auto holders = relistIds_.find(identity);
    if (identity.empty() || holders == relistIds_.end()) return false;
    for (MailItem* item : holders->second) {
        if (relisted_.count(item)) continue;
        // The size LIST gave must agree where the item knows one: copies of a
        // mail and resends share a Message-Id.
        if (item->Size && (!sizeText_ || *sizeText_ != *item->Size)) continue;
        relisted_.insert(item);
        item->serverNumber = currentNo_;
        box_.LastNo = currentNo_;
        box_.LastMessageId = identity;
        sizeText_.reset();
        if (shown_) events_.ListItemChanged(*item);
        return true;
    }
    return false;
}

void PopCheckSession::RelistDone() {
    relisting_ = false;
    if (shown_) events_.ListPainting(false);
    for (std::size_t i = 0; i < box_.Items.size(); ++i) {
        const MailItemPtr& item = box_.Items[i];
        if (item && !relisted_.count(item.get())) DropUnlisted(static_cast<std::size_t>(i));
    }
    relisted_.clear();
    relistIds_.clear();
    if (shown_) events_.ListPainting(true);
    events_.StatusChanged();
}

}  // namespace rorur
