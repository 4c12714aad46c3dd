// A D-Bus daemon of the tests' own, on a socket in a temporary folder, and the
// services started on it (python3-dbusmock templates, gnome-keyring-daemon):
// the program under test is pointed at it, never at the machine's buses.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rorur::testing_support {

class PrivateBus {
public:
    // Starts the daemon and waits until it answers; null when it cannot
    // (no dbus-daemon installed), with the reason in `error`.
    static std::unique_ptr<PrivateBus> Start(std::string& error);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& Address() const { return address_; }
    const std::filesystem::path& Folder() const { return folder_; }

    // Starts `argv` with both bus variables naming this bus, `env` added
    // ("NAME=value"), standard input from `input` (a file; empty: /dev/null),
    // and output to a log in Folder(). It is ended when the bus is.
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                const std::filesystem::path& input = {});
    // Starts a python3-dbusmock template (e.g. "notification_daemon") and
    // waits for its bus name; false when it did not come up.
    bool StartMock(const std::string& templateName, const std::string& busName);
    // Polls until `name` has an owner on this bus, at most `timeoutMs`.
    bool WaitForName(const std::string& name, int timeoutMs = 10000) const;
    // Ends one spawned program (SIGTERM, then SIGKILL) and reaps it.
    void Stop(pid_t pid);
    // The logs of the spawned programs, for a failure message.
    std::string Logs() const;

private:
    PrivateBus() = default;

    std::filesystem::path folder_;
    std::string address_;
    pid_t daemon_ = -1;
    std::vector<pid_t> children_;
    int spawned_ = 0;
};

// The interpreter that has Debian's Python modules (dbusmock).
inline constexpr const char* kSystemPython = "/usr/bin/python3";

}  // namespace rorur::testing_support
