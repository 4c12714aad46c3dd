// The POP3 check: STAT, the recognition of new mail by LastNo and
// LastMessageId, LIST and TOP (or RETR) of each new message through the
// filters, and the UIDL re-synchronisation when the numbering has changed.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "text/codepage.h"
#include "text/strings.h"

#include "store/filter.h"
#include "store/mail_list.h"

#include "net/pop3_lines.h"
#include "net/pop3_session.h"

namespace rorur {
namespace {

// Reserving list slots or UIDL lines for a message count the server gave is
// capped: the list still grows one slot at a time beyond it, and a hostile
// count must not allocate gigabytes up front.
constexpr int kReserveCap = 100000;

// The numbers of the ids listed more than once, in the order listed.
using RepeatedIds = std::unordered_map<std::string_view, std::vector<int>>;

// The new number of each item holding a repeated id: the k-th of them by
// their old numbers takes the k-th number listed with it (0: none left).
std::unordered_map<const MailItem*, int> PairRepeated(const MailBox& box, const RepeatedIds& repeated) {
    std::unordered_map<const MailItem*, int> paired;
    if (repeated.empty()) return paired;
    std::unordered_map<std::string_view, std::vector<const MailItem*>> holders;
    for (int i = 0; i < box.ItemCount; ++i) {
        const MailItem* item = box.Items[static_cast<std::size_t>(i)].get();
        if (!item || !item->UIDL) continue;
        const auto found = repeated.find(StrToNarrow(*item->UIDL));
        if (found != repeated.end()) holders[found->first].push_back(item);
    }
    for (auto& [id, items] : holders) {
        std::stable_sort(items.begin(), items.end(),
                         [](const MailItem* a, const MailItem* b) { return a->No < b->No; });
        const std::vector<int>& numbers = repeated.at(id);
        for (std::size_t k = 0; k < items.size(); ++k) paired[items[k]] = k < numbers.size() ? numbers[k] : 0;
    }
    return paired;
}

}  // namespace

// POP_STAT: the message count and size.
StepResult PopSession::CheckStat(std::string_view line) {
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
    useRetr_ = options_.ListDownload == 1;
    // A list that does not fit LastNo (left so by a save cut short, or by
    // another program) is renumbered before anything is listed after it.
    if (ListOutOfStep() || box_.LastNo > box_.MailCnt) return CheckResyncStart();
    if (box_.LastNo > 0 && box_.LastMessageId) {
        if (box_.MailCnt < box_.LastNo) return CheckResyncStart();
        currentNo_ = box_.LastNo;
        // The last known message is still in place when its unique id is.
        const int last = MailBoxFindByNo(box_, box_.LastNo);
        if (last >= 0 && box_.Items[static_cast<std::size_t>(last)]->UIDL) {
            state_ = POP_LAST_UID;
            return Command(PopCommandNo("UIDL", box_.LastNo));
        }
        return CheckLastByTop();
    }
    currentNo_ = box_.LastNo > 0 ? box_.LastNo : 1;
    return SendList();
}

bool PopSession::ListOutOfStep() const {
    std::unordered_set<int> numbers;
    for (int i = 0; i < box_.ItemCount; ++i) {
        const MailItem* item = box_.Items[static_cast<std::size_t>(i)].get();
        if (!item || item->No <= 0) continue;
        if (item->No > box_.LastNo || !numbers.insert(item->No).second) return true;
    }
    return false;
}

StepResult PopSession::CheckResyncStart() {
    state_ = POP_UIDL;
    gotOk_ = false;
    return Command("UIDL\r\n");
}

// The Message-Id of the last known message must still be LastMessageId.
StepResult PopSession::CheckLastByTop() {
    MessageStart(4096, 0);
    state_ = POP_TOP;
    return Command(PopTop(box_.LastNo, 0));
}

// POP_LAST_UID: the unique id of the last known message.
StepResult PopSession::CheckLastUid(std::string_view line) {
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
StepResult PopSession::SendList() {
    if (!serverIdsAsked_) {
        serverIdsAsked_ = true;
        const long long remaining = static_cast<long long>(box_.MailCnt) - currentNo_ + 1;
        // One "UIDL n" costs a round trip; the whole list costs a line per
        // message on the server.
        serverIdsOneByOne_ = remaining <= kUidOneByOneMax && remaining * kLinesPerRoundTrip < box_.MailCnt;
        if (!serverIdsOneByOne_) {
            state_ = POP_UID_MAP;
            gotOk_ = false;
            return Command("UIDL\r\n");
        }
    }
    if (serverIdsOneByOne_) {
        state_ = POP_UID_ONE;
        return Command(PopCommandNo("UIDL", currentNo_));
    }
    state_ = POP_LIST;
    return Command(PopCommandNo("LIST", currentNo_));
}

// POP_UID_ONE: "+OK n id" for the message about to be listed. A server that
// refuses it is not asked again in this check.
StepResult PopSession::CheckUidOne(std::string_view line) {
    ShowLogged(line);
    if (PopPositive(line)) {
        const std::string_view id = PopWord(line, 2);
        if (StrToInt(PopWord(line, 1)) == currentNo_ && !id.empty()) serverIds_.emplace(currentNo_, std::string(id));
    } else {
        serverIdsOneByOne_ = false;
    }
    state_ = POP_LIST;
    return Command(PopCommandNo("LIST", currentNo_));
}

// POP_UID_MAP: the unique ids for the items about to be listed. A server
// without UIDL leaves the items with the X-UIDL of their own header.
StepResult PopSession::CheckUidMap(std::string_view line) {
    if (!gotOk_) {
        ShowLogged(line);
        if (!PopPositive(line)) {
            state_ = POP_LIST;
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
    state_ = POP_LIST;
    return Command(PopCommandNo("LIST", currentNo_));
}

// POP_LIST: the size of the message about to be listed.
StepResult PopSession::CheckList(std::string_view line) {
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
    MessageStart(expected, useRetr_ ? -1 : options_.ListGetLine);
    if (useRetr_) {
        state_ = POP_RETR;
        return Command(PopCommandNo("RETR", currentNo_));
    }
    state_ = POP_TOP;
    return Command(PopTop(currentNo_, options_.ListGetLine));
}

// POP_TOP and POP_RETR: the lines of a message.
StepResult PopSession::CheckMessage(std::string_view line) {
    if (!gotOk_) {
        events_.Show(StrToWide(line));
        if (line == ".") return StepResult::Continue;
        if (PopPositive(line)) {
            gotOk_ = true;
            return StepResult::Continue;
        }
        message_.clear();
        if (currentNo_ == box_.LastNo) {
            if (state_ == POP_TOP) {
                // The server refuses TOP: the last known message is told by
                // the header of its RETR, and the rest of the check retrieves.
                useRetr_ = true;
                MessageStart(4096, 0);
                state_ = POP_RETR;
                return Command(PopCommandNo("RETR", currentNo_));
            }
            state_ = POP_UIDL;
            gotOk_ = false;
            return Command("UIDL\r\n");
        }
        if (useRetr_) return FailReply(u"RETR was not accepted\n\n", line);
        // The server refuses TOP: whole messages for the rest of the check.
        useRetr_ = true;
        MessageStart(4096);
        state_ = POP_RETR;
        return Command(PopCommandNo("RETR", currentNo_));
    }
    if (line != ".") return MessageLine(line);
    return CheckMessageDone();
}

StepResult PopSession::CheckMessageDone() {
    const std::string identity = MailItemIdentity(message_);
    if (currentNo_ == box_.LastNo && box_.LastMessageId) {
        if (identity.empty()) return Fail(u"Message-Id not acquired");
        if (identity != *box_.LastMessageId) {
            state_ = POP_UIDL;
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

StepResult PopSession::CheckNewMessage(const std::string& identity) {
    if (!firstNewSeen_) {
        if (shown_) events_.ListExpect(box_.MailCnt);
        if (!MailBoxReserve(box_, std::min(box_.MailCnt, box_.ItemCount + kReserveCap))) {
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
            for (int i = 0; i < box_.ItemCount; ++i) {
                if (box_.Items[static_cast<std::size_t>(i)]) box_.Items[static_cast<std::size_t>(i)]->New = 0;
            }
        }
        item.New = 1;
        item.Download = useRetr_ ? 1 : 0;
        item.No = currentNo_;
        if (relisting_) relisted_.insert(&item);
        if (auto id = serverIds_.find(currentNo_); id != serverIds_.end()) item.UIDL = StrToWide(id->second);
        if (shown_) events_.ListAddReceived(received.item, !firstNewSeen_, pending);
        firstNewSeen_ = true;
        events_.NewMailCounted();
        box_.NewMail = 1;
    }
    if (identity.empty()) return Fail(u"Message-Id not acquired");
    box_.LastNo = currentNo_;
    box_.LastMessageId = identity;
    message_.clear();
    message_.shrink_to_fit();
    return CheckNext();
}

StepResult PopSession::CheckNext() {
    ++currentNo_;
    if (currentNo_ > box_.MailCnt) return Finish();
    return SendList();
}

// POP_UIDL: the unique ids, to find where the last check stopped.
StepResult PopSession::CheckUidl(std::string_view line) {
    if (!gotOk_) {
        events_.Show(StrToWide(line));
        if (!PopPositive(line)) {
            // No UIDL: the whole mailbox is listed again, known mail
            // recognised by its identity.
            RelistStart();
            events_.StatusChanged();
            currentNo_ = 1;
            serverIdsAsked_ = true;
            state_ = POP_LIST;
            return Command(PopCommandNo("LIST", currentNo_));
        }
        gotOk_ = true;
        uidlLines_.clear();
        uidlLines_.reserve(static_cast<std::size_t>(std::min(box_.MailCnt, kReserveCap)));
        return StepResult::Continue;
    }
    if (line != ".") {
        if (!CollectUidLine(line, static_cast<std::size_t>(box_.MailCnt))) return Fail(u"Memory Allocation error");
        return StepResult::Continue;
    }
    return CheckUidlDone();
}

StepResult PopSession::CheckUidlDone() {
    Resynchronise();
    currentNo_ = box_.LastNo + 1;
    if (currentNo_ > box_.MailCnt) return Finish();
    return SendList();
}

void PopSession::RelistStart() {
    relisting_ = true;
    relisted_.clear();
    relistIds_.clear();
    for (int i = 0; i < box_.ItemCount; ++i) {
        MailItem* item = box_.Items[static_cast<std::size_t>(i)].get();
        if (item && item->MessageId) relistIds_[StrToNarrow(*item->MessageId)].push_back(item);
    }
    box_.LastNo = 0;
    box_.LastMessageId.reset();
}

bool PopSession::RelistMatch(const std::string& identity) {
    const auto holders = relistIds_.find(identity);
    if (identity.empty() || holders == relistIds_.end()) return false;
    for (MailItem* item : holders->second) {
        if (relisted_.count(item)) continue;
        // The size LIST gave must agree where the item knows one: copies of a
        // mail and resends share a Message-Id.
        if (item->Size && (!sizeText_ || *sizeText_ != *item->Size)) continue;
        relisted_.insert(item);
        item->No = currentNo_;
        box_.LastNo = currentNo_;
        box_.LastMessageId = identity;
        sizeText_.reset();
        if (shown_) events_.ListItemChanged(*item);
        return true;
    }
    return false;
}

void PopSession::RelistDone() {
    relisting_ = false;
    if (shown_) events_.ListPainting(false);
    for (int i = 0; i < box_.ItemCount; ++i) {
        const MailItemPtr& item = box_.Items[static_cast<std::size_t>(i)];
        if (item && !relisted_.count(item.get())) DropUnlisted(static_cast<std::size_t>(i));
    }
    relisted_.clear();
    relistIds_.clear();
    if (shown_) events_.ListPainting(true);
    events_.StatusChanged();
}

bool PopSession::CollectUidLine(std::string_view line, std::size_t limit) {
    if (uidlLines_.size() >= limit) return false;
    uidlLines_.emplace_back(line);
    return true;
}

void PopSession::Resynchronise() {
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
        const auto [first, added] = numbers.emplace(id, no);
        if (!added) {
            std::vector<int>& all = repeated[id];
            if (all.empty()) all.push_back(first->second);
            all.push_back(no);
        }
        serverIds_.emplace(no, std::string(id));
    }
    const auto paired = PairRepeated(box_, repeated);
    if (shown_) events_.ListPainting(false);
    const MailItem* lastMatched = nullptr;
    for (int i = 0; i < box_.ItemCount; ++i) {
        MailItemPtr& slot = box_.Items[static_cast<std::size_t>(i)];
        if (!slot || deleted_.count(slot.get())) continue;
        int no = 0;
        if (const auto pair = paired.find(slot.get()); pair != paired.end()) {
            no = pair->second;
        } else if (const auto found = slot->UIDL ? numbers.find(StrToNarrow(*slot->UIDL)) : numbers.end();
                   found != numbers.end()) {
            no = found->second;
        }
        if (no > 0) {
            slot->No = no;
            lastMatched = slot.get();
            continue;
        }
        DropUnlisted(static_cast<std::size_t>(i));
    }
    serverIdsAsked_ = true;
    if (lastMatched && lastMatched->MessageId) {
        box_.LastMessageId = StrToNarrow(*lastMatched->MessageId);
    } else {
        box_.LastMessageId.reset();
    }
    box_.LastNo = lastMatched ? lastMatched->No : 0;
    uidlLines_.clear();
    uidlLines_.shrink_to_fit();
    MailBoxCompact(box_);
    if (shown_) events_.ListPainting(true);
    events_.StatusChanged();
}

}  // namespace rorur
