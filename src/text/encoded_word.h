// RFC 2047 encoded words: decoding received header values and encoding
// outgoing ones into folded encoded words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rorur {

// HeadEncoding and BodyEncoding values. For headers, every value but
// ENCODING_NONE, ENCODING_8BIT and ENCODING_QP means Base64.
enum TransferEncoding : int {
    ENCODING_NONE = 0,  // a body is labelled "7bit"; header words go as they are
    ENCODING_8BIT = 1,  // 8-bit text unchanged
    ENCODING_BASE64 = 2,
    ENCODING_QP = 3,  // quoted-printable
};

// EncodeType values: how an attachment's non-ASCII file name is written.
enum FileNameEncoding : int {
    FILENAME_PARAMETER = 0,     // as a parameter continuation (filename*0*=charset''...)
    FILENAME_ENCODED_WORD = 1,  // as encoded words in a plain filename="..."
};

// The settings that shape outgoing MIME text (profile keys of the same names).
struct MimeOptions {
    std::u16string HeadCharset = u"ISO-8859-1";
    int HeadEncoding = ENCODING_QP;
    std::u16string BodyCharset = u"ISO-8859-1";
    int BodyEncoding = ENCODING_QP;
    int EncodeType = FILENAME_PARAMETER;
};

// Decodes one unfolded 8-bit header value: encoded words are converted from
// their charset to the local code page, white space between two adjacent
// encoded words is dropped, raw ISO-2022-JP text is converted too. Malformed
// words are kept as text. The result is local code page text.
std::string HeaderDecode(std::string_view src);
// HeaderDecode of an 8-bit value, as wide text.
std::u16string HeaderDecodeWide(std::string_view src);
// HeaderDecode of an address list (From, To, Cc, Reply-To): a display name
// made of encoded words that holds a comma, a quote or another special comes
// out quoted ("Doe, Jöhn" <j@host>), so that the list still splits into the
// addresses it holds.
std::string HeaderDecodeAddress(std::string_view src);
std::u16string HeaderDecodeAddressWide(std::string_view src);

// One run of an outgoing header value, in the local code page.
struct HeaderChunk {
    std::string Text;
    bool EightBit = false;  // holds a byte of 0x80 or above, or "=?"
};
// Cuts local text into runs (words with their spaces; in address mode quoted
// strings, specials and the text between them), merges neighbours of the same
// kind and cuts 8-bit runs after 15 or 16 bytes (at a character boundary) and
// 7-bit runs after 800 bytes (after the last space before that, if any). In
// address mode an 8-bit quoted string becomes its text without the quotes.
std::vector<HeaderChunk> HeaderChunksMake(std::string_view text, bool addressMode);

// Encodes a header value for sending: 8-bit chunks become encoded words in
// HeadCharset (in UTF-8 when HeadCharset cannot hold the text), chunks are
// joined by CR LF SP where that reads back as the text typed (between two
// encoded words, or in place of a space). addressMode is for From, To, Cc and
// Reply-To.
std::u16string HeaderEncode(std::u16string_view value, bool addressMode, const MimeOptions& options);

}  // namespace rorur
