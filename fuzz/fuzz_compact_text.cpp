// CompactText on any input: the bytes read as UTF-8 give the text of the
// lossless conversion (held as that text is), and the same bytes taken as
// UTF-16 units come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/compact_text.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const rorur::CompactText fromBytes = rorur::CompactText::FromUtf8(bytes);
    const std::u16string read = rorur::Utf8ToUtf16(bytes);
    if (fromBytes.Wide() != read || !(fromBytes == rorur::CompactText(read))) std::abort();
    if (const auto utf8 = fromBytes.Utf8(); utf8 && *utf8 != bytes) std::abort();

    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    const rorur::CompactText fromUnits(units);
    if (fromUnits.Wide() != units) std::abort();
    if (const auto utf8 = fromUnits.Utf8(); utf8 && *utf8 != rorur::Utf16ToUtf8(units)) std::abort();
    return 0;
}
