// AddressBookParse on any bytes: no crash, no read past the input, every entry
// has an address and a comment, and the written form is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/codepage.h"

#include "store/address_book.h"

namespace {

std::string RoundTrip(std::string_view bytes) {
    rorur::MailBox book;
    if (rorur::AddressBookParse(bytes, book) != 1) std::abort();
    for (std::size_t i = 0; i < book.Items.size(); ++i) {
        const auto& entry = book.Items[i];
        if (entry && (!entry->To || !entry->Subject)) std::abort();
    }
    return rorur::AddressBookText(book);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rorur::CodePage::SetLocal(size > 0 && (data[0] & 1) ? "CP932" : "UTF-8");
    const std::string first = RoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string second = RoundTrip(first);
    if (RoundTrip(second) != second) std::abort();
    return 0;
}
