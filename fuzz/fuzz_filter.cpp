// FilterEvaluate with rules and a message taken from the input: no crash, no
// read past the input, and the group rules hold (never both "Not download" and
// "Download", never both marks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/codepage.h"

#include "store/filter.h"

namespace {

// The next NUL-separated piece of the input.
std::string_view Piece(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rorur::CodePage::SetLocal("UTF-8");
    if (size < 2) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    rorur::MailBox box;
    box.filtersOn = true;
    const int rules = data[0] % 5;
    for (int i = 0; i < rules; ++i) {
        auto rule = std::make_unique<rorur::Filter>();
        rule->Enable = 1;
        rule->Action = static_cast<int>((data[1] >> i) % 7) - (i == 3 ? 2 : 0);
        rule->Header1 = rorur::StrToWide(Piece(rest));
        rule->Content1 = rorur::StrToWide(Piece(rest));
        if (data[1] & 0x80) {
            rule->Header2 = rorur::StrToWide(Piece(rest));
            rule->Content2 = rorur::StrToWide(Piece(rest));
        }
        box.Filters.push_back(std::move(rule));
    }
    const int bits = rorur::FilterEvaluate(box, rest);
    if (bits == 0) std::abort();
    if ((bits & 1) && (bits & 2)) std::abort();
    if ((bits & 4) && (bits & 8)) std::abort();
    rorur::MailBox savebox;
    (void)rorur::ReceiveMessage(box, savebox, rest, nullptr, rorur::MailFillOptions{});
    return 0;
}
