// HTML of a mail made safe to lay out. The text layout of an HTML view costs
// about twice as much for every level of tables inside tables (25 levels
// take minutes), its importer recurses with the nesting (thousands of levels
// overflow the stack), a wide cell span makes a grid of that size, and every
// style rule is tried on every element. HtmlMakeSafe bounds each of these
// before the markup is laid out, keeping the text and as much of the layout
// as the bounds allow; a text too long for any layout is given as plain text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rorur {

// Longer HTML is shown as its plain text.
constexpr std::size_t kHtmlMaxLength = std::size_t{1} << 20;
// Elements open at once; a start tag beyond is left out (its text stays).
constexpr std::size_t kHtmlMaxDepth = 64;
// Tables inside tables; a deeper table is flattened: its rows and cells
// become blocks one below the other.
constexpr std::size_t kHtmlMaxTableDepth = 8;
// The largest colspan or rowspan kept.
constexpr int kHtmlMaxSpan = 100;
// The cost of the table cells laid out: a cell counts its grid places
// (colspan times rowspan) times a factor that doubles with every table
// level beyond the third (kHtmlCellDepthCost), as the layout's work does;
// a table whose cells would go beyond the budget is flattened.
constexpr std::size_t kHtmlCellBudget = 30000;
constexpr std::size_t kHtmlCellDepthCost(std::size_t depth) { return depth <= 3 ? 4 : std::size_t{1} << (depth - 1); }
// Style rules times elements; beyond, the style elements are left out.
constexpr std::size_t kHtmlStyleBudget = 10'000'000;

enum class HtmlSafety {
    Unchanged,  // the markup needed no change
    Bounded,    // flattened or cut down within the bounds above
    TooLarge,   // longer than kHtmlMaxLength: Text is the plain text
};

struct HtmlSafeText {
    HtmlSafety Safety = HtmlSafety::Unchanged;
    std::u16string Text;  // the markup to lay out, or the plain text when TooLarge
};

HtmlSafeText HtmlMakeSafe(std::u16string_view html);

// The text an HTML text shows, as plain text: blocks and line breaks on
// lines of their own, blanks collapsed, the common entities resolved, style
// and script left out.
std::u16string HtmlPlainText(std::u16string_view html);

}  // namespace rorur
