// One press, one effect on the real display: a double click on 排盘 opens one chart page and nothing on
// it, and the keys typed round a chart page never reach its covered panel.
#include <QLineEdit>

#include "DisplayFixture.h"
#include "liuren_ui/LiuRenDetailPage.h"

using namespace norvak;
using namespace norvak::display;

namespace {

ui::Overlay* openLayer(QWidget* window) {
    for (auto* layer : window->findChildren<ui::Overlay*>())
        if (layer->isVisible()) return layer;
    return nullptr;
}

liurenui::LiuRenDetailPage* shownLiuRen(DisplayApp& app) {
    for (auto* p : app.window->findChildren<liurenui::LiuRenDetailPage*>())
        if (p->isVisibleTo(app.window.get())) return p;
    return nullptr;
}

// 六壬, cast: from 占问 the user types and tabs round the page; the focus never stops in the covered 活时,
// the digits land nowhere in it, and the next 立即起课 is still a cast by the clock. Uncovered by 重置, the
// field is in reach of Tab again. In both service modes.
TEST(DisplayPanels, TabFromTheNotesNeverReachesTheCoveredLiveHour) {
    for (int serviceMode : {0, 1}) {
        SCOPED_TRACE(serviceMode);
        DisplayApp app(Look{{1280, 768}, false}, serviceMode);
        ASSERT_TRUE(app.signIn());
        app.openEntry(2);
        liurenui::LiuRenDetailPage* page = shownLiuRen(app);
        ASSERT_TRUE(page);
        app.click(app.visibleButton(kCastNow));
        ASSERT_TRUE(page->panelLocked());
        QLineEdit* live = page->liveHourField();
        app.click(app.scrolledTo(page->questionField()));
        ASSERT_EQ(app.window->focusWidget(), page->questionField());
        for (char typed : {'q', 'j', '3', '3', '3', '3'}) {
            QTest::keyClick(app.window->windowHandle(), typed);
            QTest::keyClick(app.window->windowHandle(), Qt::Key_Tab);
            settle(2);
            EXPECT_NE(app.window->focusWidget(), live) << "Tab reached the covered 活时";
        }
        EXPECT_EQ(live->text(), QString());
        app.check(QStringLiteral("covered-live-hour"));
        app.click(app.visibleButton(kCastNow));
        EXPECT_EQ(page->state().chart.castTypeLabel, "正时起课");

        app.click(app.visibleButton(QStringLiteral("resetButton")));
        ASSERT_FALSE(page->panelLocked());
        app.click(app.scrolledTo(page->questionField()));
        bool reached = false;
        for (int i = 0; i < 12 && !reached; ++i) {
            QTest::keyClick(app.window->windowHandle(), Qt::Key_Tab);
            settle(1);
            reached = app.window->focusWidget() == live;
        }
        EXPECT_TRUE(reached) << "the uncovered 活时 is out of Tab's reach";
    }
}

// 模块, 梅花 and 六爻: a double click on 排盘, as one quick gesture or two clicks 100 ms apart (the second
// landing on the page that slides in), opens the chart page once and nothing on it; one ← shows the form.
TEST(DisplayRoutes, ADoubleClickOnSubmitThenOneBackShowsTheForm) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    app.openEntry(6);
    const QStringList tabs = app.library()->tabLabels();
    for (const QString& method : {QStringLiteral("梅花"), QStringLiteral("六爻")}) {
        ASSERT_TRUE(tabs.contains(method)) << method.toStdString();
        app.openTab(int(tabs.indexOf(method)));
        for (int gapMs : {0, 100}) {
            SCOPED_TRACE(method.toStdString() + " " + std::to_string(gapMs));
            const QStringList stack = app.router().routeStack();
            QWidget* submit = app.scrolledTo(app.visibleButton(QStringLiteral("submitInput")));
            ASSERT_TRUE(submit);
            const QPoint at = submit->mapTo(app.window.get(), submit->rect().center());
            if (gapMs == 0) {
                QTest::mouseDClick(app.window->windowHandle(), Qt::LeftButton, {}, at);
            } else {
                QTest::mouseClick(app.window->windowHandle(), Qt::LeftButton, {}, at);
                QTest::qWait(gapMs);
                QTest::mouseClick(app.window->windowHandle(), Qt::LeftButton, {}, at);
            }
            app.settleRoute();
            EXPECT_EQ(app.router().routeStack().size(), stack.size() + 1);
            EXPECT_EQ(openLayer(app.window.get()), nullptr) << "the second click opened something on the chart page";
            app.check(QStringLiteral("double-click-") + method);
            app.back();
            EXPECT_EQ(app.router().routeStack(), stack);
            ASSERT_TRUE(app.home());
            EXPECT_TRUE(app.visibleButton(QStringLiteral("submitInput"))) << "the form is not shown";
        }
    }
}

}  // namespace
