// Reading POP3 reply lines and writing POP3 commands.
#pragma once

#include <string>
#include <string_view>

namespace rorur {

// A positive reply: longer than 2 bytes, "+" then "O"/"o" then "K"/"k".
bool PopPositive(std::string_view line);
// A line that begins like "+OK" or "-ERR" (case ignored, first three bytes).
bool PopClosingReply(std::string_view line);
// The word `index` (0 = the status) of a reply, words split by blanks; empty
// when the line has fewer words.
std::string_view PopWord(std::string_view line, int index);
// "LIST 3\r\n", "RETR 3\r\n", "DELE 3\r\n".
std::string PopCommandNo(std::string_view verb, int no);
// "TOP 3 100\r\n".
std::string PopTop(int no, int lines);

}  // namespace rorur
