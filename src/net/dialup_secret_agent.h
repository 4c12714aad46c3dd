// The secret agent that hands a dial's user name and password to
// NetworkManager. It is registered with NetworkManager's AgentManager for the
// time of one activation, and answers GetSecrets only for the connection
// profile being dialled and only to NetworkManager itself: any other request
// gets NoSecrets, so NetworkManager asks its next agent (the desktop's).
#pragma once

#include <string>

#include <systemd/sd-bus.h>

#include "net/dialup_service.h"

namespace rorur {

class DialSecretAgent {
public:
    DialSecretAgent() = default;
    ~DialSecretAgent() { Stop(); }
    DialSecretAgent(const DialSecretAgent&) = delete;
    DialSecretAgent& operator=(const DialSecretAgent&) = delete;

    // Exports the agent on `bus` and registers it for the profile at
    // `profilePath`; false (nothing registered) when NetworkManager refused.
    bool Start(sd_bus* bus, const std::string& profilePath, const DialCredentials& credentials);
    // Unregisters and forgets the secrets.
    void Stop();
    bool Registered() const { return object_ != nullptr; }

    // The agent's methods, as the bus calls them.
    static int OnGetSecrets(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnNothingToDo(sd_bus_message* m, void* self, sd_bus_error* error);

private:
    int Answer(sd_bus_message* m);

    sd_bus* bus_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    std::string manager_;  // NetworkManager's unique bus name, the one caller answered
    std::string profile_;
    std::string user_;
    std::string password_;
};

}  // namespace rorur
