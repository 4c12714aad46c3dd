// Word wrap of arbitrary text: the output is the input with CR LF inserted, and
// never between the two halves of a surrogate pair.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/codepage.h"
#include "text/utf8.h"
#include "text/word_wrap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    rorur::WordWrapOptions o;
    // The range is -2 to 97, so widths below 1 are tried too; a first byte of 101 gives -1.
    o.Width = static_cast<int>(data[0] % 100) - 2;
    o.QuotationBreak = data[1] & 1;
    const auto cp = rorur::CodePage::Open(data[1] & 2 ? "CP932" : "UTF-8");
    // The comma puts both assignments under the one condition.
    if (data[1] & 4) o.wideNotAtLineEnd = u"\u300C\uFF08", o.wideMayHang = u"\u3002\u3001\uFF09";
    if (data[1] & 8) o.Prefix.clear();
    const std::u16string in = rorur::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    const std::u16string out = rorur::WordWrap(in, o, *cp);
    std::size_t i = 0, j = 0;
    while (j < out.size()) {
        // A unit equal to the next input unit counts as input; anything else must be an inserted
        // CR LF. For "ab" wrapped to "a", CR LF, "b", the CR differs from "b", so two units are
        // skipped and "b" then matches.
        if (i < in.size() && out[j] == in[i]) {
            ++i, ++j;
            continue;
        }
        if (j + 1 >= out.size() || out[j] != u'\r' || out[j + 1] != u'\n') __builtin_trap();
        if (i > 0 && i < in.size() && in[i - 1] >= 0xD800 && in[i - 1] <= 0xDBFF && in[i] >= 0xDC00 && in[i] <= 0xDFFF)
            __builtin_trap();
        j += 2;
    }
    // The loop ends with the output, so input lost from the end shows only here.
    if (i != in.size()) __builtin_trap();
    if (o.Width < 1 && out != in) __builtin_trap();
    return 0;
}
