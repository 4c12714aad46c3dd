/*
 * Compares what a StatusLog passes to its display callback with the bytes it leaves in the log
 * file. Tests work under a fresh temporary directory; Make() wires the callback to shown_ and
 * LogText() reads the file back, so one call can be checked on both sides. The Show calls write to
 * the file only after SetLogging(true), while LogLine writes without it.
 */
#include "core/status_log.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace rorur {
namespace {

class StatusLogTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's directories.
        dir_ = std::filesystem::temp_directory_path() / ("rorur-statuslog-" + std::to_string(::getpid()) + "-" +
                                                         testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by a killed run with the same process id would otherwise bring an old
        // log into the test.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A missing file also gives an empty string, so tests for absence ask the filesystem instead.
    std::string LogText() const {
        std::ifstream in(dir_ / "Zavo.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    StatusLog Make() {
        // The callback holds this, so the log must not outlive the fixture; the text is copied
        // because the view need not last beyond the call.
        return StatusLog(
            [this](StatusPart part, std::u16string_view text) {
                shown_.push_back({part, std::u16string(text)});
            },
            dir_ / "Zavo.log");
    }

    std::filesystem::path dir_;
    std::vector<std::pair<StatusPart, std::u16string>> shown_;
};

TEST_F(StatusLogTest, SessionTextsCarryTheAccountAndAreLogged) {
    StatusLog log = Make();
    log.SetLogging(true);
    ASSERT_TRUE(log.LogSessionStart(u"recv"));
    log.SetAccount(u"Home");
    log.ShowStatus(u"Connecting...");
    log.ShowStatus(u"USER joe\r\n");  // ends in a line feed: no further CR LF
    // Progress reaches the display without the account prefix and stays out of the log.
    log.ShowProgress(u"100 byte Recv");
    log.SetAccount(std::nullopt);  // narrow mode or no account: no prefix
    log.ShowStatus(u"STAT\r\n");
    ASSERT_EQ(shown_.size(), 4u);
    EXPECT_EQ(shown_[0].second, u"[Home] Connecting...");
    EXPECT_EQ(shown_[0].first, STATUS_SESSION);
    EXPECT_EQ(shown_[2].second, u"100 byte Recv");
    const std::string text = LogText();
    EXPECT_EQ(text.rfind("\r\n-------------------------------- ", 0), 0u);
    const std::size_t sep = text.find(" (recv)\r\n");
    ASSERT_NE(sep, std::string::npos);
    // The text searched for is 9 characters long with its CR LF, so sep + 9 is the first byte
    // after the session header.
    EXPECT_EQ(text.substr(sep + 9), "[Home] Connecting...\r\n[Home] USER joe\r\nSTAT\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "Zavo.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StatusLogTest, NothingIsLoggedWithoutSocLog) {
    StatusLog log = Make();
    log.ShowStatus(u"Connecting...");
    log.ShowError(u"Connection failed");
    EXPECT_EQ(shown_.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Zavo.log"));
    log.SetLogging(true);
    log.ShowError(u"Connection failed");
    EXPECT_EQ(LogText(), "Connection failed\r\n");
    log.DeleteLog();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Zavo.log"));
}

// A log that reached kLogRotateBytes becomes "Zavo.log.1" (an older one
// goes) and the line begins a new log; both stay readable by the user only,
// and the start of the next run removes both.
TEST_F(StatusLogTest, AFullLogIsRotatedKeepingOnePrevious) {
    const auto log = dir_ / "Zavo.log", previous = dir_ / "Zavo.log.1";
    StatusLog status = Make();
    ASSERT_TRUE(status.LogLine(u"old"));
    // One byte short of the limit, the file still takes the 10 bytes of "fills it" and its CR LF
    // and ends 9 over: fullness is judged before a line is written, not after.
    std::filesystem::resize_file(log, kLogRotateBytes - 1);
    ASSERT_TRUE(status.LogLine(u"fills it"));
    EXPECT_FALSE(std::filesystem::exists(previous)) << "not full before this line";
    ASSERT_TRUE(status.LogLine(u"first of the new log"));
    EXPECT_EQ(LogText(), "first of the new log\r\n");
    EXPECT_EQ(std::filesystem::file_size(previous), kLogRotateBytes - 1 + 10);
    for (const auto& file : {log, previous}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    // Exactly the limit already counts as full.
    std::filesystem::resize_file(log, kLogRotateBytes);
    ASSERT_TRUE(status.LogLine(u"again"));
    EXPECT_EQ(std::filesystem::file_size(previous), kLogRotateBytes) << "the older previous log went";
    EXPECT_EQ(LogText(), "again\r\n");
    status.DeleteLog();
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_FALSE(std::filesystem::exists(previous));
}

TEST_F(StatusLogTest, AnUnwritableLogLosesTheLineQuietly) {
    StatusLog log([](int, std::u16string_view) {}, dir_ / "missing" / "Zavo.log");
    log.SetLogging(true);
    EXPECT_FALSE(log.LogLine(u"x"));
    log.ShowStatus(u"still shown");
}

// A server's reply reaches the status bar, the error sink and the log
// without its escape sequences and bidi overrides; the line is still logged.
TEST_F(StatusLogTest, ServerTextsAreShownAndLoggedCleaned) {
    StatusLog log = Make();
    log.SetLogging(true);
    std::u16string error;
    log.SetErrorSink([&error](std::u16string_view text) { error = text; });
    log.SetAccount(u"Home");
    log.ShowStatus(u"+OK \x1b]0;owned\a\x1b[2Jready \u202Egnp.exe\r\n");
    // The literal is split because \x9b0 would be read as one hex escape; \x9b alone opens a
    // sequence as ESC [ does. The error gets no account prefix, and its trailing CR is dropped.
    log.ShowError(
        u"-ERR \x1b[31mlocked\x9b"
        u"0m\r");
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[0].second, u"[Home] +OK ready gnp.exe\r\n");
    EXPECT_EQ(shown_[1].second, u"-ERR locked");
    EXPECT_EQ(error, u"-ERR locked");
    EXPECT_EQ(LogText(), "[Home] +OK ready gnp.exe\r\n-ERR locked\r\n");
}

}  // namespace
}  // namespace rorur
