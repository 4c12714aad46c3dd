// The Yes/No question that expert mode answers Yes without asking.
#pragma once

#include "core/host.h"
#include "store/settings.h"

namespace rorur {

inline bool ConfirmBox(const Settings& settings, Host& host, std::u16string_view text, std::u16string_view caption,
                       BoxIcon icon) {
    return settings.ExpertMode == 1 || host.AskYesNo(text, caption, icon);
}

}  // namespace rorur
