// What a protocol session (POP3 check or update, SMTP send) needs from the
// program around it. A session never touches a socket: it takes one received
// line at a time, hands its commands to a sender, changes the MailBox it
// serves, and reports status texts and list changes through SessionEvents.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/mail_item.h"
#include "store/mail_list_observer.h"

namespace rorur {

// One command for the server. `shown` is the text that goes to the status
// line and the log: the command as sent (CR LF included), or a masked form
// ("PASS ****"); absent when the command is sent without being shown.
struct SessionCommand {
    std::string bytes;
    std::optional<std::u16string> shown;
};

// Sends a command completely; false when it could not be sent.
using CommandSender = std::function<bool(const SessionCommand& command)>;

// Everything a session reports. Every call has a no-op default, so that a
// driver or a test overrides only what it watches. List calls
// (MailListObserver) are made only while the served box is the one shown in
// the mail list.
class SessionEvents : public MailListObserver {
public:
    virtual ~SessionEvents() = default;

    // A protocol or progress text for the status line and, with logServerReplies, the log.
    virtual void Show(std::u16string_view /*text*/) {}
    // A progress text for the status line only ("1234 byte Recv").
    virtual void Progress(std::u16string_view /*text*/) {}
    // The status bar's counts changed (RefreshStatusBar).
    virtual void StatusChanged() {}
    // The wait cursor around a long blocking step (sending a message body).
    virtual void Busy(bool /*on*/) {}

    // The cycle's count of new messages goes up by one.
    virtual void NewMailCounted() {}
    // True while an earlier arrival is unacknowledged: the new-mail notice is
    // pending or the new-mail box is open. Such items stay isNew.
    virtual bool NewMailUnacknowledged() { return false; }
    // This Outbox mail's message is about to go out (its Message-Id and Date
    // are set): room for the record of its sending is made now, and the
    // records of the mails before it are on the disk. False, with the text in
    // `error`, when that cannot be done: the mail must not go, and the session
    // ends with the error, the mail still marked for sending.
    [[nodiscard]] virtual bool MailSending(const MailItem& /*item*/, std::u16string& /*error*/) { return true; }
    // A mail whose whole body was received is about to leave the served
    // box because the server no longer lists it (another program deleted
    // it, or the server answers wrongly), and the user did not mark it for
    // deletion: the body is the user's mail and must be kept elsewhere.
    virtual void MailNoLongerOnServer(const MailItemPtr& /*item*/) {}
    // The server accepted this Outbox mail: its sent state must be recorded
    // durably now, before anything else, or a crash would send it again.
    // (The program around the session writes "SendBox.dat" itself, once its
    // run is over.) False, with the text in `error`, when the record could
    // not be written: the session ends at once, before another mail goes.
    [[nodiscard]] virtual bool MailSent(const MailItem& /*item*/, std::u16string& /*error*/) { return true; }
    // The commands that answer the chunk just received have gone out: work
    // that must not hold them up (flushing that record to disk) is done now,
    // while the server reads them.
    virtual void CommandsSent() {}
};

// What a session answers to a received line.
enum class StepResult {
    Stop,      // the session ends now (with an error text, or none after a normal end)
    Continue,  // more lines are expected
};

// Where every session stands; while Open, each session has its own states.
enum class SessionPhase {
    Start,     // before the greeting
    Open,      // the greeting was taken
    Finished,  // QUIT was sent
    Failed,    // ended by an error
};

// How the reply to a command ends, so that a reply nobody waits for any
// more can be passed over.
enum class ReplyShape {
    PopLine,       // POP3: one status line
    PopMultiLine,  // POP3: "+OK" and lines up to "."; "-ERR" alone
    SmtpReply,     // SMTP: lines up to the one without "-" after the code
};

// A command a session will send next, sent before the replies it follows
// have arrived (pipelining).
struct AheadCommand {
    std::string bytes;
    ReplyShape shape = ReplyShape::PopLine;
};

// The common part of the three sessions.
class Session {
public:
    explicit Session(SessionEvents& events) : events_(events) {}
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void SetSender(CommandSender sender) { sender_ = std::move(sender); }
    // The driver has sent what the session queued (SessionEvents::CommandsSent).
    void CommandsSent() { events_.CommandsSent(); }

    // One received line without its CR LF. Stop: the session ends now, with
    // the text in `error`, or without error when it is empty. A normal end
    // sends QUIT, enters SessionPhase::Finished and answers Continue.
    virtual StepResult Step(std::string_view line, std::u16string& error, bool shown) = 0;

    // The session was ended from outside (time-out, disconnection, the user's
    // stop): whatever it was doing counts as failed.
    virtual void Abort() {}

    // The server refused the login for now (it asks to wait between logins,
    // or the mailbox is in use): a later session may well get in.
    virtual bool RefusedForNow() const { return false; }

    [[nodiscard]] SessionPhase Phase() const { return phase_; }
    [[nodiscard]] bool Finished() const { return phase_ == SessionPhase::Finished; }

    // The user's Stop: unless the session is at its start or already over,
    // shows and sends RSET and QUIT so the server forgets this session's
    // deletions, and enters SessionPhase::Finished. False when nothing was sent:
    // the connection must then be closed. The replies still due for the
    // session's own commands are passed over.
    virtual bool Stop();

    // Commands sent ahead and not yet answered, those whose replies will be
    // passed over included.
    std::size_t CommandsInFlight() const { return ahead_.size() + skipped_.size(); }
    std::size_t BytesInFlight() const { return aheadBytes_ + skippedBytes_; }

protected:
    // Shows the command when it has a shown text, then sends it. A command
    // that was sent ahead is neither shown nor sent again; any other command
    // makes the replies to those sent ahead be passed over (SkipReply).
    bool Send(std::string bytes, std::optional<std::u16string> shown);
    // Sends the command and shows it as sent.
    bool SendShown(std::string bytes);

    // Pipelining: from now on, the commands that NextAhead foresees are sent
    // (and shown) before the replies they follow, at most `byteLimit` bytes
    // of them unanswered.
    void PipelineStart(std::size_t byteLimit);
    bool Pipelining() const { return pipelineLimit_ > 0; }
    // Sends the foreseen commands while the window has room; false when a
    // send failed. Called at the end of every step.
    bool SendAhead();
    // True when a command beginning with `prefix` was sent ahead and is not
    // yet sent as a command.
    bool IsAhead(std::string_view prefix) const;
    // True when the commands sent ahead and not yet sent as commands are the
    // first ones of `commands`, in order (none sent ahead counts too).
    bool AheadBegins(const std::vector<std::string>& commands) const;
    // Passes over a line of a reply whose command the session no longer
    // waits for; false when the line is for the session.
    bool SkipReply(std::string_view line);

    // The command the session will send after the last one foreseen (the
    // last one sent, after AheadRestart); false when it cannot tell or the
    // window of the session is full.
    virtual bool NextAhead(AheadCommand& /*next*/) { return false; }
    // Foresee again from the session's present state.
    virtual void AheadRestart() {}
    // The reply the session reads or waits for: its shape, and whether its
    // lines have begun. False when none is due.
    virtual bool ReplyPending(ReplyShape& /*shape*/, bool& /*begun*/) const { return false; }

    SessionEvents& events_;
    SessionPhase phase_ = SessionPhase::Start;

private:
    CommandSender sender_;
    std::size_t pipelineLimit_ = 0;
    std::deque<AheadCommand> ahead_;  // sent ahead, in order
    std::size_t aheadBytes_ = 0;
    std::deque<std::pair<ReplyShape, std::size_t>> skipped_;  // replies passed over, with command sizes
    std::size_t skippedBytes_ = 0;
    bool skipInside_ = false;           // within the lines of a passed-over multi-line reply
    bool aheadStale_ = true;            // the foreseeing must start again from the present state
    std::optional<AheadCommand> held_;  // foreseen, waiting for room in the window
    std::size_t lastFill_ = 0;          // commands ahead after the last top-up
};

// Overwrites a copy of a secret (a password, a token, a command holding one)
// before it is released, so that it does not linger in freed memory.
void SecretWipe(std::string& secret);

// The longest error text a session leaves for its error box.
inline constexpr std::size_t kSessionErrorMax = 255;

// `message` followed by the server's reply line (read in the local code
// page), cut so the whole is at most 255 characters (never inside a
// surrogate pair).
std::u16string ReplyAppended(std::u16string_view message, std::string_view reply);

// The local code page form of a text, for the protocol; false when it holds a
// CR, LF or NUL, which would end the command line early and let the rest be
// read as a further command.
bool CommandArgument(const std::optional<std::u16string>& text, std::string& narrow);

}  // namespace rorur
