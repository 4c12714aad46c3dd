// The program's sounds: the file a setting names, else the desktop sound
// theme's event for the occasion, played by libcanberra without waiting.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace rorur {

enum class SoundEvent {
    NewMail,  // new mail arrived (NewMailSound, NewMailSoundFile)
    RunEnd,   // an update run ended (ExecEndSound, ExecEndSoundFile)
};

// What is handed to the sound system: a file, or the theme's event id.
struct SoundRequest {
    std::string file;     // local code page path; empty: play eventId
    std::string eventId;  // sound theme name ("message-new-email", "complete")
    std::string description;
};

SoundRequest SoundRequestFor(SoundEvent event, std::u16string_view file);

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts the sound and returns at once; false when it cannot be played
    // (no sound system, no such file or event), so that the caller beeps.
    virtual bool Play(const SoundRequest& request) = 0;
};

// libcanberra's player; its context is opened on the first sound.
std::unique_ptr<SoundPlayer> MakeCanberraPlayer(std::string_view applicationId);

}  // namespace rorur
