// The ISO-2022-JP/KR converters on arbitrary bytes: they stay inside the input
// (the fuzzer's buffer has exactly its size), keep the size bounds of their
// output, and the Korean pair round-trips text that holds no ESC, SO or SI.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/iso2022.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    if (rorur::JisToSjis(in).size() > size) __builtin_trap();
    if (rorur::Iso2022KrToEucKr(in).size() > size) __builtin_trap();

    const std::string jis = rorur::SjisToJis(in);
    if (jis.size() > 8 * size) __builtin_trap();
    if (in.find('\x1B') == in.npos) {
        // Our own escapes only: the text must end in ASCII mode.
        const std::size_t lastEscape = jis.rfind('\x1B');
        if (lastEscape != jis.npos && jis.compare(lastEscape, 3, "\x1B(B") != 0) __builtin_trap();
    }
    (void)rorur::JisToSjis(jis);

    const std::string iso = rorur::EucKrToIso2022Kr(in);
    if (in.find_first_of("\x1B\x0E\x0F") == in.npos && rorur::Iso2022KrToEucKr(iso) != in) __builtin_trap();

    const std::u16string wide = rorur::Utf8ToUtf16(in);
    const int index = rorur::ModelDependentCharIndex(wide, u"ISO-2022-JP", u"");
    if (index < -1 || index >= static_cast<int>(wide.size())) __builtin_trap();
    return 0;
}
