#include "text/header.h"

#include "text/strings.h"

namespace rorur {
namespace {

template <class Ch>
bool IsBlank(Ch c) {
    return c == Ch(' ') || c == Ch('\t');
}

// True at a CR LF that ends a field: one not followed by SP or TAB.
template <class Ch>
bool FieldEnd(std::basic_string_view<Ch> s, std::size_t i) {
    return s[i] == Ch('\r') && i + 1 < s.size() && s[i + 1] == Ch('\n') && !(i + 2 < s.size() && IsBlank(s[i + 2]));
}

template <class Ch>
bool IsFold(std::basic_string_view<Ch> s, std::size_t i) {
    return s[i] == Ch('\r') && i + 2 < s.size() && s[i + 1] == Ch('\n') && IsBlank(s[i + 2]);
}

template <class Ch>
Ch AsciiLower(Ch c) {
    return c >= Ch('A') && c <= Ch('Z') ? static_cast<Ch>(c + 32) : c;
}

template <class Ch>
std::size_t Find(std::basic_string_view<Ch> block, std::basic_string_view<Ch> name) {
    // Names are ASCII as a rule: a line whose first letter differs is passed
    // over without the full comparison.
    const bool asciiFirst = !name.empty() && static_cast<unsigned>(name[0]) < 0x80;
    const Ch first = name.empty() ? Ch(0) : AsciiLower(name[0]);
    std::size_t line = 0;
    while (line < block.size()) {
        if (block[line] == Ch('\r') && line + 1 < block.size() && block[line + 1] == Ch('\n'))
            return kNotFound;  // the empty line that ends the header block
        const bool candidate =
            !asciiFirst || AsciiLower(block[line]) == first || static_cast<unsigned>(block[line]) >= 0x80;
        if (candidate && StrPrefixNoCase(block.substr(line), name, name.size()) == 0) {
            std::size_t v = line + name.size();
            while (v < block.size() && IsBlank(block[v])) ++v;
            return v;
        }
        std::size_t i = line;
        while (i < block.size() && !FieldEnd(block, i)) ++i;
        if (i >= block.size()) return kNotFound;
        line = i + 2;
    }
    return kNotFound;
}

template <class Ch>
std::size_t ValueLength(std::basic_string_view<Ch> v, bool keepFolds) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < v.size();) {
        if (v[i] == Ch('\r') && i + 1 < v.size() && v[i + 1] == Ch('\n')) {
            if (!(i + 2 < v.size() && IsBlank(v[i + 2]))) break;
            n += keepFolds ? 3 : 1;
            i += 3;
            continue;
        }
        ++n;
        ++i;
    }
    return n;
}

// How a fold is copied: whole, as its blank (the CR LF removed), or not at all.
enum class FoldCopy { Keep, Blank, Drop };

template <class Ch>
std::basic_string<Ch> ValueCopy(std::basic_string_view<Ch> v, FoldCopy folds) {
    std::basic_string<Ch> out;
    for (std::size_t i = 0; i < v.size();) {
        if (v[i] == Ch('\r') && i + 1 < v.size() && v[i + 1] == Ch('\n')) {
            if (!IsFold(v, i)) break;
            if (folds == FoldCopy::Keep) out.append(v.substr(i, 3));
            if (folds == FoldCopy::Blank) out.push_back(v[i + 2]);
            i += 3;
            continue;
        }
        // Copy the run up to the next CR in one go.
        std::size_t j = v.find(Ch('\r'), i + 1);
        if (j == v.npos) j = v.size();
        out.append(v.substr(i, j - i));
        i = j;
    }
    return out;
}

// The value of the first field called `name`; blanks that a fold brought to
// its start are not part of it.
template <class Ch>
std::optional<std::basic_string<Ch>> Get(std::basic_string_view<Ch> block, std::basic_string_view<Ch> name,
                                         FoldCopy folds) {
    const std::size_t at = Find(block, name);
    if (at == kNotFound) return std::nullopt;
    std::basic_string<Ch> value = ValueCopy(block.substr(at), folds);
    std::size_t lead = 0;
    while (lead < value.size() && IsBlank(value[lead])) ++lead;
    value.erase(0, lead);
    return value;
}

FoldCopy Unfolded(bool keepFolds) { return keepFolds ? FoldCopy::Keep : FoldCopy::Blank; }

template <class Ch>
std::size_t Body(std::basic_string_view<Ch> text) {
    const Ch crlf2[] = {Ch('\r'), Ch('\n'), Ch('\r'), Ch('\n')};
    const std::size_t at = text.find(std::basic_string_view<Ch>(crlf2, 4));
    return at == text.npos ? kNotFound : at + 4;
}

}  // namespace

std::size_t HeaderFind(std::string_view block, std::string_view name) { return Find(block, name); }
std::size_t HeaderFind(std::u16string_view block, std::u16string_view name) { return Find(block, name); }
std::size_t HeaderValueLength(std::string_view v, bool keepFolds) { return ValueLength(v, keepFolds); }
std::size_t HeaderValueLength(std::u16string_view v, bool keepFolds) { return ValueLength(v, keepFolds); }
std::string HeaderValueCopy(std::string_view v, bool keepFolds) { return ValueCopy(v, Unfolded(keepFolds)); }
std::u16string HeaderValueCopy(std::u16string_view v, bool keepFolds) { return ValueCopy(v, Unfolded(keepFolds)); }
std::optional<std::string> HeaderGet(std::string_view block, std::string_view name) {
    return Get(block, name, FoldCopy::Blank);
}
std::optional<std::u16string> HeaderGet(std::u16string_view block, std::u16string_view name) {
    return Get(block, name, FoldCopy::Blank);
}
std::optional<std::string> HeaderGetJoined(std::string_view block, std::string_view name) {
    return Get(block, name, FoldCopy::Drop);
}
std::size_t BodyStart(std::string_view text) { return Body(text); }
std::size_t BodyStart(std::u16string_view text) { return Body(text); }

}  // namespace rorur
