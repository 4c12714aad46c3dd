// The one network session the program has open at a time: the connection
// (look-up with the address cache, connect, TLS or STLS/STARTTLS), the lines
// read from it and handed to the session's steps, the time-out timer, Stop
// and the close. What comes before and after a session (which account, what a
// run does next, the reports) is the cycle's.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/session.h"
#include "net/session_pace.h"
#include "net/socket.h"

#include "core/app_state.h"
#include "core/host.h"

namespace rorur {

// How often TIMER_SESSION_PACE looks at an open session's pace; each tick
// counts as that much of the session's length.
inline constexpr int kSessionPaceTickMs = 10000;

// Opens the connection of a session; the default resolves the server (with
// the address cache of cacheServerAddresses) and connects. Tests hand in socket pairs.
using Connector = std::function<std::unique_ptr<SocketConnection>(
    int index, Protocol protocol, const std::optional<std::u16string>& server, int port, std::u16string& error)>;

// What the slot tells the one who started the session.
class SessionOwner {
public:
    virtual ~SessionOwner() = default;
    // A step said stop: with an error text, or none after a quiet end.
    virtual void SessionStopped(int index, std::u16string error) = 0;
    // The connection failed, dropped or timed out.
    virtual void SessionFailed(int index, std::u16string text) = 0;
    // The server closed the connection after QUIT; the slot is free and
    // TIMER_POLL's next tick finishes the session.
    virtual void SessionClosed() = 0;
};

class SessionSlot {
public:
    using ShowText = std::function<void(std::u16string_view)>;

    SessionSlot(AppState& app, const Host& host, SessionOwner& owner, ShowText show);
    ~SessionSlot();
    SessionSlot(const SessionSlot&) = delete;
    SessionSlot& operator=(const SessionSlot&) = delete;

    void SetConnector(Connector connector) { connector_ = std::move(connector); }

    // The slot is taken from the set-up of a session (password question,
    // look-up) until its end.
    bool Busy() const { return busy_; }
    void Take() { busy_ = true; }
    void Free() { busy_ = false; }
    // The look-up and connect are under way (boxes shown meanwhile may let
    // the user press Stop).
    bool Resolving() const { return resolving_; }
    // The table index served (kOutboxIndex for SMTP); -1 none. It stays set
    // after the session until the cycle is done with it.
    int Box() const { return box_; }
    // The session open now, if any.
    const Session* OpenSession() const { return session_.get(); }
    void SetBox(int index) { box_ = index; }
    void ClearBox() { box_ = -1; }
    // A later account was removed from the table: the index moves down.
    void AccountRemoved(int index);

    // Connects for `session` (SocketSecure included) and starts reading.
    // False without a connection: `error` says why, or is empty when Stop was
    // pressed meanwhile (StoppedDuringSetUp).
    bool Open(std::unique_ptr<Session> session, int index, Protocol protocol,
              const std::optional<std::u16string>& server, int port, std::u16string& error);
    // Whether the last Open was ended by Stop; asking clears it.
    bool TakeStoppedDuringSetUp();
    // Keeps a session that cannot start (its Close then aborts it), or drops
    // the one of an Open that Stop ended.
    void Hold(std::unique_ptr<Session> session) { session_ = std::move(session); }
    void Discard() { session_.reset(); }

    // The socket is readable (or TIMER_POLL polls it).
    void OnSocketReady();
    // TIMER_SESSION_PACE: a session too slow for its length fails with a
    // time-out (SessionPace).
    void OnPaceTick();
    // Closes the connection and drops the session; `abort`: whatever the
    // session was doing counts as failed (a send marks its mail).
    void Close(bool abort);

    // Stop. Mid-session: RSET and QUIT are sent and shown, and the server's
    // close ends the session (Quitting); a session that must not send them
    // (an SMTP DATA that may be under way) is closed at once (Closed). With a connection before the greeting
    // or after QUIT: closed at once (Closed). With no session, or during the
    // look-up (whose connection is then not used): the slot is free (Freed).
    // While a password question is up before the look-up: nothing (Waiting).
    enum class StopOutcome { Quitting, Closed, Freed, Waiting };
    StopOutcome Stop();
    // For an exit: RSET and QUIT unshown, the connection closed, the slot free.
    void Shutdown();

private:
    bool OpenConnection(int index, Protocol protocol, const std::optional<std::u16string>& server, int port,
                        std::u16string& error);
    std::unique_ptr<SocketConnection> DefaultConnect(int index, Protocol protocol,
                                                     const std::optional<std::u16string>& server, int port,
                                                     std::u16string& error);
    void BeginPoll();
    // Sends the commands the session queued; a failed send ends the session
    // with "Send error" (false).
    bool FlushCommands();
    void HandleLine(std::string_view line, bool& stop);
    void EndPending();
    void Disconnect();
    std::chrono::minutes Timeout() const;

    AppState& app_;
    Host host_;
    SessionOwner& owner_;
    ShowText show_;
    Connector connector_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<SocketConnection> connection_;
    bool busy_ = false;
    bool resolving_ = false;
    int box_ = -1;
    // Resolved addresses while cacheServerAddresses (POP3 and SMTP apart), with the
    // name they were resolved from, so that a changed server is looked up anew.
    std::map<std::pair<const MailBox*, Protocol>, std::pair<std::u16string, SocketAddress>> addressCache_;
    std::vector<std::string> greeting_;  // read in the clear before STLS/STARTTLS
    SessionPace pace_;
    std::chrono::milliseconds paceElapsed_{0};  // the open session's length, by TIMER_SESSION_PACE ticks
    bool stopDuringSetUp_ = false;
    bool endPending_ = false;
    std::u16string pendingError_;
};

}  // namespace rorur
