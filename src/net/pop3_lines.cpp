#include "net/pop3_lines.h"

#include <limits>
#include <string>

#include "text/strings.h"

namespace rorur {

bool PopPositive(std::string_view line) {
    return line.size() > 2 && line[0] == '+' && (line[1] == 'O' || line[1] == 'o') &&
           (line[2] == 'K' || line[2] == 'k');
}

bool PopClosingReply(std::string_view line) {
    return StrStartsNoCase(line.substr(0, 3), "+OK") || StrStartsNoCase(line.substr(0, 3), "-ER");
}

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
    if (number.empty() || number.size() > 10 || number.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const long long value = std::stoll(std::string(number));
    if (value <= 0 || value > std::numeric_limits<int>::max()) return false;
    no = static_cast<int>(value);
    id = line.substr(blank + 1);
    return !id.empty();
}

bool PopUidReplyMatches(std::string_view reply, int no, std::string_view uid) {
    if (!PopPositive(reply)) return false;
    const std::size_t blank = reply.find(' ');
    if (blank == std::string_view::npos) return false;
    int listed = 0;
    std::string_view id;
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

}  // namespace rorur
