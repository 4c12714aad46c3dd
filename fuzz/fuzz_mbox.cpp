// The mbox reader on any bytes: no crash, no message outside the input, and
// the stored form of a message gives its bytes back (LF lines) when it is
// written out again. Each message is also turned into an item and written
// as an export writes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/codepage.h"

#include "store/mail_export.h"
#include "store/mail_import.h"
#include "store/mail_outside_form.h"

namespace {

std::string WithLfLines(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) out += bytes[i];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rorur::CodePage::SetLocal("UTF-8");
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    std::vector<rorur::MboxMessage> messages;
    if (rorur::MboxSplit(file, messages)) return 0;
    for (const rorur::MboxMessage& m : messages) {
        if (m.Bytes.data() < file.data() || m.Bytes.data() + m.Bytes.size() > file.data() + file.size()) std::abort();
        if (rorur::MessageOutsideForm(rorur::MessageStoredForm(m.Bytes, false)) != WithLfLines(m.Bytes)) std::abort();
        const std::string stored = rorur::MessageStoredForm(m.Bytes, m.FromQuoted);
        const rorur::MailItemPtr item = rorur::MailItemFromStored(stored, m.Bytes.size(), false, {});
        bool headerMade = false;
        (void)rorur::MailItemOutsideMessage(*item, headerMade);
    }
    return 0;
}
