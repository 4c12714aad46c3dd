// Breaking long lines of a composed message before it is stored for sending,
// with the line-break rules for characters that may not end a line or that may
// hang past its end.
#pragma once

#include <string>
#include <string_view>

namespace rorur {

class CodePage;

struct WordWrapOptions {
    std::u16string Prefix = u"> ";  // QuotationChar: lines starting with it are quoted
    int Width = 70;                 // WordBreakSize; below 1 the text is not wrapped
    bool QuotationBreak = true;     // quoted lines are not wrapped
    // Must not end a line / may hang past the end: width-2 and width-1 characters.
    std::u16string wideNotAtLineEnd, wideMayHang;
    std::u16string narrowNotAtLineEnd = u"\\$([{\u00A2";
    std::u16string narrowMayHang = u",.?!%:;)]}\u00A3\u00A1\u00A4\u00DE\u00DF";
};

// Columns taken by the character `c`: 2 for a character of two bytes in a
// double-byte code page, or for an East Asian wide or fullwidth character when
// the code page is UTF-8; 1 otherwise.
int CharColumns(char32_t c, const CodePage& codePage);

// The text with CR LF inserted where lines are too long. Line ends of the text
// (CR LF, and a lone CR or LF) are kept as they are.
std::u16string WordWrap(std::u16string_view text, const WordWrapOptions& options);
std::u16string WordWrap(std::u16string_view text, const WordWrapOptions& options, const CodePage& codePage);

}  // namespace rorur
