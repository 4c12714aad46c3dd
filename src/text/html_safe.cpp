#include "text/html_safe.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/html_tokens.h"
#include "text/strings.h"

namespace rorur {
namespace {

constexpr std::array kVoidElements = {u"area",  u"base",  u"basefont", u"br",    u"col",    u"embed",
                                      u"frame", u"hr",    u"img",      u"input", u"keygen", u"link",
                                      u"meta",  u"param", u"source",   u"track", u"wbr"};
// Elements a table part or a paragraph closes its own kind through.
constexpr std::array kInlineElements = {
    u"a", u"abbr", u"b",    u"big",   u"cite", u"code",   u"dfn",    u"em",  u"font", u"i",  u"kbd", u"label", u"nobr",
    u"q", u"s",    u"samp", u"small", u"span", u"strike", u"strong", u"sub", u"sup",  u"tt", u"u",   u"var"};
constexpr std::array kTableParts = {u"caption", u"colgroup", u"tbody", u"td", u"tfoot", u"th", u"thead", u"tr"};
constexpr std::array kSections = {u"tbody", u"tfoot", u"thead"};
constexpr std::array kCells = {u"td", u"th"};
constexpr std::array kDefinitions = {u"dd", u"dt"};

bool IsPlainName(std::u16string_view name) {
    return std::all_of(name.begin(), name.end(),
                       [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); });
}

// A colspan or rowspan value as the layout reads it; none when it is no number.
std::optional<int> SpanValue(std::u16string_view value) {
    while (!value.empty() && HtmlIsBlank(value.front())) value.remove_prefix(1);
    if (!value.empty() && value.front() == u'+') value.remove_prefix(1);
    if (value.empty() || value.front() < u'0' || value.front() > u'9') return std::nullopt;
    return StrToInt(value);
}

// The start tag of a cell again, with its spans cut to kHtmlMaxSpan in
// place (nothing else of the tag changes); none when no span is wider.
std::optional<std::u16string> CellWithSpansCut(const HtmlToken& tag) {
    std::optional<std::u16string> cut;
    const std::string widest = std::to_string(kHtmlMaxSpan);
    // From the last attribute back, so that the places of the others hold.
    const std::vector<HtmlAttribute> attributes = HtmlTagAttributes(tag.Source);
    for (auto attribute = attributes.rbegin(); attribute != attributes.rend(); ++attribute) {
        if (attribute->Name != u"colspan" && attribute->Name != u"rowspan") continue;
        const auto span = SpanValue(attribute->Value);
        if (!span || *span <= kHtmlMaxSpan) continue;
        if (!cut) cut.emplace(tag.Source);
        const auto at = static_cast<std::size_t>(attribute->Value.data() - tag.Source.data());
        cut->replace(at, attribute->Value.size(), std::u16string(widest.begin(), widest.end()));
    }
    return cut;
}

// The layout cost of a cell apart from its depth: the grid places it covers.
std::size_t CellWeight(const HtmlToken& tag) {
    std::size_t weight = 1;
    for (const HtmlAttribute& attribute : HtmlTagAttributes(tag.Source)) {
        if (attribute.Name != u"colspan" && attribute.Name != u"rowspan") continue;
        const auto span = SpanValue(attribute.Value);
        if (span && *span > 1) weight *= static_cast<std::size_t>(std::min(*span, kHtmlMaxSpan));
    }
    return weight;
}

// How many rules a style sheet has for the matching: every selector of every rule.
std::size_t StyleRuleCount(std::u16string_view css) {
    return static_cast<std::size_t>(std::count(css.begin(), css.end(), u'{') +
                                    std::count(css.begin(), css.end(), u','));
}

struct OpenElement {
    std::u16string Name;
    bool Flattened = false;      // written as a block: a table beyond the bounds, or a part of one
    std::size_t TableIndex = 0;  // of a table: its place among the tables of the text
};

// What the first pass learns for the second.
struct HtmlCounts {
    std::vector<std::size_t> TableCost;  // per table in order: the cost of its cells and of its inner tables
    std::size_t Elements = 0;
    std::size_t StyleRules = 0;
};

// Follows the elements as the layout will nest them, in two passes over the
// same tokens: the first counts, the second writes the bounded markup. Both
// open, close and leave out the same elements, so that their tables match.
class Bounder {
public:
    explicit Bounder(const HtmlCounts* counts) : counts_(counts) {
        dropStyles_ = counts && counts->StyleRules > 0 && counts->Elements > kHtmlStyleBudget / counts->StyleRules;
        if (dropStyles_) changed_ = true;
    }

    void Take(const HtmlToken& token) {
        switch (token.Kind) {
        case HtmlTokenKind::Text:
        case HtmlTokenKind::Other:
            Write(token.Source);
            break;
        case HtmlTokenKind::RawText:
            found_.StyleRules += StyleRuleCount(token.Source);
            if (dropStyles_) Omit();
            else Write(token.Source);
            break;
        case HtmlTokenKind::StartTag:
            Start(token);
            break;
        case HtmlTokenKind::EndTag:
            End(token);
            break;
        }
    }

    const HtmlCounts& Found() const { return found_; }
    bool Changed() const { return changed_; }
    std::u16string& Output() { return out_; }

private:
    void Write(std::u16string_view text) {
        if (counts_) out_ += text;
    }
    void Leave() { changed_ = true; }
    // A token left out must not join the text around it into a tag: a '<'
    // or "</" just before it (text, as what followed it was no tag) gets
    // its '<' written as an entity.
    void Omit() {
        Leave();
        if (!counts_) return;
        const bool slash = out_.ends_with(u"</");
        if (!slash && !out_.ends_with(u'<')) return;
        out_.resize(out_.size() - (slash ? 2 : 1));
        out_ += slash ? u"&lt;/" : u"&lt;";
    }

    void Start(const HtmlToken& tag) {
        const std::u16string& name = tag.Name;
        if (name == u"style") {
            if (dropStyles_) return Omit();
            Write(tag.Source);
            return;
        }
        if (HtmlNameIn(name, kVoidElements)) {
            ++found_.Elements;
            if (name == u"col" && InFlattenedTable()) return Omit();
            Write(tag.Source);
            return;
        }
        // Inside an element left out, a start tag closes nothing outside it.
        if (droppedOpen_ == 0) CloseImplied(name);
        if (open_.size() >= kHtmlMaxDepth) {
            ++dropped_[name];
            ++droppedOpen_;
            return Omit();
        }
        ++found_.Elements;
        OpenElement element{name, false, 0};
        if (name == u"table") {
            element.TableIndex = tableCount_++;
            if (!counts_) found_.TableCost.push_back(0);
            element.Flattened = counts_ && FlattenTable(element.TableIndex);
            open_.push_back(std::move(element));
            if (open_.back().Flattened) {
                Write(u"<div>");
                return Leave();
            }
            Write(tag.Source);
            return;
        }
        if (HtmlNameIn(name, kTableParts)) {
            element.Flattened = InFlattenedTable();
            if (HtmlNameIn(name, kCells) && !counts_) CountCell(tag);
            open_.push_back(std::move(element));
            if (open_.back().Flattened) {
                Write(u"<div>");
                return Leave();
            }
            if (HtmlNameIn(name, kCells) && counts_) {
                if (auto cut = CellWithSpansCut(tag)) {
                    Write(*cut);
                    return Leave();
                }
            }
            Write(tag.Source);
            return;
        }
        open_.push_back(std::move(element));
        Write(tag.Source);
    }

    void End(const HtmlToken& tag) {
        const std::u16string& name = tag.Name;
        if (name == u"style") {
            if (dropStyles_) return Omit();
            Write(tag.Source);
            return;
        }
        if (auto left = dropped_.find(name); left != dropped_.end() && left->second > 0) {
            --left->second;
            --droppedOpen_;
            return Omit();
        }
        // An end tag closes its element and all above it, but never a table
        // other than its own: a stray one must not make the nesting look
        // shallower than the layout sees it.
        for (std::size_t i = open_.size(); i-- > 0;) {
            if (open_[i].Name == name) {
                CloseDownTo(i, false);
                const bool flattened = open_.back().Flattened;
                open_.pop_back();
                if (flattened) {
                    Write(u"</div>");
                    return Leave();
                }
                Write(tag.Source);
                return;
            }
            if (open_[i].Name == u"table") {
                // In a flattened table it would close one of the blocks the
                // table became.
                if (open_[i].Flattened) return Omit();
                break;
            }
        }
        Write(tag.Source);
    }

    // A cell, row or section closes the one of its kind open in its table;
    // a paragraph, list item or definition the one open through inline
    // elements only.
    void CloseImplied(std::u16string_view name) {
        const bool tablePart = HtmlNameIn(name, kCells) || name == u"tr" || HtmlNameIn(name, kSections);
        const bool block = name == u"p" || name == u"li" || name == u"option" || HtmlNameIn(name, kDefinitions);
        if (!tablePart && !block) return;
        for (std::size_t i = open_.size(); i-- > 0;) {
            const std::u16string& open = open_[i].Name;
            const bool same = HtmlNameIn(name, kCells)         ? HtmlNameIn(open, kCells)
                              : name == u"tr"                  ? open == u"tr"
                              : HtmlNameIn(name, kSections)    ? HtmlNameIn(open, kSections)
                              : HtmlNameIn(name, kDefinitions) ? HtmlNameIn(open, kDefinitions)
                                                               : open == name;
            if (same) {
                CloseDownTo(i, true);
                return;
            }
            if (open == u"table" || (block && !HtmlNameIn(open, kInlineElements))) return;
        }
    }

    // Closes the elements above `index`, and the one at `index` too when
    // `withIndex`, as the layout does by itself. A flattened one is a block
    // that must be closed in writing, and then so must every element above
    // it: the layout would close those by the written end tag, and an open
    // block among them would take the end tag meant for the flattened one.
    void CloseDownTo(std::size_t index, bool withIndex) {
        std::size_t flattened = 0;  // in the elements from `index` up
        for (std::size_t i = index; i < open_.size(); ++i) flattened += open_[i].Flattened;
        const std::size_t keep = withIndex ? index : index + 1;
        while (open_.size() > keep) {
            const OpenElement& top = open_.back();
            if (top.Flattened) {
                Write(u"</div>");
                --flattened;
            } else if (flattened > 0 && IsPlainName(top.Name)) {
                // (A name of other characters is no block nor table, which
                // are what an end tag does not close through, and written
                // back it could pair a quote left open before.)
                Write(u"</" + top.Name + u">");
            }
            open_.pop_back();
        }
        ClearDropped();
    }
    void ClearDropped() {
        dropped_.clear();
        droppedOpen_ = 0;
    }

    const OpenElement* InnermostTable() const {
        for (std::size_t i = open_.size(); i-- > 0;)
            if (open_[i].Name == u"table") return &open_[i];
        return nullptr;
    }
    bool InFlattenedTable() const {
        const OpenElement* table = InnermostTable();
        return table && table->Flattened;
    }

    // Pass one: the cell's cost, for every table it is in.
    void CountCell(const HtmlToken& tag) {
        std::size_t depth = 0;
        for (const OpenElement& element : open_)
            if (element.Name == u"table") ++depth;
        const std::size_t cost = CellWeight(tag) * kHtmlCellDepthCost(std::min(depth, kHtmlMaxTableDepth));
        for (const OpenElement& element : open_)
            if (element.Name == u"table") found_.TableCost[element.TableIndex] += cost;
    }

    // Pass two: a table inside a table that is laid out is flattened at the
    // depth bound (its cost was counted with the outer one); any other is
    // laid out when its whole cost fits in what is left of the budget.
    bool FlattenTable(std::size_t index) {
        std::size_t keptDepth = 0;
        for (const OpenElement& element : open_)
            if (element.Name == u"table" && !element.Flattened) ++keptDepth;
        if (keptDepth > 0) return keptDepth >= kHtmlMaxTableDepth;
        const std::size_t cost = counts_->TableCost[index];
        if (cost > kHtmlCellBudget - cellsSpent_) return true;
        cellsSpent_ += cost;
        return false;
    }

    const HtmlCounts* counts_;  // none in the first pass
    HtmlCounts found_;
    std::vector<OpenElement> open_;
    // Start tags left out beyond kHtmlMaxDepth whose end tags go too; they
    // stand above every open element, so closing one of those ends them.
    std::unordered_map<std::u16string, std::size_t> dropped_;
    std::size_t droppedOpen_ = 0;
    std::size_t tableCount_ = 0;
    std::size_t cellsSpent_ = 0;
    bool dropStyles_ = false;
    bool changed_ = false;
    std::u16string out_;
};

}  // namespace

HtmlSafeText HtmlMakeSafe(std::u16string_view html) {
    if (html.size() > kHtmlMaxLength) return {HtmlSafety::TooLarge, HtmlPlainText(html)};
    Bounder count(nullptr);
    HtmlTokenize(html, [&](const HtmlToken& token) { count.Take(token); });
    const HtmlCounts counts = count.Found();
    Bounder write(&counts);
    write.Output().reserve(html.size());
    HtmlTokenize(html, [&](const HtmlToken& token) { write.Take(token); });
    if (!write.Changed()) return {HtmlSafety::Unchanged, std::u16string(html)};
    return {HtmlSafety::Bounded, std::move(write.Output())};
}

}  // namespace rorur
