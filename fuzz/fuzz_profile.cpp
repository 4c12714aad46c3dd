// ProfileParse on any bytes, in UTF-8 and in a double-byte code page: no
// crash, no read past the input, lookups answer, and the written form is
// stable (writing what was read back gives the same text again).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/codepage.h"

#include "core/profile.h"

namespace {

void Check(std::string_view bytes) {
    rorur::ProfileFile profile;
    rorur::ProfileParse(profile, bytes);
    for (const auto& section : profile.sections) {
        for (const auto& key : section.keys) {
            if (key.isComment) continue;
            (void)rorur::ProfileGetString(profile, section.name, key.name, u"", 64);
            (void)rorur::ProfileGetInt(profile, section.name, key.name, -1);
        }
    }
    rorur::ProfileWriteString(profile, u"GENERAL", u"FontName", std::u16string(u"x"));
    rorur::ProfileWriteInt(profile, u"MAILBOX-0", u"Port", 110);
    const std::string once = rorur::ProfileText(profile);
    rorur::ProfileFile again;
    rorur::ProfileParse(again, once);
    const std::string twice = rorur::ProfileText(again);
    rorur::ProfileFile third;
    rorur::ProfileParse(third, twice);
    if (rorur::ProfileText(third) != twice) std::abort();
    if (rorur::ProfileGetInt(third, u"MAILBOX-0", u"Port", -1) != 110) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    rorur::CodePage::SetLocal("UTF-8");
    Check(bytes);
    rorur::CodePage::SetLocal("CP932");
    Check(bytes);
    return 0;
}
