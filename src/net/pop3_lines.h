// Reading POP3 reply lines and writing POP3 commands.
#pragma once

#include <string>
#include <string_view>

namespace rorur {

// When at most this many messages are wanted and the mailbox holds many more,
// their unique ids are asked one by one ("UIDL n") rather than in one list:
// one round trip costs about as much as this many lines of the list.
inline constexpr long long kUidOneByOneMax = 16;
inline constexpr long long kLinesPerRoundTrip = 32;

// A positive reply: longer than 2 bytes, "+" then "O"/"o" then "K"/"k".
bool PopPositive(std::string_view line);
// A line that begins like "+OK" or "-ERR" (case ignored, first three bytes).
bool PopClosingReply(std::string_view line);
// The word `index` (0 = the status) of a reply, words split by blanks; empty
// when the line has fewer words.
std::string_view PopWord(std::string_view line, int index);
// One line of a UIDL listing, or the rest of a "+OK" reply to "UIDL n":
// the message number before the first blank and the unique id after it.
// False when the number is not a decimal above 0 that an int holds, or there
// is no id.
bool PopUidLine(std::string_view line, int& no, std::string_view& id);
// The reply to "UIDL n" names message `no` with the unique id `uid`: the one
// test of a marked message's identity on servers that give unique ids.
bool PopUidReplyMatches(std::string_view reply, int no, std::string_view uid);
// What the RFC 2449 response code of a negative reply says about a refused
// login: "[AUTH]" or no code, the user name or password; "[LOGIN-DELAY]",
// "[IN-USE]" and "[SYS/TEMP]", a refusal for now that goes away by itself;
// "[SYS/PERM]", a refusal that does not.
enum class PopRefusal { Credentials, Temporary, Permanent };
PopRefusal PopRefusalOf(std::string_view line);

// "LIST 3\r\n", "RETR 3\r\n", "DELE 3\r\n".
std::string PopCommandNo(std::string_view verb, int no);
// "TOP 3 100\r\n".
std::string PopTop(int no, int lines);

}  // namespace rorur
