// Plain text transforms of composed and shown mail: header templates, quoting,
// the stored form of an outgoing body, and the parameters of external programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rorur {

// The fields a header template can name; absent fields expand to nothing.
struct TemplateFields {
    std::optional<std::u16string_view> From, To, Cc, Bcc, Subject, Date, MessageId;
};

// The template fields of a mail item (any record with these members as
// std::optional<std::u16string>).
template <class Item>
TemplateFields TemplateFieldsOf(const Item& item) {
    auto view = [](const std::optional<std::u16string>& s) -> std::optional<std::u16string_view> {
        if (!s) return std::nullopt;
        return std::u16string_view(*s);
    };
    return {view(item.From),    view(item.To),   view(item.Cc),       view(item.Bcc),
            view(item.Subject), view(item.Date), view(item.MessageId)};
}

// Copies the template, expanding "%f" From, "%t" To, "%c" Cc, "%b" Bcc,
// "%s" Subject, "%d" Date, "%i" MessageId (only when it begins with '<'), in
// either case, and "%%" to '%'. '%' with any other character (or at the end)
// is dropped with it.
std::u16string TemplateExpand(std::u16string_view tmpl, const TemplateFields& fields);

// Each line of `text` with `prefix` in front, ended by CR LF. The line ends at
// the end of the text are dropped first; an empty or absent prefix copies the text.
std::u16string QuoteText(std::u16string_view text, const std::optional<std::u16string>& prefix);

// The stored form of a composed body: a '.' at the start of the text or after an
// LF is doubled; "from" (any case) at the start or after CR LF gets a '>' before it.
std::u16string SmtpBodyEscape(std::u16string_view text);

// The parameter text of an external program: "%1" is the file path, "%%" a '%',
// '%' with any other character is dropped with it; a leading space when asked.
// Absent when the template is absent or empty (the file path alone is passed).
std::optional<std::u16string> CommandLineExpand(const std::optional<std::u16string>& tmpl, std::u16string_view file,
                                                bool leadingSpace);

// The same parameters as an argument list for starting the program without a
// shell: the template is split at spaces and TABs first (double quotes group and
// are removed, as a command line is read), then each argument is expanded, so a
// path with spaces stays one argument. An absent or empty template gives the
// file path alone.
std::vector<std::u16string> CommandLineArguments(const std::optional<std::u16string>& tmpl, std::u16string_view file);

}  // namespace rorur
