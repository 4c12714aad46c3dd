// Header templates, quoting, the stored body form and external program parameters.
#include "text/body_text.h"

#include "text/strings.h"

namespace rorur {
namespace {

// Expands "%x" sequences of `tmpl`; `field` appends the text of a letter and
// returns false for a letter it does not know (the pair is then dropped).
template <class Field>
void ExpandPercent(std::u16string_view tmpl, std::u16string& out, Field field) {
    // Text that `field` appends goes straight to the output and is not scanned again, so a '%' in
    // a subject or a file path stays as it is.
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] != u'%') {
            out += tmpl[i];
            continue;
        }
        if (++i >= tmpl.size()) break;  // a lone '%' at the end is dropped
        if (tmpl[i] == u'%') out += u'%';
        else field(tmpl[i], out);
    }
}

// Lets QuoteText strip any mix of CR and LF from the end.
bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

std::u16string TemplateExpand(std::u16string_view tmpl, const TemplateFields& fields) {
    std::u16string out;
    out.reserve(tmpl.size() + 64);
    ExpandPercent(tmpl, out, [&fields](char16_t letter, std::u16string& o) {
        const std::optional<std::u16string_view>* value = nullptr;
        // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 'f' (0x66). A letter
        // without a case leaves `value` null, and the pair expands to nothing.
        switch (letter | 0x20) {
        case u'f':
            value = &fields.From;
            break;
        case u't':
            value = &fields.To;
            break;
        case u'c':
            value = &fields.Cc;
            break;
        case u'b':
            value = &fields.Bcc;
            break;
        case u's':
            value = &fields.Subject;
            break;
        case u'd':
            value = &fields.Date;
            break;
        case u'i':
            if (fields.MessageId && !fields.MessageId->empty() && fields.MessageId->front() == u'<')
                value = &fields.MessageId;
            break;
        default:
            break;
        }
        if (value && *value) o += **value;
    });
    return out;
}

std::u16string QuoteText(std::u16string_view text, const std::optional<std::u16string>& prefix) {
    if (!prefix || prefix->empty()) return std::u16string(text);
    // With the prefix "> ", the text "a\r\nb\r\n\r\n" is cut after "b" and gives "> a\r\n> b\r\n".
    // Text that is empty or only line ends still gives one line holding just the prefix.
    std::size_t end = text.size();
    while (end > 0 && IsLineEnd(text[end - 1])) --end;
    std::u16string out;
    out.reserve(end + end / 16 * prefix->size() + prefix->size() + 2);
    out += *prefix;
    for (std::size_t i = 0; i < end; ++i) {
        out += text[i];
        // The prefix follows an LF, so blank lines inside the text are quoted too, while a lone CR
        // does not begin a new line.
        if (text[i] == u'\n' && i + 1 < end) out += *prefix;
    }
    out += u"\r\n";
    return out;
}

std::u16string SmtpBodyEscape(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both tests look back at the source and not at the output, so an inserted character
        // cannot change what counts as a line start. After a bare LF a '.' is doubled but "from"
        // is left alone; the i >= 2 guard keeps the look back inside the text.
        const bool afterLf = i == 0 || text[i - 1] == u'\n';
        const bool afterCrLf = i == 0 || (i >= 2 && text[i - 2] == u'\r' && text[i - 1] == u'\n');
        if (afterLf && text[i] == u'.') out += u'.';
        // Four letters are compared and nothing after them, so "From me" becomes ">From me" and
        // "fromage" becomes ">fromage".
        if (afterCrLf && StrStartsNoCase(text.substr(i, 4), u"from")) out += u'>';
        out += text[i];
    }
    return out;
}

std::optional<std::u16string> CommandLineExpand(const std::optional<std::u16string>& tmpl, std::u16string_view file,
                                                bool leadingSpace) {
    // Absent is distinct from empty: a template such as "%x" is present and expands to an empty
    // text, or to the single leading space.
    if (!tmpl || tmpl->empty()) return std::nullopt;
    std::u16string out;
    if (leadingSpace) out += u' ';
    ExpandPercent(*tmpl, out, [file](char16_t letter, std::u16string& o) {
        if (letter == u'1') o += file;
    });
    return out;
}

std::vector<std::u16string> CommandLineArguments(const std::optional<std::u16string>& tmpl, std::u16string_view file) {
    if (!tmpl || tmpl->empty()) return {std::u16string(file)};
    std::vector<std::u16string> args;
    const std::u16string_view t = *tmpl;
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] == u' ' || t[i] == u'\t') {
            ++i;
            continue;
        }
        std::u16string word;
        // `quoted` remembers that the word had quotes even after they are removed, so that "" can
        // stand for an empty argument.
        bool quoted = false, inQuotes = false;
        // Quotes may open in the middle of a word: a"b c"d is the one argument ab cd. An unclosed
        // quote runs to the end of the template.
        for (; i < t.size() && (inQuotes || (t[i] != u' ' && t[i] != u'\t')); ++i) {
            if (t[i] == u'"') {
                inQuotes = !inQuotes;
                quoted = true;
            } else {
                word += t[i];
            }
        }
        std::u16string arg;
        // Expanding only after the split keeps the path whole: -o %1 with the file "/tmp/a b.txt"
        // gives two arguments, not three.
        ExpandPercent(word, arg, [file](char16_t letter, std::u16string& o) {
            if (letter == u'1') o += file;
        });
        // An unquoted word that expands to nothing, such as %x, is left out.
        if (!arg.empty() || quoted) args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace rorur
