#include "net/dialup_secret_agent.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "text/utf8.h"

namespace rorur {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kAgentManagerPath = "/org/freedesktop/NetworkManager/AgentManager";
constexpr const char* kAgentManager = "org.freedesktop.NetworkManager.AgentManager";
constexpr const char* kAgentPath = "/org/freedesktop/NetworkManager/SecretAgent";
constexpr const char* kAgent = "org.freedesktop.NetworkManager.SecretAgent";
constexpr const char* kNoSecrets = "org.freedesktop.NetworkManager.SecretAgent.NoSecrets";
constexpr const char* kPermissionDenied = "org.freedesktop.NetworkManager.SecretAgent.PermissionDenied";
constexpr const char* kVpnSetting = "vpn";
// NMSecretAgentGetSecretsFlags: the secrets NetworkManager had were refused
// and it wants others; ours are the same, so the desktop's agent may ask.
constexpr std::uint32_t kRequestNew = 0x2;

// Where a setting keeps the user name and the password of a link.
struct SecretKeys {
    const char* setting;
    const char* user;
    const char* password;
};
constexpr SecretKeys kSecretKeys[] = {
    {"gsm", "username", "password"},    {"cdma", "username", "password"},       {"pppoe", "username", "password"},
    {"802-1x", "identity", "password"}, {kVpnSetting, "user-name", "password"},  // the password inside vpn.secrets
};

const SecretKeys* KeysOf(std::string_view setting) {
    for (const SecretKeys& keys : kSecretKeys)
        if (setting == keys.setting) return &keys;
    return nullptr;
}

void Wipe(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

// NetworkManager's methods to its agents; it is the only caller answered,
// which Answer checks, so the bus's own same-user rule is not needed.
const sd_bus_vtable kAgentVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetSecrets", "a{sa{sv}}osasu", "a{sa{sv}}", &DialSecretAgent::OnGetSecrets,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CancelGetSecrets", "os", "", &DialSecretAgent::OnNothingToDo, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SaveSecrets", "a{sa{sv}}o", "", &DialSecretAgent::OnNothingToDo, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("DeleteSecrets", "a{sa{sv}}o", "", &DialSecretAgent::OnNothingToDo, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

bool DialSecretAgent::Start(sd_bus* bus, const std::string& profilePath, const DialCredentials& credentials) {
    Stop();
    if (!bus) return false;
    sd_bus_message* reply = nullptr;
    const char* owner = nullptr;
    const bool found = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "GetNameOwner", nullptr, &reply, "s", kService) >= 0 &&
                       sd_bus_message_read(reply, "s", &owner) >= 0 && owner;
    if (found) manager_ = owner;
    sd_bus_message_unref(reply);
    if (!found || sd_bus_add_object_vtable(bus, &object_, kAgentPath, kAgent, kAgentVtable, this) < 0) {
        object_ = nullptr;
        return false;
    }
    // One identifier per process: NetworkManager refuses a second agent of
    // the same user under a name already taken.
    const std::string identifier = "rorur-dialup-" + std::to_string(getpid());
    if (sd_bus_call_method(bus, kService, kAgentManagerPath, kAgentManager, "Register", nullptr, nullptr, "s",
                           identifier.c_str()) < 0) {
        object_ = sd_bus_slot_unref(object_);
        return false;
    }
    bus_ = bus;
    profile_ = profilePath;
    user_ = Utf16ToUtf8(credentials.user);
    password_ = Utf16ToUtf8(credentials.password);
    return true;
}

void DialSecretAgent::Stop() {
    if (!object_) return;
    sd_bus_call_method(bus_, kService, kAgentManagerPath, kAgentManager, "Unregister", nullptr, nullptr, "");
    object_ = sd_bus_slot_unref(object_);
    bus_ = nullptr;
    Wipe(user_);
    Wipe(password_);
    profile_.clear();
    manager_.clear();
}

int DialSecretAgent::OnGetSecrets(sd_bus_message* m, void* self, sd_bus_error*) {
    return static_cast<DialSecretAgent*>(self)->Answer(m);
}

int DialSecretAgent::OnNothingToDo(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "");
}

int DialSecretAgent::Answer(sd_bus_message* m) {
    const char* sender = sd_bus_message_get_sender(m);
    if (!sender || manager_ != sender)
        return sd_bus_reply_method_errorf(m, kPermissionDenied, "Only NetworkManager is answered");
    const char* path = nullptr;
    const char* setting = nullptr;
    std::uint32_t flags = 0;
    if (sd_bus_message_skip(m, "a{sa{sv}}") < 0 || sd_bus_message_read(m, "os", &path, &setting) < 0 ||
        sd_bus_message_skip(m, "as") < 0 || sd_bus_message_read(m, "u", &flags) < 0)
        return sd_bus_reply_method_errorf(m, kNoSecrets, "Malformed request");
    const SecretKeys* keys = KeysOf(setting);
    if (profile_ != path || !keys || password_.empty() || (flags & kRequestNew))
        return sd_bus_reply_method_errorf(m, kNoSecrets, "No secrets for this connection");

    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "{sa{sv}}");
    if (r >= 0) r = sd_bus_message_open_container(reply, 'e', "sa{sv}");
    if (r >= 0) r = sd_bus_message_append(reply, "s", setting);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r >= 0 && !user_.empty()) r = sd_bus_message_append(reply, "{sv}", keys->user, "s", user_.c_str());
    if (r >= 0 && std::string_view(setting) == kVpnSetting)
        r = sd_bus_message_append(reply, "{sv}", "secrets", "a{ss}", 1, keys->password, password_.c_str());
    else if (r >= 0) r = sd_bus_message_append(reply, "{sv}", keys->password, "s", password_.c_str());
    for (int level = 0; level < 3 && r >= 0; ++level) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    if (r < 0) return sd_bus_reply_method_errorf(m, kNoSecrets, "The secrets could not be sent");
    return 1;
}

}  // namespace rorur
