// The NetworkManager double of the dial-up tests: python3-dbusmock's
// networkmanager template on a private bus, driven by tests/net/nm_mock.py.
#pragma once

#include <string>

namespace rorur::testing_support {

// Runs `nm_mock.py ARGS` against the bus DBUS_SYSTEM_BUS_ADDRESS names; its
// output without the final newline. `ok` (when given) says it exited with 0.
std::string NmMock(const std::string& args, bool* ok = nullptr);

}  // namespace rorur::testing_support
