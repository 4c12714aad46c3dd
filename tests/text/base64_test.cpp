/*
 * Holds the Base64 encoder and decoder to fixed examples and to random data. Random bytes are
 * encoded and decoded again, whole and in lines, and noisy text goes through both the tuned
 * decoder and a plain one written here, which have to agree. The random generators have fixed
 * seeds, so a failure comes back in the next run.
 */
#include "text/base64.h"

#include <gtest/gtest.h>
#include <random>

#include "text/codepage.h"

namespace rorur {
namespace {

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// The decoding rules one character at a time, to hold the tuned decoder to.
std::string SlowDecode(std::string_view s) {
    // Kept simple so that it can be checked by eye, as the noise test takes its answer as the
    // right one.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned group = 0;
    int have = 0;
    for (const char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') break;
        const std::size_t v = alphabet.find(c);
        // A character outside the alphabet counts as zero bits, the value of 'A', and still takes
        // its place in the group.
        group = (group << 6) | (v == alphabet.npos ? 0u : static_cast<unsigned>(v));
        if (++have == 4) {
            // Four characters make 24 bits. Each cast keeps the low 8 bits of the shifted value,
            // so the three bytes come out from the top down.
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8);
            out += static_cast<char>(group);
            group = 0;
            have = 0;
        }
    }
    // A cut group gives the whole bytes it holds. Two characters are 12 bits, shifted by 4 for one
    // byte; three are 18 bits, shifted by 10 and then by 2 for two bytes. "SG" is 18 and 6,
    // together 1158, and shifted by 4 that is 72, an 'H'. A single character has 6 bits and gives
    // nothing.
    if (have >= 2) out += static_cast<char>(group >> (6 * have - 8));
    if (have == 3) out += static_cast<char>(group >> 2);
    return out;
}

TEST(Base64, EncodesStandardVectors) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
    // The length is given because a plain C string would end at the first null.
    EXPECT_EQ(Base64Encode(std::string_view("\0\0\0\0", 4)), "AAAAAA==");
    std::string appended = "AUTH PLAIN ";
    Base64EncodeAppend("ab", appended);
    EXPECT_EQ(appended, "AUTH PLAIN YWI=");
}

TEST(Base64, DecodesWhitespacePaddingCutGroupsAndStrayCharacters) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"SGVs bG8=", "Hello"},
        {"SGVsbG8", "Hello"},
        {"SG", "H"},
        {"S", ""},
        {"", ""},
        {"=", ""},
        {" \t\r\nSGVsbG8=", "Hello"},
        {"S\r\nG\tV s\nbG8", "Hello"},
        {"SGVs=bG8=", "Hel"},  // the first '=' ends it all
        {"Zm9v\r\nYmFy\r\n", "foobar"},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.in), c.out) << c.in;
    EXPECT_EQ(Base64Decode("AAAA"), std::string(3, '\0'));
    // A stray character is not skipped: it decodes as 'A' would.
    EXPECT_EQ(Base64Decode("SGV*bG8="), Base64Decode("SGVAbG8="));
    // Seven characters before the '=' give three bytes and two more, so the stray one was counted.
    EXPECT_EQ(Base64Decode("SGV*bG8=").size(), 5u);
    std::string appended = "x";
    Base64DecodeAppend("eXo=", appended);
    EXPECT_EQ(appended, "xyz");
}

TEST(Base64, RoundTripsRandomBinaryInLines) {
    std::mt19937 rng(7);
    // Rounds 0, 100 and 200 take the long inputs. The small random addition varies the length, so
    // that full and cut last groups can occur.
    for (int round = 0; round < 300; ++round) {
        // A few inputs longer than the slices the output grows by.
        const std::string data = RandomBytes(rng, round % 100 == 0 ? 150000 + rng() % 10 : rng() % 400);
        const std::string encoded = Base64Encode(data);
        // Every started group of three bytes takes four characters: 4 bytes give 6 / 3 * 4 = 8.
        EXPECT_EQ(encoded.size(), (data.size() + 2) / 3 * 4);
        EXPECT_EQ(Base64Decode(encoded), data);
        std::string lines;
        for (std::size_t i = 0; i < encoded.size(); i += 76) lines += encoded.substr(i, 76) + "\r\n";
        EXPECT_EQ(Base64Decode(lines), data);
    }
}

TEST(Base64, TunedDecoderMatchesCharacterRulesOnNoisyText) {
    std::mt19937 rng(11);
    // '=' must stay last: drawing from the first 8 entries leaves it out, and only the first
    // insert may draw from all 9.
    const char noise[] = {' ', '\t', '\r', '\n', '*', '-', '\0', '\x80', '='};
    for (int round = 0; round < 2000; ++round) {
        std::string text = Base64Encode(RandomBytes(rng, round % 500 == 0 ? 100000 + rng() % 10 : rng() % 120));
        const int inserts = static_cast<int>(rng() % 6);
        for (int k = 0; k < inserts; ++k) {
            // '=' rarely, so that most texts still decode past the noise.
            const char c = noise[rng() % (k == 0 && rng() % 4 == 0 ? 9 : 8)];
            // The position may equal the length, so noise also lands at the end, and an empty text
            // can take it too.
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(rng() % (text.size() + 1)), c);
        }
        const std::string decoded = Base64Decode(text);
        ASSERT_EQ(decoded, SlowDecode(text)) << text;
        // Decoding never needs more room than its input, even with noise in it.
        ASSERT_LE(decoded.size(), text.size());
    }
}

TEST(Base64, EncodesWideTextInTheLocalCodePage) {
    // The code page is shared by the whole process, so the earlier one is put back at the end.
    const std::string saved = CodePage::Local().Name();
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
    EXPECT_EQ(Base64EncodeWide(std::u16string(u"\0u\0p", 4)), u"AHUAcA==");
    // The same letter is the bytes C3 A9 in UTF-8 and E9 in CP1252, so the encoded text differs
    // with the local code page.
    EXPECT_EQ(Base64EncodeWide(u"\u00E9"), u"w6k=");
    ASSERT_TRUE(CodePage::SetLocal("CP1252"));
    EXPECT_EQ(Base64EncodeWide(u"\u00E9"), u"6Q==");
    CodePage::SetLocal(saved);
}

}  // namespace
}  // namespace rorur
