/*
 * Reads the start-up text into an optional account name and a message request, and builds such a
 * text from argument words. CommandLineText puts quotes around words with spaces, so that
 * ProcessCommandLine gets a two-word account name back whole.
 */
#include "core/command_line.h"

#include "text/codepage.h"

namespace rorur {
namespace {

std::size_t SkipSpaces(std::u16string_view s, std::size_t i) {
    while (i < s.size() && s[i] == u' ') ++i;
    return i;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

CommandLineRequest ProcessCommandLine(std::u16string_view line) {
    CommandLineRequest request;
    std::size_t i = SkipSpaces(line, 0);
    // A first word that starts with a slash stays out of the message; unless it is the account
    // option it is dropped.
    if (i < line.size() && line[i] == u'/') {
        // A quoted name ends at the next quote, or at the end of the line without one: /a:"My
        // Home" x gives the account My Home and the message x. A bare /a: gives a present but
        // empty name.
        if (i + 2 < line.size() && Lower(line[i + 1]) == u'a' && line[i + 2] == u':') {
            std::size_t start = i + 3;
            std::size_t end;
            if (start < line.size() && line[start] == u'"') {
                ++start;
                end = line.find(u'"', start);
                if (end == line.npos) end = line.size();
                i = end < line.size() ? end + 1 : end;
            } else {
                end = line.find(u' ', start);
                if (end == line.npos) end = line.size();
                i = end;
            }
            request.account = std::u16string(line.substr(start, std::min<std::size_t>(end - start, 255)));
        }
        // Up to the next space, then over the spaces.
        while (i < line.size() && line[i] != u' ') ++i;
        i = SkipSpaces(line, i);
    }
    request.message = std::u16string(line.substr(i));
    return request;
}

std::u16string CommandLineText(const std::vector<std::string>& args) {
    std::u16string text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--profile-dir") {
            // The directory is the next word, so it is passed over too.
            ++i;
            continue;
        }
        if (args[i].rfind("--profile-dir=", 0) == 0) continue;
        if (!text.empty()) text += u' ';
        std::u16string word = StrToWide(args[i]);
        // A word that already holds a quote is left as it is.
        const bool quote = word.find(u' ') != std::u16string::npos && word.find(u'"') == std::u16string::npos;
        // The account option quotes only its name: /a:"My Home".
        const bool option = word.size() > 3 && word[0] == u'/' && Lower(word[1]) == u'a' && word[2] == u':';
        if (quote && option) word.insert(3, 1, u'"');
        else if (quote) text += u'"';
        text += word;
        if (quote) text += u'"';
    }
    return text;
}

}  // namespace rorur
