// The module page: the form's request reaches the chart page, which shows that cast, in both service
// modes; the registered route reads the same request.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "jinkoujue_ui/JinKouJueDetailPage.h"
#include "jinkoujue_ui/JinKouJueInputPanel.h"
#include "jinkoujue_ui/JinKouJueModule.h"
#include "jinkoujue_ui/JinKouJueTabHost.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::jinkouui;

namespace {

// 10 July 2024 08:05: 甲辰年 辛未月 乙亥日 庚辰时.
const cal::DateTime kNow{2024, 7, 10, 8, 5, 0};

struct HostFixture : norvak::testing::TabHostContext {
    explicit HostFixture(int serviceMode, bool signedIn = true)
        : TabHostContext(routes::jinkouDetail, serviceMode, signedIn) {}
};

void settle(int ms) { QTest::qWait(ms); }
void settle(const ui::ModuleTabHost& host) { ASSERT_TRUE(norvak::testing::waitTabHostSettled(host)); }

}  // namespace

TEST(JinKouJueTabHost, RegularModeOpensTheChartRouteWithTheRequest) {
    for (int mode : {0, 2}) {  // any mode other than 1 is the regular one
        SCOPED_TRACE(mode);
        HostFixture f(mode);
        JinKouJueTabHost host(f.ctx, nullptr, [] { return kNow; });
        host.resize(1280, 768);
        host.show();
        EXPECT_FALSE(host.compareMode());
        host.panel()->selectJinKouJueTab(1);
        ASSERT_TRUE(host.panel()->ganZhiRow()->confirm(2, 0, 0));  // 甲子日, hour 甲子
        host.panel()->onDiFenConfirmed(8);
        host.panel()->nianMingRows()->setSelected(1, true);
        host.panel()->submitJinKouJueInput();
        ASSERT_EQ(f.opened.size(), 1u);
        const auto args = DetailPageArgs::fromJson(f.opened[0]);
        EXPECT_EQ(args.isNavigated, std::optional<bool>(true));
        EXPECT_EQ(args.id, 0);
        EXPECT_EQ(args.index, 0);
        ASSERT_TRUE(args.result.has_value());
        EXPECT_EQ(*args.result, host.panel()->buildJinKouJueCastRequest());
        EXPECT_TRUE(host.panel()->isVisible());  // the form stays
        EXPECT_FALSE(host.resultShown());

        // The registered route builds the page from exactly these arguments, and it shows that cast.
        AppContext appCtx{f.platform.services()};
        appCtx.preferences().load(f.platform.preferences);
        registerJinKouJueUi(appCtx);
        const RouteEntry* entry = appCtx.routes().find(QString::fromLatin1(routes::jinkouDetail));
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->placeholder);
        std::unique_ptr<QWidget> built(appCtx.routes().build({appCtx, entry->name, f.opened[0]}));
        auto* page = qobject_cast<JinKouJueDetailPage*>(built.get());
        ASSERT_NE(page, nullptr);
        const auto& chart = page->state().chart.chart;
        EXPECT_TRUE(page->state().isNavigated);
        EXPECT_NE(page->titleBar(), nullptr);
        EXPECT_EQ(chart.castTypeLabel, "干支起课");
        EXPECT_EQ(chart.baziList[4] + chart.baziList[5], "甲子");
        EXPECT_EQ(chart.baziList[6] + chart.baziList[7], "甲子");
        EXPECT_EQ(chart.selectedPalace.diFenZhi, "申");
        EXPECT_EQ(chart.nianMingRow1[0], "男");
        EXPECT_EQ(page->state().problem, "");
    }
}

TEST(JinKouJueTabHost, ComparisonModeSwapsInPlaceAndBack) {
    HostFixture f(1);
    JinKouJueTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    EXPECT_TRUE(host.compareMode());
    host.panel()->selectJinKouJueTab(2);
    host.panel()->numberEntry()->showDialog();
    host.panel()->numberEntry()->dialogField()->setProperty("text", QStringLiteral("6"));
    ASSERT_TRUE(host.panel()->numberEntry()->confirmDialog());
    host.panel()->numberEntry()->dialog()->finish(true);
    host.panel()->submitJinKouJueInput();
    settle(host);
    ASSERT_TRUE(host.resultShown());
    ASSERT_NE(host.chartPage(), nullptr);
    const auto& chart = host.chartPage()->state().chart.chart;
    EXPECT_EQ(chart.castTypeLabel, "报数起课");
    EXPECT_EQ(chart.castDate, kNow);
    EXPECT_EQ(chart.baziList[7], "巳");             // the reported 6
    EXPECT_EQ(chart.selectedPalace.diFenZhi, "巳");  // and its 地分
    // Shown in place: no title bar; the date row carries the menu.
    EXPECT_EQ(host.chartPage()->titleBar(), nullptr);
    EXPECT_TRUE(host.recastButton()->isVisible());
    EXPECT_TRUE(f.opened.empty());
    QDir().mkpath(QStringLiteral(JINKOU_UI_SHOT_DIR));
    host.grab().save(QStringLiteral(JINKOU_UI_SHOT_DIR "/jinkou_tab_host_compare.png"));
    host.recastButton()->click();
    settle(host);
    EXPECT_FALSE(host.resultShown());
    EXPECT_FALSE(host.recastButton()->isVisible());
    EXPECT_EQ(host.chartPage(), nullptr);
    EXPECT_EQ(host.panel()->fields().tabIndex, 2);  // entries kept
    EXPECT_EQ(host.panel()->fields().dfIndex, 5);

    // A second cast builds a fresh chart page with the new request.
    host.panel()->selectJinKouJueTab(0);
    host.panel()->submitJinKouJueInput();
    settle(host);
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_EQ(host.chartPage()->state().chart.chart.castTypeLabel, "时间起课");
}

TEST(JinKouJueTabHost, SignedOutShowsTheSignInPrompt) {
    HostFixture f(1, false);
    JinKouJueTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    host.panel()->submitJinKouJueInput();
    settle(100);
    EXPECT_FALSE(host.resultShown());
    auto* dialog = ui::overlayHost(&host)->findChild<ui::ModalDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->action(QStringLiteral("去登录")), nullptr);
}
