// The test mail servers started by tests/peers/servers: their ports, users and
// mailboxes, read from peers.env, and quick ways to fill and empty a mailbox.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rorur::peers {

class PeersEnv {
public:
    // The servers' peers.env: $RORUR_PEERS_ENV, else the build's own; nullptr
    // when the servers have not been started.
    static const PeersEnv* Get();

    std::string Value(const std::string& key) const;   // empty when absent
    std::uint16_t Port(const std::string& key) const;  // POP3_PORT, SMTP_PORT...
    std::string Host() const { return Value("HOST"); }
    bool HasIpv6() const { return Value("IPV6") == "1"; }
    // For a user of USERS ("alice", "bob").
    std::string Password(std::string_view user) const;
    std::string Address(std::string_view user) const;
    std::string Maildir(std::string_view user) const;
    std::string Mbox(std::string_view user) const;  // the user's mbox file on Mailutils pop3d

    std::map<std::string, std::string> values;
};

// Puts `message` into the user's Maildir as a new message, after those
// there; false when it could not be written.
bool DeliverMessage(std::string_view user, std::string_view message);
// Removes every message of the user and Dovecot's index, so that numbering
// and unique ids start afresh.
void ClearMailbox(std::string_view user);
// Number of messages in the user's Maildir.
std::size_t MailboxCount(std::string_view user);
// Waits until the user has at least `count` messages (SMTP delivery takes a
// few tens of milliseconds); false when the time runs out.
bool WaitForMessages(std::string_view user, std::size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
// The user's message files as stored, oldest first (mail delivered over
// SMTP has LF line ends there; POP3 gives it with CR LF).
std::vector<std::string> MailboxMessages(std::string_view user);

}  // namespace rorur::peers
