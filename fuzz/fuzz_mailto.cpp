// mailto: parsing of arbitrary text: no one-line field keeps a line break.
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
    const rorur::MailtoFields f = rorur::MailtoParse(text);
    for (const auto* s : {&f.To, &f.Cc, &f.Bcc, &f.ReplyTo, &f.Subject, &f.MailBoxName, &f.InReplyTo}) CheckOneLine(*s);
    return 0;
}
