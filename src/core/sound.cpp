/*
 * Turns a sound occasion into a request and plays it through one libcanberra context that is
 * opened on first use and then kept. SoundRequestFor fills in both the file and the theme event;
 * Play prefers the file and takes the event when the file name is empty. Play does not fall back
 * from the file to the event when the file fails, so a false return leaves the next step to its
 * caller.
 */
#include "core/sound.h"

#include <canberra.h>

#include "text/codepage.h"

namespace rorur {
namespace {

class CanberraPlayer : public SoundPlayer {
public:
    explicit CanberraPlayer(std::string applicationId) : applicationId_(std::move(applicationId)) {}
    ~CanberraPlayer() override {
        if (context_) ca_context_destroy(context_);
    }
    CanberraPlayer(const CanberraPlayer&) = delete;
    CanberraPlayer& operator=(const CanberraPlayer&) = delete;

    bool Play(const SoundRequest& request) override {
        if (!Open()) return false;
        ca_proplist* props = nullptr;
        if (ca_proplist_create(&props) != CA_SUCCESS) return false;
        if (!request.file.empty()) {
            ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, request.file.c_str());
            // A named file can be replaced on disk under the same name, so it is not kept in the
            // sound system's cache; theme events are.
            ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
        } else {
            ca_proplist_sets(props, CA_PROP_EVENT_ID, request.eventId.c_str());
            ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "permanent");
        }
        ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, request.description.c_str());
        const int result = ca_context_play_full(context_, kSoundId, props, nullptr, nullptr);
        ca_proplist_destroy(props);
        return result == CA_SUCCESS;
    }

private:
    static constexpr uint32_t kSoundId = 1;

    bool Open() {
        if (context_) return true;
        // One failed attempt to create the context is final for this player, so later sounds
        // return false without another try.
        if (failed_) return false;
        if (ca_context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            failed_ = true;
            return false;
        }
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Rorur", CA_PROP_APPLICATION_ID,
                                applicationId_.c_str(), CA_PROP_APPLICATION_ICON_NAME, applicationId_.c_str(), nullptr);
        return true;
    }

    std::string applicationId_;
    ca_context* context_ = nullptr;
    bool failed_ = false;
};

}  // namespace

SoundRequest SoundRequestFor(SoundEvent event, std::u16string_view file) {
    SoundRequest request;
    // An empty setting leaves the file empty, which is what makes Play use eventId.
    request.file = StrToNarrow(file);
    switch (event) {
    case SoundEvent::NewMail:
        request.eventId = "message-new-email";
        request.description = "New mail";
        break;
    case SoundEvent::RunEnd:
        request.eventId = "complete";
        request.description = "Update finished";
        break;
    }
    return request;
}

std::unique_ptr<SoundPlayer> MakeCanberraPlayer(std::string_view applicationId) {
    return std::make_unique<CanberraPlayer>(std::string(applicationId));
}

}  // namespace rorur
