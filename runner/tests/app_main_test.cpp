// The App library as the runner uses it: through `appMain` alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "MainWindow.h"
#include "QtPlatform.h"
#include "app/AppMain.h"
#include "EventWait.h"

TEST(AppMain, OpensTheWindowAndTheFirstRoute) {
    QTemporaryDir dir;
    auto window = std::make_unique<norvak::MainWindow>();
    norvak::QtPlatform platform(window.get(), dir.filePath("preferences.json"));
    norvak::appMain(platform.services(), window->hostView());
    // Ends when the window shows; the limit only ends a start that hangs, whatever the machine's load.
    QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
    while (!window->isVisible() && !deadline.hasExpired()) QTest::qWait(10);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(1280, 768));
    EXPECT_EQ(window->minimumSize(), QSize(1280, 768));
    // The first page follows once the keyring has answered (or failed to), without holding the window.
    QStackedWidget* router = nullptr;
    while (!(router = window->findChild<QStackedWidget*>("AppRouter")) && !deadline.hasExpired()) QTest::qWait(10);
    ASSERT_TRUE(router);
    ASSERT_TRUE(router->currentWidget());
    // A first start asks for consent before anything else.
    EXPECT_EQ(router->currentWidget()->property("route").toString(), "/init");
    window.reset();  // the App's pages go before the services they borrow
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
