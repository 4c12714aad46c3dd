/*
 * Keeps secret variables out of the environment list built for child programs. SecretVariablesTake
 * moves their values from the process into a map private to this code, SecretVariable looks there
 * first, and ChildEnvironment filters by name again, so its list is right even before the take.
 */
#include "core/child_environment.h"

#include <algorithm>
#include <cstdlib>
#include <map>

extern char** environ;

namespace rorur {
namespace {

bool IsSecret(std::string_view name) {
    return std::find(kSecretVariables.begin(), kSecretVariables.end(), name) != kSecretVariables.end();
}

std::map<std::string, std::string, std::less<>>& Taken() {
    static std::map<std::string, std::string, std::less<>> taken;
    return taken;
}

}  // namespace

void SecretVariablesTake() {
    for (const std::string_view name : kSecretVariables) {
        const std::string key(name);
        // Copied into the map before unsetenv, since getenv's pointer must not be used after it.
        if (const char* value = std::getenv(key.c_str())) Taken()[key] = value;
        ::unsetenv(key.c_str());
    }
}

std::optional<std::string> SecretVariable(std::string_view name) {
    const auto taken = Taken().find(name);
    std::string value;
    if (taken != Taken().end()) {
        value = taken->second;
    } else if (const char* env = std::getenv(std::string(name).c_str())) {
        value = env;
    }
    if (value.empty()) return std::nullopt;
    return value;
}

std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // An entry without '=' is compared whole.
        if (!IsSecret(text.substr(0, text.find('=')))) entries.emplace_back(text);
    }
    return entries;
}

}  // namespace rorur
