/*
 * Checks quoted-printable encoding and decoding, first with tables of fixed cases and then with
 * generated text. SlowDecode states the decoding rules in a plain loop and serves as the reference
 * for QpDecode on noisy input. The last test encodes random data at several line limits, decodes
 * it again and measures the encoded lines. The generators use constant seeds, so a failing round
 * comes up again on the next run.
 */
#include "text/quoted_printable.h"

#include <gtest/gtest.h>
#include <random>

namespace rorur {
namespace {

// The decoding rules one byte at a time, to hold the tuned decoder to.
std::string SlowDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only '=' has a meaning here. An underscore or a plus sign is copied like any other byte.
        if (s[i] != '=') {
            out += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '\n') {
            // A soft break with a bare LF. The loop's own increment passes the '=', so only the
            // bytes after it are added here and below.
            i += 1;
        } else if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
            i += 2;
        } else if (i + 2 < s.size()) {
            // Both characters are taken whatever they are, because HexDigitValue gives 0 for a
            // non-digit and up to 35 for letters. The cast keeps the low 8 bits: "=zz" is 35 * 16
            // + 35 = 595, and 595 - 512 = 83, which is 'S'. The soft breaks must be tested first,
            // or "=\r\n" would become a zero byte.
            out += static_cast<char>(HexDigitValue(static_cast<unsigned char>(s[i + 1])) * 16 +
                                     HexDigitValue(static_cast<unsigned char>(s[i + 2])));
            i += 2;
        } else {
            // The text ends inside an escape. The '=' and the one character that may follow it are
            // dropped.
            break;
        }
    }
    return out;
}

TEST(HexDigitValue, DigitsLettersOfBothCasesAndOthers) {
    const struct {
        // Unsigned, so that 0xC1 and 0xFF arrive as values above 127 and not as negative numbers.
        unsigned char c;
        int v;
    } cases[] = {
        {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'G', 16}, {'Z', 35}, {'a', 10}, {'z', 35}, {'/', 0},
        {':', 0}, {'@', 0}, {'[', 0},  {'`', 0},  {'{', 0},  {0, 0},    {0xC1, 0}, {0xFF, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.v) << int(c.c);
}

TEST(QpEncode, EscapesEverythingOutsideThePlainSet) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"a b=c", "a=20b=3Dc"},
        {"why? a_b", "why=3F=20a=5Fb"},
        {"tab\there\r\nnext\n", "tab\there\r\nnext\n"},
        {std::string("\0\x01\x7F\x80\xFF", 5), "=00=01\x7F=80=FF"},
        {"!~", "!~"},
    };
    // A limit of 0 turns soft breaks off, so these cases show escaping alone. Tab, CR, LF and 0x7F
    // pass through, while space, '?' and '_' are escaped.
    for (const auto& c : cases) EXPECT_EQ(QpEncode(c.in, 0), c.out) << c.in;
}

TEST(QpEncode, SoftBreakFollowsTheCharacterThatReachesTheLimit) {
    // One string stops just short of the limit of 76 and the other reaches it. Reaching it adds a
    // soft break even when the input ends there.
    const std::string x75(75, 'x'), x76(76, 'x');
    const struct {
        std::string in;
        int limit;
        std::string out;
    } cases[] = {
        {std::string(80, 'x'), 76, x76 + "=\r\nxxxx"},
        {x76, 76, x76 + "=\r\n"},
        // An escape that passes the limit stays whole, the line gets 78 characters.
        {x75 + "\xE9y", 76, x75 + "=E9=\r\ny"},
        // After CR nothing happens, after LF the column starts again.
        {x75 + "\r\n" + x75, 76, x75 + "\r\n" + x75},
        {x76 + "\r\n", 76, x76 + "=\r\n\r\n"},
        {"abc", 1, "a=\r\nb=\r\nc=\r\n"},
        {std::string(80, 'x'), 0, std::string(80, 'x')},
        {std::string(80, 'x'), -5, std::string(80, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(QpEncode(c.in, c.limit), c.out) << c.in.size() << " " << c.limit;
}

TEST(QpDecode, SoftBreaksEscapesAndCutEscapes) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a=\r\nb", "ab"},
        {"a=\nb", "ab"},
        {"=4a=4A", "JJ"},
        {"a_b", "a_b"},
        {"=zz", "S"},   // (35 * 16 + 35) mod 256
        {"=\rX", "!"},  // CR counts 0, X 33
        {"=\r\r\n", std::string("\0\n", 2)},
        {"=00", std::string(1, '\0')},
        {"end=", "end"},
        {"end=4", "end"},
        {"end=\r", "end"},
        {"=", ""},
        {"", ""},
        {"plain text\r\n", "plain text\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(QpDecode(c.in), c.out) << c.in;
    // The append form keeps what the string already holds.
    std::string appended = "x";
    QpDecodeAppend("=3D", appended);
    EXPECT_EQ(appended, "x=");
}

TEST(QpDecode, TunedDecoderMatchesByteRulesOnNoisyText) {
    std::mt19937 rng(17);
    // Most tokens put '=' next to line ends, digits or another '=', so that joining them at random
    // yields soft breaks, valid escapes and broken ones. The plain run of 17 letters gives
    // stretches with nothing to decode.
    static const char* const tokens[] = {"=",  "==",  "=\r\n", "=\n", "=\r",   "\r\n",
                                         "=4", "=4a", "x",     "yz",  "=\r\r", "abcdefghijklmnopq"};
    for (int round = 0; round < 3000; ++round) {
        // A few texts longer than the decoder's output slices.
        const std::size_t size = round % 500 == 0 ? 200000 + rng() % 1000 : rng() % 120;
        std::string text;
        while (text.size() < size) text += tokens[rng() % 12];
        const std::string decoded = QpDecode(text);
        ASSERT_EQ(decoded, SlowDecode(text)) << text.size();
        // Decoding cannot lengthen the text: an escape turns three characters into one, and a soft
        // break leaves nothing.
        ASSERT_LE(decoded.size(), text.size());
    }
}

TEST(QuotedPrintable, RoundTripsRandomBinaryWithinLineLengths) {
    std::mt19937 rng(3);
    for (int round = 0; round < 400; ++round) {
        // Mostly text with line ends and high bytes, sometimes pure binary.
        const bool binary = round % 4 == 0;
        std::string data;
        // A few inputs longer than the slices the encoder's output grows by.
        const std::size_t size = round % 100 == 1 ? 50000 : rng() % 500;
        static const char* const tokens[] = {"a", "b", " ", "=", "?", "_", "\r\n", "\t", "\xE9", "x", "yz", "\n"};
        while (data.size() < size) {
            if (binary) data += static_cast<char>(rng() & 0xFF);
            else data += tokens[rng() % 12];
        }
        // The limits cover no breaking at all, the usual width, a break after each character, and
        // a width that escapes often overrun.
        for (const int limit : {0, 76, 1, 7}) {
            const std::string encoded = QpEncode(data, limit);
            ASSERT_EQ(QpDecode(encoded), data) << limit;
            // A bare CR counts in the column but never breaks, so only text has the bound.
            if (limit != 76 || binary) continue;
            std::size_t lineStart = 0;
            for (std::size_t i = 0; i < encoded.size(); ++i) {
                if (encoded[i] != '\n') continue;
                const std::size_t len = i - lineStart;  // with CR or '=' CR
                // Picks out lines that end in a soft break. The test for len > 1 comes first so
                // that looking back two characters stays within the line.
                if (len > 1 && encoded[i - 1] == '\r' && encoded[i - 2] == '=') {
                    // The counted length includes '=' and CR. A line that stops exactly at 76
                    // gives 78, and an escape that starts at column 76 takes the line to 78
                    // characters, which gives 80.
                    EXPECT_GE(len, 78u);
                    EXPECT_LE(len, 80u);
                }
                lineStart = i + 1;
            }
        }
    }
}

}  // namespace
}  // namespace rorur
