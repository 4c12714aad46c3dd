// The start-up command line and the one a second instance hands over: an
// optional account option ("/a:Name" or "/a:\"Two words\"") and a message
// request (a mailto: URL, the -to form or an address list) behind it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rorur {

struct CommandLineRequest {
    std::optional<std::u16string> account;  // the name of the account option, cut to 255
    std::u16string message;                 // the message request; empty: none
};

CommandLineRequest ProcessCommandLine(std::u16string_view line);

// The command line of the desktop program as one text: the words that are not
// the program's own options (--profile-dir DIR), joined by spaces, a word with
// a space put in double quotes.
std::u16string CommandLineText(const std::vector<std::string>& args);

}  // namespace rorur
