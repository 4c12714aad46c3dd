/*
 * Gets an account's access token and packs it into the credentials of a POP3 or SMTP session.
 * OAuthSessionPrepare is the entry before a session: it checks mechanism and security, then asks
 * OAuthAccessTokenGet, which runs the token command or works from the tokens kept in the MailBox.
 * That box is the shared state: the cached access token, its expiry and the refresh token are
 * updated in place, and the caller is told when the profile needs saving.
 */
#include "core/oauth_account.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "text/address_intl.h"
#include "text/body_text.h"
#include "text/codepage.h"

#include "net/session.h"

#include "core/child_environment.h"

namespace rorur {
namespace {

constexpr int kTokenCommandTimeoutMs = 120000;
// Checked after each read, so `out` can pass this by up to one buffer before reading stops.
constexpr std::size_t kTokenCommandOutputMax = 64 * 1024;

std::string Narrow(const std::optional<std::u16string>& text) { return text ? StrToNarrow(*text) : std::string(); }

// Keeps the first line without blanks around it: "  abc \r\nmore" gives "abc". Output that starts
// with a line break gives an empty token.
std::string Trimmed(std::string text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return text.substr(start);
}

// Reads the child's output until it closes it, the limit or the time-out.
bool ReadOutput(int fd, std::string& out) {
    // One deadline for the whole output: a command that prints a little at a time does not gain
    // more time with each read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTokenCommandTimeoutMs);
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        // A signal is no failure; the next round works out the time left anew.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The end of the output, or a read error, counts as complete here. The caller then judges
        // by the exit status and the token.
        if (n <= 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > kTokenCommandOutputMax) return false;
    }
}

}  // namespace

OAuthMechanism OAuthMechanismOf(const MailBox& box) {
    switch (box.oauthMode) {
    case OAuthMode::XOAuth2:
        return OAuthMechanism::XOAuth2;
    case OAuthMode::OAuthBearer:
        return OAuthMechanism::OAuthBearer;
    // A password or an unknown mode gives None, with which OAuthSessionPrepare succeeds without
    // credentials.
    case OAuthMode::Password:
    default:
        return OAuthMechanism::None;
    }
}

bool OAuthTokenFromCommand(const std::u16string& command, std::string& token, std::u16string& error) {
    std::vector<std::string> args;
    for (const std::u16string& arg : CommandLineArguments(command, u"")) args.push_back(StrToNarrow(arg));
    if (args.empty() || args.front().empty()) {
        error = u"No token command set";
        return false;
    }
    int pipeFds[2];
    // With O_CLOEXEC both pipe ends close in the child at exec. The copy that dup2 makes on its
    // standard output does not carry the flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = u"The token command could not be started";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // A command that tries to prompt reads end of file instead of waiting for input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // argv points into the strings of `args`, as envp does into `environment`, so neither may
    // change before the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        error = u"The token command could not be started: " + StrToWide(args.front());
        return false;
    }
    std::string output;
    // End of file arrives only when no write end is left open, which is why the parent closed its
    // own before reading.
    const bool complete = ReadOutput(pipeFds[0], output);
    ::close(pipeFds[0]);
    // The kill has to come before the wait, which would otherwise last as long as the command
    // runs.
    if (!complete) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    token = Trimmed(output);
    SecretWipe(output);
    // Tested first because a killed child has no exit status either and would be reported as a
    // failed command.
    if (!complete) {
        error = u"The token command did not finish";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // -1 stands for a command that a signal ended.
        error = u"The token command failed (exit status " +
                StrToWide(std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)) + u")";
    } else if (token.empty()) {
        error = u"The token command printed no token";
    } else {
        return true;
    }
    // A failed command may still have printed a line; it must not reach the caller as a token.
    token.clear();
    return false;
}

bool OAuthProviderOf(const MailBox& box, OAuthProvider& provider, std::u16string& error) {
    const std::string name = Narrow(box.OAuthProvider);
    if (auto preset = OAuthPreset(name)) {
        provider = *preset;
    } else if (name.rfind("https://", 0) == 0) {
        if (!OAuthDiscover(name, provider, error)) return false;
    } else {
        error = u"No sign-in provider set for this account";
        return false;
    }
    if (box.OAuthScope && !box.OAuthScope->empty()) provider.scope = Narrow(box.OAuthScope);
    return true;
}

OAuthClient OAuthClientOf(const MailBox& box) {
    OAuthClient client{Narrow(box.OAuthClientId), Narrow(box.OAuthClientSecret)};
    // The account's own id goes with its own secret, even an empty one; it is never paired with a
    // built-in secret.
    if (!client.clientId.empty()) return client;
    // The registration built in for a preset, if the build has one.
    const std::string provider = Narrow(box.OAuthProvider);
    if (provider == "google") return {RORUR_OAUTH_GOOGLE_CLIENT_ID, RORUR_OAUTH_GOOGLE_CLIENT_SECRET};
    if (provider == "microsoft") return {RORUR_OAUTH_MICROSOFT_CLIENT_ID, ""};
    return client;
}

// Tries the sources in order: token command, cached token, refresh token. Each failure return
// leaves `ok` false.
OAuthTokenResult OAuthAccessTokenGet(MailBox& box, bool refused, std::string& token) {
    OAuthTokenResult result;
    // The command runs on every call, whatever `refused` says, and its token is not cached in the
    // box.
    if (box.OAuthTokenCommand && !box.OAuthTokenCommand->empty()) {
        result.ok = OAuthTokenFromCommand(*box.OAuthTokenCommand, token, result.error);
        return result;
    }
    const auto now = std::chrono::system_clock::now();
    // A stored expiry of 0 means none is known and is passed on as the default time point.
    OAuthTokens cached{box.OAuthAccessToken, "",
                       box.OAuthAccessExpires
                           ? std::chrono::system_clock::time_point(std::chrono::seconds(box.OAuthAccessExpires))
                           : std::chrono::system_clock::time_point{}};
    if (!refused && !OAuthTokenStale(cached, now)) {
        token = box.OAuthAccessToken;
        result.ok = true;
        return result;
    }
    // Cleared before the refresh, so that a failed one does not leave the refused or stale token
    // to be used next time.
    box.OAuthAccessToken.clear();
    box.OAuthAccessExpires = 0;
    if (!box.OAuthRefreshToken || box.OAuthRefreshToken->empty()) {
        result.signInAgain = true;
        result.error = kOAuthSignInAgainText;
        return result;
    }
    OAuthProvider provider;
    // signInAgain stays false here: the refresh token was not turned down.
    if (!OAuthProviderOf(box, provider, result.error)) return result;
    OAuthTokens fresh;
    switch (OAuthRefresh(provider, OAuthClientOf(box), Narrow(box.OAuthRefreshToken), fresh, result.error)) {
    case OAuthGrantResult::Ok:
        break;
    case OAuthGrantResult::SignInAgain:
        result.signInAgain = true;
        return result;
    // The refresh token stays in the box, so a later call can try again.
    case OAuthGrantResult::Failed:
        return result;
    }
    box.OAuthAccessToken = fresh.accessToken;
    // Without an expiry from the provider the field keeps the 0 set above.
    if (fresh.expires != std::chrono::system_clock::time_point{})
        box.OAuthAccessExpires =
            std::chrono::duration_cast<std::chrono::seconds>(fresh.expires.time_since_epoch()).count();
    // A provider may send back the same refresh token or none; neither calls for saving the
    // profile.
    if (!fresh.refreshToken.empty() && fresh.refreshToken != Narrow(box.OAuthRefreshToken)) {
        box.OAuthRefreshToken = StrToWide(fresh.refreshToken);
        result.refreshTokenChanged = true;
    }
    token = fresh.accessToken;
    result.ok = true;
    return result;
}

// Follows the order in OAuthAccessTokenGet, where a token command hides any refresh token.
bool OAuthRenewable(const MailBox& box) {
    return (!box.OAuthTokenCommand || box.OAuthTokenCommand->empty()) && box.OAuthRefreshToken &&
           !box.OAuthRefreshToken->empty();
}

bool OAuthSessionPrepare(MailBox& box, Protocol protocol, std::optional<OAuthCredentials>& credentials,
                         std::u16string& error, bool& saveProfile) {
    const bool isSmtp = protocol == Protocol::Smtp;
    // The outputs are reset first, so an early return leaves nothing from an earlier session.
    credentials.reset();
    saveProfile = false;
    const OAuthMechanism mechanism = OAuthMechanismOf(box);
    if (mechanism == OAuthMechanism::None) return true;
    // A bearer token is as good as a password to whoever reads it.
    if ((isSmtp ? box.SmtpSecurity : box.PopSecurity) == SECURITY_NONE) {
        error = u"Signing in with a token needs a secured connection: set the account's security to TLS";
        return false;
    }
    std::string token;
    // Passing false allows the cached token; after a refusal by the server, OAuthAccessTokenGet
    // has to be called with true.
    const OAuthTokenResult result = OAuthAccessTokenGet(box, false, token);
    saveProfile = result.refreshTokenChanged;
    if (!result.ok) {
        error = result.error;
        return false;
    }
    OAuthCredentials c;
    c.mechanism = mechanism;
    // SMTP uses its own user name only with smtpOwnLogin; the token is the account's in both
    // cases.
    c.user = Narrow(isSmtp && box.smtpOwnLogin ? box.SmtpUser : box.User);
    c.token = std::move(token);
    // OAUTHBEARER names the host as it is looked up: in its ASCII form.
    const std::optional<std::u16string>& server = isSmtp ? box.SmtpServer : box.Server;
    const std::optional<std::string> ascii = DomainAsciiForm(server.value_or(u""));
    // A name without an ASCII form is passed as it is stored.
    c.host = ascii ? *ascii : Narrow(server);
    c.port = isSmtp ? box.SmtpPort : box.Port;
    credentials = std::move(c);
    return true;
}

}  // namespace rorur
