/*
 * Runs the mock script through a shell and returns its standard output without trailing newlines;
 * ok, when given, reports success.
 */
#include "desktop_bus/nm_mock.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include "desktop_bus/private_bus.h"

namespace rorur::testing_support {

std::string NmMock(const std::string& args, bool* ok) {
    const std::string command = std::string(kSystemPython) + " " RORUR_NM_MOCK " " + args;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (ok) *ok = pipe != nullptr;
    if (!pipe) return out;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    const int status = pclose(pipe);
    // A child ended by a signal has no exit code, so it counts as failed too.
    if (ok) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace rorur::testing_support
