/*
 * Loads the servers' KEY=value file once per process, answers lookups by key or by user, and works
 * on a user's Maildir directly on disk. A delivery is written under tmp/ and then moved to new/;
 * counting, waiting and reading share one listing of cur/ and new/, sorted by the time in the file
 * names. The mailbox functions dereference PeersEnv::Get() without checking it, so a test must
 * first make sure that it is not null.
 */
#include "peers/peers_env.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace rorur::peers {
namespace fs = std::filesystem;

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<PeersEnv> Load() {
    const char* override_path = std::getenv("RORUR_PEERS_ENV");
    // A variable that is set but empty counts as unset and falls back to the built-in path.
    const std::string path = override_path && *override_path ? override_path : RORUR_PEERS_ENV_FILE;
    std::ifstream in(path);
    if (!in) return std::nullopt;
    PeersEnv env;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Splits at the first '=', so "A=b=c" stores "b=c" under "A". Lines without '=' are
        // skipped, nothing is trimmed, and a repeated key keeps its last value.
        if (eq != std::string::npos) env.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // A file that names no POP3 port is treated just like a file that cannot be opened.
    if (env.Value("POP3_PORT").empty()) return std::nullopt;
    return env;
}

// The delivery time in a Maildir name "SECONDS.MMICROS..." (0 when another form).
std::pair<long long, long long> NameTime(const fs::path& file) {
    const std::string name = file.filename().string();
    long long sec = 0, usec = 0;
    std::size_t i = 0;
    for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) sec = sec * 10 + (name[i] - '0');
    // "12.M34P5" gives {12, 34}. The digits are compared as numbers because DeliverMessage does
    // not pad them: ".M9" must sort before ".M10", which text order would reverse.
    if (name.compare(i, 2, ".M") == 0)
        for (i += 2; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
            usec = usec * 10 + (name[i] - '0');
    return {sec, usec};
}

// Files of a Maildir's new/ and cur/, in Dovecot's order (by the time in the name).
std::vector<fs::path> MessageFiles(std::string_view user) {
    std::vector<fs::path> files;
    const fs::path root = PeersEnv::Get()->Maildir(user);
    for (const char* sub : {"cur", "new"}) {
        std::error_code ec;
        // With the error code, a directory that cannot be opened gives an empty range instead of
        // an exception.
        for (const auto& entry : fs::directory_iterator(root / sub, ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return NameTime(a) < NameTime(b); });
    return files;
}

}  // namespace

const PeersEnv* PeersEnv::Get() {
    // Loaded on the first call and kept, a failure included: changing the variable or the file
    // later in the process has no effect.
    static const std::optional<PeersEnv> env = Load();
    return env ? &*env : nullptr;
}

std::string PeersEnv::Value(const std::string& key) const {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

std::uint16_t PeersEnv::Port(const std::string& key) const {
    // A missing or non-numeric value gives 0, which the POP3 peer tests take to mean that the
    // server is not started.
    return static_cast<std::uint16_t>(std::atoi(Value(key).c_str()));
}

// The user's name is upper-cased to form the key: "alice" looks up "ALICE_PASSWORD".
std::string PeersEnv::Password(std::string_view user) const { return Value(Upper(user) + "_PASSWORD"); }
std::string PeersEnv::Address(std::string_view user) const { return Value(Upper(user) + "_ADDRESS"); }
std::string PeersEnv::Maildir(std::string_view user) const { return Value(Upper(user) + "_MAILDIR"); }
std::string PeersEnv::Mbox(std::string_view user) const { return Value(Upper(user) + "_MBOX"); }

bool DeliverMessage(std::string_view user, std::string_view message) {
    // Maildir names carry the delivery time, which Dovecot numbers by: keep
    // them strictly increasing within this process.
    static long long last_usec = 0;
    timeval now{};
    gettimeofday(&now, nullptr);
    // When the clock stands still or steps back, the last time plus one microsecond is used: after
    // 5000000, a clock reading of 4999990 gives 5000001.
    last_usec = std::max(last_usec + 1, now.tv_sec * 1000000LL + now.tv_usec);
    static int counter = 0;
    std::ostringstream name;
    name << last_usec / 1000000 << ".M" << last_usec % 1000000 << "P" << getpid() << "Q" << ++counter << ".rorur-test";
    const fs::path root = PeersEnv::Get()->Maildir(user);
    // Written under tmp/ first, so that neither the server nor MessageFiles meets a half-written
    // message in new/.
    const fs::path tmp = root / "tmp" / name.str();
    {
        std::ofstream out(tmp, std::ios::binary);
        out.write(message.data(), static_cast<std::streamsize>(message.size()));
        if (!out.good()) return false;
    }
    struct stat st {};  // Dovecot reads the message as the Maildir's owner
    // The new file takes the owner and group of the Maildir's root. On failure it stays in tmp/,
    // where it is not counted and the next ClearMailbox removes it.
    if (::stat(root.c_str(), &st) != 0 || ::chown(tmp.c_str(), st.st_uid, st.st_gid) != 0) return false;
    std::error_code ec;
    fs::rename(tmp, root / "new" / name.str(), ec);
    return !ec;
}

void ClearMailbox(std::string_view user) {
    const fs::path root = PeersEnv::Get()->Maildir(user);
    for (const char* sub : {"new", "cur", "tmp"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(root / sub, ec)) fs::remove(entry.path(), ec);
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.is_regular_file() && entry.path().filename().string().rfind("dovecot", 0) == 0)
            fs::remove(entry.path(), ec);
}

std::size_t MailboxCount(std::string_view user) { return MessageFiles(user).size(); }

bool WaitForMessages(std::string_view user, std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The count is tested before the clock, so messages already there succeed even with a timeout
    // of zero.
    while (MailboxCount(user) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> MailboxMessages(std::string_view user) {
    std::vector<std::string> out;
    for (const fs::path& file : MessageFiles(user)) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        // An empty file sets the stream's fail bit here, but text.str() is still the empty string,
        // so the message keeps its place in the list.
        text << in.rdbuf();
        out.push_back(text.str());
    }
    return out;
}

}  // namespace rorur::peers
