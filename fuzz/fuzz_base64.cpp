// Base64Decode on arbitrary bytes: never reads past its input, never grows it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    if (rorur::Base64Decode(in).size() > size) __builtin_trap();
    return 0;
}
