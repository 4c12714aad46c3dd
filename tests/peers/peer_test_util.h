// Small helpers of the tests against the test servers.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "peers/peers_env.h"

// Skips the test when the servers are not running (outside ctest).
#define RORUR_REQUIRE_PEERS()                                                            \
    do {                                                                                 \
        if (!::rorur::peers::PeersEnv::Get())                                            \
            GTEST_SKIP() << "test mail servers not started (tests/peers/servers start)"; \
    } while (0)

namespace rorur::peers {

// A message with CR LF line ends, a Subject and a body of `body` lines.
std::string MakeMessage(std::string_view subject, std::string_view body);
// Lower-case hex MD5 of `text` and Base64 of `bytes`, computed with OpenSSL
// (independent of our own codecs, which some of these tests check).
std::string Md5Hex(std::string_view text);
std::string Base64(std::string_view bytes);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Runs the batch program on the profile in `dir` (`action` with its options):
// standard output to dir/stdout.txt, standard error to dir/stderr.txt. The
// exit status; -1 when the tests were built without the program.
int RunBatchProgram(const std::filesystem::path& dir, const std::string& action);
// Writes dir/SendBox.dat with one mail to `to`, from the account "Alice",
// marked to be sent.
bool QueueMailFromAlice(const std::filesystem::path& dir, const std::u16string& to, const std::u16string& subject,
                        const std::u16string& body);

}  // namespace rorur::peers
