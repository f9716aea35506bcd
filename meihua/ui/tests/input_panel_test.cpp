// The Mei Hua casting form and its module page: the start state, what each tab's 排盘 sends, the numbers
// shared by 两数 and 三数, 重置 per tab, the stored methods, the line picker, and the tab host in both
// service modes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "calendarui/BaseController.h"
#include "calendarviews/ChartHeader.h"
#include "chartkit/FormWidgets.h"
#include "liuyao_ui/HexagramViews.h"
#include "meihua_ui/HexagramBand.h"
#include "meihua_ui/MeiHuaDetailPage.h"
#include "meihua_ui/MeiHuaInputPanel.h"
#include "meihua_ui/MeiHuaTabHost.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::meihuaui;
using records::Json;

namespace {

const cal::DateTime kNow{2024, 7, 10, 14, 0, 0};  // 未时 (8)

// One platform and one context serve every panel a test builds, so a second panel sees what the
// first one stored. Requests and toasts are collected in arrival order.
struct PanelFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::vector<Json> sent;
    QStringList toasts;
    PanelFixture() {
        ctx.preferences().load(platform.preferences);
        // The observer is global and captures this fixture, so the destructor has to clear it;
        // otherwise a later toast would write into a dead list.
        ui::setToastObserver([this](const QString& t) { toasts << t; });
    }
    ~PanelFixture() { ui::setToastObserver({}); }
    // Each call gives a new panel on the same context, with the clock fixed at kNow. It is shown
    // and the events are run so that focus and key input work on a laid-out widget.
    std::unique_ptr<MeiHuaInputPanel> panel() {
        auto p = std::make_unique<MeiHuaInputPanel>(ctx, [this](const Json& r) { sent.push_back(r); },
                                                   [] { return kNow; });
        p->resize(1280, 768);
        p->show();
        QApplication::processEvents();
        return p;
    }
    // Needs at least one sent request, since back() on an empty vector is undefined. Reading
    // through the JSON form also checks that what the panel sends can be parsed.
    meihua::MeiHuaCastRequest last() const { return *readMeiHuaCastRequest(sent.back()); }
};

// Replaces the field's text by key presses, so the field's own input filtering applies to each
// character. Without selectAll the new digits would join the old ones.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QApplication::processEvents();
}

}  // namespace

TEST(MeiHuaInputPanel, AFreshPanelShowsItsStartState) {
    PanelFixture f;
    auto panel = f.panel();
    const auto& fields = panel->fields();
    EXPECT_EQ(fields.tabIndex, kTabTime);
    EXPECT_EQ(panel->pages()->currentIndex(), kTabTime);
    EXPECT_EQ(fields.sunTimeRadioVal, 0);
    EXPECT_EQ(fields.hourMinuteMethod, 0);
    EXPECT_EQ(fields.threeNumberMethod, 0);
    EXPECT_FALSE(fields.addHour);
    EXPECT_TRUE(fields.number1.empty() && fields.number2.empty() && fields.number3.empty());
    // All six lines start as yang with none moving, so the changed hexagram equals the main one.
    EXPECT_EQ(panel->lineCaptionText(), QStringLiteral("乾为天 之 乾为天"));
    // The 真时 row names the stored place (Beijing by default).
    EXPECT_TRUE(panel->rowText(QStringLiteral("真时")).endsWith(QStringLiteral("[北京城区-东城区]")))
        << panel->rowText(QStringLiteral("真时")).toStdString();
    // QPixmap::save does not create folders, so the path is made first. The six images are for
    // looking at; no expectation depends on them.
    QDir().mkpath(QStringLiteral(MEIHUA_UI_SHOT_DIR));
    for (int tab = 0; tab < 6; ++tab) {
        panel->selectTab(tab);
        QApplication::processEvents();
        panel->grab().save(QStringLiteral(MEIHUA_UI_SHOT_DIR "/panel_tab%1.png").arg(tab));
    }
}

TEST(MeiHuaInputPanel, TheTimeTabSendsTheClockOrTheTrueSolarMoment) {
    PanelFixture f;
    auto panel = f.panel();
    panel->submitMeiHuaInput(meihua::kModeTime);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.last().type, meihua::kCastByTime);
    EXPECT_EQ(f.last().dateTime, kNow);
    // The radio is stored in the preferences at once, before any submit. From here the time tab
    // sends trueSolarDateTime, which must differ from kNow for the check below to mean anything.
    panel->timeRows()->setSunTimeRadio(1);
    EXPECT_EQ(f.ctx.preferences().get(settings::sunTimeRadioVal), 1);
    panel->submitMeiHuaInput(meihua::kModeTime);
    EXPECT_EQ(f.last().dateTime, panel->fields().trueSolarDateTime);
    EXPECT_NE(f.last().dateTime, kNow);
    // Every other tab sends the clock moment.
    panel->submitMeiHuaInput(meihua::kModeHourMinute);
    EXPECT_EQ(f.last().type, meihua::kCastHourMinute);
    EXPECT_EQ(f.last().dateTime, kNow);
    // The expected value uses the same reduction helper as the cast, so this checks that the hour
    // 14 feeds the upper trigram, not the reduction itself.
    EXPECT_EQ(f.last().sgVal, meihua::reduceToTrigram(14));
    EXPECT_EQ(f.last().xgVal, 8);
}

TEST(MeiHuaInputPanel, TwoNumbersWithTheHourAddedAndTheMissingNumberToast) {
    PanelFixture f;
    auto panel = f.panel();
    panel->selectTab(kTabTwoNumbers);
    // An empty field: the toast, nothing sent, the entries kept.
    type(panel->numberField(kTabTwoNumbers, 1), QStringLiteral("7"));
    panel->submitMeiHuaInput(meihua::kModeTwoNumbers);
    EXPECT_TRUE(f.sent.empty());
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("请输入大于0的整数")));
    // Zero is a valid digit to type but not a valid number to cast, so it is refused on submit and
    // the 7 in the first field survives.
    type(panel->numberField(kTabTwoNumbers, 2), QStringLiteral("0"));
    panel->submitMeiHuaInput(meihua::kModeTwoNumbers);
    EXPECT_TRUE(f.sent.empty());
    EXPECT_EQ(panel->fields().number1, "7");

    type(panel->numberField(kTabTwoNumbers, 2), QStringLiteral("8"));
    panel->submitMeiHuaInput(meihua::kModeTwoNumbers);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.last().type, meihua::kCastTwoNumbers);
    EXPECT_EQ(f.last().sgVal, 7);
    EXPECT_EQ(f.last().xgVal, 8);
    // The moving line is the sum reduced by six: 7 + 8 = 15, and 15 - 12 = 3.
    EXPECT_EQ(f.last().bVal, 3);
    // 加时辰 at 14:00 (未, 8): moving line R6(7 + 8 + 8) = 5, type 5.
    panel->findChild<chartkit::TickBox*>(QStringLiteral("addHourBox"))->toggle();
    EXPECT_TRUE(panel->fields().addHour);
    panel->submitMeiHuaInput(meihua::kModeTwoNumbers);
    EXPECT_EQ(f.last().type, meihua::kCastTwoNumbersHour);
    EXPECT_EQ(f.last().bVal, 5);
    EXPECT_EQ(f.last().sc, 8);

    // The fields take digits only, ten at most.
    type(panel->numberField(kTabTwoNumbers, 1), QStringLiteral("12a-345678901234"));
    EXPECT_EQ(panel->fields().number1, "1234567890");
}

TEST(MeiHuaInputPanel, TwoAndThreeNumbersShareTheirFieldsAndTheHourFlag) {
    PanelFixture f;
    auto panel = f.panel();
    panel->selectTab(kTabTwoNumbers);
    type(panel->numberField(kTabTwoNumbers, 1), QStringLiteral("1"));
    type(panel->numberField(kTabTwoNumbers, 2), QStringLiteral("2"));
    // Set while 两数 is shown, so the box found on the 三数 tab below can only be ticked if both
    // follow one flag.
    panel->setAddHour(true);
    panel->selectTab(kTabThreeNumbers);
    EXPECT_EQ(panel->numberField(kTabThreeNumbers, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(panel->numberField(kTabThreeNumbers, 2)->text(), QStringLiteral("2"));
    // Both boxes carry the same object name. Index 1 is the one on the 三数 tab, which relies on the
    // tabs being built in order.
    EXPECT_TRUE(panel->findChildren<chartkit::TickBox*>(QStringLiteral("addHourBox"))[1]->isChecked());
    type(panel->numberField(kTabThreeNumbers, 3), QStringLiteral("3"));
    // The flag is cleared so that the three numbers are cast without the hour.
    panel->setAddHour(false);
    panel->submitMeiHuaInput(meihua::kModeThreeNumbers);
    EXPECT_EQ(f.last().type, meihua::kCastThreeNumbers);
    // 方法一 takes each number for its own place: 1 above, 2 below, 3 for the moving line.
    EXPECT_EQ(std::tuple(f.last().sgVal, f.last().xgVal, f.last().bVal), std::tuple(1, 2, 3));
    // 方法二, stored at once: 1 / R8(5) / R6(6).
    panel->setThreeNumberMethod(1);
    EXPECT_EQ(f.ctx.preferences().get(settings::threeNumMethodRadioVal), 1);
    panel->submitMeiHuaInput(meihua::kModeThreeNumbers);
    // With 1, 2 and 3 entered, the 5 is 2 + 3 and the 6 is 1 + 2 + 3; neither passes its limit of
    // 8 or 6, so both stay as they are.
    EXPECT_EQ(std::tuple(f.last().sgVal, f.last().xgVal, f.last().bVal), std::tuple(1, 5, 6));
    panel->setHourMinuteMethod(1);
    // A new panel reads both methods back.
    auto next = f.panel();
    EXPECT_EQ(next->fields().threeNumberMethod, 1);
    EXPECT_EQ(next->fields().hourMinuteMethod, 1);
    // A stored value the form never writes reads as 方法一.
    f.ctx.preferences().set(settings::shiFenMethodRadioVal, 7);
    EXPECT_EQ(f.panel()->fields().hourMinuteMethod, 0);
}

TEST(MeiHuaInputPanel, ResetActsByTheShownTab) {
    PanelFixture f;
    auto panel = f.panel();
    // Every kind of entry gets a value that differs from its start, so each reset below shows both
    // what it clears and what it leaves alone.
    panel->timeRows()->confirmDate({2023, 1, 2, 3, 4, 0}, 0);
    panel->setNumber(1, QStringLiteral("5"));
    panel->toggleLine(0);
    panel->setAddHour(true);
    panel->resetMeiHuaInput();  // 时间: the date only
    EXPECT_EQ(panel->fields().selectDateTimeValue, kNow);
    EXPECT_EQ(panel->fields().number1, "5");
    panel->selectTab(kTabThreeNumbers);
    panel->resetMeiHuaInput();
    EXPECT_TRUE(panel->fields().number1.empty());
    EXPECT_TRUE(panel->fields().addHour);  // the flag stays
    EXPECT_EQ(panel->fields().lines[0], 0);
    panel->selectTab(kTabSelfSelect);
    panel->resetMeiHuaInput();
    EXPECT_EQ(panel->fields().lines, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
}

TEST(MeiHuaInputPanel, TheLinePickerCastsItsLinesAndFlags) {
    PanelFixture f;
    auto panel = f.panel();
    panel->selectTab(kTabSelfSelect);
    QApplication::processEvents();
    // Taps on the rows: 巽 over 坎 (lines 1 1 0 / 0 1 0), the third line moving.
    for (int line : {2, 3, 5}) panel->lineRow(line)->tapLine();
    // A moving line turns into its opposite in the changed hexagram: row 2 goes from yin to yang,
    // 110 becomes 111, and 巽 over 坎 becomes 乾 over 坎, 天水讼.
    panel->lineRow(2)->tapMoving();
    EXPECT_FALSE(panel->lineRow(2)->options().isYang);
    EXPECT_TRUE(panel->lineRow(2)->options().isMoving);
    EXPECT_EQ(panel->lineCaptionText(), QStringLiteral("风水涣 之 天水讼"));
    panel->submitMeiHuaInput(meihua::kModeSelfSelect);
    const auto r = f.last();
    EXPECT_EQ(r.type, meihua::kCastSelfSelect);
    // bVal is 0 because a picked cast can move several lines; the flags in dlVal carry them
    // instead.
    EXPECT_EQ(std::tuple(r.sgVal, r.xgVal, r.bVal), std::tuple(5, 6, 0));
    EXPECT_EQ(r.dlVal, (std::vector<int>{0, 0, 1, 0, 0, 0}));
    // 随机: three draws in order, at the moment of the press.
    std::vector<std::pair<int, int>> asked;
    // Returning the upper bound makes the result predictable, and the recorded ranges show the
    // order: upper trigram, lower trigram, moving line.
    panel->setDrawSource([&](int lo, int hi) {
        asked.emplace_back(lo, hi);
        return hi;
    });
    // The picker tab is still shown, so the mode passed to the submit decides the cast, not the
    // tab.
    panel->submitMeiHuaInput(meihua::kModeRandom);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 8}, {1, 8}, {1, 6}}));
    EXPECT_EQ(f.last().type, meihua::kCastRandom);
    EXPECT_EQ(std::tuple(f.last().sgVal, f.last().xgVal, f.last().bVal), std::tuple(8, 8, 6));
}

TEST(MeiHuaInputPanel, TheChosenTabOutlivesThePanel) {
    PanelFixture f;
    auto panel = f.panel();
    panel->selectTab(kTabRandom);
    // The tab is kept with the context rather than in the panel, so the next panel on that context
    // opens on it while the first is still alive.
    EXPECT_EQ(MeiHuaTabState::of(f.ctx).tabIndex(), kTabRandom);
    auto next = f.panel();
    EXPECT_EQ(next->fields().tabIndex, kTabRandom);
    EXPECT_EQ(next->pages()->currentIndex(), kTabRandom);
}

// ---------------------------------------------------------------------------------------------------------
// The module page

namespace {

// Casting needs no sign-in.
struct HostFixture : norvak::testing::TabHostContext {
    // Mode 0 makes the host open the chart route, mode 1 makes it show the chart in place. The
    // route given here is the one whose openings are collected in opened.
    explicit HostFixture(int serviceMode) : TabHostContext(routes::meihuaDetail, serviceMode, /*signedIn=*/false) {}
};

// A failed ASSERT leaves only this helper and not the calling test, so callers must still check
// chartPage() before they use it.
void settle(const ui::ModuleTabHost& host) { ASSERT_TRUE(norvak::testing::waitTabHostSettled(host)); }

}  // namespace

TEST(MeiHuaTabHost, RegularModeOpensTheChartRouteWithTheRequest) {
    HostFixture f(0);
    // No case controller is needed for a cast, so null is passed on to the chart page as well.
    MeiHuaTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    EXPECT_FALSE(host.compareMode());
    host.panel()->selectTab(kTabTwoNumbers);
    host.panel()->setNumber(1, QStringLiteral("3"));
    host.panel()->setNumber(2, QStringLiteral("8"));
    host.panel()->submitMeiHuaInput(meihua::kModeTwoNumbers);
    ASSERT_EQ(f.opened.size(), 1u);
    const auto args = DetailPageArgs::fromJson(f.opened[0]);
    // The cast travels in result, while id and index stay 0.
    EXPECT_EQ(args.isNavigated, std::optional<bool>(true));
    EXPECT_EQ(args.id, 0);
    EXPECT_EQ(args.index, 0);
    ASSERT_TRUE(args.result.has_value());
    EXPECT_FALSE(host.resultShown());
    EXPECT_TRUE(host.panel()->isVisible());

    // The chart page built from that request shows that cast.
    MeiHuaDetailPage page(f.ctx, chartkit::chartPageArgsOf(f.opened[0]), nullptr, [] { return kNow; });
    // Number 3 is 离 (fire) above and 8 is 坤 (earth) below, which gives 火地晋.
    EXPECT_EQ(page.state().chart.mainName, "火地晋");
    EXPECT_EQ(page.modeCaptionText(), QStringLiteral("报数排盘(3,8)"));
    EXPECT_NE(page.titleBar(), nullptr);
}

TEST(MeiHuaTabHost, ComparisonModeSwapsInPlaceAndBack) {
    HostFixture f(1);
    MeiHuaTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    EXPECT_TRUE(host.compareMode());
    EXPECT_FALSE(host.recastButton()->isVisible());
    host.panel()->selectTab(kTabHourMinute);
    host.panel()->submitMeiHuaInput(meihua::kModeHourMinute);
    // The swap is not complete when the submit returns, so the test waits before it looks at the
    // result.
    settle(host);
    ASSERT_TRUE(host.resultShown());
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_EQ(host.chartPage()->modeCaptionText(), QStringLiteral("时分排盘"));
    EXPECT_EQ(host.chartPage()->titleBar(), nullptr);  // in place: no app bar, the menu in the date row
    EXPECT_NE(host.chartPage()->dateRow()->sideButton(), nullptr);
    EXPECT_TRUE(host.recastButton()->isVisible());
    // Nothing may reach the router in this mode, or the chart would appear twice.
    EXPECT_TRUE(f.opened.empty());
    host.grab().save(QStringLiteral(MEIHUA_UI_SHOT_DIR "/tab_host_compare.png"));
    host.recastButton()->click();
    settle(host);
    EXPECT_FALSE(host.resultShown());
    EXPECT_FALSE(host.recastButton()->isVisible());
    // The chart page is gone from the host after the way back, so a pointer kept from before the
    // click must not be used.
    EXPECT_EQ(host.chartPage(), nullptr);
    EXPECT_EQ(host.panel()->fields().tabIndex, kTabHourMinute);  // entries kept

    // A second cast builds a fresh chart page with the new request.
    host.panel()->selectTab(kTabTime);
    host.panel()->submitMeiHuaInput(meihua::kModeTime);
    settle(host);
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_EQ(host.chartPage()->modeCaptionText(), QStringLiteral("时间排盘"));
    // The sun time radio is at its default of 0, so the cast carries the clock moment.
    EXPECT_EQ(host.chartPage()->state().chart.castDate, kNow);
}
