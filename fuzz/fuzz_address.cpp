// Address-list parsing on arbitrary text: every entry ends inside the input and
// walking the list always advances; the bare addresses found lie inside it, in
// order, and their envelope and header forms are made without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/address.h"
#include "text/address_intl.h"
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
    std::size_t after = 0;
    for (const rorur::TextRange& bare : rorur::BareAddressRanges(list)) {
        if (bare.Start < after || bare.Start + bare.Length > list.size()) __builtin_trap();
        after = bare.Start + bare.Length;
        (void)rorur::AddressEnvelopeForm(std::u16string_view(list).substr(bare.Start, bare.Length), true);
    }
    (void)rorur::AddressEnvelopeForm(list, false);
    for (const bool utf8 : {false, true}) (void)rorur::AddressListHeaderEncode(list, utf8, rorur::MimeOptions{});
    std::u16string label;
    rorur::AddressListLabel(u"To", list, label);
    (void)rorur::ReferencesPick(std::string(reinterpret_cast<const char*>(data), size), 1);
    return 0;
}
