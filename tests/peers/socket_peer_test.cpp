// The socket layer against the real POP3 server.
#include <gtest/gtest.h>
#include <poll.h>

#include "text/codepage.h"

#include "net/socket.h"

#include "peers/peer_client.h"
#include "peers/peer_test_util.h"
#include "peers/peers_env.h"

namespace rorur::peers {
namespace {

using Lines = std::vector<std::string>;

// Connects to the POP3 server through the socket layer, sends raw commands and checks the lines
// that come back. A test opens a connection, mostly logs in, sends, and then calls Collect with
// the number of lines it expects. That number is the total size of the vector, not how many to
// add, which is why Login empties the vector before the test sends its own commands.
class SocketAgainstDovecot : public testing::Test {
protected:
    void SetUp() override {
        RORUR_REQUIRE_PEERS();
        env = PeersEnv::Get();
        ClearMailbox("bob");
    }
    // Returns null after recording a failure. EXPECT is used because the ASSERT macros need a
    // function returning void.
    std::unique_ptr<SocketConnection> Open(const std::string& host) {
        std::u16string error;
        const auto address = SocketResolve(StrToWide(host), nullptr, error);
        EXPECT_TRUE(address) << host;
        if (!address) return nullptr;
        SocketOptions options;
        options.connect_timeout = std::chrono::seconds(10);
        auto connection = SocketConnect(*address, env->Port("POP3_PORT"), nullptr, error, options);
        EXPECT_TRUE(connection) << host;
        return connection;
    }
    // Waits for readiness and polls, as the main window does, until `count`
    // lines arrived or the connection ends; every delivery goes to `lines`.
    void Collect(SocketConnection& connection, Lines& lines, std::size_t count) {
        // One limit for the whole call, however many polls it takes. When it passes, the caller
        // simply gets fewer lines, so the size has to be checked before indexing.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{connection.NativeHandle(), POLLIN, 0};
            // The result is not needed: SocketPoll runs either way and reports idle when nothing
            // came. The 100 ms cap lets the loop look at the deadline again.
            poll(&p, 1, 100);
            // The count is tested only between polls, so lines delivered beyond it in one poll are
            // kept and show up in the size checks.
            const int r = SocketPoll(connection, [&](std::string_view line) {
                lines.emplace_back(line);
                return true;
            });
            if (r != SOCKET_RECEIVED && r != SOCKET_IDLE) break;
        }
    }
    void Login(SocketConnection& connection, Lines& lines) {
        Collect(connection, lines, 1);
        ASSERT_EQ(SocketSend(connection, "USER bob\r\nPASS " + env->Password("bob") + "\r\n"), 0);
        // Three in total: the greeting, the reply to USER and the reply to PASS.
        Collect(connection, lines, 3);
        ASSERT_EQ(lines.size(), 3u);
        ASSERT_EQ(lines[2].substr(0, 3), "+OK");
        lines.clear();
    }
    const PeersEnv* env = nullptr;
};

TEST_F(SocketAgainstDovecot, GreetingArrivesAsOneLine) {
    std::vector<std::string> hosts{"127.0.0.1", "localhost"};
    if (env->HasIpv6()) hosts.push_back("::1");
    for (const std::string& host : hosts) {
        auto connection = Open(host);
        ASSERT_TRUE(connection);
        Lines lines;
        Collect(*connection, lines, 1);
        ASSERT_EQ(lines.size(), 1u) << host;
        EXPECT_EQ(lines[0].rfind("+OK Dovecot", 0), 0u) << lines[0];
        EXPECT_EQ(lines[0].back(), '>') << "APOP timestamp at the end: " << lines[0];
    }
}

TEST_F(SocketAgainstDovecot, MultiLineListIsDeliveredLineByLine) {
    // Bodies of 3, 4 and 5 bytes give the messages different sizes, so a mixed-up LIST line would
    // be noticed.
    const std::string a = MakeMessage("a", "1\r\n"), b = MakeMessage("b", "22\r\n"), c = MakeMessage("c", "333\r\n");
    for (const std::string* m : {&a, &b, &c}) ASSERT_TRUE(DeliverMessage("bob", *m));
    auto connection = Open(env->Host());
    Lines lines;
    Login(*connection, lines);
    ASSERT_EQ(SocketSendText(*connection, u"LIST\r\n"), 0);
    Collect(*connection, lines, 5);
    EXPECT_EQ(lines, (Lines{"+OK 3 messages:", "1 " + std::to_string(a.size()), "2 " + std::to_string(b.size()),
                            "3 " + std::to_string(c.size()), "."}));
}

TEST_F(SocketAgainstDovecot, PipelinedRepliesComeInOrder) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(DeliverMessage("bob", MakeMessage("p", std::string(static_cast<std::size_t>(i + 1), 'x'))));
    auto connection = Open(env->Host());
    Lines lines;
    Login(*connection, lines);
    // All four commands leave in one send, before any reply is read.
    ASSERT_EQ(SocketSend(*connection, "LIST 1\r\nLIST 2\r\nLIST 3\r\nNOOP\r\n"), 0);
    Collect(*connection, lines, 4);
    ASSERT_EQ(lines.size(), 4u);
    // "+OK 1 " is six characters; the closing space makes sure the number ends there.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].substr(0, 6), "+OK " + std::to_string(i + 1) + " ");
    EXPECT_EQ(lines[3], "+OK");
}

TEST_F(SocketAgainstDovecot, LongLinesOfAMessageArriveWhole) {
    // Larger than any single TCP segment can be, so the line has to be joined from several pieces.
    const std::string long_line(300000, 'q');
    const std::string message = MakeMessage("long", long_line + "\r\nend\r\n");
    ASSERT_TRUE(DeliverMessage("bob", message));
    auto connection = Open(env->Host());
    Lines lines;
    Login(*connection, lines);
    ASSERT_EQ(SocketSend(*connection, "RETR 1\r\n"), 0);
    Collect(*connection, lines, 8);
    ASSERT_EQ(lines.size(), 8u);  // +OK, 3 header lines, empty line, 2 body lines, "."
    EXPECT_EQ(lines[4], "");
    // A plain comparison keeps a failure from printing 300,000 characters.
    EXPECT_TRUE(lines[5] == long_line);
    EXPECT_EQ(lines[6], "end");
    EXPECT_EQ(lines[7], ".");
}

}  // namespace
}  // namespace rorur::peers
