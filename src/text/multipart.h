// Multipart messages: the parts of a received body, the text that is shown,
// and the multipart/mixed body of an outgoing message with attachments.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoded_word.h"

namespace rorur {

// One part of a received message. Positions index the mail body it was parsed from.
struct MimePart {
    std::optional<std::u16string> ContentType;
    std::optional<std::u16string> FileName;
    std::optional<std::u16string> Encoding;
    std::optional<std::u16string> ContentId;  // Content-ID as sent, angle brackets and all
    std::size_t HeaderStart = 0;              // first character of the part's header lines
    std::size_t DataStart = 0;                // first character after the part's empty line
    std::optional<std::size_t> DataEnd;       // start of the next boundary line, if any
};

// Index of the first line start at or after `from` where "--" and the
// boundary stand (compared ignoring case); text.size() when there is none.
// `from` itself counts as a line start.
std::size_t BoundaryFind(std::u16string_view text, std::size_t from, std::u16string_view boundary);

// Appends the parts of `body` (nested multiparts flattened in order) using the
// boundary of `contentType`; returns the new size of `list`.
std::size_t MultipartParse(const std::optional<std::u16string>& contentType, const std::optional<std::u16string>& body,
                           std::vector<MimePart>& list);

// The content of a part as stored (dots doubled at line starts): DataStart up
// to the line end before the boundary line at DataEnd, or to the end of the body.
std::u16string MimePartText(const MimePart& part, std::u16string_view body);

// The bytes of a part (8-bit, local code page): the doubled dots of the
// stored body undone, then its transfer encoding: Base64 or quoted-printable
// when Encoding is that whole word (ignoring case).
std::string MimePartDecode(const MimePart& part, std::u16string_view body);

// The fields of a mail item that its body text is made from.
struct MailBodySource {
    const std::optional<std::u16string>& Body;
    const std::optional<std::u16string>& ContentType;
    const std::optional<std::u16string>& Encoding;
    bool Multipart = false;
};
// MailBodyText modes.
inline constexpr int kMailBodyDecoded = 0;  // the decoded first text part
inline constexpr int kMailBodySource = 1;   // the source
// The text shown or quoted, by `mode`. Fills `list` with the parts found (the caller keeps it).
std::u16string MailBodyText(const MailBodySource& item, int mode, std::vector<MimePart>& list);

// Replaces the body by its first text part (attachments removed; `attach`
// becomes "_"). False when there is no such part and nothing changed.
bool MultipartStripAttachments(std::optional<std::u16string>& body, std::optional<std::u16string>& contentType,
                               std::optional<std::u16string>& encoding, std::optional<std::u16string>& attach);

// What MultipartBuild needs.
struct MultipartRequest {
    std::optional<std::u16string> AttachList;  // full paths separated by U+00A0
    std::u16string BodyType;                   // Content-Type of the encoded text body
    std::u16string BodyEncoding;               // its Content-Transfer-Encoding
    std::u16string EncodedBody;
    std::tm LocalTime{};  // the moment of sending, local time
};
inline constexpr int kMultipartNone = 0;
inline constexpr int kMultipartBuilt = 1;
inline constexpr int kMultipartNoMemory = -1;
inline constexpr int kMultipartFileError = -2;  // "Attached file was not found"
struct MultipartBuilt {
    int Result = kMultipartNone;
    std::u16string MessageType;  // the message's Content-Type value
    std::u16string MessageBody;
};
// Builds a multipart/mixed body of the text and every attached file.
MultipartBuilt MultipartBuild(const MultipartRequest& request, const MimeOptions& options);
// The boundary for an attachment list at a local time.
std::string MultipartBoundary(std::u16string_view attachList, const std::tm& localTime);

}  // namespace rorur
