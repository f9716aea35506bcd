// The module's casting form, offscreen: the request of each tab, a reported number as 地分, the die and the
// 地分 sheet, the month-general rule, 重置, the sign-in prompt, and screenshots in both themes.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/RegionPicker.h"
#include "calendarui/WheelSheet.h"
#include "calendarui/WheelView.h"
#include "chartkit/FormWidgets.h"
#include "chartkit/CastRules.h"
#include "jinkoujue_ui/JinKouJueInputPanel.h"
#include "jinkoujue_ui/JinKouJuePageState.h"
#include "jinkoujue_ui/JinKouJueTabState.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::jinkouui;

namespace {

// 10 July 2024 08:05: 甲辰年 辛未月 乙亥日 庚辰时, after 小暑 (by 节 the month general 午).
const cal::DateTime kNow{2024, 7, 10, 8, 5, 0};

struct PanelFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::vector<records::Json> sent;
    QStringList toasts;
    std::unique_ptr<JinKouJueInputPanel> panel;
    explicit PanelFixture(bool signedIn = true, std::function<void(AppContext&)> prefs = {}) {
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([signedIn] { return std::string(signedIn ? "token-1" : ""); });
        if (prefs) prefs(ctx);
        ui::setToastObserver([this](const QString& t) { toasts << t; });
        panel = std::make_unique<JinKouJueInputPanel>(
            ctx, [this](const records::Json& r) { sent.push_back(r); }, [] { return kNow; });
        panel->resize(900, 760);
        panel->show();
        QApplication::processEvents();
    }
    ~PanelFixture() { ui::setToastObserver({}); }
    const records::Json& last() const { return sent.back(); }
};

records::Json ints(std::initializer_list<int> v) {
    records::Json out = records::Json::array();
    for (int x : v) out.push_back(x);
    return out;
}

void typeNumber(JinKouJueInputPanel& p, const QString& digits) {
    p.numberEntry()->showDialog();
    qobject_cast<QLineEdit*>(p.numberEntry()->dialogField())->setText(digits);
    ASSERT_TRUE(p.numberEntry()->confirmDialog());
    p.numberEntry()->dialog()->finish(true);
    QTest::qWait(20);
}

GanZhiPickerSheet* openSheet(QWidget* w) {
    QApplication::processEvents();
    return ui::overlayHost(w)->findChild<GanZhiPickerSheet*>();
}

const cal::PlaceRecord kUrumqi{"新疆维吾尔自治区", "乌鲁木齐市", "天山区", "87.6168", "43.8256"};

// The form row `key` of the tab shown, as a user sees it.
chartkit::FormRow* shownRow(JinKouJueInputPanel& p, const char* key) {
    return p.pages()->currentWidget()->findChild<chartkit::FormRow*>(QStringLiteral("row_") + QString::fromUtf8(key));
}

void tapRow(JinKouJueInputPanel& p, const char* key) {
    chartkit::FormRow* row = shownRow(p, key);
    ASSERT_NE(row, nullptr) << key;
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, row->height() / 2));
    QApplication::processEvents();
}

// The radio at the end of the 时间 (0) or 真时 (1) row, tapped.
void tapTimeSource(JinKouJueInputPanel& p, int value) {
    chartkit::FormRow* row = shownRow(p, value == 0 ? "时间" : "真时");
    ASSERT_NE(row, nullptr);
    auto* radio = row->findChild<ui::RadioRow*>();
    ASSERT_NE(radio, nullptr);
    QTest::mouseClick(radio, Qt::LeftButton, {}, radio->rect().center());
    QApplication::processEvents();
}

// The 月将 row's sheet, turned to `branch` and confirmed.
void pickMonthWillByHand(JinKouJueInputPanel& p, int branch) {
    tapRow(p, "月将");
    auto* sheet = openSheet(&p);
    ASSERT_NE(sheet, nullptr);
    sheet->wheel(0)->turnTo(branch);
    sheet->confirm();
    ASSERT_TRUE(norvak::testing::waitDestroyed(sheet));
}

// The 时间 row's date picker, set to `to` (same year) and confirmed.
void pickDate(JinKouJueInputPanel& p, const cal::DateTime& to) {
    tapRow(p, "时间");
    auto* sheet = ui::overlayHost(&p)->findChild<DateTimePickerSheet*>();
    ASSERT_NE(sheet, nullptr);
    const cal::DateTime from = p.fields().selectDateTimeValue;
    ASSERT_EQ(from.year, to.year);
    sheet->wheel(1)->turnTo(sheet->wheel(1)->currentRow() + to.month - from.month);
    sheet->wheel(2)->turnTo(sheet->wheel(2)->currentRow() + to.day - from.day);
    sheet->wheel(3)->turnTo(sheet->wheel(3)->currentRow() + to.hour - from.hour);
    sheet->wheel(4)->turnTo(sheet->wheel(4)->currentRow() + to.minute - from.minute);
    sheet->confirmDateTimePicker();
    ASSERT_TRUE(norvak::testing::waitDestroyed(sheet));
    ASSERT_EQ(p.fields().selectDateTimeValue, to);
}

// The 真时 row's place sheet, turned to the province, city and district of `place` and confirmed.
void pickPlace(AppContext& ctx, JinKouJueInputPanel& p, const cal::PlaceRecord& place) {
    tapRow(p, "真时");
    auto* picker = ui::overlayHost(&p)->findChild<RegionPicker*>();
    ASSERT_NE(picker, nullptr);
    int column = 0;
    for (const char* name : {"province", "city", "district"}) {
        WheelView* wheel = picker->wheel(QString::fromLatin1(name));
        const int row = wheel->rows().indexOf(QString::fromStdString(place[std::size_t(column++)]));
        ASSERT_GE(row, 0) << name;
        wheel->turnTo(row);
        QApplication::processEvents();
    }
    auto* frame = ui::overlayHost(&p)->findChild<WheelSheetFrame*>();
    ASSERT_NE(frame, nullptr);
    frame->confirm();
    QTest::qWait(400);
    const auto& stored = BaseController::of(ctx).cityName();  // the table's own coordinates
    ASSERT_EQ(std::vector<std::string>(stored.begin(), stored.begin() + 3),
              std::vector<std::string>(place.begin(), place.begin() + 3));
}

}  // namespace

TEST(JinKouJueInputPanel, EachTabSendsItsRequest) {
    struct Case {
        const char* name;
        std::function<void(JinKouJueInputPanel&)> steps;
        std::vector<std::pair<const char*, records::Json>> expect;  // JSON pointer → value
    };
    const std::vector<Case> cases = {
        {"the first 排盘 of 时间",
         [](JinKouJueInputPanel& p) { p.submitJinKouJueInput(); },
         {{"/type", 1}, {"/flag", 1}, {"/dateTime", "2024-07-10 08:05:00"}, {"/canShu/dry", ints({})},
          {"/canShu/sc", 0}, {"/canShu/dfIndex", 4}, {"/canShu/helpmanType", 1}, {"/canShu/shehai", 1},
          {"/canShu/helpmanMode", 3}, {"/canShu/monthWillIdx", 6}, {"/canShu/isSelectedNm1", false},
          {"/canShu/isSelectedNm2", false}, {"/canShu/guazhu1", ints({})}, {"/canShu/guazhu2", ints({})},
          {"/canShu/selectedTimeDiZhiIndex", 4}}},
        {"干支 with a picked year and day",
         [](JinKouJueInputPanel& p) {
             p.selectJinKouJueTab(1);
             ASSERT_TRUE(p.ganZhiRow()->confirm(0, 0, 0));  // 甲子 → month 丙寅
             ASSERT_TRUE(p.ganZhiRow()->confirm(2, 4, 8));  // 戊申 → hour 壬子
             EXPECT_FALSE(p.ganZhiRow()->confirm(3, -1, 4));  // nothing chosen: the pillar stays
             EXPECT_FALSE(p.ganZhiRow()->confirm(3, 2, 3));   // not a pair
             p.submitJinKouJueInput();
         },
         {{"/type", 2}, {"/canShu/dry", ints({0, 0, 2, 2, 4, 8, 8, 0})},
          {"/canShu/selectedMonthTianGanIndex", 2}, {"/canShu/selectedTimeTianGanIndex", 8},
          {"/canShu/dfIndex", 4}}},
        {"a picked hour pillar leaves the 地分",
         [](JinKouJueInputPanel& p) {
             p.selectJinKouJueTab(1);
             ASSERT_TRUE(p.ganZhiRow()->confirm(3, 2, 2));  // 丙寅
             p.submitJinKouJueInput();
         },
         {{"/canShu/selectedTimeDiZhiIndex", 2}, {"/canShu/dfIndex", 4}}},
        {"报数 before any number",
         [](JinKouJueInputPanel& p) {
             p.selectJinKouJueTab(2);
             p.submitJinKouJueInput();
         },
         {{"/type", 3}, {"/canShu/sc", 0}, {"/canShu/dfIndex", 4}}},
        {"报数 after the die: the die's 地分, the last number's sc",
         [](JinKouJueInputPanel& p) {
             p.selectJinKouJueTab(2);
             typeNumber(p, QStringLiteral("7"));
             p.setDieSource([] { return 9; });
             p.rollDiFen();
             p.submitJinKouJueInput();
         },
         {{"/type", 3}, {"/canShu/sc", 6}, {"/canShu/dfIndex", 9}}},
        {"年命 ticked without a pick, and picked without a tick",
         [](JinKouJueInputPanel& p) {
             p.nianMingRows()->setSelected(1, true);
             ASSERT_TRUE(p.nianMingRows()->confirm(2, 0, 83));  // 男命 1984 甲子, box not ticked
             p.submitJinKouJueInput();
         },
         {{"/canShu/guazhu1", ints({1, 6, 6})}, {"/canShu/isSelectedNm1", true}, {"/canShu/guazhu2", ints({})},
          {"/canShu/isSelectedNm2", false}}},
        {"月将, 地分 and 贵人 as chosen",
         [](JinKouJueInputPanel& p) {
             p.onMonthWillConfirmed(3);
             p.onDiFenConfirmed(10);
             p.setHelpmanMode(2);
             p.submitJinKouJueInput();
         },
         {{"/canShu/monthWillIdx", 3}, {"/canShu/dfIndex", 10}, {"/canShu/helpmanMode", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFixture f;
        c.steps(*f.panel);
        ASSERT_FALSE(f.sent.empty());
        for (const auto& [pointer, value] : c.expect)
            EXPECT_EQ(f.last().at(records::Json::json_pointer(pointer)), value) << pointer;
        EXPECT_EQ(f.last()["canShu"].size(), 20u);
        // Every request the form sends is one the chart page reads.
        EXPECT_TRUE(readJinKouJueCastRequest(f.last()).ok()) << readJinKouJueCastRequest(f.last()).error();
    }
}

TEST(JinKouJueInputPanel, AReportedNumberGivesTheDiFen) {
    const struct {
        const char* digits;
        int branch;
        const char* toast;
    } cases[] = {{"1", 0, "地分：子"}, {"12", 11, "地分：亥"}, {"13", 0, "地分：子"},
                 {"0", 11, "地分：亥"}, {"00000", 11, "地分：亥"}, {"99999", 2, "地分：寅"}};
    PanelFixture f;
    f.panel->selectJinKouJueTab(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        f.toasts.clear();
        typeNumber(*f.panel, QString::fromUtf8(c.digits));
        EXPECT_EQ(f.panel->fields().sc, c.branch);
        EXPECT_EQ(f.panel->fields().dfIndex, c.branch);
        EXPECT_EQ(f.toasts, QStringList{QString::fromUtf8(c.toast)});
        EXPECT_EQ(f.panel->rowText(QStringLiteral("地分")), QString::fromUtf8(c.toast).mid(3));
    }
    // The number itself is never shown; the dialog opens again with the last one typed.
    EXPECT_EQ(f.panel->rowText(QStringLiteral("报数")), QString());
    f.panel->numberEntry()->showDialog();
    EXPECT_EQ(qobject_cast<QLineEdit*>(f.panel->numberEntry()->dialogField())->text(), QStringLiteral("99999"));
    f.panel->numberEntry()->dialog()->finish(false);
    QTest::qWait(20);
    // An empty field: the message, nothing taken, the dialog left open.
    f.panel->numberEntry()->showDialog();
    qobject_cast<QLineEdit*>(f.panel->numberEntry()->dialogField())->clear();
    f.toasts.clear();
    EXPECT_FALSE(f.panel->numberEntry()->confirmDialog());
    EXPECT_EQ(f.toasts, QStringList{QStringLiteral("请输入数字")});
    EXPECT_NE(f.panel->numberEntry()->dialog(), nullptr);
    EXPECT_EQ(f.panel->fields().dfIndex, 2);
}

TEST(JinKouJueInputPanel, TheDieAndTheDiFenSheet) {
    PanelFixture f;
    // The die changes the 地分 only; the sheet still opens at the branch last confirmed in it.
    f.panel->setDieSource([] { return 7; });
    f.panel->rollDiFen();
    EXPECT_EQ(f.panel->fields().dfIndex, 7);
    EXPECT_EQ(f.panel->fields().dfPickerIndex, 0);
    EXPECT_EQ(f.panel->fields().sc, 0);
    f.panel->pickDiFen();
    auto* sheet = openSheet(f.panel.get());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->wheel(0)->currentText(), QStringLiteral("子"));
    sheet->wheel(0)->turnTo(3);
    sheet->confirm();
    ASSERT_TRUE(norvak::testing::waitDestroyed(sheet));
    EXPECT_EQ(f.panel->fields().dfIndex, 3);
    EXPECT_EQ(f.panel->fields().dfPickerIndex, 3);
    EXPECT_EQ(f.panel->rowText(QStringLiteral("地分")), QStringLiteral("卯"));
    f.panel->rollDiFen();
    f.panel->pickDiFen();
    sheet = openSheet(f.panel.get());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->wheel(0)->currentText(), QStringLiteral("卯"));
    sheet->cancel();
    ASSERT_TRUE(norvak::testing::waitDestroyed(sheet));
    EXPECT_EQ(f.panel->fields().dfIndex, 7);  // 取消 changes nothing
    // The real die draws every branch and nothing else.
    f.panel->setDieSource([] { return int(QRandomGenerator::global()->bounded(0, 12)); });
    PanelFixture g;
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        g.panel->rollDiFen();
        seen.insert(g.panel->fields().dfIndex);
    }
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 11);
}

TEST(JinKouJueInputPanel, MonthGeneralFollowsTheStoredRuleAndTheNobleChoiceIsStored) {
    const std::pair<int, int> rules[] = {{0, 6},    // 节: after 小暑 → 午
                                         {1, 7},    // 中气: after 夏至 → 未
                                         {3, 0}};   // no such rule: 子, as at the start
    for (auto [rule, general] : rules) {
        SCOPED_TRACE(rule);
        PanelFixture f(true, [rule](AppContext& ctx) { ctx.preferences().set(settings::isJkjhjValue, rule); });
        EXPECT_EQ(f.panel->fields().monthWillIdx, general);
        EXPECT_EQ(f.panel->fields().dfIndex, 4);  // the hour 辰
    }
    PanelFixture f(true, [](AppContext& ctx) { ctx.preferences().set(settings::guirenFunType, 2); });
    EXPECT_EQ(f.panel->fields().helpmanMode, 2);
    f.panel->setHelpmanMode(1);
    EXPECT_EQ(f.ctx.preferences().get(settings::guirenFunType), 1);
    f.panel->setHelpmanMode(4);
    EXPECT_EQ(f.panel->fields().helpmanMode, 1);
}

TEST(JinKouJueInputPanel, ResetTakesTheMomentPillarsMonthGeneralAndDiFenOnly) {
    cal::DateTime now = kNow;
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    ctx.preferences().load(platform.preferences);
    ctx.setStoredTokenReader([] { return std::string("t"); });
    JinKouJueInputPanel panel(ctx, {}, [&now] { return now; });
    panel.selectJinKouJueTab(1);
    ASSERT_TRUE(panel.ganZhiRow()->confirm(2, 0, 0));
    panel.submitJinKouJueInput();
    panel.nianMingRows()->setSelected(2, true);
    panel.setHelpmanMode(1);
    panel.onDiFenConfirmed(9);
    panel.onMonthWillConfirmed(1);
    const auto before = panel.fields();
    now = {2025, 3, 1, 9, 30, 0};  // 乙巳年, after 立春 and before 惊蛰, the hour 巳
    panel.resetJinKouJueInput();
    const auto& after = panel.fields();
    EXPECT_EQ(after.selectDateTimeValue, now);
    EXPECT_EQ(after.castDateTime, now);
    EXPECT_EQ(after.monthWillIdx, 11);  // by 节: after 立春 → 亥
    EXPECT_EQ(after.dfIndex, 5);        // the hour 巳
    EXPECT_EQ(after.pillars[0], 1);     // 乙
    EXPECT_EQ(after.tabIndex, before.tabIndex);
    EXPECT_EQ(after.dry, before.dry);
    EXPECT_EQ(after.dfPickerIndex, 9);
    EXPECT_EQ(after.helpmanMode, 1);
    EXPECT_TRUE(after.isSelectedNm2);
    EXPECT_EQ(after.guazhu2, before.guazhu2);
}

// The time-source radio, a place confirmed on the 真时 row and a place stored by another screen leave a
// 月将 picked by hand; a new date sets the date's, as do another pick and 重置. 卯 is a month general no
// rule gives for any moment these steps reach (午 or 未 in July).
TEST(JinKouJueInputPanel, AHandPickedMonthGeneralStaysThroughRadioAndPlace) {
    struct Case {
        const char* name;
        std::function<void(PanelFixture&)> step;
        int general = 3;
    };
    const std::vector<Case> cases = {
        {"真时 radio", [](PanelFixture& f) { tapTimeSource(*f.panel, 1); }},
        {"时间 radio after 真时",
         [](PanelFixture& f) {
             tapTimeSource(*f.panel, 1);
             tapTimeSource(*f.panel, 0);
         }},
        {"a place picked on the 真时 row",
         [](PanelFixture& f) {
             tapTimeSource(*f.panel, 1);
             pickPlace(f.ctx, *f.panel, kUrumqi);
         }},
        {"a place stored by another screen",
         [](PanelFixture& f) {
             tapTimeSource(*f.panel, 1);
             BaseController::of(f.ctx).applyPlace(kUrumqi, cal::DateTime{2024, 1, 3, 12, 0, 0});
         }},
        {"a date picked on the 时间 row", [](PanelFixture& f) { pickDate(*f.panel, {2024, 7, 22, 17, 0, 0}); }, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFixture f;
        ASSERT_EQ(f.panel->fields().monthWillIdx, 6);
        pickMonthWillByHand(*f.panel, 3);
        c.step(f);
        EXPECT_EQ(f.panel->fields().monthWillIdx, c.general);
        EXPECT_EQ(f.panel->rowText(QStringLiteral("月将")), c.general == 3 ? QStringLiteral("卯") : QStringLiteral("午"));
        f.panel->submitJinKouJueInput();
        ASSERT_FALSE(f.sent.empty());
        EXPECT_EQ(f.last()["canShu"]["monthWillIdx"], c.general);
        // Another pick replaces it; 重置 gives the rule's month general of the present moment again.
        pickMonthWillByHand(*f.panel, 9);
        EXPECT_EQ(f.panel->fields().monthWillIdx, 9);
        f.panel->resetJinKouJueInput();
        EXPECT_EQ(f.panel->fields().monthWillIdx, 6);
        EXPECT_EQ(f.panel->rowText(QStringLiteral("月将")), QStringLiteral("午"));
        // After 重置 the month general is the rule's again until the next pick: a date follows it.
        pickDate(*f.panel, {2024, 7, 22, 17, 0, 0});
        EXPECT_EQ(f.panel->fields().monthWillIdx, 6);
    }
}

// Without a hand pick the month general is that of the date on the 时间 row, whatever the radio: at 17:00
// on 22 July 2024 the clock is past 大暑 (15:44, by 中气 午) while Urumqi's true solar time (14:44) is not.
TEST(JinKouJueInputPanel, TheDatePickRadioAndPlacePickDriveTheirRowsAndTheDateTheMonthGeneral) {
    const cal::DateTime picked{2024, 7, 22, 17, 0, 0};
    PanelFixture f(true, [](AppContext& ctx) { ctx.preferences().set(settings::isJkjhjValue, 1); });
    ASSERT_EQ(f.panel->fields().monthWillIdx, 7);  // 10 July: after 夏至, 未

    tapTimeSource(*f.panel, 1);
    EXPECT_EQ(f.panel->fields().sunTimeRadioVal, 1);
    EXPECT_EQ(f.ctx.preferences().get(settings::sunTimeRadioVal), 1);
    pickPlace(f.ctx, *f.panel, kUrumqi);
    const std::array<int, 8> pillars = f.panel->fields().pillars;
    const int diFen = f.panel->fields().dfIndex;
    pickDate(*f.panel, picked);
    const auto& place = BaseController::of(f.ctx).cityName();
    const cal::DateTime trueSolar = cal::applyCorrections(picked, *cal::correctionsFor(place[3], picked));
    ASSERT_EQ(*cal::monthGeneralForRule(1, trueSolar, *cal::buildChartDateInfo(trueSolar, false)), 7);
    const auto& s = f.panel->fields();
    EXPECT_EQ(s.selectDateTime, "2024-7-22 17:0");
    EXPECT_EQ(s.trueSolarDateTime, trueSolar);
    EXPECT_EQ(f.panel->rowText(QStringLiteral("时间")), QStringLiteral("2024年7月22日(六月十七)17:00"));
    EXPECT_EQ(f.panel->rowText(QStringLiteral("真时")),
              QString::fromStdString(cal::formatDate(trueSolar, "MM月dd日 HH:mm")) + QStringLiteral(" [乌鲁木齐市-天山区]"));
    EXPECT_EQ(s.monthWillIdx, 6);  // by the date picked, not by the true solar moment
    EXPECT_EQ(f.panel->rowText(QStringLiteral("月将")), QStringLiteral("午"));
    // The date leaves the pillars of the 干支 tab and the 地分; the stored corrections are the date's.
    EXPECT_EQ(s.pillars, pillars);
    EXPECT_EQ(s.dfIndex, diFen);
    EXPECT_EQ(BaseController::of(f.ctx).trueSolarTime(picked), trueSolar);
    // The radio back to 时间 changes neither the 月将 nor the date; the cast carries the clock moment.
    tapTimeSource(*f.panel, 0);
    EXPECT_EQ(s.monthWillIdx, 6);
    f.panel->submitJinKouJueInput();
    EXPECT_EQ(f.last()["dateTime"], "2024-07-22 17:00:00");
    tapTimeSource(*f.panel, 1);
    f.panel->submitJinKouJueInput();
    EXPECT_EQ(f.last()["dateTime"], cal::formatDate(trueSolar, "yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(f.last()["canShu"]["monthWillIdx"], 6);
}

TEST(JinKouJueInputPanel, SignedOutOpensTheSignInPromptAndSendsNothing) {
    PanelFixture f(false);
    f.panel->selectJinKouJueTab(1);
    f.panel->submitJinKouJueInput();
    QApplication::processEvents();
    EXPECT_TRUE(f.sent.empty());
    EXPECT_TRUE(f.panel->fields().dry.empty());
    auto* dialog = ui::overlayHost(f.panel.get())->findChild<ui::ModalDialog*>(QStringLiteral("LoginRequiredDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->action(QStringLiteral("去登录")), nullptr);
}

TEST(JinKouJueInputPanel, RendersEveryTabLightAndDark) {
    for (bool dark : {false, true}) {
        PanelFixture f;
        f.ctx.setDarkTheme(dark);
        auto panel = std::make_unique<JinKouJueInputPanel>(f.ctx, [](const records::Json&) {}, [] { return kNow; });
        panel->resize(1280, 768);
        panel->show();
        EXPECT_EQ(panel->rowText(QStringLiteral("月将")), QStringLiteral("午"));
        EXPECT_EQ(panel->rowText(QStringLiteral("地分")), QStringLiteral("辰"));
        EXPECT_EQ(panel->rowText(QStringLiteral("年命")), QStringLiteral("男命   庚午"));
        for (int tab = 0; tab < 3; ++tab) {
            panel->selectJinKouJueTab(tab);
            EXPECT_EQ(JinKouJueTabState::of(f.ctx).tabIndex(), tab);
            EXPECT_EQ(panel->pages()->currentIndex(), tab);
            QDir().mkpath(QStringLiteral(JINKOU_UI_SHOT_DIR));
            QApplication::processEvents();
            panel->grab().save(QStringLiteral(JINKOU_UI_SHOT_DIR "/jinkou_panel_%1_%2.png")
                                   .arg(tab)
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}
