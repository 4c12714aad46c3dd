// Header lookup on arbitrary text: never reads past the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/codepage.h"
#include "text/header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first line is the name to look for, the rest the block.
    const std::size_t nl = text.find('\n');
    // Input without a newline is all block, looked up under a fixed name, so it can still reach
    // the checks below.
    const std::string name = nl == text.npos ? "Subject:" : text.substr(0, nl);
    const std::string block = nl == text.npos ? text : text.substr(nl + 1);
    const std::size_t at = rorur::HeaderFind(block, name);
    if (at != rorur::kNotFound) {
        // An offset equal to the size is allowed: the value is then empty and substr accepts it.
        if (at > block.size()) __builtin_trap();
        const std::string_view v = std::string_view(block).substr(at);
        // Copy and length must agree for either value of the flag.
        if (rorur::HeaderValueCopy(v, true).size() != rorur::HeaderValueLength(v, true)) __builtin_trap();
        if (rorur::HeaderValueCopy(v, false).size() != rorur::HeaderValueLength(v, false)) __builtin_trap();
    }
    (void)rorur::HeaderGet(block, name);
    // The UTF-16 overload gets the same block and name; its result is dropped, so what can show
    // here is a crash or a sanitizer report.
    const std::u16string wide = rorur::StrToWide(block);
    (void)rorur::HeaderGet(wide, rorur::StrToWide(name));
    const std::size_t body = rorur::BodyStart(block);
    if (body != rorur::kNotFound && body > block.size()) __builtin_trap();
    return 0;
}
