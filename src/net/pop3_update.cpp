// The POP3 update's states after the login.
//
// Nothing is retrieved into or deleted from an item before the server's
// message under its number is known to be the same one: by its unique id
// ("UIDL n") where the item holds one, else by the size of "LIST n" and the
// Message-Id of the received text. A message id alone does not do: mailing
// list copies and resends share one. When the numbering has moved, the whole
// unique-id list renumbers the items, and the update carries on with the
// numbers the server gives now.
#include "net/pop3_update.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "text/codepage.h"
#include "text/strings.h"

#include "store/mail_list.h"

#include "net/pop3_lines.h"

namespace rorur {
namespace {

constexpr const char16_t* kNotSynchronised = u"Mail numbers not synchronised\n\nNew and existing numbers must agree";

// An update has no STAT count to bound the unique-id list it reads.
constexpr std::size_t kUpdateUidLinesMax = 1000000;

bool HasText(const std::optional<std::u16string>& text) { return text && !text->empty(); }

// The unique ids that more than one item of the list holds.
std::unordered_set<std::string> SharedIds(const MailBox& box) {
    std::unordered_set<std::string> seen, shared;
    for (std::size_t i = 0; i < box.Items.size(); ++i) {
        const MailItem* item = box.Items[i].get();
        if (!item || !item->UIDL || item->UIDL->empty()) continue;
        std::string id = StrToNarrow(*item->UIDL);
        if (!seen.insert(id).second) shared.insert(std::move(id));
    }
    return shared;
}

}  // namespace

StepResult PopUpdateSession::LoggedIn() {
    deleteByRetr_ = false;
    deleted_.clear();
    sharedIds_ = SharedIds(box_);
    deleteCursor_ = -1;
    if (UpdateWantsUidList()) {
        state_ = PopUpdateState::UidMap;
        gotOk_ = false;
        return Command("UIDL\r\n");
    }
    return UpdateNext();
}

StepResult PopUpdateSession::StepLoggedIn(std::string_view line) {
    switch (state_) {
    case PopUpdateState::UidMap:
        return UpdateUidMap(line);
    case PopUpdateState::MarkedUid:
        return UpdateMarkedUid(line);
    case PopUpdateState::MarkedList:
        return UpdateMarkedList(line);
    case PopUpdateState::ResyncUidl:
        return UpdateResyncUidl(line);
    case PopUpdateState::Retr:
        return UpdateRetr(line);
    case PopUpdateState::Top:
        return UpdateTop(line);
    case PopUpdateState::Dele:
        return UpdateDele(line);
    }
    return StepResult::Continue;
}

std::optional<ReplyShape> PopUpdateSession::AwaitedReply() const {
    switch (state_) {
    case PopUpdateState::Dele:
        return ReplyShape::PopLine;
    case PopUpdateState::Top:
    case PopUpdateState::Retr:
        return ReplyShape::PopMultiLine;
    case PopUpdateState::UidMap:
    case PopUpdateState::MarkedUid:
    case PopUpdateState::MarkedList:
    case PopUpdateState::ResyncUidl:
        break;
    }
    return std::nullopt;
}

bool PopUpdateSession::IdShared(const MailItem& item) const {
    return item.UIDL && !sharedIds_.empty() && sharedIds_.count(StrToNarrow(*item.UIDL)) > 0;
}

// The next marked message: downloads first, then deletions; or the end.
StepResult PopUpdateSession::UpdateNext() {
    int no = 0;
    if (MailBoxNextMarked(box_, -1, MailMark::Download, &no) >= 0) {
        action_ = MarkedAction::Download;
        markedNo_ = no;
        return UpdateVerify();
    }
    for (int at = MailBoxNextMarked(box_, deleteCursor_, MailMark::Delete, &no); at >= 0;
         at = MailBoxNextMarked(box_, at, MailMark::Delete, &no)) {
        deleteCursor_ = at;
        if (deleted_.count(box_.Items[static_cast<std::size_t>(at)].get())) continue;
        action_ = MarkedAction::Delete;
        markedNo_ = no;
        return UpdateVerify();
    }
    if (!deleted_.empty()) return UpdateDeleteDone();
    return Finish();
}

// With pipelining and many marked messages, the whole unique-id list is
// read once, so that each marked message is known to be the same one without
// a round trip, and its RETR or DELE can go ahead of the replies before it.
bool PopUpdateSession::UpdateWantsUidList() const {
    if (!Pipelining()) return false;
    long long marked = 0;
    for (std::size_t i = 0; i < box_.Items.size(); ++i) {
        const MailItem* item = box_.Items[i].get();
        if (item && HasText(item->UIDL) && (item->mark == MailMark::Download || item->mark == MailMark::Delete)) {
            ++marked;
        }
    }
    return marked > 0 && !(marked <= kUidOneByOneMax && marked * kLinesPerRoundTrip < box_.MailCnt);
}

// PopUpdateState::UidMap: the unique ids, looked up as each marked message comes.
// A server without them leaves sizes and Message-Ids to tell.
StepResult PopUpdateSession::UpdateUidMap(std::string_view line) {
    if (!gotOk_) {
        ShowLogged(line);
        if (!PopPositive(line)) {
            serverIdState_ = ServerIds::None;
            return UpdateNext();
        }
        gotOk_ = true;
        serverIds_.clear();
        return StepResult::Continue;
    }
    if (line != ".") {
        int no = 0;
        std::string_view id;
        if (serverIds_.size() >= kUpdateUidLinesMax) return Fail(u"Memory Allocation error");
        if (PopUidLine(line, no, id)) serverIds_.emplace(no, std::string(id));
        return StepResult::Continue;
    }
    gotOk_ = false;
    serverIdState_ = ServerIds::Listed;
    return UpdateNext();
}

// Makes sure message markedNo_ on the server is the marked item's message.
StepResult PopUpdateSession::UpdateVerify() {
    const int at = MailBoxFindByNo(box_, markedNo_);
    if (at < 0) return Fail(kNotSynchronised);
    const MailItem& item = *box_.Items[static_cast<std::size_t>(at)];
    if (HasText(item.UIDL) && serverIdState_ != ServerIds::None) {
        if (serverIdState_ == ServerIds::Listed) {
            const auto listed = serverIds_.find(markedNo_);
            if (listed != serverIds_.end() && listed->second == StrToNarrow(*item.UIDL)) {
                return UpdateAct(IdShared(item) ? Verified::BySize : Verified::ById);
            }
            return UpdateResyncStart();
        }
        state_ = PopUpdateState::MarkedUid;
        return Command(PopCommandNo("UIDL", markedNo_));
    }
    if (HasText(item.Size)) {
        state_ = PopUpdateState::MarkedList;
        return Command(PopCommandNo("LIST", markedNo_));
    }
    return UpdateAct(Verified::BySize);
}

// The marked message is the item's (by its unique id, or so far by its size).
StepResult PopUpdateSession::UpdateAct(Verified verified) {
    const int at = MailBoxFindByNo(box_, markedNo_);
    if (at < 0) return Fail(kNotSynchronised);
    if (action_ == MarkedAction::Download) {
        downloadNo_ = markedNo_;
        const MailItem& item = *box_.Items[static_cast<std::size_t>(at)];
        MessageStart(item.Size ? StrToInt(*item.Size) : 0);
        state_ = PopUpdateState::Retr;
        return Command(PopCommandNo("RETR", downloadNo_));
    }
    deleteNo_ = markedNo_;
    if (verified == Verified::ById) {
        state_ = PopUpdateState::Dele;
        return Command(PopCommandNo("DELE", deleteNo_));
    }
    // The Message-Id of the header must agree too.
    MessageStart(4096, {deleteByRetr_ ? MessageKeep::kWhole : 0});
    state_ = PopUpdateState::Top;
    return Command(deleteByRetr_ ? PopCommandNo("RETR", deleteNo_) : PopTop(deleteNo_, 0));
}

// The reply to "UIDL n" for a marked message.
StepResult PopUpdateSession::UpdateMarkedUid(std::string_view line) {
    ShowLogged(line);
    const int at = MailBoxFindByNo(box_, markedNo_);
    if (at < 0) return Fail(kNotSynchronised);
    const MailItem& item = *box_.Items[static_cast<std::size_t>(at)];
    if (PopUidReplyMatches(line, markedNo_, StrToNarrow(item.UIDL.value_or(u""))))
        return UpdateAct(IdShared(item) ? Verified::BySize : Verified::ById);
    // Another message under this number, no message, or a server that gives
    // no unique ids: the whole list tells which.
    return UpdateResyncStart();
}

// The reply to "LIST n" for a marked message, on a server without unique ids.
StepResult PopUpdateSession::UpdateMarkedList(std::string_view line) {
    ShowLogged(line);
    const int at = MailBoxFindByNo(box_, markedNo_);
    if (at < 0) return Fail(kNotSynchronised);
    const MailItem& item = *box_.Items[static_cast<std::size_t>(at)];
    const bool same = PopPositive(line) && StrToInt(PopWord(line, 1)) == markedNo_ &&
                      StrToInt(PopWord(line, 2)) == StrToInt(item.Size.value_or(u""));
    if (!same) return Fail(kNotSynchronised);
    return UpdateAct(Verified::BySize);
}

// The marked message is not the item's. An id that copies share may have
// matched another copy: the whole list tells where this one went.
StepResult PopUpdateSession::UpdateMismatch(const MailItemPtr& item, const char16_t* problem) {
    message_.clear();
    if (item && IdShared(*item) && !resynchronised_) return UpdateResyncStart();
    return Fail(problem);
}

StepResult PopUpdateSession::UpdateResyncStart() {
    // A second move of the numbering in one session is not followed.
    if (resynchronised_) return Fail(kNotSynchronised);
    resynchronised_ = true;
    uidlLines_.clear();
    gotOk_ = false;
    state_ = PopUpdateState::ResyncUidl;
    return Command("UIDL\r\n");
}

StepResult PopUpdateSession::UpdateResyncUidl(std::string_view line) {
    if (!gotOk_) {
        events_.Show(StrToWide(line));
        if (!PopPositive(line)) {
            // No unique ids on this server: sizes and Message-Ids must do.
            serverIdState_ = ServerIds::None;
            return UpdateVerify();
        }
        gotOk_ = true;
        return StepResult::Continue;
    }
    if (line != ".") {
        if (!CollectUidLine(line, kUpdateUidLinesMax)) return Fail(u"Memory Allocation error");
        return StepResult::Continue;
    }
    // The server counts the messages deleted in this session until QUIT,
    // but no longer lists them.
    box_.MailCnt = static_cast<int>(uidlLines_.size() + deleted_.size());
    Resynchronise(deleted_);
    serverIdState_ = ServerIds::Listed;
    deleteCursor_ = -1;
    return UpdateNext();
}

// PopUpdateState::Retr: a message marked for download.
StepResult PopUpdateSession::UpdateRetr(std::string_view line) {
    if (!gotOk_) {
        if (!PopPositive(line)) {
            message_.clear();
            return FailReply(u"RETR was not accepted\n\n", line);
        }
        events_.Show(u"Receiving...");
        progressBytes_ = 0;
        progressLines_ = 50;
        gotOk_ = true;
        return StepResult::Continue;
    }
    if (line != ".") {
        progressBytes_ += static_cast<long long>(line.size());
        if (++progressLines_ > 50) {
            progressLines_ = 0;
            events_.Progress(StrToWide(std::to_string(progressBytes_) + " byte Recv"));
        }
        return MessageLine(line);
    }
    return UpdateRetrDone();
}

StepResult PopUpdateSession::UpdateRetrDone() {
    MailItemPtr item;
    if (const char16_t* problem = VerifyMarked(downloadNo_, item)) return UpdateMismatch(item, problem);
    // The server's unique id outlives the refill: the message's own header
    // may have no X-UIDL line.
    std::optional<std::u16string> serverId = item->UIDL;
    MailItemFill(*item, message_, nullptr, options_.Fill);
    if (serverId) item->UIDL = std::move(serverId);
    item->complete = true;
    // A message without a body leaves its mark alone; the download is done
    // all the same, and the next update must not fetch it again.
    if (item->mark == MailMark::Download) item->mark = MarkOfStatus(item->status);
    message_.clear();
    message_.shrink_to_fit();
    if (shown_) {
        events_.ListItemChanged(*item);
        events_.StatusChanged();
    }
    return UpdateNext();
}

// PopUpdateState::Top: a message about to be deleted, on a server without unique ids.
StepResult PopUpdateSession::UpdateTop(std::string_view line) {
    if (!gotOk_) {
        events_.Show(StrToWide(line));
        if (PopPositive(line)) {
            gotOk_ = true;
            return StepResult::Continue;
        }
        message_.clear();
        if (deleteByRetr_) return FailReply(u"RETR was not accepted\n\n", line);
        // The server refuses TOP: messages are verified with RETR from now on.
        deleteByRetr_ = true;
        if (MailBoxFindByNo(box_, deleteNo_) < 0) return Fail(kNotSynchronised);
        MessageStart(4096);
        return Command(PopCommandNo("RETR", deleteNo_));
    }
    if (line != ".") return MessageLine(line);
    MailItemPtr item;
    if (const char16_t* problem = VerifyMarked(deleteNo_, item)) return UpdateMismatch(item, problem);
    message_.clear();
    message_.shrink_to_fit();
    state_ = PopUpdateState::Dele;
    return Command(PopCommandNo("DELE", deleteNo_));
}

// PopUpdateState::Dele: the reply to the deletion.
StepResult PopUpdateSession::UpdateDele(std::string_view line) {
    ShowLogged(line);
    if (!PopPositive(line)) {
        // The server forgets every deletion of this session.
        std::u16string text = ReplyAppended(u"Deletion failed\n\n", line);
        Send("RSET\r\n", std::nullopt);
        return Fail(std::move(text));
    }
    const int at = MailBoxFindByNo(box_, deleteNo_);
    if (at < 0) return Fail(kNotSynchronised);
    deleted_.insert(box_.Items[static_cast<std::size_t>(at)].get());
    return UpdateNext();
}

// Every deletion was accepted: the items go, and the later messages take the
// numbers the server gives them after QUIT.
StepResult PopUpdateSession::UpdateDeleteDone() {
    std::vector<int> freedNos;
    for (std::size_t i = 0; i < box_.Items.size(); ++i) {
        const MailItemPtr& slot = box_.Items[i];
        if (!slot || !deleted_.count(slot.get())) continue;
        if (shown_) events_.ListItemRemoved(*slot);
        if (slot->serverNumber > 0) freedNos.push_back(slot->serverNumber);
        box_.Items[i].reset();  // an item open in an edit window lives on there
    }
    deleted_.clear();
    // Each remaining message moves down by the number of deleted ones before it.
    std::sort(freedNos.begin(), freedNos.end());
    const auto deletedBelow = [&freedNos](int no) {
        return static_cast<int>(std::lower_bound(freedNos.begin(), freedNos.end(), no) - freedNos.begin());
    };
    for (std::size_t i = 0; i < box_.Items.size(); ++i) {
        MailItem* item = box_.Items[i].get();
        if (item && item->serverNumber > 0) item->serverNumber -= deletedBelow(item->serverNumber);
    }
    box_.MailCnt = std::max(0, box_.MailCnt - static_cast<int>(freedNos.size()));
    box_.LastNo = std::max(0, box_.LastNo - deletedBelow(box_.LastNo + 1));
    if (!box_.Items.empty() && !box_.Items.back()) {
        for (std::size_t i = box_.Items.size(); i-- > 0;) {
            const MailItem* last = box_.Items[i].get();
            if (!last) continue;
            if (last->MessageId) {
                box_.LastMessageId = StrToNarrow(*last->MessageId);
                box_.LastNo = last->serverNumber;
            }
            break;
        }
    }
    MailBoxCompact(box_);
    events_.StatusChanged();
    return Finish();
}

}  // namespace rorur
