// MultipartParse, MailBodyText and MultipartSevenBit over any body: the first
// line is the Content-Type, the rest the body.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/codepage.h"
#include "text/mime_param.h"
#include "text/multipart.h"
#include "text/multipart_7bit.h"

// The first LF splits the input into a type and a body, which then go through each entry point in
// turn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rorur;
    // The static makes SetLocal run once, on the first input, rather than for every input.
    static const bool ready = CodePage::SetLocal("UTF-8");
    (void)ready;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = input.find('\n');
    // Without an LF the whole input is the type and the body is empty. The input "text/plain\nabc"
    // gives "text/plain" and "abc"; a CR before the LF stays in the type.
    const std::optional<std::u16string> type = StrToWide(eol == std::string_view::npos ? input : input.substr(0, eol));
    const std::optional<std::u16string> body =
        StrToWide(eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1));
    std::vector<MimePart> parts;
    MultipartParse(type, body, parts);
    // The offsets count UTF-16 units of the widened body, not input bytes. An offset equal to the
    // size is still valid, as for an empty part at the end.
    for (const MimePart& part : parts) {
        if (part.DataStart > body->size() || (part.DataEnd && *part.DataEnd > body->size())) __builtin_trap();
        (void)MimePartText(part, *body);
    }
    std::vector<MimePart> shown;
    (void)MailBodyText({body, type, std::nullopt, true}, kMailBodyDecoded, shown);
    // These are copies, because body and type are const.
    std::optional<std::u16string> b = body, t = type, e, a;
    (void)MultipartStripAttachments(b, t, e, a);
    const std::string_view raw = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
    // If eol is npos, substr takes the whole input, so this needs no case of its own.
    const std::optional<std::string> boundary = ParamGet(input.substr(0, eol), "boundary");
    (void)MultipartSevenBit(raw, boundary.value_or(""));
    return 0;
}
