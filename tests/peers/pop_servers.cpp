/*
 * Sends each mailbox operation the way of the server's storage: Maildir servers go to the
 * functions of peers_env, mbox servers have the user's one file read, appended to or emptied here.
 * The mbox file is used only after PopSettle has waited for its lock, because pop3d may still be
 * rewriting it.
 */
#include "peers/pop_servers.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "peers/peers_env.h"

namespace rorur::peers {
namespace {

std::string MboxPath(std::string_view user) { return PeersEnv::Get()->Mbox(user); }

// A line of a message in an mbox file: "From " (behind any number of '>')
// gets one '>' more, which the server takes off again.
bool NeedsQuoting(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && line[at] == '>') ++at;
    // ">>From x" needs quoting and "From: x" does not. `at` is at most the line's length, so
    // substr is valid for an empty line or one of '>' alone.
    return line.substr(at, 5) == "From ";
}

// The messages of an mbox file, each without its "From " line, with LF ends.
std::vector<std::string> MboxMessages(std::string_view user) {
    std::ifstream in(MboxPath(user), std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // Quoted lines begin with '>' and so do not start a message here. They are returned with
        // their '>' still on.
        if (line.rfind("From ", 0) == 0) {
            out.emplace_back();
            continue;
        }
        // Text before the first "From " line is dropped. The blank line that closes each message
        // in the file stays part of its text.
        if (!out.empty()) out.back() += line + "\n";
    }
    return out;
}

}  // namespace

const PopServer kPopServers[2] = {{"dovecot", "POP3_PORT", false, false},
                                  {"mailutils", "MAILUTILS_POP3_PORT", true, true}};

std::string PopLogin(const PopServer& server, std::string_view user) {
    return server.Mbox ? PeersEnv::Get()->Address(user) : std::string(user);
}

std::uint16_t PopPort(const PopServer& server) { return PeersEnv::Get()->Port(server.PortKey); }

void PopSettle(const PopServer& server, std::string_view user) {
    if (!server.Mbox) return;
    const std::filesystem::path lock = MboxPath(user) + ".lock";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // When ten seconds pass with the lock still there, this returns without an error and the
    // caller goes on.
    while (std::filesystem::exists(lock) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool PopDeliver(const PopServer& server, std::string_view user, std::string_view message) {
    if (!server.Mbox) return DeliverMessage(user, message);
    PopSettle(server, user);
    // Appended to the file that pop3d owns, so that its owner and mode stay.
    std::string text = "From bob@rorur.test Mon Sep  3 09:05:07 2001\n";
    std::size_t pos = 0;
    // Turns CR LF into LF and ends a last line that has no line end: "a\r\nFrom b" is stored as
    // "a\n>From b\n".
    while (pos < message.size()) {
        std::size_t end = message.find('\n', pos);
        // Here pos becomes size + 1 below, which ends the loop.
        if (end == std::string_view::npos) end = message.size();
        std::string_view line = message.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (NeedsQuoting(line)) text += '>';
        text.append(line).append("\n");
        pos = end + 1;
    }
    // The blank line separates this message from the "From " line of the next.
    text += "\n";
    std::ofstream out(MboxPath(user), std::ios::binary | std::ios::app);
    out << text;
    return out.good();
}

void PopClear(const PopServer& server, std::string_view user) {
    if (!server.Mbox) return ClearMailbox(user);
    PopSettle(server, user);
    // Opening with trunc empties the file, and the temporary closes it at once. The file is not
    // removed, so its owner and mode stay.
    std::ofstream(MboxPath(user), std::ios::binary | std::ios::trunc);
}

std::size_t PopCount(const PopServer& server, std::string_view user) {
    PopSettle(server, user);
    return server.Mbox ? MboxMessages(user).size() : MailboxCount(user);
}

std::vector<std::string> PopMessages(const PopServer& server, std::string_view user) {
    PopSettle(server, user);
    return server.Mbox ? MboxMessages(user) : MailboxMessages(user);
}

}  // namespace rorur::peers
