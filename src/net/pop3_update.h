// The POP3 update: after the login, RETR of every message marked for
// download, then DELE of every message marked for deletion, and the
// renumbering after the deletions.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "net/pop3_session.h"

namespace rorur {

// Where a logged-in update stands: the reply it waits for.
enum class PopUpdateState {
    UidMap,      // the whole unique-id list, read first when pipelining
    MarkedUid,   // the unique id of a marked message ("UIDL n")
    MarkedList,  // the size of a marked message ("LIST n"), server without UIDL
    ResyncUidl,  // the whole unique-id list, after the numbering moved
    Retr,        // a message marked for download
    Top,         // a message about to be deleted, told by its header
    Dele,
};

class PopUpdateSession final : public PopSession {
public:
    using PopSession::PopSession;

    PopKind Kind() const override { return PopKind::Update; }
    [[nodiscard]] PopUpdateState State() const { return state_; }

private:
    Result LoggedIn() override;
    Result StepLoggedIn(std::string_view line) override;
    std::optional<ReplyShape> AwaitedReply() const override;

    // How the marked message was told to be the item's before acting on it.
    enum class Verified { BySize, ById };
    Result UpdateNext();
    Result UpdateVerify();
    Result UpdateAct(Verified verified);
    Result UpdateMarkedUid(std::string_view line);
    Result UpdateMarkedList(std::string_view line);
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
    // Unique ids that more than one item holds (a server that takes a
    // message's own X-UIDL line for its id lists copies under one id). They
    // do not tell the message: its Message-Id must agree too.
    bool IdShared(const MailItem& item) const;
    // Whether the item's message is known to be the same without asking
    // (its id in the whole list read first).
    bool ListedSame(const MailItem& item, int no) const;

    // Pipelining (pop3_pipeline.cpp): the commands of the next messages.
    bool NextAhead(AheadCommand& next) override;
    void AheadRestart() override;

    PopUpdateState state_ = PopUpdateState::UidMap;
    int downloadNo_ = 0;
    int deleteNo_ = 0;
    bool deleteByRetr_ = false;
    // What is about to be done with the marked message `markedNo_`, once it
    // is known to be the same message.
    enum class MarkedAction { Download, Delete };
    MarkedAction action_ = MarkedAction::Download;
    int markedNo_ = 0;
    // Whether the server gives unique ids: unknown until asked; serverIds_
    // holds its whole list once it was read in this session.
    enum class ServerIds { Unknown, Listed, None };
    ServerIds serverIdState_ = ServerIds::Unknown;
    bool resynchronised_ = false;
    // Items whose DELE the server accepted in this session, and the slot
    // after which the next one marked for deletion is looked for.
    std::unordered_set<const MailItem*> deleted_;
    int deleteCursor_ = -1;
    std::unordered_set<std::string> sharedIds_;
    long long progressBytes_ = 0;
    int progressLines_ = 0;
    // Where the foreseeing of commands stands: the phase, the item last
    // foreseen and its number, and whether its verification was foreseen but
    // not yet its RETR.
    enum class AheadPhase { None, Download, Delete };
    AheadPhase aheadPhase_ = AheadPhase::None;
    int aheadIndex_ = -1;
    int aheadNo_ = 0;
    bool aheadRetrNext_ = false;
};

}  // namespace rorur
