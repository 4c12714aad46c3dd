// The dial-up service over NetworkManager's D-Bus API, with sd-bus.
#include <cstdint>
#include <optional>

#include <systemd/sd-bus.h>

#include "text/utf8.h"

#include "net/dialup_secret_agent.h"
#include "net/dialup_service.h"

namespace rorur {
namespace {

// Same text as kManager but another role: this is the bus name calls are sent to, kManager the
// interface on the object at kPath.
constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kPath = "/org/freedesktop/NetworkManager";
constexpr const char* kManager = "org.freedesktop.NetworkManager";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kSettings = "org.freedesktop.NetworkManager.Settings";
constexpr const char* kConnection = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kActive = "org.freedesktop.NetworkManager.Connection.Active";

// NetworkManager's global state from which some link is up (NM_STATE_CONNECTED_LOCAL).
constexpr std::uint32_t kStateConnectedLocal = 50;

// NMActiveConnectionState.
enum ActiveState : std::uint32_t {
    // Also the start value of lastState_, so a link first reported as unknown counts as unchanged.
    ACTIVE_UNKNOWN = 0,
    ACTIVE_ACTIVATING = 1,
    ACTIVE_ACTIVATED = 2,
    ACTIVE_DEACTIVATING = 3,
    ACTIVE_DEACTIVATED = 4,
};

// The NMDeviceState and NMVpnConnectionState values shown while a link comes up.
constexpr std::uint32_t kDevicePrepare = 40;
// Equal to kStateConnectedLocal only by chance: device states and global states are separate
// enumerations and must not be compared with each other.
constexpr std::uint32_t kDeviceConfig = 50;
constexpr std::uint32_t kDeviceNeedAuth = 60;
constexpr std::uint32_t kVpnNeedAuth = 2;
constexpr std::uint32_t kVpnConnect = 3;

constexpr const char* kDevice = "org.freedesktop.NetworkManager.Device";
constexpr const char* kVpn = "org.freedesktop.NetworkManager.VPN.Connection";

// NMActiveConnectionStateReason values that say something to the user.
enum ActiveReason : std::uint32_t {
    REASON_SERVICE_STOPPED = 4,
    REASON_IP_CONFIG_INVALID = 5,
    REASON_CONNECT_TIMEOUT = 6,
    REASON_SERVICE_START_TIMEOUT = 7,
    REASON_SERVICE_START_FAILED = 8,
    REASON_NO_SECRETS = 9,
    REASON_LOGIN_FAILED = 10,
    REASON_CONNECTION_REMOVED = 11,
};

// Used for a link that ends before it was up. Reasons without a case, and the 0 passed when only
// the state was read, give the general text at the end.
std::u16string ReasonText(std::uint32_t reason) {
    switch (reason) {
    case REASON_SERVICE_STOPPED:
        return u"The network service stopped";
    case REASON_IP_CONFIG_INVALID:
        return u"The network address settings are not valid";
    case REASON_CONNECT_TIMEOUT:
        return u"The connection timed out";
    case REASON_SERVICE_START_TIMEOUT:
        return u"The dial-up service did not start in time";
    case REASON_SERVICE_START_FAILED:
        return u"The dial-up service could not be started";
    case REASON_NO_SECRETS:
        return u"The dial-up connection needs a password that was not given";
    case REASON_LOGIN_FAILED:
        return u"Login failed";
    case REASON_CONNECTION_REMOVED:
        return u"The dial-up setting was removed";
    default:
        return u"Dial-up connection failed";
    }
}

// Holds at most one link. Dial starts it and stores its object path in active_; after that the
// signal callbacks, which sd-bus runs inside Process, turn state changes into events in pending_,
// and Process hands these out. The link counts as held until HangUp is called or NetworkManager
// reports it deactivated. There is no locking, so one thread must make all calls.
class NetworkManagerDialUp : public DialUpService {
public:
    NetworkManagerDialUp() {
        // Without a system bus the object still exists: Present says false, the list of entries is
        // empty and Dial finds no setting.
        if (sd_bus_open_system(&bus_) < 0) bus_ = nullptr;
    }
    ~NetworkManagerDialUp() override {
        // The agent was started on bus_ and the slots carry this object's address, so both go
        // before the bus is closed. A link that is up is not taken down here; HangUp does that.
        agent_.Stop();
        for (sd_bus_slot* slot : {stateSlot_, propertiesSlot_, deviceSlot_, vpnSlot_}) sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus_);
    }
    // A copy would release the same bus and slots twice, and the callbacks would still point at
    // the first object.
    NetworkManagerDialUp(const NetworkManagerDialUp&) = delete;
    NetworkManagerDialUp& operator=(const NetworkManagerDialUp&) = delete;

    bool Present() override {
        if (!bus_) return false;
        sd_bus_message* reply = nullptr;
        // sd-bus stores a "b" as an int, so a bool would be too small here.
        int has = 0;
        // Asks the bus daemon who owns the name rather than calling the service itself. If the
        // call fails, the read is skipped and reply is still null, which the unref below accepts.
        const bool ok =
            sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", nullptr, &reply, "s", kService) >= 0 &&
            sd_bus_message_read(reply, "b", &has) >= 0;
        sd_bus_message_unref(reply);
        return ok && has;
    }

    std::vector<std::u16string> ListEntries() override {
        std::vector<std::u16string> names;
        // Profiles are not filtered by connection type, and equal ids appear as often as they
        // exist.
        for (const auto& [path, id] : Profiles()) names.push_back(Utf8ToUtf16(id));
        return names;
    }

    bool AnyConnected() override {
        // Without a bus nothing can be found out, and the answer is then that a link exists, as
        // for a failed read of the state below.
        if (!bus_) return true;
        if (connected_) return true;  // the link we brought up counts, whatever the global state says
        std::uint32_t state = 0;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_get_property_trivial(bus_, kService, kPath, kManager, "State", &error, 'u', &state);
        sd_bus_error_free(&error);
        // States rise with the reach of the connection, so 50 and above count as connected, while
        // 40 does not.
        return r < 0 || state >= kStateConnectedLocal;
    }

    bool Dial(std::u16string_view entry, const DialCredentials& credentials, std::u16string& error) override {
        // Ends the earlier link and releases its slots first, because Watch fills the same four
        // slot members again.
        HangUp();
        const std::string name = Utf16ToUtf8(entry);
        std::string profile;
        // Ids need not be unique; the test for an empty profile makes the first match win.
        for (const auto& [path, id] : Profiles())
            if (id == name && profile.empty()) profile = path;
        if (profile.empty()) {
            error = u"No dial-up setting available";
            return false;
        }
        // The entry's secrets are offered while the link comes up; without an
        // agent (none given, or NetworkManager refused it) its own are used.
        if (!credentials.password.empty()) agent_.Start(bus_, profile, credentials);
        sd_bus_message* reply = nullptr;
        sd_bus_error busError = SD_BUS_ERROR_NULL;
        const char* active = nullptr;
        // The two "/" paths leave the choice of the device and of any specific object to
        // NetworkManager. The call returns once activation has begun; whether the link comes up is
        // learned from the signals.
        int r = sd_bus_call_method(bus_, kService, kPath, kManager, "ActivateConnection", &busError, &reply, "ooo",
                                   profile.c_str(), "/", "/");
        if (r >= 0) r = sd_bus_message_read(reply, "o", &active);
        if (r < 0 || !active) {
            // The bus error has a message only when the call itself failed; a reply that could not
            // be read gets the general text.
            error = busError.message ? Utf8ToUtf16(busError.message) : u"Dial-up connection failed";
            sd_bus_error_free(&busError);
            sd_bus_message_unref(reply);
            agent_.Stop();
            return false;
        }
        // The string read above points into reply, so it is copied before the message is released.
        active_ = active;
        // Must be reset for each link: had the last one ended at 4, a new link that is at once
        // deactivated would also report 4 and OnState would ignore it.
        lastState_ = ACTIVE_UNKNOWN;
        sd_bus_message_unref(reply);
        Watch();
        // The state may have moved before the signals were matched.
        std::uint32_t state = ACTIVE_UNKNOWN;
        // Read only after Watch, so that no change falls between the two. OnState remembers the
        // value, and a signal that next brings the same state adds no second event.
        if (sd_bus_get_property_trivial(bus_, kService, active_.c_str(), kActive, "State", nullptr, 'u', &state) >= 0)
            OnState(state, 0);
        // True means that activation was started, not that the link is up; a failure can still
        // follow as a Failed event from Process.
        return true;
    }

    void HangUp() override {
        agent_.Stop();
        // With the slots gone, the deactivation below brings no Disconnected event: a hang-up
        // asked for by the caller is not reported back. They are set to null because the
        // destructor releases them again.
        for (sd_bus_slot** slot : {&stateSlot_, &propertiesSlot_, &deviceSlot_, &vpnSlot_}) {
            sd_bus_slot_unref(*slot);
            *slot = nullptr;
        }
        if (active_.empty() || !bus_) return;
        // Neither reply nor error is looked at; the link is forgotten below even if the call
        // fails.
        sd_bus_call_method(bus_, kService, kPath, kManager, "DeactivateConnection", nullptr, nullptr, "o",
                           active_.c_str());
        active_.clear();
        connected_ = false;
        pending_.clear();
    }

    // True from the start of activation, so also while the link is still coming up; connected_ is
    // the narrower test.
    bool Holding() const override { return !active_.empty(); }
    // Gives -1 once no link is held, so there is nothing left to wait for. Signals that arrive
    // during a blocking call are queued inside sd-bus, and Dial can queue an event itself, so
    // Process may have work although the descriptor is not readable.
    int Fd() override { return bus_ && Holding() ? sd_bus_get_fd(bus_) : -1; }

    std::vector<DialProgress> Process() override {
        // Each call handles at most one message and returns 0 when none is left or a negative
        // number on error, so the loop drains the queue. The On... callbacks run in here.
        while (bus_ && sd_bus_process(bus_, nullptr) > 0) {
        }
        // The link is up or gone: nothing more to answer for it.
        if (active_.empty() || connected_) agent_.Stop();
        std::vector<DialProgress> out;
        // The swap empties pending_, so each event is handed out once, in the order it was queued.
        out.swap(pending_);
        return out;
    }

private:
    // Every connection profile: its object path and its id.
    std::vector<std::pair<std::string, std::string>> Profiles() {
        std::vector<std::pair<std::string, std::string>> profiles;
        if (!bus_) return profiles;
        sd_bus_message* reply = nullptr;
        std::vector<std::string> paths;
        // The paths are copied and the reply released before ProfileId makes a blocking call for
        // each of them. A profile whose id cannot be read is left out.
        if (sd_bus_call_method(bus_, kService, kSettingsPath, kSettings, "ListConnections", nullptr, &reply, "") >= 0 &&
            sd_bus_message_enter_container(reply, 'a', "o") > 0) {
            const char* path = nullptr;
            while (sd_bus_message_read(reply, "o", &path) > 0) paths.emplace_back(path);
        }
        sd_bus_message_unref(reply);
        for (const std::string& path : paths)
            if (auto id = ProfileId(path)) profiles.emplace_back(path, *id);
        return profiles;
    }

    // connection.id of the profile at `path`, from its a{sa{sv}} settings.
    std::optional<std::string> ProfileId(const std::string& path) {
        sd_bus_message* m = nullptr;
        std::optional<std::string> id;
        if (sd_bus_call_method(bus_, kService, path.c_str(), kConnection, "GetSettings", nullptr, &m, "") < 0)
            return id;
        if (sd_bus_message_enter_container(m, 'a', "{sa{sv}}") > 0) {
            // The settings are a map of groups, each a map of keys to variants. Unwanted values
            // must be skipped, since a container can only be left once it is read to its end. For
            // the group "connection", a key "uuid" is skipped and "id" is taken. Both loops stop
            // at that point, and the unread rest goes with the message.
            while (!id && sd_bus_message_enter_container(m, 'e', "sa{sv}") > 0) {
                const char* group = nullptr;
                if (sd_bus_message_read(m, "s", &group) < 0) break;
                if (std::string_view(group) != "connection") {
                    sd_bus_message_skip(m, "a{sv}");
                } else if (sd_bus_message_enter_container(m, 'a', "{sv}") > 0) {
                    while (!id && sd_bus_message_enter_container(m, 'e', "sv") > 0) {
                        const char* key = nullptr;
                        const char* value = nullptr;
                        sd_bus_message_read(m, "s", &key);
                        // The variant must hold a string; one of another type fails the read and
                        // is skipped instead. Assigning to id copies the text out of the message.
                        if (key && std::string_view(key) == "id" && sd_bus_message_read(m, "v", "s", &value) > 0 &&
                            value)
                            id = value;
                        else sd_bus_message_skip(m, "v");
                        sd_bus_message_exit_container(m);
                    }
                    sd_bus_message_exit_container(m);
                }
                sd_bus_message_exit_container(m);
            }
        }
        sd_bus_message_unref(m);
        return id;
    }

    // Signals of our active connection: StateChanged(u state, u reason),
    // and the State property through PropertiesChanged.
    void Watch() {
        sd_bus_match_signal(bus_, &stateSlot_, kService, active_.c_str(), kActive, "StateChanged",
                            &NetworkManagerDialUp::OnStateChanged, this);
        // Changes of State are heard here as well as through StateChanged; OnState drops the one
        // that only repeats the last state.
        sd_bus_match_signal(bus_, &propertiesSlot_, nullptr, active_.c_str(), "org.freedesktop.DBus.Properties",
                            "PropertiesChanged", &NetworkManagerDialUp::OnPropertiesChanged, this);
        // Only VPN links send this signal; for others the match stays silent.
        sd_bus_match_signal(bus_, &vpnSlot_, kService, active_.c_str(), kVpn, "VpnStateChanged",
                            &NetworkManagerDialUp::OnVpnStateChanged, this);
        // The steps of the device the link comes up on: StateChanged(u new, u old, u reason).
        sd_bus_message* reply = nullptr;
        if (sd_bus_get_property(bus_, kService, active_.c_str(), kActive, "Devices", nullptr, &reply, "ao") >= 0 &&
            sd_bus_message_enter_container(reply, 'a', "o") > 0) {
            const char* device = nullptr;
            // Only the first device listed is watched. When none is listed yet, deviceSlot_ stays
            // null and no device steps are reported.
            if (sd_bus_message_read(reply, "o", &device) > 0 && device)
                sd_bus_match_signal(bus_, &deviceSlot_, kService, device, kDevice, "StateChanged",
                                    &NetworkManagerDialUp::OnDeviceStateChanged, this);
        }
        sd_bus_message_unref(reply);
    }

    static int OnDeviceStateChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        std::uint32_t state = 0;
        if (sd_bus_message_read(m, "u", &state) < 0) return 0;
        // Steps are not merged: the states 40, 50, 60 give ConnectingDevice twice and then
        // VerifyingUser. Other states say nothing.
        if (state == kDevicePrepare || state == kDeviceConfig)
            static_cast<NetworkManagerDialUp*>(self)->OnStep(DialEvent::ConnectingDevice);
        else if (state == kDeviceNeedAuth) static_cast<NetworkManagerDialUp*>(self)->OnStep(DialEvent::VerifyingUser);
        // Returning 0 lets sd-bus pass the message on to other handlers, such as those of the
        // agent.
        return 0;
    }

    static int OnVpnStateChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        std::uint32_t state = 0;
        if (sd_bus_message_read(m, "u", &state) < 0) return 0;
        if (state == kVpnConnect) static_cast<NetworkManagerDialUp*>(self)->OnStep(DialEvent::ConnectingDevice);
        else if (state == kVpnNeedAuth) static_cast<NetworkManagerDialUp*>(self)->OnStep(DialEvent::VerifyingUser);
        return 0;
    }

    // A step of a link still coming up; a device shared with other links says
    // nothing once ours is up or gone.
    void OnStep(DialEvent event) {
        if (!active_.empty() && !connected_) pending_.push_back({event, {}});
    }

    static int OnStateChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        std::uint32_t state = 0, reason = 0;
        if (sd_bus_message_read(m, "uu", &state, &reason) >= 0)
            static_cast<NetworkManagerDialUp*>(self)->OnState(state, reason);
        return 0;
    }

    static int OnPropertiesChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        const char* iface = nullptr;
        // The match covers the whole object, and a VPN link has properties on a second interface
        // too, so signals for other interfaces are turned away here.
        if (sd_bus_message_read(m, "s", &iface) < 0 || std::string_view(iface) != kActive) return 0;
        if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return 0;
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            std::uint32_t state = 0;
            // A deactivated state must not go on from here with reason 0: lastState_ would become
            // 4, the StateChanged signal with the real reason would be ignored as a repeat, and
            // the user would read the general text instead of, say, "Login failed".
            sd_bus_message_read(m, "s", &key);
            // The end of a link comes through StateChanged, which says why.
            if (key && std::string_view(key) == "State" && sd_bus_message_read(m, "v", "u", &state) > 0 &&
                state != ACTIVE_DEACTIVATED)
                static_cast<NetworkManagerDialUp*>(self)->OnState(state, 0);
            else sd_bus_message_skip(m, "v");
            sd_bus_message_exit_container(m);
        }
        return 0;
    }

    void OnState(std::uint32_t state, std::uint32_t reason) {
        // Signals that arrive after the end of the link find active_ empty and are ignored, as
        // their slots stay matched until the next HangUp.
        if (active_.empty() || state == lastState_) return;
        lastState_ = state;
        switch (state) {
        case ACTIVE_ACTIVATING:
            pending_.push_back({DialEvent::OpeningPort, {}});
            break;
        case ACTIVE_ACTIVATED:
            connected_ = true;
            pending_.push_back({DialEvent::Connected, {}});
            break;
        case ACTIVE_DEACTIVATED:
            // The same state is a loss or a failure depending on connected_, so it is read before
            // it is reset. States 1, 2, 4 give OpeningPort, Connected, Disconnected; states 1, 4
            // with reason 10 give OpeningPort and Failed with "Login failed".
            pending_.push_back(connected_ ? DialProgress{DialEvent::Disconnected, {}}
                                          : DialProgress{DialEvent::Failed, ReasonText(reason)});
            // Makes Holding false, so a later HangUp does not try to deactivate a path that is
            // gone.
            active_.clear();
            connected_ = false;
            break;
        default:
            break;
        }
    }

    sd_bus* bus_ = nullptr;
    sd_bus_slot* stateSlot_ = nullptr;
    sd_bus_slot* propertiesSlot_ = nullptr;
    sd_bus_slot* deviceSlot_ = nullptr;
    sd_bus_slot* vpnSlot_ = nullptr;
    std::string active_;  // the active connection we brought up
    std::uint32_t lastState_ = ACTIVE_UNKNOWN;
    // True only while active_ is not empty; the two are cleared together.
    bool connected_ = false;
    std::vector<DialProgress> pending_;
    DialSecretAgent agent_;  // while a dial with the entry's secrets comes up
};

}  // namespace

// Does not fail when the bus is out of reach; Present tells whether the service can be used.
std::unique_ptr<DialUpService> MakeNetworkManagerDialUp() { return std::make_unique<NetworkManagerDialUp>(); }

}  // namespace rorur
