#include "ui/main_window.h"

#include <QTest>

#include <gtest/gtest.h>

namespace rorur {
namespace {

TEST(MainWindow, OpensWithItsTitle) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rorur"));
}

}  // namespace
}  // namespace rorur
