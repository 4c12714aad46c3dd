// Dates from arbitrary text: the display form stays within 255 bytes, a display
// form made with the default pictures reads back as a sort key, and arbitrary
// templates and pictures never read past their input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/codepage.h"
#include "text/date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int offset = (static_cast<int>(data[0]) - 128) * 12;  // -1536 .. +1524 minutes
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    rorur::DateOptions options;
    options.LocalOffset = offset;
    std::string shown;
    const bool ok = rorur::DateFormatDisplay(text, options, shown);
    if (shown.size() > rorur::kDateTextMax) __builtin_trap();
    std::u16string key;
    if (ok && !rorur::DateSortKey(rorur::StrToWide(shown), options, key)) __builtin_trap();

    // The first line as a template or a picture, the rest as the text.
    const std::size_t nl = text.find('\n');
    const std::string head = nl == text.npos ? text : text.substr(0, nl);
    const std::string rest = nl == text.npos ? std::string() : text.substr(nl + 1);
    if (auto dt = rorur::DateParse(head, rest, offset)) {
        if (!rorur::DateIsValid(*dt)) __builtin_trap();
        const std::u16string picture = rorur::StrToWide(rest);
        (void)rorur::DatePictureFormat(picture, *dt, rorur::DateNames::Default());
        (void)rorur::TimePictureFormat(picture, *dt, rorur::DateNames::Default());
    }
    options.DateFormat = rorur::StrToWide(head);
    options.TimeFormat = rorur::StrToWide(rest.substr(0, 40));
    (void)rorur::DateFormatDisplay(rest, options, shown);
    (void)rorur::DateSortKey(rorur::StrToWide(shown), options, key);
    return 0;
}
