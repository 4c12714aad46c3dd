// The POP3 session's pipelining: which commands the check and the update
// will send next, so that they can go to a server that offers PIPELINING
// before the replies they follow. Only commands that change nothing on the
// server are sent ahead: LIST, TOP, RETR and UIDL of the next messages, and
// the DELEs of messages already verified. Whatever the session then does
// differently (a refused TOP, a renumbered mailbox, Stop) simply sends its
// own command, and the replies to those sent ahead are passed over.
#include "text/codepage.h"

#include "store/mail_list.h"

#include "net/pop3_lines.h"
#include "net/pop3_session.h"

namespace rorur {
namespace {

// The parts of a message's listing in the check.
enum CheckPart : int { PART_UIDL = 0, PART_LIST = 1, PART_TEXT = 2 };

// The phases of the update that go ahead.
enum UpdatePhase : int { PHASE_NONE = 0, PHASE_DOWNLOAD = 1, PHASE_DELETE = 2 };

bool HasText(const std::optional<std::u16string>& text) { return text && !text->empty(); }

}  // namespace

void PopSession::AheadRestart() {
    aheadPhase_ = PHASE_NONE;
    aheadNo_ = 0;
    if (kind_ == PopKind::Check) {
        // Only inside the listing of new messages; never ahead of the
        // verification of the last known one or of a UIDL list.
        if (!serverIdsAsked_ || options_.LoginOnly) return;
        switch (state_) {
        case POP_UID_ONE:
            aheadNo_ = currentNo_, aheadPart_ = PART_LIST;
            break;
        case POP_LIST:
            aheadNo_ = currentNo_, aheadPart_ = PART_TEXT;
            break;
        case POP_TOP:
        case POP_RETR:
            aheadNo_ = currentNo_ + 1, aheadPart_ = PART_UIDL;
            break;
        default:
            break;
        }
        return;
    }
    // Update: the marked downloads go ahead from the one in hand, the
    // deletions from the first DELE on; never a deletion while a download
    // is still unanswered, whose failure must leave the server untouched.
    aheadPart_ = 0;
    int no = 0;
    switch (state_) {
    case POP_MARKED_UID:
    case POP_MARKED_LIST:
        if (action_ != MarkedAction::Download) break;
        aheadPhase_ = PHASE_DOWNLOAD;
        no = markedNo_;
        aheadPart_ = 1;  // its RETR comes next
        break;
    case POP_RETR:
        aheadPhase_ = PHASE_DOWNLOAD;
        no = downloadNo_;
        break;
    case POP_DELE:
        aheadPhase_ = PHASE_DELETE;
        no = deleteNo_;
        break;
    default:
        break;
    }
    aheadNo_ = no;
    aheadIndex_ = aheadPhase_ == PHASE_NONE ? -1 : MailBoxFindByNo(box_, no);
    if (aheadIndex_ < 0) aheadPhase_ = PHASE_NONE;
}

bool PopSession::ListedSame(const MailItem& item, int no) const {
    if (serverIdState_ != ServerIds::Listed || !HasText(item.UIDL) || IdShared(item)) return false;
    const auto listed = serverIds_.find(no);
    return listed != serverIds_.end() && listed->second == StrToNarrow(*item.UIDL);
}

bool PopSession::ReplyPending(ReplyShape& shape, bool& begun) const {
    switch (state_) {
    case POP_USER:
    case POP_PASS:
    case POP_STAT:
    case POP_LIST:
    case POP_UID_ONE:
    case POP_DELE:
    case POP_AUTH:
    case POP_AUTH_REFUSED:
        shape = ReplyShape::PopLine;
        begun = false;
        return true;
    case POP_TOP:
    case POP_RETR:
    case POP_UIDL:
    case POP_UID_MAP:
    case POP_CAPA:
        shape = ReplyShape::PopMultiLine;
        begun = gotOk_;
        return true;
    default:
        return false;
    }
}

bool PopSession::NextAhead(AheadCommand& next) {
    return kind_ == PopKind::Check ? NextCheckAhead(next) : NextUpdateAhead(next);
}

// The check lists each new message with "UIDL n" (when ids are asked one by
// one), "LIST n", then "TOP n lines" (or "RETR n").
bool PopSession::NextCheckAhead(AheadCommand& next) {
    if (aheadNo_ <= 0 || aheadNo_ > box_.MailCnt || aheadNo_ > currentNo_ + options_.PipelineMessages) return false;
    if (aheadPart_ == PART_UIDL && !serverIdsOneByOne_) aheadPart_ = PART_LIST;
    switch (aheadPart_) {
    case PART_UIDL:
        next = {PopCommandNo("UIDL", aheadNo_), ReplyShape::PopLine};
        break;
    case PART_LIST:
        next = {PopCommandNo("LIST", aheadNo_), ReplyShape::PopLine};
        break;
    default:
        next = {useRetr_ ? PopCommandNo("RETR", aheadNo_) : PopTop(aheadNo_, options_.ListGetLine),
                ReplyShape::PopMultiLine};
        break;
    }
    if (++aheadPart_ > PART_TEXT) {
        aheadPart_ = PART_UIDL;
        ++aheadNo_;
    }
    return true;
}

// The update verifies each marked message as UpdateVerify does ("UIDL n",
// "LIST n", or the unique-id list read first), then retrieves or deletes it.
// A deletion goes ahead only when the list already shows it is the same.
bool PopSession::NextUpdateAhead(AheadCommand& next) {
    if (aheadPhase_ == PHASE_NONE || CommandsInFlight() >= static_cast<std::size_t>(options_.PipelineMessages)) {
        return false;
    }
    if (aheadPart_ == 1) {
        aheadPart_ = 0;
        next = {PopCommandNo("RETR", aheadNo_), ReplyShape::PopMultiLine};
        return true;
    }
    int no = 0;
    const int mark = aheadPhase_ == PHASE_DOWNLOAD ? MAIL_MARK_DOWNLOAD : MAIL_MARK_DELETE;
    const int at = MailBoxNextMarked(box_, aheadIndex_, mark, &no);
    const MailItem* item = at >= 0 ? box_.Items[static_cast<std::size_t>(at)].get() : nullptr;
    const bool listed = item && ListedSame(*item, no);
    if (!item || (aheadPhase_ == PHASE_DELETE && (!listed || deleted_.count(item))) ||
        (serverIdState_ == ServerIds::Listed && HasText(item->UIDL) && !listed)) {
        aheadPhase_ = PHASE_NONE;  // the end, or a session that will ask or re-synchronise first
        return false;
    }
    aheadIndex_ = at;
    aheadNo_ = no;
    if (aheadPhase_ == PHASE_DELETE) {
        next = {PopCommandNo("DELE", no), ReplyShape::PopLine};
    } else if (!listed && HasText(item->UIDL) && serverIdState_ != ServerIds::None) {
        next = {PopCommandNo("UIDL", no), ReplyShape::PopLine};
        aheadPart_ = 1;
    } else if (!listed && HasText(item->Size)) {
        next = {PopCommandNo("LIST", no), ReplyShape::PopLine};
        aheadPart_ = 1;
    } else {
        next = {PopCommandNo("RETR", no), ReplyShape::PopMultiLine};
    }
    return true;
}

}  // namespace rorur
