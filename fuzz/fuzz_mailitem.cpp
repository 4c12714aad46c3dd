// MailItemFill and MailItemIdentity on any raw message: no crash, no read past
// the input; an identity is never empty; a body is there exactly when the
// state says so.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/codepage.h"

#include "store/mail_item.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rorur::CodePage::SetLocal("UTF-8");
    if (size == 0) return 0;
    const bool withHeader = data[0] & 1;
    const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
    if (rorur::MailItemIdentity(raw).empty()) std::abort();
    rorur::MailItem item;
    rorur::MailFillOptions options;
    options.withHeader = withHeader;
    const std::u16string sizeText = u"12";
    rorur::MailItemFill(item, raw, &sizeText, options);
    if (!item.MessageId || item.MessageId->empty()) std::abort();
    if (item.Body.has_value() != (item.status == rorur::MailStatus::Unread)) std::abort();
    (void)rorur::GetHeaderValues(raw, "Received:");
    (void)rorur::GetDecodedHeader(raw, "Subject:", true);
    return 0;
}
