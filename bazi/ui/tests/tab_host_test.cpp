// The 八字 and 紫微 module pages: the form's request reaches the result page unchanged in both service
// modes (a stored 2 is the regular mode), and the recast button brings the form back with its entries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "bazi_ui/BaZiDetailPage.h"
#include "bazi_ui/BaZiModule.h"
#include "bazi_ui/BaZiTabHost.h"
#include "calendarviews/ChartHeader.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::baziui;

namespace {

const cal::DateTime kNow{2024, 3, 17, 10, 0, 0};

struct HostFixture : norvak::testing::TabHostContext {
    explicit HostFixture(int serviceMode, bool signedIn = true)
        : TabHostContext(routes::baziDetail, serviceMode, signedIn) {}
};

template <class Host>
std::unique_ptr<Host> show(HostFixture& f) {
    auto host = std::make_unique<Host>(f.ctx, nullptr, [] { return kNow; });
    host->resize(1280, 768);
    host->show();
    QApplication::processEvents();
    return host;
}

void settle(int ms) { QTest::qWait(ms); }
void settle(const ui::ModuleTabHost& host) { ASSERT_TRUE(norvak::testing::waitTabHostSettled(host)); }

template <class Host>
void regularModeOpensTheRoute() {
    for (int mode : {0, 2}) {  // any mode other than 1 is the regular one
        SCOPED_TRACE(mode);
        HostFixture f(mode);
        auto host = show<Host>(f);
        EXPECT_FALSE(host->compareMode());
        host->inputForm()->setBaZiGender(2);
        host->inputForm()->submitBaZiInputForm();
        ASSERT_EQ(f.opened.size(), 1u);
        const auto args = DetailPageArgs::fromJson(f.opened[0]);
        EXPECT_EQ(args.isNavigated, std::optional<bool>(true));
        EXPECT_EQ(args.id, 0);
        EXPECT_EQ(args.index, 0);
        ASSERT_TRUE(args.result.has_value());
        EXPECT_EQ(args.result->dump(), R"({"dateTime":"2024-03-17 10:00:00","xb":2})");
        EXPECT_FALSE(host->resultShown());
        EXPECT_TRUE(host->inputForm()->isVisible());

        // The page the route builds from those arguments shows that cast.
        BaZiDetailPage page(f.ctx, chartkit::chartPageArgsOf(f.opened[0]), nullptr, [] { return kNow; });
        EXPECT_EQ(page.state().chartMoment, kNow);
        EXPECT_EQ(page.state().gender, 2);
        EXPECT_TRUE(page.state().isNavigated);
        EXPECT_NE(page.titleBar(), nullptr);
    }
}

template <class Host>
void comparisonModeSwapsInPlace() {
    HostFixture f(1);
    auto host = show<Host>(f);
    EXPECT_TRUE(host->compareMode());
    host->inputForm()->setBaZiGender(2);
    host->inputForm()->timeRows().confirmDate({1990, 1, 20, 10, 0, 0}, 0);
    host->inputForm()->submitBaZiInputForm();
    settle(*host);
    ASSERT_TRUE(host->resultShown());
    BaZiDetailPage* page = host->chartPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state().chartMoment, (cal::DateTime{1990, 1, 20, 10, 0, 0}));
    EXPECT_EQ(page->state().chart.zhuXing[2], "元女");
    EXPECT_FALSE(page->state().isNavigated);
    EXPECT_EQ(page->titleBar(), nullptr);
    EXPECT_NE(page->dateBar()->sideButton(), nullptr);
    EXPECT_TRUE(host->recastButton()->isVisible());
    EXPECT_TRUE(f.opened.empty());
    page->selectDaYun(8);
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(BAZI_UI_SHOT_DIR));
    host->grab().save(QStringLiteral(BAZI_UI_SHOT_DIR "/tab_host_compare.png"));

    host->recastButton()->click();
    settle(*host);
    EXPECT_FALSE(host->resultShown());
    EXPECT_EQ(host->chartPage(), nullptr);
    EXPECT_EQ(host->inputForm()->fields().gender, 2);  // entries kept
    EXPECT_EQ(host->inputForm()->fields().selectDateTimeValue, (cal::DateTime{1990, 1, 20, 10, 0, 0}));

    // A second cast shows a fresh page: the earlier selection is gone.
    host->inputForm()->setBaZiGender(1);
    host->inputForm()->submitBaZiInputForm();
    settle(*host);
    ASSERT_NE(host->chartPage(), nullptr);
    EXPECT_EQ(host->chartPage()->state().chart.zhuXing[2], "元男");
    EXPECT_NE(selectedDaYun(host->chartPage()->state()), 8);
}

}  // namespace

TEST(BaZiTabHost, RegularModeOpensTheResultRoute) { regularModeOpensTheRoute<BaZiTabHost>(); }
TEST(ZiWeiTabHost, RegularModeOpensTheSameResultRoute) { regularModeOpensTheRoute<ZiWeiTabHost>(); }
TEST(BaZiTabHost, ComparisonModeShowsTheResultInPlace) { comparisonModeSwapsInPlace<BaZiTabHost>(); }
TEST(ZiWeiTabHost, ComparisonModeShowsTheResultInPlace) { comparisonModeSwapsInPlace<ZiWeiTabHost>(); }

TEST(BaZiTabHost, SignedOutShowsTheSignInPrompt) {
    HostFixture f(1, false);
    auto host = show<BaZiTabHost>(f);
    host->inputForm()->submitBaZiInputForm();
    settle(100);
    EXPECT_FALSE(host->resultShown());
    EXPECT_TRUE(f.opened.empty());
    EXPECT_NE(ui::overlayHost(host.get())->findChild<ui::ModalDialog*>(), nullptr);
}

TEST(BaZiModule, RegistersTheResultPageOnItsRoute) {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    ctx.preferences().load(platform.preferences);
    registerBaZiUi(ctx);
    AppRouter router{ctx};
    ctx.setRouter(&router);
    router.setTransitionsEnabled(false);
    router.pushNamed(QString::fromLatin1(routes::baziDetail),
                     DetailPageArgs::forCastRequest(baZiCastRequestJson({{2000, 5, 5, 5, 5, 0}, 2})).toJson());
    QApplication::processEvents();
    auto* page = qobject_cast<BaZiDetailPage*>(router.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state().chartMoment, (cal::DateTime{2000, 5, 5, 5, 5, 0}));
    EXPECT_EQ(page->state().gender, 2);
    EXPECT_EQ(router.currentRoute(), QString::fromLatin1(routes::baziDetail));
}
