// AddressBookParse on any bytes: no crash, no read past the input, no entry
// holds a field end, and the written form is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/codepage.h"

#include "store/address_book.h"

namespace {

std::string RoundTrip(std::string_view bytes) {
    rorur::AddressBook book;
    if (rorur::AddressBookParse(bytes, book) != rorur::AddressBookRead::Read) std::abort();
    for (const rorur::AddressEntry& entry : book.entries) {
        for (const std::u16string* field : {&entry.address, &entry.comment})
            if (field->find_first_of(u"\t\r\n") != std::u16string::npos) std::abort();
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
