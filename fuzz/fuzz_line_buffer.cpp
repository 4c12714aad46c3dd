// Line cutting over arbitrary bytes in arbitrary chunks: the delivered lines
// with their CR LF, followed by the pending rest, give back the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/line_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first four bytes are the chunk sizes to cycle through.
    const std::size_t chunks[4] = {data[0] + 1u, data[1] + 1u, data[2] + 1u, data[3] + 1u};
    const std::string_view input(reinterpret_cast<const char*>(data) + 4, size - 4);
    rorur::LineBuffer lines;
    std::string rebuilt;
    const rorur::LineSink sink = [&](std::string_view line) {
        if (line.find("\r\n") != std::string_view::npos) __builtin_trap();
        rebuilt.append(line).append("\r\n");
        return true;
    };
    std::size_t pos = 0;
    for (int i = 0; pos < input.size(); ++i) {
        const std::size_t n = std::min(chunks[i % 4], input.size() - pos);
        input.copy(lines.Reserve(n), n, pos);
        lines.Commit(n);
        pos += n;
        if (lines.Deliver(sink) != rorur::LineBuffer::Result::Delivered) __builtin_trap();
    }
    rebuilt.append(lines.Pending());
    if (rebuilt != input) __builtin_trap();
    return 0;
}
