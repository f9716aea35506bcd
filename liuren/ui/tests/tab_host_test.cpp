// The module page: the input form's request, the sign-in prompt, and the two service modes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include "FakePlatform.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "liuren_ui/LiuRenTabHost.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::liurenui;

namespace {

struct HostFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    AppRouter router{ctx};
    std::vector<RouteArgs> opened;
    explicit HostFixture(int serviceMode, bool signedIn = true) {
        ctx.preferences().load(platform.preferences);
        ctx.preferences().set(settings::isServiceModeVal, serviceMode);
        if (signedIn) ctx.setStoredTokenReader([] { return std::string("token-1"); });
        else ctx.setStoredTokenReader([] { return std::string(); });
        ctx.setRouter(&router);
        router.setTransitionsEnabled(false);
        ctx.routes().setPageFactory(QString::fromLatin1(routes::liurenDetail), [this](const PageContext& pc) {
            opened.push_back(pc.args);
            return new QWidget;
        });
    }
};

void settle(int ms = 900) { QTest::qWait(ms); }

}  // namespace

TEST(LiuRenTabHost, RegularModeOpensTheChartRouteWithTheRequest) {
    HostFixture f(0);
    LiuRenTabHost host(f.ctx, nullptr);
    host.resize(1280, 768);
    host.show();
    EXPECT_FALSE(host.compareMode());
    host.panel()->tabs()->setCurrentIndex(1);
    host.panel()->pillarCombo(2)->setCurrentIndex(0);
    host.panel()->pillarCombo(3)->setCurrentIndex(0);
    host.panel()->submit();
    ASSERT_EQ(f.opened.size(), 1u);
    const auto args = DetailPageArgs::fromJson(f.opened[0]);
    EXPECT_EQ(args.isNavigated, std::optional<bool>(true));
    EXPECT_EQ(args.id, 0);
    ASSERT_TRUE(args.result.has_value());
    EXPECT_EQ((*args.result)["type"], 2);
    EXPECT_EQ((*args.result)["flag"], 1);
    EXPECT_EQ((*args.result)["canShu"]["dry"].size(), 5u);
    EXPECT_TRUE(host.panel()->isVisible());  // the form stays

    // The chart page built from that request shows that cast.
    LiuRenPageArgs pageArgs;
    pageArgs.isNavigated = true;
    pageArgs.castRequest = *args.result;
    LiuRenDetailPage page(f.ctx, pageArgs, nullptr, [] { return cal::DateTime{2024, 7, 10, 8, 5, 0}; });
    EXPECT_EQ(page.state().chart.castTypeLabel, "指定干支");
    EXPECT_EQ(page.state().chart.pillarList[4] + page.state().chart.pillarList[5], "甲子");
}

TEST(LiuRenTabHost, ComparisonModeSwapsInPlaceAndBack) {
    HostFixture f(1);
    LiuRenTabHost host(f.ctx, nullptr);
    host.resize(1280, 768);
    host.show();
    EXPECT_TRUE(host.compareMode());
    host.panel()->tabs()->setCurrentIndex(2);
    host.panel()->submit();  // no number: nothing is cast
    EXPECT_FALSE(host.resultShown());
    QTest::keyClicks(host.panel()->numberField(), QStringLiteral("6"));
    host.panel()->submit();
    settle();
    ASSERT_TRUE(host.resultShown());
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_EQ(host.chartPage()->state().chart.castTypeLabel, "活时起课 巳时");
    EXPECT_TRUE(host.recastButton()->isVisible());
    EXPECT_TRUE(f.opened.empty());
    host.recastButton()->click();
    settle();
    EXPECT_FALSE(host.resultShown());
    EXPECT_FALSE(host.recastButton()->isVisible());
    EXPECT_EQ(host.panel()->numberField()->text(), QStringLiteral("6"));  // entries kept
    EXPECT_EQ(host.chartPage(), nullptr);
}

TEST(LiuRenTabHost, SignedOutShowsTheSignInPrompt) {
    HostFixture f(1, false);
    LiuRenTabHost host(f.ctx, nullptr);
    host.resize(1280, 768);
    host.show();
    host.panel()->submit();
    settle(100);
    EXPECT_FALSE(host.resultShown());
    auto* dialog = ui::overlayHost(&host)->findChild<ui::ModalDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->action(QStringLiteral("去登录")), nullptr);
}
