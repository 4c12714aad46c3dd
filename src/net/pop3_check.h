// The POP3 check: after the login, STAT, the recognition of new mail by
// LastNo and LastMessageId, LIST and TOP (or RETR) of each new message
// through the filters, and the UIDL re-synchronisation when the numbering
// has changed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/pop3_session.h"

namespace rorur {

// Where a logged-in check stands: the reply it waits for.
enum class PopCheckState {
    Stat,
    LastUid,  // the unique id of the last known message ("UIDL n")
    Uidl,     // the whole unique-id list, to find where the last check stopped
    UidMap,   // the server's unique ids, asked once before new messages are listed
    UidOne,   // the unique id of the one message about to be listed
    List,     // the size of the message about to be listed
    Top,      // TOP of a message
    Retr,     // RETR of a message
};

class PopCheckSession final : public PopSession {
public:
    using PopSession::PopSession;

    PopKind Kind() const override { return PopKind::Check; }
    [[nodiscard]] PopCheckState State() const { return state_; }

private:
    Result LoggedIn() override;
    Result StepLoggedIn(std::string_view line) override;
    std::optional<ReplyShape> AwaitedReply() const override;
    void Finishing() override;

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
    // Against a server without unique ids: the messages are listed from
    // the first, and each one whose Message-Id and size an item of the list
    // holds is that item (it takes the message's number), not new mail.
    // Items that no message matched leave the list at the end.
    void RelistStart();
    bool RelistMatch(const std::string& identity);
    void RelistDone();

    // Pipelining (pop3_pipeline.cpp): the commands of the next messages.
    bool NextAhead(AheadCommand& next) override;
    void AheadRestart() override;

    PopCheckState state_ = PopCheckState::Stat;
    int currentNo_ = 0;
    bool useRetr_ = false;
    bool firstNewSeen_ = false;
    // The server's unique ids are learnt once per check before new messages
    // are listed, so that every listed item carries its id and a later
    // re-synchronisation can find it.
    bool serverIdsAsked_ = false;
    // A few new messages in a large mailbox: each one's id is asked alone
    // ("UIDL n") instead of the whole list.
    bool serverIdsOneByOne_ = false;
    bool relisting_ = false;
    std::unordered_set<const MailItem*> relisted_;                       // items matched or added while relisting
    std::unordered_map<std::string, std::vector<MailItem*>> relistIds_;  // the items of each Message-Id, in order
    // The commands of a message's listing, in the order they go.
    enum class ListingPart { Uidl, List, Text };
    // Where the foreseeing of commands stands: the message and which of its
    // commands; no message when nothing goes ahead.
    int aheadNo_ = 0;
    ListingPart aheadPart_ = ListingPart::Uidl;
};

}  // namespace rorur
