// The module's casting form, offscreen: the request of each tab, true solar time, the pickers' results as
// shown, the number dialog and the die, 重置, and screenshots in both themes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/SolarTime.h"
#include "calendarui/WheelView.h"
#include "chartkit/CastRules.h"
#include "liuren_ui/LiuRenInputPanel.h"
#include "liuren_ui/LiuRenTabState.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::liurenui;
using norvak::chartkit::numberToBranchIndex;

namespace {

// 10 July 2024 08:05: 甲辰年 辛未月 乙亥日 庚辰时, after 夏至 (month general 未).
const cal::DateTime kNow{2024, 7, 10, 8, 5, 0};
const cal::PlaceRecord kUrumqi{"新疆维吾尔自治区", "乌鲁木齐市", "天山区", "87.6168", "43.8256"};

struct PanelFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::vector<records::Json> sent;
    QStringList toasts;
    std::unique_ptr<LiuRenInputPanel> panel;
    explicit PanelFixture(bool signedIn = true, std::function<void(AppContext&)> prefs = {}) {
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([signedIn] { return std::string(signedIn ? "token-1" : ""); });
        if (prefs) prefs(ctx);
        ui::setToastObserver([this](const QString& t) { toasts << t; });
        panel = std::make_unique<LiuRenInputPanel>(
            ctx, [this](const records::Json& r) { sent.push_back(r); }, [] { return kNow; });
        panel->resize(900, 760);
        panel->show();
        QApplication::processEvents();
    }
    ~PanelFixture() { ui::setToastObserver({}); }
    const records::Json& last() const { return sent.back(); }
};

GanZhiPickerSheet* openSheet(QWidget* w) {
    QApplication::processEvents();
    return ui::overlayHost(w)->findChild<GanZhiPickerSheet*>();
}

void confirmSheet(GanZhiPickerSheet* sheet) {
    sheet->confirm();
    ASSERT_TRUE(norvak::testing::waitDestroyed(sheet));
}

void shoot(QWidget* w, const QString& name) {
    QDir().mkpath(QStringLiteral(LIUREN_UI_SHOT_DIR));
    QApplication::processEvents();
    w->grab().save(QStringLiteral(LIUREN_UI_SHOT_DIR) + QLatin1Char('/') + name);
}

records::Json ints(std::initializer_list<int> v) {
    records::Json out = records::Json::array();
    for (int x : v) out.push_back(x);
    return out;
}

}  // namespace

TEST(LiuRenInputPanel, DatePickerOpensAtThePickedMoment) {
    PanelFixture f;
    f.panel->pickLiuRenCastDate();
    QApplication::processEvents();
    auto* sheet = ui::overlayHost(f.panel.get())->findChild<DateTimePickerSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->wheel(1)->turnTo(sheet->wheel(1)->currentRow() - 6);  // January
    sheet->confirmDateTimePicker();
    ASSERT_TRUE(norvak::testing::waitDestroyed(sheet));
    EXPECT_EQ(f.panel->fields().selectDateTimeValue, (cal::DateTime{2024, 1, 10, 8, 5, 0}));
    EXPECT_EQ(f.panel->fields().selectDateTime, "2024-1-10 8:5");
    EXPECT_EQ(f.panel->rowText(QStringLiteral("时间")), QStringLiteral("2024年1月10日(冬月廿九)08:05"));
    f.panel->pickLiuRenCastDate();
    QApplication::processEvents();
    sheet = ui::overlayHost(f.panel.get())->findChild<DateTimePickerSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->wheel(1)->currentText().left(1), QStringLiteral("1"));
    EXPECT_EQ(sheet->wheel(4)->currentText().left(2), QStringLiteral("05"));
}

TEST(LiuRenInputPanel, StartsFromTheClockAndTheStoredOptions) {
    PanelFixture f(true, [](AppContext& ctx) {
        ctx.preferences().set(settings::shehaiType, 2);
        ctx.preferences().set(settings::guirenFunType, 7);  // no such mode: read as absent
        ctx.preferences().set(settings::sunTimeRadioVal, 5);
    });
    const auto& s = f.panel->fields();
    EXPECT_EQ(s.shehai, 2);
    EXPECT_EQ(s.helpmanMode, 3);
    EXPECT_EQ(s.sunTimeRadioVal, 0);
    EXPECT_EQ(s.selectDateTime, "2024-07-10 08:05");
    EXPECT_EQ(s.monthWillIdx, 7);  // 夏至 → 未
    EXPECT_EQ(f.panel->rowText(QStringLiteral("时间")), QStringLiteral("2024年7月10日(六月初五)08:05"));
    EXPECT_EQ(f.panel->rowText(QStringLiteral("真时")), QStringLiteral("07月10日 07:45 [北京城区-东城区]"));
    EXPECT_EQ(f.panel->rowText(QStringLiteral("年命")), QStringLiteral("男命   庚午"));
    EXPECT_EQ(f.panel->rowText(QStringLiteral("年命2")), QStringLiteral("女命   辛未"));
    f.panel->selectLiuRenTab(1);
    EXPECT_EQ(f.panel->rowText(QStringLiteral("干支")), QStringLiteral("甲辰 辛未 乙亥 庚辰"));
    EXPECT_EQ(LiuRenTabState::of(f.ctx).tabIndex(), 1);
    EXPECT_EQ(f.panel->pages()->currentIndex(), 1);
}

TEST(LiuRenInputPanel, EachTabSendsItsRequest) {
    struct Case {
        const char* name;
        std::function<void(LiuRenInputPanel&)> steps;
        std::vector<std::pair<const char*, records::Json>> expect;  // JSON pointer → value
    };
    const std::vector<Case> cases = {
        {"时间, nothing stored",
         [](LiuRenInputPanel& p) { p.submitLiuRenInput(); },
         {{"/type", 1}, {"/flag", 1}, {"/dateTime", "2024-07-10 08:05:00"}, {"/canShu/dateStr", "2024-07-10 08:05:00"},
          {"/canShu/dry", ints({})}, {"/canShu/sc", 0}, {"/canShu/shehai", 1}, {"/canShu/helpmanType", 1},
          {"/canShu/helpmanMode", 3}, {"/canShu/monthWillIdx", 7}, {"/canShu/isSelectedNm2", false},
          {"/canShu/guazhu1", ints({})}, {"/canShu/guazhu2", ints({})}, {"/canShu/selectedDayTianGanIndex", 1},
          {"/canShu/selectedDayDiZhiIndex", 11}}},
        {"干支 with picked pillars",
         [](LiuRenInputPanel& p) {
             p.selectLiuRenTab(1);
             p.onLiuRenPillarConfirmed(0, 1, 1);  // 乙丑 → month 戊寅
             p.onLiuRenPillarConfirmed(2, 4, 6);  // 戊午 → hour 壬子
             p.submitLiuRenInput();
         },
         {{"/type", 2}, {"/canShu/dry", ints({1, 1, 4, 2, 4, 6, 8, 0})}, {"/canShu/selectedYearTianGanIndex", 1},
          {"/canShu/selectedYearDiZhiIndex", 1}, {"/canShu/selectedMonthTianGanIndex", 4},
          {"/canShu/selectedMonthDiZhiIndex", 2}, {"/canShu/selectedDayTianGanIndex", 4},
          {"/canShu/selectedDayDiZhiIndex", 6}, {"/canShu/selectedTimeTianGanIndex", 8},
          {"/canShu/selectedTimeDiZhiIndex", 0}, {"/dateTime", "2024-07-10 08:05:00"}}},
        {"a picked month and hour override the derived ones",
         [](LiuRenInputPanel& p) {
             p.selectLiuRenTab(1);
             p.onLiuRenPillarConfirmed(0, 1, 1);
             p.onLiuRenPillarConfirmed(1, 5, 7);  // 己未
             p.onLiuRenPillarConfirmed(2, 4, 6);
             p.onLiuRenPillarConfirmed(3, 2, 2);  // 丙寅
             p.onLiuRenPillarConfirmed(3, 2, 3);  // a stem and branch of two parities: refused
             p.submitLiuRenInput();
         },
         {{"/canShu/dry", ints({1, 1, 5, 7, 4, 6, 2, 2})}}},
        {"干支 then 时间 keeps the eight indexes",
         [](LiuRenInputPanel& p) {
             p.selectLiuRenTab(1);
             p.submitLiuRenInput();
             p.selectLiuRenTab(0);
             p.submitLiuRenInput();
         },
         {{"/type", 1}, {"/canShu/dry", ints({0, 4, 7, 7, 1, 11, 6, 4})}}},
        {"报数 before any number",
         [](LiuRenInputPanel& p) {
             p.selectLiuRenTab(2);
             p.submitLiuRenInput();
         },
         {{"/type", 3}, {"/canShu/sc", 0}}},
        {"报数 12",
         [](LiuRenInputPanel& p) {
             p.selectLiuRenTab(2);
             p.showLiuRenNumberDialog();
             qobject_cast<QLineEdit*>(p.numberDialogField())->setText(QStringLiteral("12"));
             ASSERT_TRUE(p.confirmLiuRenNumberDialog());
             p.submitLiuRenInput();
         },
         {{"/type", 3}, {"/canShu/sc", 11}}},
        {"true solar time on the 干支 tab",
         [](LiuRenInputPanel& p) {
             p.setLiuRenSunTimeRadio(1);
             p.selectLiuRenTab(1);
             p.submitLiuRenInput();
         },
         {{"/type", 2}, {"/dateTime", "2024-07-10 07:45:05"}, {"/canShu/dateStr", "2024-07-10 07:45:05"}}},
        {"年命 ticked, picked and unticked",
         [](LiuRenInputPanel& p) {
             p.setLiuRenNianMing1Selected(true);
             p.onLiuRenNianMingConfirmed(1, 1, 83);  // 女命 1984 甲子
             p.setLiuRenNianMing2Selected(true);
             p.setLiuRenNianMing2Selected(false);
             p.submitLiuRenInput();
         },
         {{"/canShu/guazhu1", ints({2, 0, 0})}, {"/canShu/isSelectedNm1", true}, {"/canShu/guazhu2", ints({})},
          {"/canShu/isSelectedNm2", false}}},
        {"the options as chosen",
         [](LiuRenInputPanel& p) {
             p.setLiuRenShehai(2);
             p.setLiuRenHelpmanType(2);
             p.setLiuRenHelpmanMode(2);
             p.onLiuRenMonthWillConfirmed(3);
             p.submitLiuRenInput();
         },
         {{"/canShu/shehai", 2}, {"/canShu/helpmanType", 2}, {"/canShu/helpmanMode", 2}, {"/canShu/monthWillIdx", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFixture f;
        c.steps(*f.panel);
        ASSERT_FALSE(f.sent.empty());
        for (const auto& [pointer, value] : c.expect)
            EXPECT_EQ(f.last().at(records::Json::json_pointer(pointer)), value) << pointer;
        EXPECT_EQ(f.last()["canShu"].size(), 19u);
    }
}

TEST(LiuRenInputPanel, RequestKeepsItsListsAndOptionsAreStored) {
    PanelFixture f;
    f.panel->setLiuRenNianMing2Selected(true);
    f.panel->submitLiuRenInput();
    const records::Json first = f.last();
    f.panel->onLiuRenNianMingConfirmed(2, 0, 0);
    EXPECT_EQ(first["canShu"]["guazhu2"], ints({2, 7, 7}));
    f.panel->submitLiuRenInput();
    EXPECT_EQ(f.last()["canShu"]["guazhu2"], ints({1, 7, 1}));  // 男命 1901 辛丑
    f.panel->setLiuRenShehai(2);
    f.panel->setLiuRenHelpmanType(2);
    f.panel->setLiuRenHelpmanMode(1);
    f.panel->setLiuRenSunTimeRadio(1);
    const auto& prefs = f.ctx.preferences();
    EXPECT_EQ(prefs.get(settings::shehaiType), 2);
    EXPECT_EQ(prefs.get(settings::guirenType), 2);
    EXPECT_EQ(prefs.get(settings::guirenFunType), 1);
    EXPECT_EQ(ui::readSunTimeRadioVal(prefs), 1);
}

TEST(LiuRenInputPanel, SignedOutOpensTheSignInPromptAndChangesNothing) {
    PanelFixture f(false);
    f.panel->selectLiuRenTab(1);
    f.panel->setLiuRenSunTimeRadio(1);
    f.panel->submitLiuRenInput();
    QApplication::processEvents();
    EXPECT_TRUE(f.sent.empty());
    EXPECT_TRUE(f.panel->fields().dry.empty());
    EXPECT_EQ(f.panel->fields().castDateTime, kNow);
    auto* dialog = ui::overlayHost(f.panel.get())->findChild<ui::ModalDialog*>(QStringLiteral("LoginRequiredDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->action(QStringLiteral("去登录")), nullptr);
}

TEST(LiuRenInputPanel, TrueSolarTimeIsAlwaysDerivedFromTheClockMoment) {
    PanelFixture f;
    auto& base = BaseController::of(f.ctx);
    const auto expected = cal::applyCorrections(kNow, *cal::correctionsFor(kUrumqi[3], kNow));
    f.panel->onLiuRenTrueSolarPlaceConfirmed(kUrumqi);
    EXPECT_EQ(f.panel->fields().trueSolarDateTime, expected);
    f.panel->onLiuRenTrueSolarPlaceConfirmed(base.cityName());  // confirmed again without moving a wheel
    EXPECT_EQ(f.panel->fields().trueSolarDateTime, expected);
    EXPECT_EQ(base.cityName(), kUrumqi);
    EXPECT_EQ(f.panel->fields().selectDateTimeValue, kNow);  // the clock moment is never moved
    EXPECT_EQ(f.panel->rowText(QStringLiteral("真时")),
              QString::fromStdString(cal::formatDate(expected, "MM月dd日 HH:mm")) + QStringLiteral(" [乌鲁木齐市-天山区]"));

    // A new date: the corrections of that date (equation of time of 1 February), not of the old one.
    const cal::DateTime feb{2024, 2, 1, 12, 0, 0};
    f.panel->onLiuRenCastDateConfirmed(feb, 1);
    const auto febExpected = cal::applyCorrections(feb, *cal::correctionsFor(kUrumqi[3], feb));
    EXPECT_EQ(f.panel->fields().trueSolarDateTime, febExpected);
    EXPECT_EQ(base.cityNameTimes(), *cal::correctionsFor(kUrumqi[3], feb));
    EXPECT_EQ(f.panel->fields().selectDateTime, "2024-2-1 12:0");
    EXPECT_EQ(f.panel->fields().datePickerMode, 1);
    EXPECT_EQ(f.panel->fields().monthWillIdx, 0);  // after 大寒: 子
    // The 干支 tab keeps its pillars.
    EXPECT_EQ(f.panel->pillarText(2), QStringLiteral("乙亥"));
    f.panel->onLiuRenTrueSolarPlaceConfirmed(kUrumqi);
    f.panel->onLiuRenTrueSolarPlaceConfirmed(kUrumqi);
    EXPECT_EQ(f.panel->fields().trueSolarDateTime, febExpected);
    f.panel->setLiuRenSunTimeRadio(1);
    f.panel->submitLiuRenInput();
    EXPECT_EQ(f.last()["dateTime"], cal::formatDate(febExpected, "yyyy-MM-dd HH:mm:ss"));
}

TEST(LiuRenInputPanel, PickedPillarIsTheOneShown) {
    PanelFixture f;
    f.panel->selectLiuRenTab(1);
    f.panel->pickLiuRenYearPillar();
    auto* sheet = openSheet(f.panel.get());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->wheelCount(), 2);
    EXPECT_EQ(sheet->wheel(0)->currentText(), QStringLiteral("甲"));  // opens at the pillar shown, 甲辰
    EXPECT_EQ(sheet->wheel(1)->currentText(), QStringLiteral("辰"));
    sheet->wheel(0)->turnTo(1);  // 乙: the branches turn yin and start over at 丑
    EXPECT_EQ(sheet->wheel(1)->currentText(), QStringLiteral("丑"));
    confirmSheet(sheet);
    EXPECT_EQ(f.panel->pillarText(0), QStringLiteral("乙丑"));
    EXPECT_EQ(f.panel->rowText(QStringLiteral("干支")), QStringLiteral("乙丑 戊寅 乙亥 庚辰"));

    f.panel->pickLiuRenHourPillar();
    sheet = openSheet(f.panel.get());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->wheel(0)->currentText(), QStringLiteral("庚"));
    sheet->wheel(1)->turnTo(5);  // 戌
    confirmSheet(sheet);
    EXPECT_EQ(f.panel->rowText(QStringLiteral("干支")), QStringLiteral("乙丑 戊寅 乙亥 庚戌"));

    // The 月将 and 年命 pickers likewise.
    f.panel->pickLiuRenMonthWill();
    sheet = openSheet(f.panel.get());
    ASSERT_NE(sheet, nullptr);
    sheet->wheel(0)->turnTo(4);
    confirmSheet(sheet);
    EXPECT_EQ(f.panel->rowText(QStringLiteral("月将")), QStringLiteral("辰"));
    f.panel->pickLiuRenNianMing2();
    sheet = openSheet(f.panel.get());
    ASSERT_NE(sheet, nullptr);
    sheet->wheel(0)->turnTo(0);
    sheet->wheel(1)->turnTo(83);
    confirmSheet(sheet);
    EXPECT_EQ(f.panel->rowText(QStringLiteral("年命2")), QStringLiteral("男命   甲子"));
    EXPECT_EQ(f.panel->fields().guazhu2, (std::vector<int>{1, 0, 0}));
    EXPECT_FALSE(f.panel->fields().isSelectedNm2);  // picking does not tick
}

TEST(LiuRenInputPanel, NumberDialogAndDie) {
    PanelFixture f;
    f.panel->selectLiuRenTab(2);
    f.panel->showLiuRenNumberDialog();
    ASSERT_NE(f.panel->numberDialog(), nullptr);
    // Empty: the message, and the dialog stays.
    f.panel->numberDialog()->action(QStringLiteral("确认"))->click();
    QApplication::processEvents();
    EXPECT_EQ(f.toasts.value(0), QStringLiteral("请输入数字"));
    ASSERT_NE(f.panel->numberDialog(), nullptr);
    // 取消 changes nothing that is sent or shown.
    QTest::keyClicks(f.panel->numberDialogField(), QStringLiteral("7a"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(f.panel->numberDialogField())->text(), QStringLiteral("7"));
    f.panel->numberDialog()->action(QStringLiteral("取消"))->click();
    QTest::qWait(50);
    EXPECT_EQ(f.panel->numberDialog(), nullptr);
    EXPECT_EQ(f.panel->fields().sc, 0);
    EXPECT_EQ(f.panel->rowText(QStringLiteral("报数")), QStringLiteral(" "));
    // The typed digits are still in the field when it opens again.
    f.panel->showLiuRenNumberDialog();
    EXPECT_EQ(qobject_cast<QLineEdit*>(f.panel->numberDialogField())->text(), QStringLiteral("7"));
    f.panel->numberDialog()->action(QStringLiteral("确认"))->click();
    QTest::qWait(50);
    EXPECT_EQ(f.panel->numberDialog(), nullptr);
    EXPECT_EQ(f.panel->rowText(QStringLiteral("报数")), QStringLiteral("7 (午时)"));
    // Text that did not come through the digits-only field is refused like an empty one.
    f.panel->showLiuRenNumberDialog();
    qobject_cast<QLineEdit*>(f.panel->numberDialogField())->setText(QStringLiteral("1x"));
    EXPECT_FALSE(f.panel->confirmLiuRenNumberDialog());
    EXPECT_EQ(f.panel->rowText(QStringLiteral("报数")), QStringLiteral("7 (午时)"));
    f.panel->numberDialog()->finish(false);
    QTest::qWait(20);
    for (auto [text, shown] : {std::pair{"0", "0 (亥时)"}, std::pair{"12", "12 (亥时)"}, std::pair{"13", "13 (子时)"}}) {
        f.panel->showLiuRenNumberDialog();
        qobject_cast<QLineEdit*>(f.panel->numberDialogField())->setText(QString::fromUtf8(text));
        ASSERT_TRUE(f.panel->confirmLiuRenNumberDialog());
        EXPECT_EQ(f.panel->rowText(QStringLiteral("报数")), QString::fromUtf8(shown));
        f.panel->numberDialog()->finish(true);
        QTest::qWait(20);
    }
    // The die: a number 1 … 12 and its branch, the same as typing it.
    for (int n : {1, 6, 12}) {
        f.panel->setDieSource([n] { return n; });
        f.panel->drawLiuRenNumber();
        EXPECT_EQ(f.panel->fields().numberText, std::to_string(n));
        EXPECT_EQ(f.panel->fields().sc, numberToBranchIndex(n));
    }
    f.panel->setDieSource({});
    PanelFixture g;
    for (int i = 0; i < 50; ++i) {
        g.panel->drawLiuRenNumber();
        const int n = std::stoi(g.panel->fields().numberText);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 12);
        EXPECT_EQ(g.panel->fields().sc, numberToBranchIndex(n));
    }
}

TEST(LiuRenInputPanel, ResetChangesTheDatePillarsAndMonthGeneralOnly) {
    cal::DateTime now = kNow;
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    ctx.preferences().load(platform.preferences);
    ctx.setStoredTokenReader([] { return std::string("t"); });
    LiuRenInputPanel panel(ctx, {}, [&now] { return now; });
    panel.selectLiuRenTab(1);
    panel.onLiuRenPillarConfirmed(2, 0, 0);
    panel.submitLiuRenInput();
    panel.setLiuRenShehai(2);
    panel.setLiuRenNianMing1Selected(true);
    panel.setDieSource([] { return 5; });
    panel.drawLiuRenNumber();
    panel.onLiuRenCastDateConfirmed({2023, 1, 1, 10, 0, 0}, 1);
    const auto before = panel.fields();
    now = {2025, 3, 1, 9, 30, 0};
    panel.resetLiuRenInputPanel();
    const auto& after = panel.fields();
    EXPECT_EQ(after.selectDateTimeValue, now);
    EXPECT_EQ(after.castDateTime, now);
    EXPECT_EQ(after.selectDateTime, "2025-03-01 09:30");
    EXPECT_EQ(after.monthWillIdx, 11);  // after 雨水: 亥
    EXPECT_EQ(panel.pillarText(0), QStringLiteral("乙巳"));
    EXPECT_EQ(after.tabIndex, before.tabIndex);
    EXPECT_EQ(after.dry, before.dry);
    EXPECT_EQ(after.shehai, 2);
    EXPECT_EQ(after.sc, before.sc);
    EXPECT_EQ(after.numberText, "5");
    EXPECT_EQ(after.isSelectedNm1, true);
    EXPECT_EQ(after.datePickerMode, 1);
}

TEST(LiuRenInputPanel, MonthGeneralFollowsTheStoredRule) {
    const std::pair<int, int> rules[] = {{0, 6},    // 节: after 小暑 → 午
                                         {1, 7},    // 中气: after 夏至 → 未
                                         {2, 7},    // sun transit: 07-04 21:06 … → 未
                                         {3, 0}};   // no such rule: keeps 子
    for (auto [rule, general] : rules) {
        PanelFixture f(true, [rule](AppContext& ctx) { ctx.preferences().set(settings::isLiuRenhjValue, rule); });
        EXPECT_EQ(f.panel->fields().monthWillIdx, general) << rule;
    }
}

TEST(LiuRenInputPanel, ScreenshotsInBothThemes) {
    for (bool dark : {false, true}) {
        PanelFixture f(true, [dark](AppContext& ctx) { ctx.setDarkTheme(dark); });
        f.panel->setLiuRenNianMing1Selected(true);
        shoot(f.panel.get(), dark ? QStringLiteral("input_time_dark.png") : QStringLiteral("input_time_light.png"));
        f.panel->selectLiuRenTab(1);
        shoot(f.panel.get(), dark ? QStringLiteral("input_ganzhi_dark.png") : QStringLiteral("input_ganzhi_light.png"));
        f.panel->selectLiuRenTab(2);
        f.panel->setDieSource([] { return 8; });
        f.panel->drawLiuRenNumber();
        shoot(f.panel.get(), dark ? QStringLiteral("input_number_dark.png") : QStringLiteral("input_number_light.png"));
    }
}

TEST(FormHelpers, SunTimeSwitchAndRoutePop) {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    ctx.preferences().load(platform.preferences);
    EXPECT_EQ(ui::readSunTimeRadioVal(ctx.preferences()), 0);
    ctx.preferences().set(settings::sunTimeRadioVal, 1);
    EXPECT_EQ(ui::readSunTimeRadioVal(ctx.preferences()), 1);
    ctx.preferences().set(settings::sunTimeRadioVal, 2);
    EXPECT_EQ(ui::readSunTimeRadioVal(ctx.preferences()), 0);
    EXPECT_FALSE(ui::popCurrentRoute(ctx));  // no navigator yet
}

TEST(LiuRenInputPanel, TrueSolarTimeMovesTheMomentCastNotTheMonthGeneralOrPillars) {
    // 17:00 on 22 July 2024 is 14:44 in Urumqi: the cast carries that moment, while the 月将 stays the
    // clock's (after 大暑, 午, where the true-solar moment would give 未) and the 干支 tab the clock's 酉时.
    static cal::DateTime now;
    now = {2024, 7, 22, 17, 0, 0};
    const auto expected = cal::applyCorrections(now, *cal::correctionsFor(kUrumqi[3], now));
    ASSERT_EQ(*cal::monthGeneralForRule(1, expected, *cal::buildChartDateInfo(expected, false)), 7);
    auto pillarsOf = [](const cal::DateTime& t) {
        auto info = *cal::buildChartDateInfo(t, false);
        return QString::fromStdString(info[0] + info[1] + " " + info[2] + info[3] + " " + info[4] + info[5] + " " +
                                      info[6] + info[7]);
    };
    auto check = [&](LiuRenInputPanel& p, const std::vector<records::Json>& sent) {
        EXPECT_EQ(p.fields().trueSolarDateTime, expected);
        EXPECT_EQ(p.rowText(QStringLiteral("真时")),
                  QString::fromStdString(cal::formatDate(expected, "MM月dd日 HH:mm")) + QStringLiteral(" [乌鲁木齐市-天山区]"));
        EXPECT_EQ(p.rowText(QStringLiteral("月将")), QStringLiteral("午"));
        p.selectLiuRenTab(1);
        EXPECT_EQ(p.rowText(QStringLiteral("干支")), pillarsOf(now));
        p.submitLiuRenInput();
        p.selectLiuRenTab(0);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back()["dateTime"], cal::formatDate(expected, "yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(sent.back()["canShu"]["monthWillIdx"], 6);
        EXPECT_EQ(sent.back()["canShu"]["dry"][7], 9);  // 酉
    };
    for (bool storedBeforeOpening : {true, false}) {
        SCOPED_TRACE(storedBeforeOpening ? "opened with the stored place" : "after a pick of the place, twice");
        fakes::FakePlatform platform;
        AppContext ctx{platform.services()};
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([] { return std::string("t"); });
        if (storedBeforeOpening) ctx.preferences().prefsSetStringList(settings::cityName.key, kUrumqi);
        ctx.preferences().set(settings::sunTimeRadioVal, 1);
        std::vector<records::Json> sent;
        LiuRenInputPanel panel(ctx, [&](const records::Json& r) { sent.push_back(r); }, [] { return now; });
        if (!storedBeforeOpening) {
            panel.onLiuRenTrueSolarPlaceConfirmed(kUrumqi);
            panel.onLiuRenTrueSolarPlaceConfirmed(kUrumqi);
        }
        check(panel, sent);
    }
}
