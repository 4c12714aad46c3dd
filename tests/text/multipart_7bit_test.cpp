// A multipart body carried whole, made 7-bit part by part.
#include "text/multipart_7bit.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

// Only content with bytes above 0x7F is rewritten. Such a part loses its old transfer encoding
// header, even one folded over two lines, and gets the new one after its other headers. A nested
// multipart is not encoded itself but searched with its own boundary, and the forwarded message is
// copied as it is.
TEST(MultipartSevenBit, EightBitPartsGoQuotedPrintableTheRestUnchanged) {
    // The "e" of the German word is a literal of its own, because "\x9Fe" would be read as one
    // longer hex escape.
    const std::string body =
        "Preamble \xC3\xA9\r\n"
        "--outer\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding:\r\n 8bit\r\n"
        "X-Kept: yes\r\n"
        "\r\n"
        "Gr\xC3\xBC\xC3\x9F"
        "e\r\n"
        "--outer\r\n"
        "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
        "\r\n"
        "--inner\r\n"
        "\r\n"
        "no headers \xC3\xA9\r\n"
        "--inner\r\n"
        "Content-Type: text/html\r\n"
        "\r\n"
        "<p>ascii</p>\r\n"
        "--inner--\r\n"
        "--outer\r\n"
        "Content-Type: message/rfc822\r\n"
        "\r\n"
        "Subject: \xC3\xA9\r\n"
        "--outer\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "AAEC\r\n"
        "--outer--\r\n"
        "epilogue\r\n";
    // The preamble lies outside the parts and is encoded without a header to say so. The inner
    // part without headers receives the new one as its only header.
    const std::string expected =
        "Preamble=20=C3=A9\r\n"
        "--outer\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "X-Kept: yes\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "Gr=C3=BC=C3=9Fe\r\n"
        "--outer\r\n"
        "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
        "\r\n"
        "--inner\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "no=20headers=20=C3=A9\r\n"
        "--inner\r\n"
        "Content-Type: text/html\r\n"
        "\r\n"
        "<p>ascii</p>\r\n"
        "--inner--\r\n"
        "--outer\r\n"
        "Content-Type: message/rfc822\r\n"
        "\r\n"
        "Subject: \xC3\xA9\r\n"
        "--outer\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "AAEC\r\n"
        "--outer--\r\n"
        "epilogue\r\n";
    // The caller supplies the outer boundary, while the inner one is taken from the part's
    // Content-Type.
    EXPECT_EQ(MultipartSevenBit(body, "outer"), expected);
    // Without its boundary the body is text outside any part.
    EXPECT_EQ(MultipartSevenBit("x\xC3\xA9", "none"), "x=C3=A9");
}

}  // namespace
}  // namespace rorur
