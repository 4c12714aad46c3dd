// The profile, the editor's file and the log are never written through a
// symbolic link planted at one of their names; a profile the user keeps
// elsewhere behind a link of their own is saved there.
#include <sys/stat.h>

#include "core/edit_file.h"
#include "core/status_log.h"

#include "settings_fixture.h"

namespace rorur::testing_settings {
namespace {

constexpr char kPrecious[] = "the user's own file\n";

class WrittenFilesTest : public SettingsIoTest {
protected:
    // A file outside the profile folder, and a link to it at `name` there.
    fs::path PlantLink(const char* name) {
        const fs::path target = elsewhere_ / "precious";
        test::WriteBytes(target, kPrecious);
        ::chmod(target.c_str(), 0644);
        fs::create_symlink(target, dir_ / name);
        return target;
    }
    static bool Untouched(const fs::path& target) { return ReadBytes(target) == kPrecious && ModeOf(target) == 0644u; }

    test::TempDir elsewhere_;
};

TEST_F(WrittenFilesTest, ProfileSaveRemovesALinkAtItsTemporaryName) {
    WriteIni("[GENERAL]\r\nFontSize=1\r\n");
    const fs::path target = PlantLink("Zavo.ini.bak.tmp");
    settings_.FontSize = 30;
    ASSERT_TRUE(Save(false));
    EXPECT_TRUE(Untouched(target));
    Load();
    EXPECT_EQ(settings_.FontSize, 30);
}

TEST_F(WrittenFilesTest, ProfileKeptElsewhereBehindTheUsersLinkIsSavedThere) {
    const fs::path kept = elsewhere_ / "Zavo.ini";
    test::WriteBytes(kept, "[GENERAL]\r\nFontSize=1\r\n");
    fs::create_symlink(kept, Ini());
    settings_.FontSize = 30;
    ASSERT_TRUE(Save(false));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Ini())));
    EXPECT_NE(ReadBytes(kept).find("FontSize=30"), std::string::npos);
    EXPECT_EQ(ModeOf(kept), 0600u);
    EXPECT_FALSE(fs::exists(BackupPath(Ini())));
}

TEST_F(WrittenFilesTest, ACopyLeftByACutSaveGoesBackBehindTheUsersLink) {
    const fs::path kept = elsewhere_ / "Zavo.ini";
    test::WriteBytes(kept, "[GENERAL]\r\nFontSize=1\r\n");  // damaged by the cut save
    fs::create_symlink(kept, Ini());
    test::WriteBytes(BackupPath(Ini()), "[GENERAL]\r\nFontSize=20\r\n");
    Load();
    EXPECT_EQ(settings_.FontSize, 20);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Ini())));
    EXPECT_EQ(ReadBytes(kept), "[GENERAL]\r\nFontSize=20\r\n");
    EXPECT_FALSE(fs::exists(BackupPath(Ini())));
}

TEST_F(WrittenFilesTest, EditorFileIsMadeAnewInPlaceOfALink) {
    const fs::path target = PlantLink("$zavo_edit.txt");
    ASSERT_TRUE(EditFileWrite(dir_ / "$zavo_edit.txt", u"text"));
    EXPECT_TRUE(Untouched(target));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir_ / "$zavo_edit.txt")));
    EXPECT_EQ(ModeOf(dir_ / "$zavo_edit.txt"), 0600u);
    EXPECT_EQ(ReadBytes(dir_ / "$zavo_edit.txt"), "text");
}

TEST_F(WrittenFilesTest, LogIsNotWrittenThroughALink) {
    const fs::path target = PlantLink("Zavo.log");
    const StatusLog log([](StatusPart, std::u16string_view) {}, dir_ / "Zavo.log");
    EXPECT_FALSE(log.LogLine(u"+OK secret"));
    EXPECT_TRUE(Untouched(target));
}

}  // namespace
}  // namespace rorur::testing_settings
