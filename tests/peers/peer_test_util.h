// Small helpers of the tests against the test servers.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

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

}  // namespace rorur::peers
