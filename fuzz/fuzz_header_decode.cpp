// HeaderDecode and HeaderEncode over any bytes, in UTF-8 and in a double-byte
// local code page (the first byte picks which); what HeaderDecode gives holds
// no character that could drive a terminal or turn text round.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/codepage.h"
#include "text/encoded_word.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rorur;
    if (size == 0) return 0;
    static const bool ready = CodePage::SetLocal("UTF-8");
    (void)ready;
    CodePage::SetLocal((data[0] & 1) ? "CP932" : "UTF-8");
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string decoded = HeaderDecode(input);
    // A decoded value is shown: no control, line break or bidi override. In
    // UTF-8 every character is checked; a double-byte code page may pair
    // its bytes differently once something between them went (its bytes
    // 0x80..0x9F are lead and trail bytes there, not controls), but no
    // byte below 0x20 is ever part of a pair.
    if (CodePage::Local().IsUtf8()) {
        for (const char16_t c : StrToWide(decoded)) {
            const bool control = (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || (c >= 0xDC80 && c <= 0xDC9F);
            const bool lineBreak = c == 0x2028 || c == 0x2029;
            const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
            if (control || lineBreak || bidi) __builtin_trap();
        }
    } else {
        for (const char b : decoded)
            if ((static_cast<unsigned char>(b) < 0x20 && b != '\t') || b == 0x7F) __builtin_trap();
    }
    MimeOptions options;
    options.HeadEncoding = (data[0] >> 1) & 3;
    options.HeadCharset = (data[0] & 8) ? u"ISO-2022-JP" : u"ISO-8859-1";
    (void)HeaderEncode(StrToWide(decoded), (data[0] & 16) != 0, options);
    return 0;
}
