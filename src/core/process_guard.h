// The process holds passwords and tokens in memory: it asks the system not to
// write it to a core dump (and not to let other processes of the user read
// its memory). RORUR_ALLOW_CORE_DUMP=1 in the environment leaves it as it
// is, for debugging.
#pragma once

namespace rorur {

inline constexpr char kAllowCoreDumpVariable[] = "RORUR_ALLOW_CORE_DUMP";

// True when the process is now kept from dumping core.
bool ProcessGuardSecrets();

}  // namespace rorur
