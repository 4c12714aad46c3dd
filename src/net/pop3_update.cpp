// The POP3 update: RETR of every message marked for download, then TOP (or
// RETR) and DELE of every message marked for deletion, each checked against
// the item's identity first, and the renumbering after the deletions.
#include <algorithm>
#include <string>

#include "net/pop3_lines.h"
#include "net/pop3_session.h"
#include "store/mail_list.h"
#include "text/codepage.h"
#include "text/strings.h"

namespace rorur {

// Update start, steps 2 to 4: the next marked message, or the end.
StepResult PopSession::UpdateNext() {
    int no = 0;
    const int download = MailBoxNextMarked(box_, -1, MAIL_MARK_DOWNLOAD, &no);
    if (download >= 0) {
        downloadNo_ = no;
        const MailItem& item = *box_.Items[static_cast<std::size_t>(download)];
        MessageStart(item.Size ? StrToInt(*item.Size) : 0);
        state_ = POP_RETR;
        return Command(PopCommandNo("RETR", downloadNo_));
    }
    if (MailBoxNextMarked(box_, -1, MAIL_MARK_DELETE, &no) >= 0) {
        deleteNo_ = no;
        MessageStart(4096);
        state_ = POP_TOP;
        return Command(PopTop(deleteNo_, 0));
    }
    return Finish();
}

// POP_RETR: a message marked for download.
StepResult PopSession::UpdateRetr(std::string_view line) {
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
        message_.append(line);
        message_.append("\r\n");
        progressBytes_ += static_cast<long long>(line.size());
        if (++progressLines_ > 50) {
            progressLines_ = 0;
            events_.Progress(StrToWide(std::to_string(progressBytes_) + " byte Recv"));
        }
        return StepResult::Continue;
    }
    return UpdateRetrDone();
}

StepResult PopSession::UpdateRetrDone() {
    MailItemPtr item;
    if (const char16_t* problem = VerifyMarked(downloadNo_, item)) return Fail(problem);
    // The server's unique id outlives the refill: the message's own header
    // may have no X-UIDL line.
    std::optional<std::u16string> serverId = item->UIDL;
    MailItemFill(*item, message_, nullptr, options_.Fill);
    if (serverId) item->UIDL = std::move(serverId);
    item->Download = 1;
    // A message without a body leaves its mark alone; the download is done
    // all the same, and the next update must not fetch it again.
    if (item->Mark == MAIL_MARK_DOWNLOAD) item->Mark = item->Status;
    message_.clear();
    message_.shrink_to_fit();
    if (shown_) {
        events_.ListItemChanged(*item);
        events_.StatusChanged();
    }
    return UpdateNext();
}

// POP_TOP: a message about to be deleted.
StepResult PopSession::UpdateTop(std::string_view line) {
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
        if (MailBoxFindByNo(box_, deleteNo_) < 0) {
            return Fail(u"Mail numbers not synchronised\n\nNew and existing numbers must agree");
        }
        MessageStart(4096);
        return Command(PopCommandNo("RETR", deleteNo_));
    }
    if (line != ".") {
        message_.append(line);
        message_.append("\r\n");
        return StepResult::Continue;
    }
    MailItemPtr item;
    if (const char16_t* problem = VerifyMarked(deleteNo_, item)) return Fail(problem);
    message_.clear();
    message_.shrink_to_fit();
    state_ = POP_DELE;
    return Command(PopCommandNo("DELE", deleteNo_));
}

// POP_DELE: the reply to the deletion.
StepResult PopSession::UpdateDele(std::string_view line) {
    ShowLogged(line);
    if (!PopPositive(line)) {
        // The server forgets every deletion of this session.
        std::u16string text = ReplyAppended(u"Deletion failed\n\n", line);
        Send("RSET\r\n", std::nullopt);
        return Fail(std::move(text));
    }
    const int at = MailBoxFindByNo(box_, deleteNo_);
    if (at < 0) return Fail(u"Mail numbers not synchronised\n\nNew and existing numbers must agree");
    int no = 0;
    if (MailBoxNextMarked(box_, at, MAIL_MARK_DELETE, &no) >= 0) {
        deleteNo_ = no;
        MessageStart(4096);
        state_ = POP_TOP;
        return Command(deleteByRetr_ ? PopCommandNo("RETR", deleteNo_) : PopTop(deleteNo_, 0));
    }
    return UpdateDeleteDone();
}

// Every deletion was accepted: the items go, and the later messages take the
// numbers the server gives them after QUIT.
StepResult PopSession::UpdateDeleteDone() {
    std::vector<int> freedNos;
    for (int i = 0; i < box_.ItemCount; ++i) {
        const MailItemPtr& slot = box_.Items[static_cast<std::size_t>(i)];
        if (!slot || slot->Mark != MAIL_MARK_DELETE) continue;
        if (shown_) events_.ListItemRemoved(*slot);
        freedNos.push_back(slot->No);
        MailItemFree(box_.Items, static_cast<std::size_t>(i), 1);
    }
    // Each remaining message moves down by the number of deleted ones before it.
    std::sort(freedNos.begin(), freedNos.end());
    for (int i = 0; i < box_.ItemCount; ++i) {
        MailItem* item = box_.Items[static_cast<std::size_t>(i)].get();
        if (!item || item->No <= 0) continue;
        const auto before = std::lower_bound(freedNos.begin(), freedNos.end(), item->No) -
                            std::upper_bound(freedNos.begin(), freedNos.end(), 0);
        item->No -= static_cast<int>(std::max<std::ptrdiff_t>(before, 0));
    }
    const int freed = static_cast<int>(freedNos.size());
    box_.MailCnt = std::max(0, box_.MailCnt - freed);
    box_.LastNo = std::max(0, box_.LastNo - freed);
    if (box_.ItemCount > 0 && !box_.Items[static_cast<std::size_t>(box_.ItemCount - 1)]) {
        for (int i = box_.ItemCount - 1; i >= 0; --i) {
            const MailItem* last = box_.Items[static_cast<std::size_t>(i)].get();
            if (!last) continue;
            if (last->MessageId) {
                box_.LastMessageId = StrToNarrow(*last->MessageId);
                box_.LastNo = last->No;
            }
            break;
        }
    }
    MailBoxCompact(box_);
    events_.StatusChanged();
    return Finish();
}

}  // namespace rorur
