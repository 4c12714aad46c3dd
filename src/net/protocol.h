// The protocol of one of an account's connections: its POP3 server, where
// mail is checked and fetched, or its SMTP server, where mail is sent.
#pragma once

namespace rorur {

enum class Protocol { Pop3, Smtp };

}  // namespace rorur
