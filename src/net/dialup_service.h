// The dial-up service: connecting a network link before a session. On Linux
// the entries are NetworkManager's connection profiles (mobile broadband,
// PPP, VPN, Wi-Fi …), named by their id, and dialling is activating one. The
// service never waits: a dial is started, and its progress is read when the
// bus descriptor (Fd) becomes readable.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rorur {

enum class DialEvent {
    OpeningPort,       // activation under way
    ConnectingDevice,  // the device (or the VPN) is connecting
    VerifyingUser,     // the link asks for the user's secrets
    Connected,         // the link is up
    Disconnected,      // the link we brought up went down
    Failed,            // the activation failed; `error` says why
};

struct DialProgress {
    DialEvent event;
    std::u16string error;
};

// What a dial authenticates with: the dial-up entry's user name and
// password. An empty password leaves the secrets to NetworkManager (those it
// stores, or the desktop's own agent).
struct DialCredentials {
    std::u16string_view user;
    std::u16string_view password;
};

class DialUpService {
public:
    virtual ~DialUpService() = default;
    // False without a dial-up system (no NetworkManager on the bus): every
    // account then counts as reachable and the entry list is empty.
    virtual bool Present() = 0;
    virtual std::vector<std::u16string> ListEntries() = 0;
    // Some link is up; true when it cannot be asked.
    virtual bool AnyConnected() = 0;
    // Starts bringing up the profile named `entry` with `credentials`; false
    // with `error` when it could not be started.
    virtual bool Dial(std::u16string_view entry, const DialCredentials& credentials, std::u16string& error) = 0;
    // Takes down the link this service brought up, and only that one.
    virtual void HangUp() = 0;
    // The link this service brought up is still held (dialling or up).
    virtual bool Holding() const = 0;
    // The descriptor to watch while a dial is held; -1 for none.
    virtual int Fd() = 0;
    // Reads what arrived; the progress of the held dial, in order.
    virtual std::vector<DialProgress> Process() = 0;
};

// NetworkManager on the system bus (sd-bus); Present() is false when it is
// not running there.
std::unique_ptr<DialUpService> MakeNetworkManagerDialUp();

}  // namespace rorur
