// The module's casting form and tab host, offscreen: the stored choices, the requests, the chosen ju,
// the sign-in prompt, 重置, both service modes and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "ChartPageTesting.h"
#include "FakePlatform.h"
#include "calendarui/BaseController.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/WheelView.h"
#include "qimen_ui/QiMenDetailPage.h"
#include "qimen_ui/QiMenInputPanel.h"
#include "qimen_ui/QiMenModule.h"
#include "qimen_ui/QiMenTabHost.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/ModuleLibrary.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::qimenui;
using Json = records::Json;

namespace {

const cal::DateTime kNow{2024, 7, 9, 15, 8, 0};

struct PanelFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::vector<Json> sent;
    std::unique_ptr<QiMenInputPanel> panel;
    explicit PanelFixture(bool signedIn = true, std::function<void(AppContext&)> prefs = {}) {
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([signedIn] { return std::string(signedIn ? "token-1" : ""); });
        if (prefs) prefs(ctx);
        panel = std::make_unique<QiMenInputPanel>(ctx, [this](const Json& r) { sent.push_back(r); },
                                                  [] { return kNow; });
        panel->resize(900, 760);
        panel->show();
        QApplication::processEvents();
    }
    const Json& canShu() const { return sent.back()["canShu"]; }
    GanZhiPickerSheet* sheet() const {
        QApplication::processEvents();
        return ui::overlayHost(panel.get())->findChild<GanZhiPickerSheet*>();
    }
    // Sheets slide in and out; wait for the last one to be gone (a slow machine may take a while).
    void waitSheetsGone() const {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ui::overlayHost(panel.get())->findChildren<ui::Overlay*>().isEmpty(); }, 5000));
    }
};

void shoot(QWidget* w, const QString& name) {
    QDir().mkpath(QStringLiteral(QIMEN_UI_SHOT_DIR));
    QApplication::processEvents();
    w->grab().save(QStringLiteral(QIMEN_UI_SHOT_DIR) + QLatin1Char('/') + name);
}

}  // namespace

TEST(QiMenInputPanel, StartsFromTheStoredChoices) {
    {
        PanelFixture f;
        const auto& x = f.panel->fields();
        EXPECT_EQ(x.sunTimeRadioVal, 0);
        EXPECT_EQ(x.patternType, 0);
        EXPECT_EQ(x.wayType, 0);
        EXPECT_EQ(x.emptyType, 0);
        EXPECT_EQ(x.horseType, 0);
        EXPECT_EQ(x.attachType, 1);
        EXPECT_TRUE(f.panel->radio(QStringLiteral("寄宫"), 1)->isSelected());
        EXPECT_TRUE(f.panel->radio(QStringLiteral("定局"), 0)->isSelected());
        EXPECT_EQ(f.panel->rowText(QStringLiteral("年命")), QStringLiteral("男命   庚午"));
        EXPECT_EQ(f.panel->rowText(QStringLiteral("年命2")), QStringLiteral("女命   辛未"));
        EXPECT_EQ(f.panel->chosenJuText(), QStringLiteral("阳遁一局"));
        shoot(f.panel.get(), QStringLiteral("qimen_panel_light.png"));
    }
    // Stored choices come back; a stored value the form does not offer reads as the default.
    PanelFixture f(true, [](AppContext& ctx) {
        ctx.preferences().set(settings::patternType, 1);
        ctx.preferences().set(settings::wayType, 4);
        ctx.preferences().set(settings::emptyType, 1);
        ctx.preferences().set(settings::horseType, 7);
        ctx.preferences().set(settings::attachType, 3);
        ctx.setDarkTheme(true);
    });
    const auto& x = f.panel->fields();
    EXPECT_EQ(x.patternType, 1);
    EXPECT_EQ(x.wayType, 4);
    EXPECT_EQ(x.emptyType, 1);
    EXPECT_EQ(x.horseType, 0);
    EXPECT_EQ(x.attachType, 3);
    EXPECT_TRUE(f.panel->radio(QStringLiteral("寄宫"), 3)->isSelected());
    shoot(f.panel.get(), QStringLiteral("qimen_panel_dark.png"));
}

TEST(QiMenInputPanel, Requests) {
    PanelFixture f;
    f.panel->submitQiMenInputPanel();
    ASSERT_EQ(f.sent.size(), 1u);
    const Json& r = f.sent.back();
    EXPECT_EQ(r["dateTime"], "2024-07-09 15:08:00");
    EXPECT_EQ(r["flag"], 1);
    const Json expected{{"isFp", false},         {"dateStr", "2024-07-09 15:08:00"}, {"juType", 0},
                        {"selectJu", 0},         {"emptyType", 0},                    {"horseType", 0},
                        {"attachType", 1},       {"guazhu1", Json::array()},          {"guazhu2", Json::array()},
                        {"isSelectedNm1", false}, {"isSelectedNm2", false}};
    EXPECT_EQ(r["canShu"], expected);
    std::vector<std::string> keys;
    for (auto& [k, v] : r["canShu"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"isFp", "dateStr", "juType", "selectJu", "emptyType", "horseType",
                                              "attachType", "guazhu1", "guazhu2", "isSelectedNm1", "isSelectedNm2"}));

    // Ticked 年命: the start pick, then 1901 男命 and 1924 女命 through the sheet.
    f.panel->setNianMingSelected(1, true);
    f.panel->submitQiMenInputPanel();
    EXPECT_EQ(f.canShu()["guazhu1"], Json::array({1, 6, 6}));
    EXPECT_EQ(f.canShu()["isSelectedNm1"], true);
    f.panel->confirmQiMenNianMing(1, 0, 0);
    f.panel->pickQiMenNianMing(2);
    auto* sheet = f.sheet();
    ASSERT_NE(sheet, nullptr);
    sheet->wheel(0)->turnTo(1);
    sheet->wheel(1)->turnTo(23);
    sheet->confirm();
    f.waitSheetsGone();
    EXPECT_EQ(f.panel->rowText(QStringLiteral("年命2")), QStringLiteral("女命   甲子"));
    EXPECT_FALSE(f.panel->fields().isSelectedNm2);  // a pick does not tick the box
    f.panel->setNianMingSelected(2, true);
    f.panel->submitQiMenInputPanel();
    EXPECT_EQ(f.canShu()["guazhu1"], Json::array({1, 7, 1}));
    EXPECT_EQ(f.canShu()["guazhu2"], Json::array({2, 0, 0}));

    // 真时 sends the true-solar moment, 时间 the clock moment.
    f.panel->setSunTimeRadio(1);
    f.panel->submitQiMenInputPanel();
    const auto trueSolar = cal::formatDate(BaseController::of(f.ctx).trueSolarTime(kNow), "yyyy-MM-dd HH:mm:ss");
    EXPECT_NE(trueSolar, "2024-07-09 15:08:00");
    EXPECT_EQ(f.sent.back()["dateTime"], trueSolar);
    EXPECT_EQ(f.canShu()["dateStr"], trueSolar);
    f.panel->setSunTimeRadio(0);
    f.panel->setPatternType(1);
    f.panel->setHorseType(1);
    f.panel->setAttachType(2);
    f.panel->submitQiMenInputPanel();
    EXPECT_EQ(f.sent.back()["dateTime"], "2024-07-09 15:08:00");
    EXPECT_EQ(f.canShu()["isFp"], true);
    EXPECT_EQ(f.canShu()["horseType"], 1);
    EXPECT_EQ(f.canShu()["attachType"], 2);
    EXPECT_EQ(f.ctx.preferences().prefsGetInt("attachType"), 2);
    EXPECT_EQ(f.ctx.preferences().prefsGetInt("patternType"), 1);
}

TEST(QiMenInputPanel, ChosenJu) {
    PanelFixture f;
    // The 选局 label does nothing while another rule is chosen.
    f.panel->setWayType(2);
    f.panel->tapChosenJuLabel();
    EXPECT_EQ(f.sheet(), nullptr);
    // Choosing 选局 stores it and opens the sheet at 默认; closed without a pick the label stays.
    QTest::mouseClick(f.panel->radio(QStringLiteral("定局"), 3), Qt::LeftButton);
    EXPECT_EQ(f.ctx.preferences().prefsGetInt("wayType"), 3);
    auto* sheet = f.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->wheel(0)->currentRow(), 0);
    sheet->cancel();
    f.waitSheetsGone();
    f.panel->submitQiMenInputPanel();
    EXPECT_EQ(f.panel->chosenJuText(), QStringLiteral("阳遁一局"));
    EXPECT_EQ(f.canShu()["juType"], 3);
    EXPECT_EQ(f.canShu()["selectJu"], 1);

    for (auto [index, ju, label] : {std::tuple{0, 0, "默认"}, {18, -9, "阴遁9局"}, {13, -4, "阴遁4局"}}) {
        f.panel->tapChosenJuLabel();
        sheet = f.sheet();
        ASSERT_NE(sheet, nullptr);
        sheet->wheel(0)->turnTo(index);
        sheet->confirm();
        f.waitSheetsGone();
        f.panel->submitQiMenInputPanel();
        EXPECT_EQ(f.canShu()["selectJu"], ju);
        EXPECT_EQ(f.panel->chosenJuText(), QString::fromUtf8(label));
    }
    // Another rule repeats the ju of the request before.
    f.panel->setWayType(2);
    f.panel->submitQiMenInputPanel();
    EXPECT_EQ(f.canShu()["juType"], 2);
    EXPECT_EQ(f.canShu()["selectJu"], -4);

    // A tap on the radio already chosen writes nothing.
    const int writes = f.platform.preferences.writeCount;
    QTest::mouseClick(f.panel->radio(QStringLiteral("定局"), 2), Qt::LeftButton);
    QTest::mouseClick(f.panel->radio(QStringLiteral("寄宫"), 1), Qt::LeftButton);
    EXPECT_EQ(f.platform.preferences.writeCount, writes);
    EXPECT_EQ(f.sheet(), nullptr);
}

TEST(QiMenInputPanel, SignedOutOpensTheSignInPromptAndResetKeepsTheChoices) {
    PanelFixture out(false);
    out.panel->submitQiMenInputPanel();
    QApplication::processEvents();
    EXPECT_TRUE(out.sent.empty());
    auto* dialog = ui::overlayHost(out.panel.get())->findChild<ui::ModalDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->action(QStringLiteral("去登录")), nullptr);

    PanelFixture f;
    f.panel->confirmQiMenPanelDate({2020, 2, 29, 10, 30, 0}, 0);
    f.panel->confirmQiMenNianMing(1, 1, 100);
    f.panel->setNianMingSelected(1, true);
    f.panel->setPatternType(1);
    f.panel->resetQiMenInputPanel();
    f.panel->submitQiMenInputPanel();
    EXPECT_EQ(f.sent.back()["dateTime"], "2024-07-09 15:08:00");
    EXPECT_EQ(f.canShu()["isFp"], true);
    EXPECT_EQ(f.canShu()["guazhu1"], Json::array({2, 7, 5}));  // 女命 2001 辛巳, as picked and ticked
}

namespace {

struct HostFixture : norvak::testing::TabHostContext {
    explicit HostFixture(int serviceMode) : TabHostContext(routes::qimenDetail, serviceMode, /*signedIn=*/true) {}
};

// The swap fades out and in; wait for it to end on the side wanted.
void settle(const QiMenTabHost& host, bool chartShown) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.resultShown() == chartShown && !host.isFading(); }, 60000));
}

}  // namespace

TEST(QiMenTabHost, RegularModeOpensTheChartRouteWithTheRequest) {
    HostFixture f(0);
    QiMenTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    EXPECT_FALSE(host.compareMode());
    host.panel()->setPatternType(1);
    host.panel()->setWayType(2);
    host.panel()->setNianMingSelected(1, true);
    host.panel()->submitQiMenInputPanel();
    ASSERT_EQ(f.opened.size(), 1u);
    const auto args = DetailPageArgs::fromJson(f.opened[0]);
    EXPECT_EQ(args.isNavigated, std::optional<bool>(true));
    EXPECT_EQ(args.id, 0);
    EXPECT_EQ(args.index, 0);
    ASSERT_TRUE(args.result.has_value());
    EXPECT_FALSE(host.resultShown());
    EXPECT_TRUE(host.panel()->isVisible());

    // The chart page built from that request shows that cast.
    QiMenPageArgs pageArgs;
    pageArgs.isNavigated = true;
    pageArgs.castRequest = *args.result;
    QiMenDetailPage page(f.ctx, pageArgs, nullptr, [] { return cal::DateTime{2030, 1, 1, 0, 0, 0}; });
    const auto& s = page.state();
    EXPECT_TRUE(s.chartShown);
    EXPECT_EQ(s.chartMoment, kNow);
    EXPECT_TRUE(s.chart.isFp);
    EXPECT_EQ(s.chart.juType, kJuChaiBu);
    EXPECT_EQ(s.attachType, 1);
    EXPECT_EQ(s.chart.guazhu1, (std::vector<int>{1, 7, 7}));  // 1990 庚午 counted from 1
    EXPECT_EQ(s.chart.nianMingText1, (std::array<std::string, 3>{"男", "庚", "午"}));
    EXPECT_EQ(s.chart.chartHeader.juText, "阴遁五局");
}

TEST(QiMenTabHost, ComparisonModeSwapsInPlaceAndBack) {
    HostFixture f(1);
    QiMenTabHost host(f.ctx, nullptr, [] { return kNow; });
    host.resize(1280, 768);
    host.show();
    EXPECT_TRUE(host.compareMode());
    host.panel()->setHorseType(1);
    host.panel()->submitQiMenInputPanel();
    settle(host, true);
    ASSERT_TRUE(host.resultShown());
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_TRUE(host.chartPage()->state().chartShown);
    EXPECT_TRUE(host.chartPage()->chartInView());
    EXPECT_TRUE(host.chartPage()->bandLocked());
    EXPECT_EQ(host.chartPage()->state().chart.juType, kJuMaoShan);
    EXPECT_TRUE(host.recastButton()->isVisible());
    EXPECT_TRUE(f.opened.empty());
    shoot(&host, QStringLiteral("qimen_tab_host_compare.png"));
    host.recastButton()->click();
    settle(host, false);
    EXPECT_FALSE(host.resultShown());
    EXPECT_EQ(host.chartPage(), nullptr);
    EXPECT_EQ(host.panel()->fields().horseType, 1);  // entries kept

    // A second cast builds a fresh chart page with the new request.
    host.panel()->setPatternType(1);
    host.panel()->submitQiMenInputPanel();
    settle(host, true);
    ASSERT_NE(host.chartPage(), nullptr);
    EXPECT_TRUE(host.chartPage()->state().chart.isFp);
}

TEST(QiMenTabHost, TheModuleRegistersItsRouteAndItsTab) {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    ctx.preferences().load(platform.preferences);
    registerQiMenUi(ctx);
    std::unique_ptr<QWidget> tab(ui::buildModulePage(ctx, QStringLiteral("奇门")));
    EXPECT_NE(qobject_cast<QiMenTabHost*>(tab.get()), nullptr);
    std::unique_ptr<QWidget> page(ctx.routes().build(
        PageContext{ctx, QString::fromLatin1(routes::qimenDetail), RouteArgs{{"isNavigated", true}, {"id", 0}, {"index", 0}}}));
    auto* detail = qobject_cast<QiMenDetailPage*>(page.get());
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->state().isNavigated);
}
