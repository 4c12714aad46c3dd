/*
 * Checks the line-based socket layer from both sides: how received bytes are cut into CR LF lines
 * and handed to a sink, and how commands are queued, sent, timed out and connected. The receive
 * and poll tests write raw bytes to one end of a Unix socket pair, or script them in a fake
 * transport, then compare what the sink collected. The queue tests use a recording transport that
 * shows how many sends were made and with what content. The resolve and connect tests use loopback
 * listeners and gather status texts in the shared g_shown, which has to be cleared before a test
 * compares it.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <deque>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "text/codepage.h"

namespace rorur {
namespace {

using Lines = std::vector<std::string>;

// A connection over one end of a Unix socket pair; the test writes to `peer`.
struct PairFixture {
    std::unique_ptr<SocketConnection> connection;
    // The fixture owns this raw descriptor. A test that closes it early must set it back to -1, or
    // the destructor would close the same number again, which by then may belong to another
    // descriptor.
    int peer = -1;

    PairFixture() {
        int fds[2];
        // A fatal ASSERT cannot be used in a constructor because it returns from the function, so
        // a failed pair is only recorded here.
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        connection = std::make_unique<SocketConnection>(std::make_unique<TcpTransport>(fds[0]));
        peer = fds[1];
    }
    ~PairFixture() {
        if (peer >= 0) close(peer);
    }
    void Write(std::string_view bytes) const {
        // A fatal failure here returns from Write alone, and the calling test goes on. The peer
        // end is blocking, so the short texts used here are expected to go out in one write.
        ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Receives once; every delivered line goes to `lines`.
    int Receive(Lines& lines) const {
        // The sink's answer steers the receive: true asks for the next line, false stops. Lines
        // are copied into strings so that they outlive the view passed to the sink.
        return SocketReceive(*connection, [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        });
    }
};

// One row: the chunks are written one after another with one receive after each, `lines` is what
// the sink must have seen in total, and `pending` is the unfinished tail left at the end.
struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    Lines lines;
    std::string pending;
};

// GoogleTest finds this overload through the argument's namespace and then prints the row name
// instead of the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SocketLineSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(SocketLineSplit, DeliversEachCompleteLineOnce) {
    const SplitCase& c = GetParam();
    PairFixture pair;
    Lines got;
    for (const std::string& chunk : c.chunks) {
        // Writing and receiving take turns because a stream socket keeps no message borders. Two
        // writes in a row could arrive as one chunk, and the split under test would be lost.
        pair.Write(chunk);
        ASSERT_EQ(pair.Receive(got), SOCKET_RECEIVED);
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(pair.connection->PendingLine(), c.pending);
}

// Only CR directly followed by LF ends a line. In CrBeforeCrLf the bytes are CR CR LF, so the
// first CR is content and the line is "\r". In LfAfterCompleteLine the CR was already used up by
// the first line, so the next LF is content of "\nb". NulInsideLine passes explicit lengths, as a
// plain literal would end at the NUL. The row names become test names and must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Chunks, SocketLineSplit,
    testing::Values(SplitCase{"SeveralLinesInOneChunk", {"+OK 2\r\n1 100\r\n.\r\n"}, {"+OK 2", "1 100", "."}, ""},
                    SplitCase{"SplitInsideALine", {"+OK he", "llo\r\n"}, {"+OK hello"}, ""},
                    SplitCase{"SplitBetweenCrAndLf", {"line\r", "\nnext\r\n"}, {"line", "next"}, ""},
                    SplitCase{"CrKeptWhileLfMissing", {"line\r"}, {}, "line\r"},
                    SplitCase{"LoneCrAndLfStayInLine", {"a\rb\nc\r\n"}, {"a\rb\nc"}, ""},
                    SplitCase{"CrBeforeCrLf", {"\r", "\r\n"}, {"\r"}, ""},
                    SplitCase{"LfAfterCompleteLine", {"a\r\n", "\nb\r\n"}, {"a", "\nb"}, ""},
                    SplitCase{"EmptyLine", {"\r\n"}, {""}, ""},
                    SplitCase{"EmptyLinesBetween", {"a\r\n\r\n", "\r\nb\r\n"}, {"a", "", "", "b"}, ""},
                    SplitCase{"TailKeptAsPending", {"1 100\r\n2 2", "00\r\n3"}, {"1 100", "2 200"}, "3"},
                    SplitCase{"NulInsideLine", {std::string("a\0b\r\n", 5)}, {std::string("a\0b", 3)}, ""},
                    SplitCase{"ByteByByte",
                              {"o", "n", "e", "\r", "\n", "\r", "\n", "t", "w", "o", "\r", "\n"},
                              {"one", "", "two"},
                              ""}),
    [](const testing::TestParamInfo<SplitCase>& row) { return std::string(row.param.name); });

TEST(SocketReceive, StopAnswerHaltsTheRestOfTheChunk) {
    PairFixture pair;
    pair.Write("first\r\nsecond\r\nthird\r\nfour");
    Lines got;
    const int result = SocketReceive(*pair.connection, [&](std::string_view line) {
        got.emplace_back(line);
        // Answers true after "first" (size 1) and false after "second" (size 2), so "third" is not
        // delivered.
        return got.size() < 2;
    });
    EXPECT_EQ(result, SOCKET_RECEIVED);
    EXPECT_EQ(got, (Lines{"first", "second"}));
    // The unfinished "four" is dropped together with "third"; a stop leaves nothing behind to be
    // joined to later input.
    EXPECT_EQ(pair.connection->PendingLine(), "");
}

TEST(SocketReceive, NewTransportFromASinkDropsWhatCameBefore) {
    // After "STLS" is answered, anything that followed in the same chunk was
    // sent in the clear and must not be taken as part of the new stream.
    PairFixture pair;
    // Serves only as the source of a second transport.
    PairFixture other;
    pair.Write("+OK Begin TLS\r\n-ERR injected\r\n");
    Lines got;
    SocketReceive(*pair.connection, [&](std::string_view line) {
        got.emplace_back(line);
        // The swap happens while SocketReceive is still working through the chunk. The sink then
        // answers true, so it is the new transport, not the answer, that must keep "-ERR injected"
        // from being delivered.
        pair.connection->SetTransport(other.connection->TakeTransport());
        return true;
    });
    EXPECT_EQ(got, Lines{"+OK Begin TLS"});
    EXPECT_EQ(pair.connection->PendingLine(), "");
}

TEST(SocketPoll, ReportsIdleDataAndClose) {
    PairFixture pair;
    Lines got;
    auto sink = [&](std::string_view line) {
        got.emplace_back(line);
        return true;
    };
    // Nothing has been written yet, so the poll has to return with the idle result instead of
    // waiting for data.
    EXPECT_EQ(SocketPoll(*pair.connection, sink), SOCKET_IDLE);
    pair.Write("+OK ready\r\n");
    EXPECT_EQ(SocketPoll(*pair.connection, sink), SOCKET_RECEIVED);
    EXPECT_EQ(got, Lines{"+OK ready"});
    // Closing the far end makes the next read report end of stream, which must come out as closed
    // and not as idle.
    close(pair.peer);
    pair.peer = -1;
    EXPECT_EQ(SocketPoll(*pair.connection, sink), SOCKET_CLOSED);
}

TEST(SocketPoll, ClosedConnectionIsAnError) {
    PairFixture pair;
    SocketClose(*pair.connection);
    // A connection closed on this side gives the select error, unlike a close by the peer, which
    // gives SOCKET_CLOSED.
    EXPECT_EQ(SocketPoll(*pair.connection, [](std::string_view) { return true; }), SOCKET_SELECT_ERROR);
    EXPECT_EQ(SocketResultText(SOCKET_SELECT_ERROR), u"Selection error");
}

// Hands out prepared chunks, one per receive, as a server would send them.
class ChunkTransport final : public Transport {
public:
    explicit ChunkTransport(std::deque<std::string> chunks) : chunks_(std::move(chunks)) {}
    IoResult Send(std::string_view bytes) override { return {IoStatus::Done, bytes.size()}; }
    IoResult Receive(char* buffer, std::size_t capacity) override {
        // Running out of chunks looks like the server hanging up, and this is what ends the loop
        // in ReceiveAll for a stream without an overlong line.
        if (chunks_.empty()) return {IoStatus::Closed, 0};
        std::string& c = chunks_.front();
        // A chunk larger than the caller's buffer is handed out in pieces: the part copied is
        // erased and the rest stays at the front for the next call. A long line can therefore
        // arrive over several receives.
        const std::size_t n = std::min(capacity, c.size());
        c.copy(buffer, n);
        c.erase(0, n);
        if (c.empty()) chunks_.pop_front();
        return {IoStatus::Done, n};
    }
    void Close() override { closed_ = true; }
    // There is no real socket behind this transport; 0 merely counts as an open handle until Close
    // turns it into -1.
    int NativeHandle() const override { return closed_ ? -1 : 0; }

private:
    std::deque<std::string> chunks_;
    bool closed_ = false;
};

// Receives until the chunks run out or a result other than "received".
int ReceiveAll(const std::string& stream, Lines& lines) {
    // The whole stream is a single chunk, so the receive buffer's capacity decides where it is
    // cut.
    SocketConnection connection(std::make_unique<ChunkTransport>(std::deque<std::string>{stream}));
    for (;;) {
        const int r = SocketReceive(connection, [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        });
        if (r != SOCKET_RECEIVED) return r;
    }
}

TEST(SocketReceive, LineOfTheLimitIsDeliveredOneBeyondEndsTheSession) {
    const std::size_t limit = LineBuffer::kMaxLine;
    Lines got;
    // The limit counts the content without CR LF: exactly `limit` characters plus the terminator
    // still pass, and the session then ends normally because the chunks run out.
    EXPECT_EQ(ReceiveAll("+OK\r\n" + std::string(limit, 'x') + "\r\n", got), SOCKET_CLOSED);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].size(), limit);

    got.clear();
    // One character more ends the session with its own result, but the "+OK" line ahead of it has
    // already reached the sink.
    EXPECT_EQ(ReceiveAll("+OK\r\n" + std::string(limit + 1, 'x') + "\r\n", got), SOCKET_LINE_TOO_LONG);
    EXPECT_EQ(got, Lines{"+OK"});

    got.clear();  // an endless line without CR LF at all
    // These limit + 2 bytes equal the longest allowed line with its CR LF, yet hold no terminator,
    // so length alone must trigger the error. Otherwise the buffer could grow without bound.
    EXPECT_EQ(ReceiveAll(std::string(limit + 2, 'x'), got), SOCKET_LINE_TOO_LONG);
    EXPECT_EQ(SocketResultText(SOCKET_LINE_TOO_LONG), u"Line too long");
}

TEST(SocketSend, SendsEverythingWhenThePeerReadsSlowly) {
    PairFixture pair;
    // 4 << 20 is 4,194,304 bytes, meant to be more than the socket takes at once, so that the send
    // has to continue after partial writes.
    std::string data(4 << 20, '\0');
    // The pattern repeats every 23 bytes, from 'a' to 'w'. A lost or doubled block shifts
    // everything after it unless its length is a multiple of 23.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
    std::string received;
    // The reader needs its own thread: with nobody draining the peer, the send below would fill
    // the buffer and stall. `received` is read by the test only after the join.
    std::thread reader([&] {
        char buf[7000];
        ssize_t n;
        while ((n = read(pair.peer, buf, sizeof buf)) > 0) received.append(buf, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(SocketSend(*pair.connection, data), 0);
    // The close must come before the join, because the reader's loop ends only when read reports
    // end of stream.
    SocketClose(*pair.connection);
    reader.join();
    // A plain boolean check keeps a mismatch from printing megabytes of text.
    EXPECT_TRUE(received == data);
}

TEST(SocketSend, FailsWhenThePeerIsGone) {
    PairFixture pair;
    close(pair.peer);
    pair.peer = -1;
    // Writing to a stream whose peer is gone raises SIGPIPE by default, which would end the whole
    // test program instead of returning -1.
    EXPECT_EQ(SocketSend(*pair.connection, "QUIT\r\n"), -1);  // and no SIGPIPE
}

TEST(SocketSend, GivesUpAfterTheSendTimeOut) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    SocketOptions options;
    options.send_timeout = std::chrono::milliseconds(100);
    SocketConnection connection(std::make_unique<TcpTransport>(fds[0]), options);
    // 16 << 20 is 16,777,216 bytes, too much for the buffers to swallow. fds[1] stays open until
    // afterwards, so the failure comes from the 100 ms limit and not from a closed peer.
    EXPECT_EQ(SocketSend(connection, std::string(16 << 20, 'x')), -1);  // nobody reads
    close(fds[1]);
}

// A transport that takes whatever is sent, one call at a time, and can
// refuse to take more for a while (a full socket buffer).
struct RecordingTransport final : Transport {
    std::vector<std::string> sends;
    int wouldBlock = 0;     // the next sends that answer WantWrite
    // Nothing is ever written to this pair, so fds[0] is writable at once and a wait after
    // WantWrite ends immediately.
    int fds[2] = {-1, -1};  // a writable descriptor for the wait
    RecordingTransport() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
    ~RecordingTransport() override {
        close(fds[0]);
        close(fds[1]);
    }
    IoResult Send(std::string_view bytes) override {
        // A refused send only counts down and is not recorded, so `sends` holds just the calls
        // that were accepted, one entry for each.
        if (wouldBlock > 0) {
            --wouldBlock;
            return {IoStatus::WantWrite, 0};
        }
        sends.emplace_back(bytes);
        return {IoStatus::Done, bytes.size()};
    }
    IoResult Receive(char*, std::size_t) override { return {IoStatus::WantRead, 0}; }
    // The descriptors stay open until the destructor, so NativeHandle remains valid for as long as
    // the transport exists.
    void Close() override {}
    int NativeHandle() const override { return fds[0]; }
};

TEST(SocketQueue, QueuedCommandsGoOutTogetherInOrder) {
    auto owned = std::make_unique<RecordingTransport>();
    // The reference is taken before ownership moves into the connection. The object itself does
    // not move, so the reference holds while the connection lives.
    RecordingTransport& transport = *owned;
    SocketConnection connection(std::move(owned));
    EXPECT_EQ(SocketQueue(connection, "LIST 1\r\n"), 0);
    EXPECT_EQ(SocketQueue(connection, "TOP 1 100\r\n"), 0);
    EXPECT_TRUE(transport.sends.empty());
    EXPECT_TRUE(connection.HasQueuedOutput());
    EXPECT_EQ(SocketFlush(connection), 0);
    EXPECT_EQ(transport.sends, Lines{"LIST 1\r\nTOP 1 100\r\n"});
    EXPECT_FALSE(connection.HasQueuedOutput());
    EXPECT_EQ(SocketFlush(connection), 0);  // nothing queued: no send at all
    EXPECT_EQ(transport.sends.size(), 1u);

    // A direct send keeps the order behind what is queued.
    EXPECT_EQ(SocketQueue(connection, "RSET\r\n"), 0);
    // The queued "RSET" goes out first and as a send of its own; it is not merged with the direct
    // "QUIT", hence two further entries.
    EXPECT_EQ(SocketSend(connection, "QUIT\r\n"), 0);
    EXPECT_EQ(transport.sends, (Lines{"LIST 1\r\nTOP 1 100\r\n", "RSET\r\n", "QUIT\r\n"}));
}

TEST(SocketQueue, AFullQueueIsSentAtOnce) {
    auto owned = std::make_unique<RecordingTransport>();
    RecordingTransport& transport = *owned;
    SocketConnection connection(std::move(owned));
    // One byte below the gather limit, so the first call must only queue.
    const std::string body(kSocketGatherMax - 1, 'x');
    EXPECT_EQ(SocketQueue(connection, body), 0);
    EXPECT_TRUE(transport.sends.empty());
    // Five more bytes bring the total to kSocketGatherMax + 4. The limit triggers the send but
    // does not cap it: the whole text leaves in one piece.
    EXPECT_EQ(SocketQueue(connection, "\r\n.\r\n"), 0);
    ASSERT_EQ(transport.sends.size(), 1u);
    EXPECT_EQ(transport.sends[0], body + "\r\n.\r\n");
}

TEST(SocketSend, TriesTheSendBeforeWaiting) {
    auto owned = std::make_unique<RecordingTransport>();
    RecordingTransport& transport = *owned;
    SocketConnection connection(std::move(owned));
    EXPECT_EQ(SocketSend(connection, "NOOP\r\n"), 0);
    transport.wouldBlock = 1;  // one refusal, then the wait and the send again
    EXPECT_EQ(SocketSend(connection, "QUIT\r\n"), 0);
    // "QUIT" appears once, since the refused attempt left no entry and the retry sent the complete
    // text.
    EXPECT_EQ(transport.sends, (Lines{"NOOP\r\n", "QUIT\r\n"}));
}

TEST(SocketQueue, AFailedFlushDropsTheQueue) {
    PairFixture pair;
    close(pair.peer);
    pair.peer = -1;
    // Queueing succeeds even though the peer is gone, because nothing is sent yet; the error shows
    // only at the flush.
    EXPECT_EQ(SocketQueue(*pair.connection, "QUIT\r\n"), 0);
    EXPECT_EQ(SocketFlush(*pair.connection), -1);
    // The unsent text must be gone after the failure, so that a later flush or send does not carry
    // it along.
    EXPECT_FALSE(pair.connection->HasQueuedOutput());
}

TEST(SocketSendText, ConvertsToTheLocalCodePage) {
    PairFixture pair;
    ASSERT_EQ(SocketSendText(*pair.connection, u"USER j\u00fcrgen\r\n"), 0);
    char buf[64];
    const ssize_t n = read(pair.peer, buf, sizeof buf);
    // A failed read gives -1, which would turn into a huge length when cast, so it is raised to 0
    // first. The expected bytes come from StrToNarrow, which keeps the test independent of the
    // code page in use.
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              StrToNarrow(u"USER j\u00fcrgen\r\n"));
}

// Resolving and connecting.

std::vector<std::u16string> g_shown;
// Appends to a shared list, so a test passing this callback clears g_shown first. Tests that do
// not look at the status texts pass nullptr.
const SocketStatus kRecordStatus = [](std::u16string_view text) { g_shown.emplace_back(text); };

// An empty `address` selects the failure branch, and only there is `error` compared.
struct ResolveCase {
    const char* name;
    std::optional<std::u16string> server;
    std::string address;  // first address, or empty for a failure
    std::u16string error;
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class SocketResolveCases : public testing::TestWithParam<ResolveCase> {};

TEST_P(SocketResolveCases, GivesAddressOrErrorText) {
    const ResolveCase& c = GetParam();
    g_shown.clear();
    std::u16string error;
    const auto address = SocketResolve(c.server, kRecordStatus, error);
    // The status text is expected exactly once in every row, even for an absent or empty name.
    EXPECT_EQ(g_shown, std::vector<std::u16string>{u"Finding Host..."});
    if (c.address.empty()) {
        EXPECT_FALSE(address);
        EXPECT_EQ(error, c.error);
    } else {
        ASSERT_TRUE(address);
        EXPECT_EQ(address->ToString(), c.address);
    }
}

// NulInside is 11 units long: "localhost", a NUL and "x". Cutting it at the NUL would wrongly
// resolve localhost, so it must fail. Unknown uses the reserved .invalid domain, which is
// guaranteed not to exist. The bracketed IPv6 literal must come back without its brackets.
INSTANTIATE_TEST_SUITE_P(
    Names, SocketResolveCases,
    testing::Values(ResolveCase{"DottedIPv4", u"192.0.2.7", "192.0.2.7", u""},
                    ResolveCase{"IPv6Literal", u"::1", "::1", u""}, ResolveCase{"IPv6InBrackets", u"[::1]", "::1", u""},
                    ResolveCase{"Localhost", u"localhost", "127.0.0.1", u""},
                    ResolveCase{"Absent", std::nullopt, "", u"Server name not set"},
                    ResolveCase{"Empty", u"", "", u"Server name not set"},
                    ResolveCase{"Unknown", u"no-such-host.invalid", "", u"Unable to find email server"},
                    ResolveCase{"NulInside", std::u16string(u"localhost\0x", 11), "", u"Unable to find email server"},
                    // An internationalised name is looked up by its ASCII form (UTS #46
                    // maps the fullwidth letters to "localhost").
                    ResolveCase{"InternationalisedName", u"\uFF4C\uFF4F\uFF43\uFF41\uFF4C\uFF48\uFF4F\uFF53\uFF54",
                                "127.0.0.1", u""},
                    ResolveCase{"InvalidInternationalisedName", u"a\u00AD\u0000\u0301.example", "",
                                u"Unable to find email server"}),
    [](const testing::TestParamInfo<ResolveCase>& row) { return std::string(row.param.name); });

// A listening socket on a loopback address and a port picked by the system.
struct Listener {
    // Stays -1 when the address cannot be bound, as on a machine without IPv6; `port` is then 0.
    int fd = -1;
    std::uint16_t port = 0;

    explicit Listener(const char* ip, int backlog = 4) {
        // The zeroed storage leaves the port at 0, which asks the system to choose a free one, and
        // it is large enough for either address family.
        sockaddr_storage s{};
        socklen_t length;
        // A colon occurs in IPv6 literals but not in dotted IPv4, so it is enough to choose the
        // family.
        if (std::string_view(ip).find(':') != std::string_view::npos) {
            auto& a = reinterpret_cast<sockaddr_in6&>(s);
            a.sin6_family = AF_INET6;
            inet_pton(AF_INET6, ip, &a.sin6_addr);
            length = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(s);
            a.sin_family = AF_INET;
            inet_pton(AF_INET, ip, &a.sin_addr);
            length = sizeof a;
        }
        fd = socket(s.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&s), length) != 0 || listen(fd, backlog) != 0) {
            if (fd >= 0) close(fd);
            fd = -1;
            return;
        }
        // The chosen port is known only after bind, so the address is read back here. It arrives
        // in network byte order and is converted below.
        getsockname(fd, reinterpret_cast<sockaddr*>(&s), &length);
        port = ntohs(s.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(s).sin_port
                                            : reinterpret_cast<sockaddr_in6&>(s).sin6_port);
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
};

// A name that does not resolve gives a default SocketAddress instead of an error, so the failure
// shows up in the test that uses it.
SocketAddress Resolve(const char16_t* name) {
    std::u16string error;
    return SocketResolve(std::u16string(name), nullptr, error).value_or(SocketAddress{});
}

TEST(SocketConnect, ReceivesTheGreetingThroughPoll) {
    for (const auto& [ip, name] : {std::pair{"127.0.0.1", u"127.0.0.1"}, std::pair{"::1", u"::1"}}) {
        Listener listener(ip);
        if (listener.fd < 0) continue;  // no IPv6 here
        g_shown.clear();
        std::u16string error;
        // The system completes the connection through the listener's queue, so one thread can
        // connect first and accept afterwards.
        auto connection = SocketConnect(Resolve(name), listener.port, kRecordStatus, error);
        ASSERT_TRUE(connection) << ip;
        EXPECT_EQ(g_shown, std::vector<std::u16string>{u"Connecting..."});
        const int server = accept(listener.fd, nullptr, nullptr);
        ASSERT_GE(server, 0);
        ASSERT_EQ(write(server, "+OK hi\r\n", 8), 8);
        Lines got;
        pollfd p{connection->NativeHandle(), POLLIN, 0};
        // Waits up to 5 seconds for the greeting to reach the client end; without this SocketPoll
        // could run too early and report idle.
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        EXPECT_EQ(SocketPoll(*connection,
                             [&](std::string_view l) {
                                 got.emplace_back(l);
                                 return true;
                             }),
                  SOCKET_RECEIVED);
        EXPECT_EQ(got, Lines{"+OK hi"}) << ip;
        close(server);
    }
}

TEST(SocketConnect, RefusedGivesConnectionFailed) {
    std::uint16_t port;
    {
        // The inner scope closes the listener again, leaving a port number that was just free and
        // on which a connect is refused.
        Listener closed_again("127.0.0.1");
        port = closed_again.port;
    }
    std::u16string error;
    EXPECT_FALSE(SocketConnect(Resolve(u"127.0.0.1"), port, nullptr, error));
    EXPECT_EQ(error, u"Connection failed");
}

TEST(SocketConnect, TriesTheNextAddressAfterAFailure) {
    Listener listener("127.0.0.1");
    SocketAddress two = Resolve(u"127.0.0.2");  // nothing listens there on this port
    two.endpoints[1] = Resolve(u"127.0.0.1").endpoints[0];
    two.count = 2;
    std::u16string error;
    EXPECT_TRUE(SocketConnect(two, listener.port, nullptr, error)) << std::string(error.begin(), error.end());
}

TEST(SocketConnect, GivesUpAfterTheConnectTimeOut) {
    // A listener whose queue is full leaves further connects unanswered.
    Listener listener("127.0.0.1", 0);
    // Keeps the successful connections open while the loop goes on trying to fill the listener's
    // queue, which is never accepted from.
    std::vector<std::unique_ptr<SocketConnection>> fillers;
    SocketOptions options;
    options.connect_timeout = std::chrono::milliseconds(200);
    std::u16string error;
    for (int i = 0; i < 8; ++i) {
        auto connection = SocketConnect(Resolve(u"127.0.0.1"), listener.port, nullptr, error, options);
        // The first attempt left unanswered for 200 ms ends the loop, so `error` holds the text of
        // that attempt.
        if (!connection) break;
        fillers.push_back(std::move(connection));
    }
    // Reaching 8 would mean that no connect ever timed out. A time-out reports the same text as a
    // refusal.
    EXPECT_LT(fillers.size(), 8u);
    EXPECT_EQ(error, u"Connection failed");
}

}  // namespace
}  // namespace rorur
