// The Yes/No question that expert mode answers Yes without asking.
#pragma once

#include "store/settings.h"

#include "core/host.h"

namespace rorur {

inline bool ConfirmBox(const Settings& settings, DialogHost& dialogs, std::u16string_view text,
                       std::u16string_view caption, BoxIcon icon) {
    return settings.ExpertMode || dialogs.AskYesNo(text, caption, icon);
}

}  // namespace rorur
