// The programs the windows start get no secret from Rorur's environment, and
// the file handed to the viewer is its own.
#include "ui/child_process.h"

#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

#include "store/safe_file.h"

#include "core/child_environment.h"

#include "ui/ui_test_util.h"
#include "ui/view_window.h"

namespace rorur {
namespace {

using testing_support::ScratchFolder;

class ChildProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv(kPasswordVariable, "hunter2", 1);
        ::setenv(kPasswordKeyVariable, "scramble", 1);
    }
    void TearDown() override {
        ::unsetenv(kPasswordVariable);
        ::unsetenv(kPasswordKeyVariable);
    }
    // The environment the child wrote to `file` (renamed there once complete).
    static std::string EnvironmentOf(const std::filesystem::path& file) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file); }, 10000));
        std::string bytes;
        FileReadAll(file, bytes);
        return bytes;
    }

    ScratchFolder folder{"rorur-child-process"};
};

TEST_F(ChildProcessTest, ProgramStartedDetachedGetsNoSecret) {
    const std::filesystem::path out = folder.path / "env";
    const QString script = QStringLiteral("env > %1.part && mv %1.part %1").arg(QString::fromStdString(out.string()));
    ASSERT_TRUE(ProgramStartDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}));
    const std::string environment = EnvironmentOf(out);
    EXPECT_NE(environment.find("PATH="), std::string::npos);
    EXPECT_EQ(environment.find("RORUR_PASSWORD"), std::string::npos);
}

TEST_F(ChildProcessTest, ExternalViewerGetsNoSecret) {
    AppState app;
    app.dataFolder = folder.path;
    app.settings.ViewApp = u"/bin/sh";
    app.settings.ViewAppCmdLine = u"-c \"env > '%1.part' && mv '%1.part' '%1.env'\"";  // the name holds a $
    MailItem item;
    item.Subject = u"hello";
    item.Body = u"text";
    ASSERT_TRUE(ViewExternalRun(app, item));
    std::filesystem::path out = ViewExternalPath(app);
    out += ".env";
    EXPECT_EQ(EnvironmentOf(out).find("RORUR_PASSWORD"), std::string::npos);
}

// The viewer's file is the program's own: a link planted at its name is
// removed, never written through, and the file holds mail: user only.
TEST_F(ChildProcessTest, ExternalViewerFileIsMadeAnewAndPrivate) {
    AppState app;
    app.dataFolder = folder.path;
    app.settings.ViewApp = u"/bin/true";
    const std::filesystem::path precious = folder.path / "precious";
    {
        DurableWriter file;
        ASSERT_TRUE(file.Open(precious, WriteOpen::Replace) && file.Write("mine") && file.Commit());
    }
    std::filesystem::create_symlink(precious, ViewExternalPath(app));
    MailItem item;
    item.Body = u"text";
    ASSERT_TRUE(ViewExternalRun(app, item));
    std::string bytes;
    ASSERT_TRUE(FileReadAll(precious, bytes));
    EXPECT_EQ(bytes, "mine");
    const auto status = std::filesystem::symlink_status(ViewExternalPath(app));
    EXPECT_EQ(status.type(), std::filesystem::file_type::regular);
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace rorur
