/*
 * Splits and judges the single reply lines of a POP3 server and builds numbered commands for it.
 * PopSession sends the commands and passes the replies back through these functions. Nothing is
 * stored, and the views returned point into the caller's line, so they are valid only as long as
 * its text.
 */
#include "net/pop3_lines.h"

#include <limits>
#include <string>

#include "text/strings.h"

#include "net/pop3_session.h"

namespace rorur {

bool PopPositive(std::string_view line) {
    return line.size() > 2 && line[0] == '+' && (line[1] == 'O' || line[1] == 'o') &&
           (line[2] == 'K' || line[2] == 'k');
}

bool PopClosingReply(std::string_view line) {
    return StrStartsNoCase(line.substr(0, 3), "+OK") || StrStartsNoCase(line.substr(0, 3), "-ER");
}

// Words count from 0 and runs of blanks separate once: in "+OK 3 1200" word 2 is "1200". An index
// past the end gives an empty view.
std::string_view PopWord(std::string_view line, int index) {
    std::size_t pos = 0;
    for (int word = 0;; ++word) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        if (word == index || pos >= line.size()) return line.substr(pos, end - pos);
        pos = end;
    }
}

bool PopUidLine(std::string_view line, int& no, std::string_view& id) {
    // The id is all of the text after the first blank, as the listing is
    // matched against the items' UIDL.
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    const std::string_view number = line.substr(0, blank);
    // At most ten digits and nothing else reach std::stoll, which therefore can't throw.
    if (number.empty() || number.size() > 10 || number.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const long long value = std::stoll(std::string(number));
    if (value <= 0 || value > kPopMessagesMax) return false;
    no = static_cast<int>(value);
    id = line.substr(blank + 1);
    // `no` is already set here, so a line such as "12 " changes it and still returns false.
    return !id.empty();
}

bool PopUidReplyMatches(std::string_view reply, int no, std::string_view uid) {
    if (!PopPositive(reply)) return false;
    const std::size_t blank = reply.find(' ');
    if (blank == std::string_view::npos) return false;
    int listed = 0;
    std::string_view id;
    // The text after "+OK " has the form of a listing line. An empty `uid` never matches, because
    // PopUidLine rejects empty ids.
    return PopUidLine(reply.substr(blank + 1), listed, id) && listed == no && id == uid;
}

std::string PopCommandNo(std::string_view verb, int no) {
    std::string command(verb);
    command += ' ';
    command += std::to_string(no);
    command += "\r\n";
    return command;
}

std::string PopTop(int no, int lines) { return "TOP " + std::to_string(no) + ' ' + std::to_string(lines) + "\r\n"; }

PopRefusal PopRefusalOf(std::string_view line) {
    const std::size_t open = line.find('[');
    // In "-ERR [IN-USE]" the bracket is at index 5; one further on belongs to the free text and is
    // not a code.
    if (open == std::string_view::npos || open > 5) return PopRefusal::Credentials;
    const std::size_t close = line.find(']', open);
    if (close == std::string_view::npos) return PopRefusal::Credentials;
    std::string_view code = line.substr(open + 1, close - open - 1);
    // A code may name a more detailed one after a '/' ("SYS/TEMP/LOAD").
    auto is = [&code](std::string_view name) {
        // The end or '/' check keeps a longer word such as "IN-USERS" from passing as "IN-USE".
        return StrStartsNoCase(code, name) && (code.size() == name.size() || code[name.size()] == '/');
    };
    if (is("SYS/PERM")) return PopRefusal::Permanent;
    if (is("LOGIN-DELAY") || is("IN-USE") || is("SYS/TEMP")) return PopRefusal::Temporary;
    return PopRefusal::Credentials;
}

}  // namespace rorur
