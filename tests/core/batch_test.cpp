// The batch program against a hostile server on loopback: what the server
// says reaches standard error and "Zavo.log" without its control sequences.
#include "core/batch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "text/codepage.h"

#include "store/mailbox.h"
#include "store/settings.h"
#include "store/store_test_util.h"

#include "core/settings_io.h"

namespace rorur {
namespace {

namespace fs = std::filesystem;

// A listening socket on 127.0.0.1 with a port of the system's choice.
int Listen(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    port = ntohs(addr.sin_port);
    return fd;
}

// Runs the batch program in a child with standard error to `errors`;
// its exit status.
int RunBatchChild(const fs::path& dir, const fs::path& errors, int listenFd, const std::string& greeting) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(listenFd);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(err, STDERR_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDIN_FILENO);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no keyring: the profile's password
        ::_exit(BatchMain({"--batch", "check", "--profile-dir", dir.string()}));
    }
    // The server: the greeting, then it reads until the client closes.
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, 10000) == 1) {
        const int conn = ::accept(listenFd, nullptr, nullptr);
        if (conn >= 0) {
            (void)!::write(conn, greeting.data(), greeting.size());
            char buf[512];
            pollfd c{conn, POLLIN, 0};
            while (::poll(&c, 1, 10000) == 1 && ::read(conn, buf, sizeof buf) > 0) {
            }
            ::close(conn);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BatchProgram, AServersEscapesReachNeitherStandardErrorNorTheLog) {
    const std::string saved = CodePage::Local().Name();
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
    const fs::path dir = fs::temp_directory_path() / ("rorur-batch-hostile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    int port = 0;
    const int listenFd = Listen(port);
    ASSERT_GE(listenFd, 0);

    Settings settings;
    settings.logServerReplies = true;
    settings.dialAtCheck = false;
    MailBoxTable table;
    MailBox& box = table[MailBoxTableAdd(table)];
    box.Name = u"Alice";
    box.Server = u"127.0.0.1";
    box.Port = port;
    box.User = u"alice";
    box.Pass = u"secret";
    ASSERT_TRUE(SettingsSave(dir, settings, table, {}, false));

    // A title, a cleared screen and a right-to-left override in the greeting.
    const int status = RunBatchChild(dir, dir / "stderr.txt", listenFd,
                                     "-ERR \x1b]0;owned\a\x1b[2Jbusy \xe2\x80\xae"
                                     "gnp.exe\r\n");
    ::close(listenFd);
    EXPECT_EQ(status, 1);
    const std::string errors = test::ReadBytes(dir / "stderr.txt");
    const std::string log = test::ReadBytes(dir / "Zavo.log");
    EXPECT_NE(errors.find("-ERR busy gnp.exe"), std::string::npos) << errors;
    EXPECT_NE(log.find("-ERR busy gnp.exe\r\n"), std::string::npos) << log;
    for (const std::string& text : {errors, log}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find('\a'), std::string::npos) << text;
        EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << text;
    }
    CodePage::SetLocal(saved);
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace rorur
