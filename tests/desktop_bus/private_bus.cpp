/*
 * Runs a dbus-daemon on a socket in a fresh temporary folder, starts programs against it and ends
 * them all again. Start writes the configuration, launches the daemon through Launch and polls
 * with WaitForName until the bus answers; Spawn then launches children the same way, with the bus
 * address in their environment. The folder ties the parts together: it holds the socket, the
 * configuration and the logs that Logs reads back. The destructor ends the children before the
 * daemon and removes the folder last.
 */
#include "desktop_bus/private_bus.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <systemd/sd-bus.h>

namespace rorur::testing_support {
namespace {

// Start puts the real path in place of @SOCKET@. The policy lets a client own any name, so a mock
// may take a system service's name although the bus type is session.
constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Polls with WNOHANG instead of blocking, so a program that ignores a signal cannot hang the
// tests. A waitMs of 2000 gives 201 tries 10 ms apart, and 0 still gives one. Success also reaps
// the child.
bool Exited(pid_t pid, int waitMs) {
    for (int i = 0; i <= waitMs / 10; ++i) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // An error, such as ECHILD for a child already reaped, counts as gone, since nothing is
        // left to wait for.
        if (r == pid || r < 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One fork/exec with the environment given; output to `log`.
pid_t Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& input, const std::filesystem::path& log) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The environment is built before the fork: the child only calls exec.
    std::vector<std::string> merged = env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so "HOME=/root" is compared as "HOME=" and an added "HOMEPAGE=x"
        // does not replace it.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool overridden = false;
        for (const auto& added : env) overridden = overridden || added.rfind(name, 0) == 0;
        if (!overridden) merged.push_back(entry);
    }
    // The pointers are taken once `merged` is complete: a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> envp;
    for (const auto& e : merged) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child leads a process group of its own, so that Stop can signal the helpers it starts
    // along with it.
    setpgid(0, 0);
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    execvpe(args[0], args.data(), envp.data());
    // Reached when exec failed, for example on a program that is not installed. The parent already
    // has a valid pid by then, so the failure shows later, as a bus name that never appears. _exit
    // leaves the parent's copied stdio buffers unflushed.
    _exit(127);
}

}  // namespace

std::unique_ptr<PrivateBus> PrivateBus::Start(std::string& error) {
    std::unique_ptr<PrivateBus> bus(new PrivateBus);
    std::string tmpl = (std::filesystem::temp_directory_path() / "rorur-bus-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        error = "no temporary folder";
        return nullptr;
    }
    // Set before anything else can fail: from here on an early return lets the destructor clean up
    // the folder.
    bus->folder_ = tmpl;
    const std::string socket = (bus->folder_ / "bus").string();
    std::string config = kConfig;
    config.replace(config.find("@SOCKET@"), 8, socket);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the daemon reads it.
    std::ofstream(bus->folder_ / "bus.conf") << config;
    bus->address_ = "unix:path=" + socket;
    // With --nofork the daemon stays the process whose pid Launch returned, which the destructor
    // has to signal and reap.
    bus->daemon_ =
        Launch({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + (bus->folder_ / "bus.conf").string()}, {},
               {}, bus->folder_ / "dbus-daemon.log");
    if (!bus->WaitForName("org.freedesktop.DBus", 5000)) {
        error = "dbus-daemon did not start: " + bus->Logs();
        return nullptr;
    }
    return bus;
}

PrivateBus::~PrivateBus() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) Stop(*it);
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        if (!Exited(daemon_, 2000)) {
            kill(daemon_, SIGKILL);
            Exited(daemon_, 2000);
        }
    }
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

pid_t PrivateBus::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::filesystem::path& input) {
    // Both variables lead here, whichever bus the program asks for; Launch drops the inherited
    // values.
    std::vector<std::string> all = {"DBUS_SESSION_BUS_ADDRESS=" + address_, "DBUS_SYSTEM_BUS_ADDRESS=" + address_};
    all.insert(all.end(), env.begin(), env.end());
    const auto log = folder_ / ("spawn-" + std::to_string(++spawned_) + ".log");
    const pid_t pid = Launch(argv, all, input, log);
    if (pid > 0) children_.push_back(pid);
    return pid;
}

bool PrivateBus::StartMock(const std::string& templateName, const std::string& busName) {
    // A failed fork ends it here; a missing interpreter or module shows as the timeout of
    // WaitForName.
    if (Spawn({kSystemPython, "-m", "dbusmock", "--template", templateName}) <= 0) return false;
    return WaitForName(busName);
}

// Each try opens a new connection, since the daemon may not be listening yet. The deadline is
// checked between tries, so a slow call can overrun it, and a timeout of 0 returns false without
// asking.
bool PrivateBus::WaitForName(const std::string& name, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        sd_bus* bus = nullptr;
        bool owned = false;
        if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address_.c_str()) >= 0 &&
            sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0) {
            sd_bus_message* reply = nullptr;
            int has = 0;
            if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", nullptr, &reply, "s", name.c_str()) >= 0 &&
                sd_bus_message_read(reply, "b", &has) >= 0)
                owned = has != 0;
            sd_bus_message_unref(reply);
        }
        sd_bus_flush_close_unref(bus);
        if (owned) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void PrivateBus::Stop(pid_t pid) {
    if (pid <= 0) return;
    // The negative pid addresses the whole group. The plain kill covers the moment before the
    // child has called setpgid, when that group does not exist yet.
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    if (!Exited(pid, 3000)) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        Exited(pid, 2000);
    }
    // A reaped pid may be given to another process, so it must not stay in the list to be
    // signalled again.
    std::erase(children_, pid);
}

std::string PrivateBus::Logs() const {
    std::ostringstream all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        if (entry.path().extension() != ".log") continue;
        std::ifstream in(entry.path());
        all << "--- " << entry.path().filename().string() << "\n" << in.rdbuf();
    }
    return all.str();
}

}  // namespace rorur::testing_support
