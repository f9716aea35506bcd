// The module page: the form's request reaches the chart page unchanged, in both service modes, and the
// sign-in prompt when no one is signed in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "liuren_ui/LiuRenChartBody.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "liuren_ui/LiuRenTabHost.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::liurenui;

namespace {

const cal::DateTime kNow{2024, 7, 10, 8, 5, 0};

struct HostFixture : norvak::testing::TabHostContext {
    explicit HostFixture(int serviceMode, bool signedIn = true)
        : TabHostContext(routes::liurenDetail, serviceMode, signedIn) {}
};

void settle(int ms) { QTest::qWait(ms); }
void settle(const ui::ModuleTabHost& host) { ASSERT_TRUE(norvak::testing::waitTabHostSettled(host)); }

}  // namespace

TEST(LiuRenTabHost, RegularModeOpensTheChartRouteWithTheRequest) {
    for (int mode : {0, 2}) {  // any mode other than 1 is the regular one
        HostFixture f(mode);
        LiuRenTabHost host(f.ctx, nullptr, [] { return kNow; });
        host.resize(1280, 768);
        host.show();
        EXPECT_FALSE(host.compareMode());
        host.panel()->selectLiuRenTab(1);
        host.panel()->onLiuRenPillarConfirmed(2, 0, 0);  // 甲子日, hour 甲子
        host.panel()->setLiuRenNianMing1Selected(true);
        host.panel()->submitLiuRenInput();
        ASSERT_EQ(f.opened.size(), 1u);
        const auto args = DetailPageArgs::fromJson(f.opened[0]);
        EXPECT_EQ(args.isNavigated, std::optional<bool>(true));
        EXPECT_EQ(args.id, 0);
        EXPECT_EQ(args.index, 0);
        ASSERT_TRUE(args.result.has_value());
        EXPECT_EQ(*args.result, host.panel()->buildLiuRenCastRequest());
        EXPECT_TRUE(host.panel()->isVisible());  // the form stays
        EXPECT_FALSE(host.resultShown());

        // The chart page built from that request shows that cast: the pillars and the querent picked.
        LiuRenPageArgs pageArgs;
        pageArgs.isNavigated = true;
        pageArgs.castRequest = *args.result;
        LiuRenDetailPage page(f.ctx, pageArgs, nullptr, [] { return kNow; });
        const auto& chart = page.state().chart;
        EXPECT_EQ(chart.castTypeLabel, "指定干支");
        EXPECT_EQ(chart.pillarList[1], "辰");
        EXPECT_EQ(chart.pillarList[3], "未");
        EXPECT_EQ(chart.pillarList[4] + chart.pillarList[5], "甲子");
        EXPECT_EQ(chart.pillarList[7], "子");
        EXPECT_EQ(chart.monthGeneralIndex, 7);
        EXPECT_EQ(chart.nianMingRow1[0], "男");
        EXPECT_EQ(chart.nianMingRow1[1], "午");  // 1990 庚午: born in a 午 year
    }
}

TEST(LiuRenTabHost, ComparisonModeSwapsInPlaceAndBack) {
    HostFixture f(1);
    LiuRenTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    EXPECT_TRUE(host.compareMode());
    host.panel()->selectLiuRenTab(2);
    host.panel()->setDieSource([] { return 6; });
    host.panel()->drawLiuRenNumber();
    host.panel()->setLiuRenShehai(2);
    host.panel()->submitLiuRenInput();
    settle(host);
    ASSERT_TRUE(host.resultShown());
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_EQ(host.chartPage()->state().chart.castTypeLabel, "活时起课 巳时");
    EXPECT_EQ(host.chartPage()->state().chart.shehai, 2);
    EXPECT_EQ(host.chartPage()->state().castDate, kNow);
    EXPECT_TRUE(host.recastButton()->isVisible());
    EXPECT_TRUE(f.opened.empty());
    QDir().mkpath(QStringLiteral(LIUREN_UI_SHOT_DIR));
    host.grab().save(QStringLiteral(LIUREN_UI_SHOT_DIR "/tab_host_compare.png"));
    host.recastButton()->click();
    settle(host);
    EXPECT_FALSE(host.resultShown());
    EXPECT_FALSE(host.recastButton()->isVisible());
    EXPECT_EQ(host.chartPage(), nullptr);
    EXPECT_EQ(host.panel()->fields().numberText, "6");  // entries kept
    EXPECT_EQ(host.panel()->fields().tabIndex, 2);

    // A second cast builds a fresh chart page with the new request.
    host.panel()->selectLiuRenTab(0);
    host.panel()->submitLiuRenInput();
    settle(host);
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_EQ(host.chartPage()->state().chart.castTypeLabel, "正时起课");
}

// 对比模式 in the smallest window, with both 卦主 lines above the plate: the chart's outer rows (雀合勾龙
// over it, 后阴玄常 under it) are not squeezed away, and the link under the plate can be scrolled to.
TEST(LiuRenTabHost, InComparisonModeTheWholeChartCanBeSeenInTheSmallestWindow) {
    HostFixture f(1);
    // The module page's share of a 1280 × 768 window, under the tabs; a page inside the window cannot
    // grow past it, as a window of its own would.
    QWidget window;
    window.resize(1280, 768);
    auto* hostPtr = new LiuRenTabHost(f.ctx, nullptr, [] { return kNow; }, &window);
    LiuRenTabHost& host = *hostPtr;
    host.setGeometry(0, 52, 1280, 716);
    window.show();
    host.panel()->setLiuRenNianMing1Selected(true);
    host.panel()->setLiuRenNianMing2Selected(true);
    host.panel()->submitLiuRenInput();
    settle(host);
    LiuRenDetailPage* page = host.chartPage();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->state().chart.nianMingRow1[0].empty());
    ASSERT_FALSE(page->state().chart.nianMingRow2[0].empty());
    EXPECT_TRUE(norvak::testing::wholeOnceScrolledTo(page->chartBody(), &window));
    EXPECT_TRUE(norvak::testing::wholeOnceScrolledTo(page->findChild<QWidget*>(QStringLiteral("zhiZhiLink")), &window));
    QDir().mkpath(QStringLiteral(LIUREN_UI_SHOT_DIR));
    window.grab().save(QStringLiteral(LIUREN_UI_SHOT_DIR "/tab_host_compare_querents.png"));
}

TEST(LiuRenTabHost, SignedOutShowsTheSignInPrompt) {
    HostFixture f(1, false);
    LiuRenTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    host.panel()->submitLiuRenInput();
    settle(100);
    EXPECT_FALSE(host.resultShown());
    auto* dialog = ui::overlayHost(&host)->findChild<ui::ModalDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->action(QStringLiteral("去登录")), nullptr);
}

TEST(LiuRenTabHost, StartsWithTheFormAndPopsTheRouteOnTop) {
    HostFixture f(1);
    LiuRenTabHost host(f.ctx, nullptr, [] { return kNow; });
    EXPECT_FALSE(host.resultShown());
    EXPECT_TRUE(host.result().empty());
    f.router.pushNamed(QString::fromLatin1(routes::liurenDetail));
    f.router.pushNamed(QString::fromLatin1(routes::liurenDetail));
    ASSERT_EQ(f.router.depth(), 2);
    EXPECT_TRUE(ui::popCurrentRoute(f.ctx));
    EXPECT_EQ(f.router.depth(), 1);
    EXPECT_FALSE(ui::popCurrentRoute(f.ctx));  // the first page stays
}
