// Programs Rorur starts get its environment without the secret variables.
#include "core/child_environment.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/oauth_account.h"

namespace rorur {
namespace {

class ChildEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv(kPasswordVariable, "hunter2", 1);
        ::setenv(kPasswordKeyVariable, "scramble", 1);
        ::setenv("RORUR_VISIBLE", "kept", 1);
    }
    void TearDown() override {
        for (const char* name : {kPasswordVariable, kPasswordKeyVariable, "RORUR_VISIBLE"}) ::unsetenv(name);
    }
};

TEST_F(ChildEnvironmentTest, HoldsEverythingButTheSecrets) {
    const std::vector<std::string> entries = ChildEnvironment();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "RORUR_VISIBLE=kept"), entries.end());
    for (const std::string& entry : entries) EXPECT_EQ(entry.rfind("RORUR_PASSWORD", 0), std::string::npos) << entry;
}

// The child prints the visible variable and how many secret ones it got.
TEST_F(ChildEnvironmentTest, TokenCommandGetsNoSecret) {
    std::string token;
    std::u16string error;
    ASSERT_TRUE(
        OAuthTokenFromCommand(u"/bin/sh -c \"echo $RORUR_VISIBLE-$(env | grep -c ^RORUR_PASSWORD)\"", token, error))
        << std::string(error.begin(), error.end());
    EXPECT_EQ(token, "kept-0");
}

// Taken at start, the secrets leave the process environment (programs that
// libraries start get none) and Rorur still reads them.
TEST_F(ChildEnvironmentTest, TakenAtStartTheyLeaveTheProcessEnvironment) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SecretVariablesTake();
        const bool gone = !std::getenv(kPasswordVariable) && !std::getenv(kPasswordKeyVariable);
        const bool kept = SecretVariable(kPasswordVariable) == "hunter2" &&
                          SecretVariable(kPasswordKeyVariable) == "scramble" && std::getenv("RORUR_VISIBLE") != nullptr;
        ::_exit(gone && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace rorur
