// The POP3 session's pipelining: which commands the check and the update
// will send next, so that they can go to a server that offers PIPELINING
// before the replies they follow. Only commands that change nothing on the
// server are sent ahead: LIST, TOP, RETR and UIDL of the next messages, and
// the DELEs of messages already verified. Whatever the session then does
// differently (a refused TOP, a renumbered mailbox, Stop) simply sends its
// own command, and the replies to those sent ahead are passed over.
#include "text/codepage.h"

#include "store/mail_list.h"

#include "net/pop3_check.h"
#include "net/pop3_lines.h"
#include "net/pop3_update.h"

namespace rorur {
namespace {

bool HasText(const std::optional<std::u16string>& text) { return text && !text->empty(); }

}  // namespace

void PopCheckSession::AheadRestart() {
    aheadNo_ = 0;
    // Only inside the listing of new messages; never ahead of the
    // verification of the last known one or of a UIDL list.
    if (!serverIdsAsked_ || options_.LoginOnly || Phase() != SessionPhase::Open ||
        LoginState() != PopLoginState::LoggedIn) {
        return;
    }
    switch (state_) {
    case PopCheckState::UidOne:
        aheadNo_ = currentNo_, aheadPart_ = ListingPart::List;
        break;
    case PopCheckState::List:
        aheadNo_ = currentNo_, aheadPart_ = ListingPart::Text;
        break;
    case PopCheckState::Top:
    case PopCheckState::Retr:
        aheadNo_ = currentNo_ + 1, aheadPart_ = ListingPart::Uidl;
        break;
    case PopCheckState::Stat:
    case PopCheckState::LastUid:
    case PopCheckState::Uidl:
    case PopCheckState::UidMap:
        break;
    }
}

// The check lists each new message with "UIDL n" (when ids are asked one by
// one), "LIST n", then "TOP n lines" (or "RETR n").
bool PopCheckSession::NextAhead(AheadCommand& next) {
    if (aheadNo_ <= 0 || aheadNo_ > box_.MailCnt || aheadNo_ > currentNo_ + options_.PipelineMessages) return false;
    if (aheadPart_ == ListingPart::Uidl && !serverIdsOneByOne_) aheadPart_ = ListingPart::List;
    switch (aheadPart_) {
    case ListingPart::Uidl:
        next = {PopCommandNo("UIDL", aheadNo_), ReplyShape::PopLine};
        aheadPart_ = ListingPart::List;
        break;
    case ListingPart::List:
        next = {PopCommandNo("LIST", aheadNo_), ReplyShape::PopLine};
        aheadPart_ = ListingPart::Text;
        break;
    case ListingPart::Text:
        next = {useRetr_ ? PopCommandNo("RETR", aheadNo_) : PopTop(aheadNo_, options_.ListGetLine),
                ReplyShape::PopMultiLine};
        aheadPart_ = ListingPart::Uidl;
        ++aheadNo_;
        break;
    }
    return true;
}

// The marked downloads go ahead from the one in hand, the deletions from the
// first DELE on; never a deletion while a download is still unanswered,
// whose failure must leave the server untouched.
void PopUpdateSession::AheadRestart() {
    aheadPhase_ = AheadPhase::None;
    aheadNo_ = 0;
    aheadRetrNext_ = false;
    int no = 0;
    if (Phase() == SessionPhase::Open && LoginState() == PopLoginState::LoggedIn) {
        switch (state_) {
        case PopUpdateState::MarkedUid:
        case PopUpdateState::MarkedList:
            if (action_ != MarkedAction::Download) break;
            aheadPhase_ = AheadPhase::Download;
            no = markedNo_;
            aheadRetrNext_ = true;
            break;
        case PopUpdateState::Retr:
            aheadPhase_ = AheadPhase::Download;
            no = downloadNo_;
            break;
        case PopUpdateState::Dele:
            aheadPhase_ = AheadPhase::Delete;
            no = deleteNo_;
            break;
        case PopUpdateState::UidMap:
        case PopUpdateState::ResyncUidl:
        case PopUpdateState::Top:
            break;
        }
    }
    aheadNo_ = no;
    aheadIndex_ = aheadPhase_ == AheadPhase::None ? -1 : MailBoxFindByNo(box_, no);
    if (aheadIndex_ < 0) aheadPhase_ = AheadPhase::None;
}

bool PopUpdateSession::ListedSame(const MailItem& item, int no) const {
    if (serverIdState_ != ServerIds::Listed || !HasText(item.UIDL) || IdShared(item)) return false;
    const auto listed = serverIds_.find(no);
    return listed != serverIds_.end() && listed->second == StrToNarrow(*item.UIDL);
}

// The update verifies each marked message as UpdateVerify does ("UIDL n",
// "LIST n", or the unique-id list read first), then retrieves or deletes it.
// A deletion goes ahead only when the list already shows it is the same.
bool PopUpdateSession::NextAhead(AheadCommand& next) {
    if (aheadPhase_ == AheadPhase::None || CommandsInFlight() >= static_cast<std::size_t>(options_.PipelineMessages)) {
        return false;
    }
    if (aheadRetrNext_) {
        aheadRetrNext_ = false;
        next = {PopCommandNo("RETR", aheadNo_), ReplyShape::PopMultiLine};
        return true;
    }
    int no = 0;
    const MailMark mark = aheadPhase_ == AheadPhase::Download ? MailMark::Download : MailMark::Delete;
    const int at = MailBoxNextMarked(box_, aheadIndex_, mark, &no);
    const MailItem* item = at >= 0 ? box_.Items[static_cast<std::size_t>(at)].get() : nullptr;
    const bool listed = item && ListedSame(*item, no);
    if (!item || (aheadPhase_ == AheadPhase::Delete && (!listed || deleted_.count(item))) ||
        (serverIdState_ == ServerIds::Listed && HasText(item->UIDL) && !listed)) {
        aheadPhase_ = AheadPhase::None;  // the end, or a session that will ask or re-synchronise first
        return false;
    }
    aheadIndex_ = at;
    aheadNo_ = no;
    if (aheadPhase_ == AheadPhase::Delete) {
        next = {PopCommandNo("DELE", no), ReplyShape::PopLine};
    } else if (!listed && HasText(item->UIDL) && serverIdState_ != ServerIds::None) {
        next = {PopCommandNo("UIDL", no), ReplyShape::PopLine};
        aheadRetrNext_ = true;
    } else if (!listed && HasText(item->Size)) {
        next = {PopCommandNo("LIST", no), ReplyShape::PopLine};
        aheadRetrNext_ = true;
    } else {
        next = {PopCommandNo("RETR", no), ReplyShape::PopMultiLine};
    }
    return true;
}

}  // namespace rorur
