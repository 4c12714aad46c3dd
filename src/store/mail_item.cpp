/*
 * Copies items for use in another list and reads values out of raw header text: the identity of a
 * message and the joined values of a repeated header. MailItemFill stores the identity as
 * MessageId, and MailImport compares it to find duplicates. The functions share no state and
 * return new objects.
 */
#include "store/mail_item.h"

#include "text/address.h"
#include "text/codepage.h"
#include "text/header.h"

namespace rorur {

MailItemPtr MailItemCopy(const MailItem& source) {
    auto copy = std::make_shared<MailItem>(source);
    copy->serverNumber = 0;
    copy->isNew = false;
    copy->UIDL.reset();
    copy->mark = MarkOfStatus(source.status);
    return copy;
}

std::string MailItemIdentity(std::string_view raw) {
    if (auto id = HeaderGet(raw, "Message-Id:")) {
        // A Message-Id line without <...> gives an empty text here, and the next source is tried.
        std::string angle = AngleAddress(*id);
        if (!angle.empty()) return angle;
    }
    if (auto uidl = HeaderGet(raw, "X-UIDL:"); uidl && !uidl->empty()) return *uidl;
    std::string identity = HeaderGetJoined(raw, "Date:").value_or(std::string());
    identity += '.';
    identity += HeaderGetJoined(raw, "From:").value_or(std::string());
    return identity;
}

std::optional<std::string> GetHeaderValues(std::string_view raw, std::string_view name) {
    std::optional<std::string> joined;
    std::size_t lineStart = 0;
    while (lineStart < raw.size()) {
        const std::string_view rest = raw.substr(lineStart);
        const std::size_t at = HeaderFind(rest, name);
        if (at == kNotFound) break;
        const std::string_view value = rest.substr(at);
        if (joined) {
            *joined += ',';
        } else {
            joined.emplace();
        }
        // For an all-blank value the search below returns npos; min turns it into the length,
        // since substr throws past the end.
        const std::string unfolded = HeaderValueCopy(value, false);
        *joined += std::string_view(unfolded).substr(std::min(unfolded.find_first_not_of(" \t"), unfolded.size()));
        // The next line starts after the CR LF that ends this field.
        std::size_t end = at + HeaderValueLength(value, true);
        if (rest.compare(end, 2, "\r\n") == 0) end += 2;
        // Without progress the loop would never end.
        if (end == 0) break;
        lineStart += end;
    }
    return joined;
}

}  // namespace rorur
