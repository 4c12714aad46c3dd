/*
 * Checks how the program folder is chosen, created and given on the command line, and how the data
 * folder is worked out from it. The fixture gives each test a temporary root and a map in place of
 * the environment, so the search does not depend on the variables of the user who runs the tests.
 * A test changes the map or the FolderInputs between calls and expects the next ProgramFolderFind
 * to see the change.
 */
#include "core/folders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "store/store_test_util.h"

namespace rorur {
namespace {

namespace fs = std::filesystem;

class FoldersTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "bin");
        in_.executableFolder = root_ / "bin";
        // The returned pointer belongs to the map entry and is good only until that entry changes.
        // A name not in the map gives nullptr, as getenv does, while an empty entry gives "", so
        // both cases can be tested.
        in_.getenv = [this](const char* name) -> const char* {
            auto it = env_.find(name);
            return it == env_.end() ? nullptr : it->second.c_str();
        };
    }
    test::TempDir temp_;
    // Bound to temp_, so temp_ has to be declared first: members are initialised in the order of
    // their declaration.
    const fs::path& root_ = temp_.path();
    std::map<std::string, std::string> env_;
    FolderInputs in_;
};

// Each step adds a stronger source and leaves the weaker ones in place, so a changed answer proves
// the order and not just that the source is read.
TEST_F(FoldersTest, ProgramFolderRulesInOrder) {
    env_["HOME"] = (root_ / "home").string();
    EXPECT_EQ(ProgramFolderFind(in_), root_ / "home" / ".config" / "rorur");
    env_["XDG_CONFIG_HOME"] = "relative/ignored";
    EXPECT_EQ(ProgramFolderFind(in_), root_ / "home" / ".config" / "rorur");
    env_["XDG_CONFIG_HOME"] = (root_ / "xdg").string();
    EXPECT_EQ(ProgramFolderFind(in_), root_ / "xdg" / "rorur");
    std::ofstream(root_ / "bin" / "Zavo.ini") << "";
    EXPECT_EQ(ProgramFolderFind(in_), root_ / "bin") << "portable profile beside the program";
    env_["RORUR_HOME"] = "";
    EXPECT_EQ(ProgramFolderFind(in_), root_ / "bin") << "an empty variable counts as unset";
    env_["RORUR_HOME"] = (root_ / "rh").string();
    EXPECT_EQ(ProgramFolderFind(in_), root_ / "rh");
    in_.profileDir = root_ / "opt";
    EXPECT_EQ(ProgramFolderFind(in_), root_ / "opt");
}

TEST_F(FoldersTest, PortableNeedsAFileNotAFolder) {
    env_["HOME"] = (root_ / "home").string();
    // A folder with the profile's name must not make the program portable, so the search goes on
    // to HOME.
    fs::create_directories(root_ / "bin" / "Zavo.ini");
    EXPECT_EQ(ProgramFolderFind(in_), root_ / "home" / ".config" / "rorur");
}

TEST_F(FoldersTest, NothingToGoOn) {
    in_.executableFolder.clear();
    EXPECT_EQ(ProgramFolderFind(in_), fs::path());
    EXPECT_FALSE(ProgramFolderPrepare(fs::path()));
}

TEST_F(FoldersTest, PrepareCreatesPrivateFolder) {
    fs::path folder = root_ / "a" / "b" / "rorur";
    ASSERT_TRUE(ProgramFolderPrepare(folder));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must give the owner full access and nobody
    // else any.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(ProgramFolderPrepare(folder)) << "an existing folder is fine";
    std::ofstream(root_ / "file") << "x";
    EXPECT_FALSE(ProgramFolderPrepare(root_ / "file"));
}

TEST(ProfileDirArgument, BothForms) {
    EXPECT_EQ(ProfileDirArgument({"rorur", "--profile-dir", "/p"}), fs::path("/p"));
    EXPECT_EQ(ProfileDirArgument({"rorur", "--profile-dir=/q", "x"}), fs::path("/q"));
    EXPECT_EQ(ProfileDirArgument({"rorur", "--profile-dir"}), std::nullopt);
    EXPECT_EQ(ProfileDirArgument({"rorur", "--profile-dir="}), std::nullopt);
    EXPECT_EQ(ProfileDirArgument({"rorur", "mailto:a@b"}), std::nullopt);
}

TEST(DataFolder, FromDataFileDir) {
    EXPECT_EQ(DataFileDirNormalize(u""), u"");
    EXPECT_EQ(DataFileDirNormalize(u"/data"), u"/data/");
    EXPECT_EQ(DataFileDirNormalize(u"/data/"), u"/data/");
    // A backslash at the end counts as a separator too, so no slash is added.
    EXPECT_EQ(DataFileDirNormalize(u"\\Storage\\"), u"\\Storage\\");
    EXPECT_EQ(DataFolderFind(u"", "/prog"), fs::path("/prog"));
    EXPECT_EQ(DataFolderFind(u"/data/", "/prog"), fs::path("/data/"));
    // A relative folder is taken from the program folder, while the absolute one above replaces
    // it.
    EXPECT_EQ(DataFolderFind(u"mail/", "/prog"), fs::path("/prog/mail/"));
}

}  // namespace
}  // namespace rorur
