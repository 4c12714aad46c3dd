// Address-list parsing on arbitrary text: every entry ends inside the input and
// walking the list always advances.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/address.h"
#include "text/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string list = rorur::StrToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    std::u16string entry;
    for (std::u16string_view rest = list; !rest.empty();) {
        const std::size_t end = rorur::AddressExtract(rest, entry);
        if (end > rest.size()) __builtin_trap();
        rest = end < rest.size() ? rest.substr(end + 1) : std::u16string_view();
    }
    for (std::u16string_view rest = list; !rest.empty();) {
        const std::size_t end = rorur::AddressSplitNext(rest, entry);
        if (end > rest.size() || entry.size() > rest.size()) __builtin_trap();
        rest = end < rest.size() ? rest.substr(end + 1) : std::u16string_view();
    }
    std::u16string label;
    rorur::AddressListLabel(u"To", list, label);
    (void)rorur::ReferencesPick(std::string(reinterpret_cast<const char*>(data), size), 1);
    return 0;
}
