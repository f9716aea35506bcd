// The module page: the form's request reaches the chart page unchanged and the chart page shows exactly
// that cast, in both service modes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "liuyao_ui/CoinShaker.h"
#include "liuyao_ui/HexagramViews.h"
#include "liuyao_ui/LiuYaoDetailPage.h"
#include "liuyao_ui/LiuYaoInputPanel.h"
#include "liuyao_ui/LiuYaoTabHost.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::liuyaoui;

namespace {

// Both the host and the directly built chart page get this fixed clock, so the chart's date and
// time can be compared for exact equality.
const cal::DateTime kNow{2024, 7, 10, 8, 5, 0};

// Service mode 0 makes the host open the chart as a route, while 1 makes it show the chart inside
// itself.
struct HostFixture : norvak::testing::TabHostContext {
    explicit HostFixture(int serviceMode) : TabHostContext(routes::liuyaoDetail, serviceMode, /*signedIn=*/true) {}
};

// ASSERT_TRUE needs a void function and returns only from this helper. After a failed wait the
// calling test runs on, so callers still assert the page pointer before using it.
void settle(const ui::ModuleTabHost& host) { ASSERT_TRUE(norvak::testing::waitTabHostSettled(host)); }

}  // namespace

TEST(LiuYaoTabHost, RegularModeOpensTheChartRouteWithTheRequest) {
    HostFixture f(0);
    LiuYaoTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    EXPECT_FALSE(host.compareMode());
    host.panel()->selectTab(1);
    // Index 0 is the top line and index 5 the bottom. From six yang lines, making the top one yin
    // gives 泽天夬; the moving bottom line then turns yin, which gives 泽风大过.
    host.panel()->toggleLine(0);    // 泽天夬 …
    host.panel()->toggleMoving(5);  // … moving at its bottom line
    host.panel()->submitLiuYaoInput();
    ASSERT_EQ(f.opened.size(), 1u);
    const auto args = DetailPageArgs::fromJson(f.opened[0]);
    EXPECT_EQ(args.isNavigated, std::optional<bool>(true));
    EXPECT_EQ(args.id, 0);
    EXPECT_EQ(args.index, 0);
    ASSERT_TRUE(args.result.has_value());
    EXPECT_EQ((*args.result)["type"], 2);
    EXPECT_TRUE(host.panel()->isVisible());  // the form stays, with its inputs
    EXPECT_FALSE(host.resultShown());
    EXPECT_EQ(host.panel()->selfSelectCaptionText(), QStringLiteral("泽天夬 之 泽风大过"));

    // The chart page built on that route shows exactly that cast.
    LiuYaoPageArgs pageArgs;
    pageArgs.isNavigated = true;
    // The page gets the JSON taken from the recorded route, not a request rebuilt here, so a field
    // lost on the way would show up in the checks below.
    pageArgs.castRequest = *args.result;
    LiuYaoDetailPage page(f.ctx, pageArgs, nullptr, [] { return kNow; });
    EXPECT_EQ(page.state().problem, "");
    EXPECT_EQ(page.chartBlock()->mainName(), QStringLiteral("泽天夬"));
    EXPECT_EQ(page.chartBlock()->changedName(), QStringLiteral("泽风大过"));
    EXPECT_EQ(page.state().chart.chartDateTime, kNow);
    EXPECT_EQ(page.state().chart.caseRecord.type, 2);
}

TEST(LiuYaoTabHost, ComparisonModeShowsTheChartInPlaceAndBack) {
    HostFixture f(1);
    LiuYaoTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    EXPECT_TRUE(host.compareMode());
    host.panel()->selectTab(2);
    auto* shaker = host.panel()->coinShaker();
    shaker->setManualTicks(true);
    // Throws run from the bottom line up, while yaoarr and dyaoarr start at the top. The first
    // throw, three true faces, is a moving yang and lands at index 5 as 1 and 1; the last, three
    // false, is a moving yin at index 0 as 0 and 1.
    for (const auto& faces : {CoinFaces{true, true, true}, CoinFaces{true, false, false}, CoinFaces{true, true, false},
                              CoinFaces{true, false, false}, CoinFaces{true, false, false}, CoinFaces{false, false, false}}) {
        shaker->setRoll([faces] { return faces; });
        host.panel()->tapCoins();
        // A throw lasts twenty ticks, and a tap during a running throw is ignored, so stopping
        // short would lose the next throw.
        for (int t = 0; t < 20; ++t) shaker->tick();
    }
    host.panel()->submitLiuYaoInput();
    settle(host);
    ASSERT_TRUE(host.resultShown());
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_TRUE(f.opened.empty());
    // This refers to the current page's state, so read it only before the recast below removes
    // that page.
    const auto& s = host.chartPage()->state();
    EXPECT_TRUE(s.chartShown);  // the chart region shows beside the locked parameters
    EXPECT_TRUE(host.chartPage()->resultArea()->isVisible());
    EXPECT_TRUE(host.chartPage()->panelLocked());
    EXPECT_EQ(s.chart.modeLabel, "模拟摇卦");
    EXPECT_EQ(s.chart.caseRecord.yaoarr, (std::vector<int>{0, 1, 1, 0, 1, 1}));
    EXPECT_EQ(s.chart.caseRecord.dyaoarr, (std::vector<int>{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(host.chartPage()->throwSlotText(0), QStringLiteral("老阳"));
    EXPECT_TRUE(host.recastButton()->isVisible());
    QDir().mkpath(QStringLiteral(LIUYAO_UI_SHOT_DIR));
    host.grab().save(QStringLiteral(LIUYAO_UI_SHOT_DIR "/tab_host_compare.png"));
    host.recastButton()->click();
    settle(host);
    EXPECT_FALSE(host.resultShown());
    EXPECT_EQ(host.chartPage(), nullptr);
    EXPECT_EQ(host.panel()->fields().coins.count(), 6);  // the throws are kept
    EXPECT_EQ(host.panel()->fields().tabIndex, 2);

    // A second cast builds a fresh chart page with the new request.
    host.panel()->selectTab(1);
    // No line is toggled on this tab, so the cast is six yang lines, 乾为天. The six kept throws must
    // not leak into it.
    host.panel()->submitLiuYaoInput();
    settle(host);
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_EQ(host.chartPage()->state().chart.modeLabel, "指定起卦");
    EXPECT_EQ(host.chartPage()->chartBlock()->mainName(), QStringLiteral("乾为天"));
}
