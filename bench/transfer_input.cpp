/*
 * Generates the benchmark inputs from a fixed seed, so they are the same in every run. MailText
 * and RandomBinary each start a fresh Lcg, and an added or moved Next() changes the bytes that
 * follow, which would part the text from its Python mirror.
 */
#include "transfer_input.h"

#include "text/md5.h"

namespace rorur::bench {

std::string MailText(int repeats) {
    Lcg rng;
    std::string block;
    while (block.size() < (1u << 20)) {
        const uint32_t length = 40 + rng.Next() % 33;
        for (uint32_t i = 0; i < length; ++i) {
            // Of 100 values, 15 give a space, 3 a high byte, 1 an equals sign and 81 a letter.
            const uint32_t r = rng.Next() % 100;
            if (r < 15) block += ' ';
            else if (r < 18) block += static_cast<char>(0xC0 + rng.Next() % 64);
            else if (r < 19) block += '=';
            else block += static_cast<char>('a' + rng.Next() % 26);
        }
        block += "\r\n";
    }
    std::string text;
    text.reserve(block.size() * static_cast<std::size_t>(repeats));
    for (int i = 0; i < repeats; ++i) text += block;
    return text;
}

std::string RandomBinary(std::size_t size) {
    Lcg rng;
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(rng.Next() >> 24);
    return data;
}

std::string CutLines(const std::string& text, std::size_t width) {
    std::string out;
    // The width must not be 0. 100 characters at width 76 make two lines: 100 + 2 + 2 = 104 bytes.
    out.reserve(text.size() + text.size() / width * 2 + 2);
    for (std::size_t i = 0; i < text.size(); i += width) {
        out.append(text, i, width);
        out += "\r\n";
    }
    return out;
}

std::string InputId(const std::string& data) { return DigestHex(Md5(data)); }

}  // namespace rorur::bench
