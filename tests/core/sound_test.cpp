#include "core/sound.h"

#include <gtest/gtest.h>

namespace rorur {
namespace {

TEST(Sound, AFileWinsOverTheThemeEvent) {
    const SoundRequest file = SoundRequestFor(SoundEvent::NewMail, u"/home/joe/ding.wav");
    EXPECT_EQ(file.file, "/home/joe/ding.wav");
    const SoundRequest mail = SoundRequestFor(SoundEvent::NewMail, u"");
    EXPECT_TRUE(mail.file.empty());
    EXPECT_EQ(mail.eventId, "message-new-email");
    EXPECT_EQ(SoundRequestFor(SoundEvent::RunEnd, u"").eventId, "complete");
}

// libcanberra itself: a file that is not there is refused (so the cycle
// beeps) and nothing waits for a sound device that this machine may lack.
TEST(Sound, CanberraRefusesAMissingFileWithoutHanging) {
    auto player = MakeCanberraPlayer("org.rorur.Rorur");
    SoundRequest request = SoundRequestFor(SoundEvent::NewMail, u"/nonexistent/rorur-test.wav");
    EXPECT_FALSE(player->Play(request));
    EXPECT_FALSE(player->Play(request));  // and again with the context already open
}

}  // namespace
}  // namespace rorur
