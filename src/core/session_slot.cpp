#include "core/session_slot.h"

#include <algorithm>

#include "net/session_security.h"

namespace rorur {

SessionSlot::SessionSlot(AppState& app, const Host& host, SessionOwner& owner, ShowText show)
    : app_(app), host_(host), owner_(owner), show_(std::move(show)) {}

SessionSlot::~SessionSlot() {
    if (connection_) SocketClose(*connection_);
}

std::chrono::minutes SessionSlot::Timeout() const {
    return std::chrono::minutes(std::max(1, app_.settings.TimeoutInterval));
}

void SessionSlot::AccountRemoved(int index) {
    if (box_ > index) --box_;
}

std::unique_ptr<SocketConnection> SessionSlot::DefaultConnect(int index, Protocol protocol,
                                                              const std::optional<std::u16string>& server, int port,
                                                              std::u16string& error) {
    const MailBox& box = app_.table[index];
    const auto key = std::make_pair(&box, protocol);
    const std::u16string name = server.value_or(u"");
    auto it = addressCache_.find(key);
    if (!app_.settings.cacheServerAddresses || it == addressCache_.end() || it->second.first != name) {
        auto address = SocketResolve(server, show_, error);
        if (!address) return nullptr;
        it = addressCache_.insert_or_assign(key, std::make_pair(name, *address)).first;
    }
    SocketOptions options;
    options.connect_timeout = Timeout();
    auto connection = SocketConnect(it->second.second, static_cast<std::uint16_t>(port), show_, error, options);
    if (!connection) {
        addressCache_.erase(key);  // the next try looks the name up again
        return nullptr;
    }
    // TLS from the start, or STLS/STARTTLS, before the session sees a line: no
    // password goes out in the clear when the account asks for security. The
    // greeting read in the clear reaches the session once it runs.
    const SessionSecurity security = SessionSecurityMake(box, protocol, app_.settings.SendHelo,
                                                         protocol == Protocol::Pop3 && app_.settings.logServerReplies);
    if (!SocketSecure(*connection, security, show_, Timeout(), greeting_, error)) return nullptr;
    return connection;
}

bool SessionSlot::OpenConnection(int index, Protocol protocol, const std::optional<std::u16string>& server, int port,
                                 std::u16string& error) {
    // Boxes opened during the look-up may let the user press Stop; the
    // connection made after that is not used.
    resolving_ = true;
    stopDuringSetUp_ = false;
    greeting_.clear();
    connection_ = connector_ ? connector_(index, protocol, server, port, error)
                             : DefaultConnect(index, protocol, server, port, error);
    resolving_ = false;
    if (stopDuringSetUp_) {
        if (connection_) SocketClose(*connection_);
        connection_.reset();
        error.clear();
        return false;
    }
    if (!connection_) return false;
    // Commands wait in the connection's queue until the received chunk has
    // been handled (FlushCommands): the answers to one chunk share a send.
    session_->SetSender([this](const SessionCommand& command) {
        pace_.Count(command.bytes.size());
        return connection_ && SocketQueue(*connection_, command.bytes) == 0;
    });
    return true;
}

bool SessionSlot::FlushCommands() {
    if (!connection_ || SocketFlush(*connection_) == 0) return true;
    owner_.SessionFailed(box_, u"Send error");
    return false;
}

bool SessionSlot::Open(std::unique_ptr<Session> session, int index, Protocol protocol,
                       const std::optional<std::u16string>& server, int port, std::u16string& error) {
    session_ = std::move(session);
    if (!OpenConnection(index, protocol, server, port, error)) return false;
    BeginPoll();
    return true;
}

bool SessionSlot::TakeStoppedDuringSetUp() {
    const bool stopped = stopDuringSetUp_;
    stopDuringSetUp_ = false;
    return stopped;
}

void SessionSlot::BeginPoll() {
    pace_ = SessionPace(Timeout());
    paceElapsed_ = std::chrono::milliseconds(0);
    host_.timers.StartTimer(TIMER_SESSION_PACE, kSessionPaceTickMs);
    host_.timers.StartTimer(TIMER_TIMEOUT, static_cast<int>(Timeout().count()) * 60000);
    host_.timers.WatchSocket(connection_->NativeHandle());
    host_.status.UpdateMenus();
    host_.notices.SetTrayIcon(TrayPicture::Busy);
    host_.status.SetBusyCursor(false);
    if (greeting_.empty()) return;
    // The lines that came before STLS/STARTTLS, then whatever TLS holds already.
    const std::vector<std::string> greeting = std::move(greeting_);
    greeting_.clear();
    bool stop = false;
    for (const std::string& line : greeting) {
        HandleLine(line, stop);
        if (stop) break;
    }
    if (endPending_) {
        if (connection_) SocketFlush(*connection_);  // the QUIT of a failed step
        if (session_) session_->CommandsSent();
        EndPending();
        return;
    }
    if (!FlushCommands()) return;
    if (session_) session_->CommandsSent();
    if (connection_ && connection_->HasBufferedInput()) OnSocketReady();
}

void SessionSlot::HandleLine(std::string_view line, bool& stop) {
    if (!session_) {
        stop = true;
        return;
    }
    pace_.Count(line.size() + 2);  // with its CR LF
    std::u16string error;
    if (session_->Step(line, error, box_ == app_.current) == StepResult::Continue) return;
    stop = true;
    endPending_ = true;
    pendingError_ = std::move(error);
}

void SessionSlot::EndPending() {
    endPending_ = false;
    std::u16string error = std::move(pendingError_);
    pendingError_.clear();
    owner_.SessionStopped(box_, std::move(error));
}

void SessionSlot::OnSocketReady() {
    if (!connection_) return;
    int result;
    bool lineArrived = false;
    do {
        bool stop = false;
        result = SocketPoll(*connection_, [this, &stop, &lineArrived](std::string_view line) {
            lineArrived = true;
            HandleLine(line, stop);
            return !stop;
        });
        if (endPending_) {
            // The step said stop: end the session now that the layer is done
            // (the QUIT of a failed step still goes out).
            if (connection_) SocketFlush(*connection_);
            if (session_) session_->CommandsSent();
            EndPending();
            return;
        }
        if (!FlushCommands()) return;
        if (session_) session_->CommandsSent();
    } while (result == SOCKET_RECEIVED && connection_ && connection_->HasBufferedInput());

    switch (result) {
    case SOCKET_RECEIVED:
        // Only a complete line counts as the server answering: bytes that
        // drip in without ever ending a line do not hold the session open.
        if (lineArrived) host_.timers.StartTimer(TIMER_TIMEOUT, static_cast<int>(Timeout().count()) * 60000);
        break;
    case SOCKET_IDLE:
        break;
    case SOCKET_CLOSED:
        if (session_ && session_->Finished()) {
            Disconnect();
            session_.reset();
            host_.timers.StopTimer(TIMER_TIMEOUT);
            busy_ = false;
            owner_.SessionClosed();
            host_.timers.StartTimer(TIMER_POLL, 1);  // the next tick finishes the session
        } else {
            owner_.SessionFailed(box_, u"Server disconnected");
        }
        break;
    default:
        owner_.SessionFailed(box_, SocketResultText(result));
        break;
    }
}

void SessionSlot::OnPaceTick() {
    if (!connection_) {
        host_.timers.StopTimer(TIMER_SESSION_PACE);
        return;
    }
    paceElapsed_ += std::chrono::milliseconds(kSessionPaceTickMs);
    if (pace_.Overdue(paceElapsed_)) owner_.SessionFailed(box_, SessionPaceText(pace_, paceElapsed_));
}

void SessionSlot::Disconnect() {
    host_.timers.StopTimer(TIMER_SESSION_PACE);
    host_.timers.UnwatchSocket();
    SocketClose(*connection_);
    connection_.reset();
}

void SessionSlot::Close(bool abort) {
    if (busy_ && !resolving_ && connection_) {
        host_.timers.UnwatchSocket();
        SocketClose(*connection_);
    }
    connection_.reset();
    host_.timers.StopTimer(TIMER_TIMEOUT);
    host_.timers.StopTimer(TIMER_SESSION_PACE);
    if (abort && session_) session_->Abort();
    session_.reset();
    busy_ = false;
    host_.timers.StopTimer(TIMER_POLL);
}

SessionSlot::StopOutcome SessionSlot::Stop() {
    if (busy_ && !resolving_ && connection_ && session_) {
        if (session_->Phase() != SessionPhase::Start && session_->Phase() != SessionPhase::Finished &&
            session_->Stop()) {
            SocketFlush(*connection_);  // RSET and QUIT, shown; the server's close ends it
            return StopOutcome::Quitting;
        }
        Disconnect();
        session_.reset();
        busy_ = false;
        box_ = -1;
        return StopOutcome::Closed;
    }
    if (busy_ && !resolving_) return StopOutcome::Waiting;
    stopDuringSetUp_ = resolving_;
    busy_ = false;
    box_ = -1;
    return StopOutcome::Freed;
}

void SessionSlot::Shutdown() {
    if (connection_) {
        SocketSend(*connection_, "RSET\r\n");
        SocketSend(*connection_, "QUIT\r\n");
        host_.timers.StopTimer(TIMER_SESSION_PACE);
        host_.timers.UnwatchSocket();
        SocketClose(*connection_);
    }
    connection_.reset();
    session_.reset();
    busy_ = false;
    box_ = -1;
}

}  // namespace rorur
