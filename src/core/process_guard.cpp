/*
 * Clears the process's dumpable flag unless the environment variable is exactly "1"; a refused
 * prctl call gives false.
 */
#include "core/process_guard.h"

#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>

namespace rorur {

bool ProcessGuardSecrets() {
    const char* allow = std::getenv(kAllowCoreDumpVariable);
    if (allow && std::strcmp(allow, "1") == 0) return false;
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

}  // namespace rorur
