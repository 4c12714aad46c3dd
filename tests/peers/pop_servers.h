// The POP3 servers of the tests, for tables that run each case on every one:
// Dovecot over Maildirs, and GNU Mailutils pop3d over mbox files (which adds
// X-UIDL, X-UID and Status lines to the messages it rewrites at QUIT, and so
// changes their sizes between sessions).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rorur::peers {

struct PopServer {
    const char* Name;     // the row name of a table: "dovecot", "mailutils"
    const char* PortKey;  // its plain POP3 port in peers.env
    bool Mbox;            // mbox files (Mailutils) rather than Maildirs (Dovecot)
    bool OneSession;      // refuses a second session on a mailbox ([IN-USE])
};

extern const PopServer kPopServers[2];

// The name `user` logs in with: Mailutils users log in with their address.
std::string PopLogin(const PopServer& server, std::string_view user);
std::uint16_t PopPort(const PopServer& server);
// Waits (a few seconds at most) until no session of `server` holds the
// user's mailbox: Mailutils pop3d keeps its lock a moment after a client that
// closes without QUIT, and would refuse the next login with [IN-USE].
void PopSettle(const PopServer& server, std::string_view user);
// The same as DeliverMessage, ClearMailbox, MailboxCount and MailboxMessages
// (peers_env.h), for the user's mailbox on `server`.
bool PopDeliver(const PopServer& server, std::string_view user, std::string_view message);
void PopClear(const PopServer& server, std::string_view user);
std::size_t PopCount(const PopServer& server, std::string_view user);
std::vector<std::string> PopMessages(const PopServer& server, std::string_view user);

}  // namespace rorur::peers
