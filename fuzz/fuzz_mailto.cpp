// mailto: parsing of arbitrary text: a link from a mail never attaches files and
// no one-line field keeps a line break.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/codepage.h"
#include "text/mailto.h"

namespace {
void CheckOneLine(const std::optional<std::u16string>& s) {
    if (s && s->find_first_of(u"\r\n") != std::u16string::npos) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = rorur::StrToWide(std::string(reinterpret_cast<const char*>(data), size));
    for (bool fromMail : {true, false}) {
        const rorur::MailtoFields f = rorur::MailtoParse(text, fromMail);
        if (fromMail && f.Attach) __builtin_trap();
        for (const auto* s : {&f.To, &f.Cc, &f.Bcc, &f.ReplyTo, &f.Subject, &f.MailBoxName, &f.Attach})
            CheckOneLine(*s);
    }
    return 0;
}
