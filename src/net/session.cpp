#include "net/session.h"

#include "text/codepage.h"

namespace rorur {

bool Session::Send(std::string bytes, std::optional<std::u16string> shown) {
    SessionCommand command{std::move(bytes), std::move(shown)};
    if (command.shown) events_.Show(*command.shown);
    return sender_ && sender_(command);
}

bool Session::SendShown(std::string bytes) {
    std::u16string shown = StrToWide(bytes);
    return Send(std::move(bytes), std::move(shown));
}

bool Session::Stop() {
    if (state_ == SESSION_START || state_ == SESSION_FINISHED) return false;
    state_ = SESSION_FINISHED;
    SendShown("RSET\r\n");
    SendShown("QUIT\r\n");
    return true;
}

std::u16string ReplyAppended(std::u16string_view message, std::string_view reply) {
    std::u16string text(message);
    text += StrToWide(reply);
    if (text.size() > kSessionErrorMax) {
        std::size_t cut = kSessionErrorMax;
        // Never leave half of a surrogate pair at the end.
        if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
        text.resize(cut);
    }
    return text;
}

bool CommandArgument(const std::optional<std::u16string>& text, std::string& narrow) {
    narrow = text ? StrToNarrow(*text) : std::string();
    return narrow.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

}  // namespace rorur
