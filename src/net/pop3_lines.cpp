#include "net/pop3_lines.h"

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

std::string PopCommandNo(std::string_view verb, int no) {
    std::string command(verb);
    command += ' ';
    command += std::to_string(no);
    command += "\r\n";
    return command;
}

std::string PopTop(int no, int lines) {
    return "TOP " + std::to_string(no) + ' ' + std::to_string(lines) + "\r\n";
}

}  // namespace rorur
