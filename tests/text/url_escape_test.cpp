/*
 * Checks percent escaping on fixed cases, on random bytes sent both ways, and on wide text whose
 * bytes are read in the local code page. Encoding and decoding are not mirror images: a space is
 * written as %20, but '+' is also read as a space. The last test changes the process-wide code
 * page and restores it at the end.
 */
#include "text/url_escape.h"

#include <gtest/gtest.h>
#include <random>

#include "text/codepage.h"

namespace rorur {
namespace {

TEST(UrlEncode, CopiesOnlyLettersAndDigits) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"a.b", "a%2Eb"}, {"Az09", "Az09"}, {"-_~ +", "%2D%5F%7E%20%2B"}, {std::string("\0\xFF", 2), "%00%FF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(UrlDecode, EscapesPlusAndCutEscapes) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"a+b%41", "a bA"},
        {"%2e%2E", ".."},
        {"%zz", "S"},
        {"%%41",
         "\x04"
         "1"},
        {"100%", "100"},
        {"x%4", "x"},
        {"%", ""},
        {"%00", std::string(1, '\0')},
        {"utf-8''%E2%82%AC+x", "utf-8''\xE2\x82\xAC x"},
    };
    // Digits outside the hex range are accepted: in "%%41" the second '%' counts 0 and the '4'
    // counts 4, giving the byte 4, and "1" follows as plain text. An escape cut off by the end is
    // dropped.
    for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(UrlEscape, RoundTripsRandomBinary) {
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::string data(rng() % 300, '\0');
        for (auto& c : data) c = static_cast<char>(rng() & 0xFF);
        const std::string encoded = UrlEncode(data);
        ASSERT_EQ(encoded.find_first_not_of("%0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                  encoded.npos);
        // Encoded text holds no '+', so the reading of '+' as a space cannot disturb the round
        // trip.
        ASSERT_EQ(UrlDecode(encoded), data);
    }
}

TEST(UrlDecodeWide, DecodesThroughTheLocalCodePage) {
    const std::string saved = CodePage::Local().Name();
    ASSERT_TRUE(CodePage::SetLocal("UTF-8"));
    EXPECT_EQ(UrlDecodeWide(u"caf%C3%A9+au+lait"), u"caf\u00E9 au lait");
    // Bytes that are not valid in the code page survive a return trip.
    EXPECT_EQ(StrToNarrow(UrlDecodeWide(u"%FF%41")),
              "\xFF"
              "A");
    // The same letter é is the single byte E9 here but C3 A9 in UTF-8, so the result depends on
    // the code page that is set.
    ASSERT_TRUE(CodePage::SetLocal("CP1252"));
    EXPECT_EQ(UrlDecodeWide(u"caf%E9"), u"caf\u00E9");
    CodePage::SetLocal(saved);
}

}  // namespace
}  // namespace rorur
