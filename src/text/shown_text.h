// Text from servers and mails made safe to show: on a terminal, in the log,
// in the status bar, a box, the mail list or a file name. Control characters
// and the formatting characters that reorder or hide text are taken out, so
// that what a peer sends can neither drive a terminal nor make one text read
// as another.
#pragma once

#include <string>
#include <string_view>

namespace rorur {

// What becomes of line breaks. Kept: LF, CR LF and U+2028/U+2029 stay (a
// lone CR goes, as it would let a text overwrite its own line on a
// terminal). Removed: they all go, for texts shown on one line (list
// columns, file names, decoded header values).
enum class LineBreaks { Kept, Removed };

// Removes from `text`:
// - C0 controls except tab (and line breaks as `breaks` says), DEL, and the
//   C1 controls U+0080..U+009F (also as raw bytes U+DC80..U+DC9F of the
//   lossless code page conversion);
// - escape sequences whole: ESC [ or CSI up to its final byte; ESC ], ESC P,
//   ESC X, ESC ^, ESC _ (and their C1 forms) up to BEL or ST; other ESC
//   sequences with their intermediate and final bytes;
// - bidirectional embeddings, overrides and isolates (U+202A..U+202E,
//   U+2066..U+2069), the deprecated format characters U+206A..U+206F and the
//   interlinear annotation marks U+FFF9..U+FFFB.
// Everything else, tab included, is kept as it stands.
std::u16string ShownTextClean(std::u16string_view text, LineBreaks breaks = LineBreaks::Kept);
// The same for 8-bit text in the local code page.
std::string ShownTextCleanLocal(std::string_view text, LineBreaks breaks = LineBreaks::Kept);

}  // namespace rorur
