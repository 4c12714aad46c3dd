// ParamGet, ParamGetDecoded, FilenameParamDecode and Rfc2231ParamDecode over any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/codepage.h"
#include "text/mime_body.h"
#include "text/mime_param.h"

// The results are thrown away: a run fails only through a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rorur;
    static const bool ready = CodePage::SetLocal("UTF-8");
    (void)ready;
    // The view does not copy, so a read past its end leaves the fuzzer's own buffer.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::string_view name : {"charset", "name", "boundary", "filename"}) (void)ParamGet(input, name);
    // The same bytes are used again as wide text for the decoders that take UTF-16.
    const std::u16string wide = StrToWide(input);
    (void)ParamGetDecoded(wide, u"name");
    (void)FilenameParamDecode(wide);
    (void)Rfc2231ParamDecode(wide, "boundary");
    (void)BodyCharsetConvert(input, wide);
    return 0;
}
