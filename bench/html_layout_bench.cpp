// Hostile HTML at the bounds of HtmlMakeSafe, shown in the view's text
// widget at a window's width: the time from the markup to a laid-out,
// painted view, and the share of it that making the markup safe takes.
// Each shape fills about kHtmlMaxLength unless it is a short mail.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPixmap>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <string>

#include "text/html_safe.h"

#include "ui/mail_text_view.h"

namespace rorur {
namespace {

constexpr std::size_t kFill = kHtmlMaxLength - 4096;

std::u16string Repeat(std::u16string_view piece, std::size_t count) {
    std::u16string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}
std::u16string Fill(std::u16string_view head, std::u16string_view piece, std::u16string_view tail = {}) {
    return std::u16string(head) + Repeat(piece, (kFill - head.size() - tail.size()) / piece.size()) +
           std::u16string(tail);
}
std::u16string Nest(std::u16string_view open, std::u16string_view close, std::size_t levels) {
    return Repeat(open, levels) + u"x" + Repeat(close, levels);
}

std::u16string Shape(int shape) {
    switch (shape) {
    case 0:
        return Repeat(u"<table><tr><td>", 25);  // the 375-byte mail
    case 1:
        return Repeat(u"<table><tr><td>", 3000);
    case 2:
        return Fill({}, Nest(u"<table><tr><td>", u"</td></tr></table>", kHtmlMaxTableDepth));
    case 3:
        return Fill(u"<table>", u"<tr><td>a</td><td>b</td></tr>", u"</table>");
    case 4:
        return Fill(u"<table>", u"<tr><td colspan=100000>a</td></tr>", u"</table>");
    case 5:
        return Fill({}, Nest(u"<ul><li>", u"</li></ul>", kHtmlMaxDepth / 2));
    case 6: {
        std::u16string styles = u"<style>";
        for (int i = 0; i < 4000; ++i) styles += u"p.c" + std::u16string(1, u'a' + i % 26) + u"{color:red}";
        return Fill(styles + u"</style>", u"<p class=c>y</p>");
    }
    case 7:
        return Fill({}, u"<p>Words of a long letter, one paragraph after another.</p>");
    case 8: {  // as many cells as the budget lays out, the rest of the text in paragraphs
        const std::size_t cells = kHtmlCellBudget / kHtmlCellDepthCost(1);
        return Fill(u"<table>" + Repeat(u"<tr><td>a</td><td>b</td></tr>", cells / 2) + u"</table>",
                    u"<p>Words of a long letter, one paragraph after another.</p>");
    }
    default:
        return {};
    }
}
const char* const kShapeNames[] = {"tables25", "tables3000", "nests",      "rows",        "wide_spans",
                                   "lists",    "styles",     "paragraphs", "budget_cells"};

void BM_MakeSafe(benchmark::State& state) {
    const std::u16string html = Shape(static_cast<int>(state.range(0)));
    state.SetLabel(kShapeNames[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(HtmlMakeSafe(html));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size() * sizeof(char16_t)));
}

void BM_ShowAndPaint(benchmark::State& state) {
    const std::u16string html = Shape(static_cast<int>(state.range(0)));
    state.SetLabel(kShapeNames[state.range(0)]);
    MailTextView view;
    view.resize(760, 560);
    view.show();
    for (auto _ : state) {
        view.ShowHtml(html, nullptr);
        benchmark::DoNotOptimize(view.document()->documentLayout()->documentSize());
        benchmark::DoNotOptimize(view.viewport()->grab());
    }
}

BENCHMARK(BM_MakeSafe)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAndPaint)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace rorur

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
