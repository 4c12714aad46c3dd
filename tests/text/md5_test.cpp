/*
 * Checks the MD5 digest, the keyed HMAC built on it, and the two mail logins that use them, APOP
 * and CRAM-MD5. Fixed digests come first, then a comparison with OpenSSL on random data, so an
 * error in the hash shows up before the login tests depend on it. The login functions take the
 * server's raw line and return finished text, or an empty string when APOP cannot be used.
 */
#include "text/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <random>

#include "text/base64.h"

namespace rorur {
namespace {

std::string Hex(std::string_view data) { return DigestHex(Md5(data)); }

// The lengths matter as much as the text. The 62-byte input fits a 64-byte block, but its padding
// and length field need 9 more bytes and spill into a second one; the 80-byte input fills a block
// by itself.
TEST(Md5, MatchesTheRfcTestSuite) {
    const struct {
        std::string in;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {std::string("1234567890") + "1234567890" + "1234567890" + "1234567890" + "1234567890" + "1234567890" +
             "1234567890" + "1234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(c.in), c.hex) << c.in;
}

// However the data is cut up, the digest has to be the same. Sizes 55 and 56 lie on either side of
// the point where the padding stops fitting the block, and 63, 64 and 65 surround the block size.
TEST(Md5, PiecewiseUpdatesEqualOneCallAndFinalClearsTheContext) {
    std::string data(1000, '\0');
    // Since 7 is odd, the byte pattern repeats only after 256 bytes, so neighbouring 64-byte
    // blocks differ and a lost or swapped block changes the digest.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
    const Md5Digest whole = Md5(data);
    for (const std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 129u}) {
        Md5Context ctx;
        Md5Init(ctx);
        // The last piece may be shorter: with 129 bytes at a time, seven pieces cover 903 and the
        // eighth has 97.
        for (std::size_t at = 0; at < data.size(); at += piece)
            Md5Update(ctx, data.data() + at, std::min(piece, data.size() - at));
        Md5Digest d;
        Md5Final(d.data(), ctx);
        EXPECT_EQ(d, whole) << piece;
        // Looks at the context as raw bytes, so anything left in any member after Md5Final, such
        // as buffered input, is noticed.
        const auto* raw = reinterpret_cast<const unsigned char*>(&ctx);
        EXPECT_EQ(std::count(raw, raw + sizeof ctx, 0), static_cast<std::ptrdiff_t>(sizeof ctx));
    }
}

TEST(HmacMd5, MatchesTheRfcTestVectors) {
    const struct {
        std::string key;
        std::string text;
        const char* hex;
    } cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        // Keys longer than the block are hashed first.
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    // The text comes first and the key second, the reverse of the order in the table. HMAC gives
    // another result if they are swapped.
    for (const auto& c : cases) EXPECT_EQ(DigestHex(HmacMd5(c.text, c.key)), c.hex) << c.text;
}

// The seed is fixed and the standard defines the output of mt19937, so a failure can be repeated.
TEST(Md5, AgreesWithOpenSslOnRandomInputs) {
    std::mt19937 rng(1321);
    auto bytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
        return s;
    };
    for (int round = 0; round < 500; ++round) {
        // Data of 0 to 300 bytes and keys of 0 to 200 bytes cover empty input and keys on both
        // sides of the 64-byte block.
        const std::string data = bytes(rng() % 301);
        const std::string key = bytes(rng() % 201);
        Md5Digest want{};
        unsigned int len = 0;
        ASSERT_EQ(EVP_Digest(data.data(), data.size(), want.data(), &len, EVP_md5(), nullptr), 1);
        EXPECT_EQ(Md5(data), want) << data.size();
        ASSERT_NE(HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), want.data(), &len),
                  nullptr);
        EXPECT_EQ(HmacMd5(data, key), want) << data.size() << " " << key.size();
    }
}

// The stamp runs from the last "<" to the last ">" of the line, both included. In the fourth row
// that takes in the stray ">" characters; when no ">" follows the last "<", there is no stamp,
// even if an earlier group was complete.
TEST(Apop, TimestampIsTheLastBracketGroup) {
    const struct {
        const char* greeting;
        const char* stamp;
    } cases[] = {
        {"+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n", "<1896.697170952@dbc.mtview.ca.us>"},
        {"+OK <a@b> ready <c@d>", "<c@d>"},
        {"+OK <a@b> <c", ""},  // the last '<' has no '>' after it
        {"+OK <a@b> x> y>", "<a@b> x> y>"},
        {"+OK ready", ""},
        {"+OK a> <", ""},
        {"<>", "<>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApopTimestamp(c.greeting), c.stamp) << c.greeting;
}

// The digest covers the stamp with its brackets, followed by the password.
TEST(Apop, CommandOfTheProtocolExample) {
    EXPECT_EQ(ApopCommand("mrose", "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n", "tanstaaf"),
              "APOP mrose c4c9334bac560ecc979e58001b3e22fb\r\n");
    // Without a stamp there is nothing to hash, so no command is built.
    EXPECT_EQ(ApopCommand("mrose", "+OK POP3 server ready", "tanstaaf"), "");
    // The greeting is usable here, but a line break in the user name would send "DELE 1" as a
    // second command, so the result is empty.
    EXPECT_EQ(ApopCommand("mrose\r\nDELE 1", "+OK <1@x>", "pw"), "");
}

// The base64 challenge after "334" is decoded and hashed with the password as the HMAC key; the
// answer is the user name, a blank and the hex digest, not yet in base64. Additional blanks and
// tabs before the challenge make no difference.
TEST(CramMd5, ResponseOfTheProtocolExample) {
    const std::string line = "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n";
    EXPECT_EQ(CramMd5Response(line, "tim", "tanstaaftanstaaf"), "tim b913a602c7eda7a495b4e6e7334d3890");
    EXPECT_EQ(CramMd5Response("334  \t" + line.substr(4), "tim", "tanstaaftanstaaf"),
              "tim b913a602c7eda7a495b4e6e7334d3890");
    // A password longer than the block keys the digest through its MD5.
    const std::string longPass(70, 'p');
    const Md5Digest hashed = Md5(longPass);
    // The replacement key is the 16 raw digest bytes, not their hex text.
    const std::string hashedKey(hashed.begin(), hashed.end());
    const std::string challenge = Base64Decode(line.substr(4));
    EXPECT_EQ(CramMd5Response(line, "u", longPass), "u " + DigestHex(HmacMd5(challenge, hashedKey)));
}

}  // namespace
}  // namespace rorur
