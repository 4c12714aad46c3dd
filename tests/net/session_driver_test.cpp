// The session driver over a socket pair: how a session's end is reported.
#include "net/session_driver.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "text/codepage.h"

#include "net/pop3_check.h"
#include "net/pop3_session.h"

namespace rorur::test {
namespace {

struct DriverFixture : ::testing::Test {
    int server = -1;
    std::unique_ptr<SocketConnection> client;
    MailBox box, savebox;
    SessionEvents events;

    DriverFixture() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        server = fds[0];
        client = std::make_unique<SocketConnection>(std::make_unique<TcpTransport>(fds[1]));
        box.User = u"alice";
        box.Pass = u"secret";
        box.NoPipelining = true;
        options.LoginOnly = true;
    }
    ~DriverFixture() override {
        if (server >= 0) close(server);
    }
    void Serve(const std::string& bytes) {
        ASSERT_EQ(write(server, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string Received() {
        std::string all;
        char buffer[4096];
        ssize_t n;
        while ((n = recv(server, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            all.append(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }
    std::u16string Run(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                       std::function<std::chrono::steady_clock::time_point()> clock = {}) {
        PopCheckSession session(box, savebox, options, events);
        SessionRunOptions run;
        run.Timeout = timeout;
        run.Clock = std::move(clock);
        return SessionRun(session, *client, run);
    }
    PopOptions options;
};

TEST_F(DriverFixture, NormalEndAfterQuitAndClose) {
    Serve("+OK hi\r\n+OK\r\n+OK in\r\n+OK bye\r\n");
    // Closes the sending direction alone: the client meets the end of the stream after the last
    // reply, and its commands can still be read.
    shutdown(server, SHUT_WR);
    EXPECT_EQ(Run(), u"");
    EXPECT_EQ(Received(), "USER alice\r\nPASS secret\r\nQUIT\r\n");
}

TEST_F(DriverFixture, StepErrorEndsTheSession) {
    Serve("-ERR busy\r\n+OK never read\r\n");
    EXPECT_EQ(Run(), u"Response not analysed\n\n-ERR busy");
    EXPECT_EQ(Received(), "QUIT\r\n");
}

TEST_F(DriverFixture, CloseBeforeTheEndIsADisconnection) {
    Serve("+OK hi\r\n");
    shutdown(server, SHUT_WR);
    EXPECT_EQ(Run(), u"Server disconnected");
}

TEST_F(DriverFixture, SilentServerTimesOut) {
    Serve("+OK hi\r\n");
    EXPECT_EQ(Run(std::chrono::milliseconds(50)), u"Connection timed-out");
}

// A session that goes on far longer than what it moved pays for ends with a
// time-out, although every line came within the idle time-out.
TEST_F(DriverFixture, ASessionTooSlowForItsLengthTimesOut) {
    Serve("+OK hi\r\n+OK\r\n");
    const auto start = std::chrono::steady_clock::now();
    int calls = 0;
    const std::u16string result = Run(std::chrono::minutes(3), [&] {
        // The greeting comes at once; by the next look an hour has gone.
        return calls++ < 2 ? start : start + std::chrono::hours(1);
    });
    EXPECT_EQ(result.rfind(u"Connection timed-out\n\nThe server was too slow: ", 0), 0u) << StrToNarrow(result);
    EXPECT_EQ(Received(), "USER alice\r\nPASS secret\r\n");
}

}  // namespace
}  // namespace rorur::test
