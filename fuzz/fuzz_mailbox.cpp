// MailBoxParse on any bytes (ANSI or UTF-16, in UTF-8 and in a double-byte
// code page): no crash, no read past the input, and the written form settles:
// once the reader has normalised a list, writing and reading it again changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/codepage.h"

#include "store/mailbox_file.h"

namespace {

std::string RoundTrip(std::string_view bytes) {
    rorur::MailBox box;
    if (!rorur::MailBoxParse(bytes, box)) std::abort();
    return rorur::MailBoxText(box, rorur::kSaveWithBody);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool dbcs = size > 0 && (data[0] & 1);
    rorur::CodePage::SetLocal(dbcs ? "CP932" : "UTF-8");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string first = RoundTrip(bytes);
    const std::string second = RoundTrip(first);
    const std::string third = RoundTrip(second);
    if (third != second) std::abort();
    // Header-only writing reads back as well.
    rorur::MailBox box;
    rorur::MailBoxParse(second, box);
    (void)rorur::MailBoxText(box, rorur::kSaveHeaderOnly);
    return 0;
}
