// The pickers as real widgets under the offscreen platform: wheels turned by mouse wheel and drag, the
// sheets' buttons pressed, the place controller over a fake preferences store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "FakePlatform.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/RegionPicker.h"
#include "calendarui/WheelView.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using cal::DateTime;

namespace {

struct Fixture {
    fakes::FakePlatform platform;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    explicit Fixture(PrefEntries stored = {}) {
        platform.preferences.stored = std::move(stored);
        ctx = std::make_unique<AppContext>(platform.services());
        ctx->preferences().load(platform.preferences);
        window->resize(1280, 768);
        window->show();
    }
    AppPreferences& prefs() { return ctx->preferences(); }
};

void settle(int ms = 0) {
    if (ms) QTest::qWait(ms);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One notch of the mouse wheel per row (positive rows turn the wheel down the list).
void wheelRows(WheelView* w, int rows) {
    for (int i = 0; i < std::abs(rows); ++i) {
        QPointF p(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, rows > 0 ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
}

// Drags the wheel by whole rows (positive: finger moves up, the list moves down).
void dragRows(WheelView* w, int rows) {
    QPointF start(w->width() / 2.0, w->height() / 2.0);
    auto send = [&](QEvent::Type t, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent e(t, p, w->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    const int steps = std::abs(rows) * 4;
    QPointF p = start;
    for (int i = 1; i <= steps; ++i) {
        p = start - QPointF(0, double(rows) * w->rowHeight() * i / steps);
        send(QEvent::MouseMove, p, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, p, Qt::NoButton);
}

template <class T>
T* findSheet(QWidget* window) {
    return window->findChild<T*>();
}

void press(QWidget* root, const char* name) {
    auto* b = root->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

std::string pillarTextsAt(const DateTime& t, bool ziShi) {
    auto r = cal::pillarTexts8(t, ziShi ? 2 : 1).value();
    std::string s;
    for (auto& x : r) s += x;
    return s;
}

void shot(QWidget* w, const char* name) {
    QByteArray dir = qgetenv("NORVAK_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// BaseController

TEST(BaseController, FirstStartDefaultsAndGroupNumberWritten) {
    Fixture f;
    BaseController& b = BaseController::of(*f.ctx);
    EXPECT_EQ(&b, &BaseController::of(*f.ctx));
    EXPECT_EQ(b.cityName(), cal::defaultPlace());
    EXPECT_EQ(b.cityNameTimes(), cal::defaultTimeCorrections());
    EXPECT_EQ(b.groupRandomNumber(), "1719117172731");
    EXPECT_EQ(f.prefs().prefString("groupRandomNumber"), "1719117172731");
}

TEST(BaseController, StoredValuesAreReadAndChecked) {
    struct Case {
        PrefEntries stored;
        cal::PlaceRecord place;
        cal::TimeCorrections times;
        QString group;
    };
    const cal::PlaceRecord shanghai{"上海市", "上海城区", "黄浦区", "121.490317", "31.222771"};
    const Case cases[] = {
        {{{"cityName", std::vector<std::string>{"上海市", "上海城区", "黄浦区", "121.490317", "31.222771"}},
          {"cityNameTimes", std::string(R"([{"opt":"+","date":"0:5:58"},{"opt":"-","date":"0:3:09"}])")},
          {"groupRandomNumber", int64_t(1700000000123)}},
         shanghai, {{"+", "0:5:58"}, {"-", "0:3:09"}}, "1700000000123"},
        // Malformed values leave the defaults.
        {{{"cityName", std::vector<std::string>{"上海市", "上海城区"}},
          {"cityNameTimes", std::string(R"([{"opt":"+"}])")},
          {"groupRandomNumber", std::string("1719000000000")}},
         cal::defaultPlace(), cal::defaultTimeCorrections(), "1719000000000"},
        {{{"cityName", std::vector<std::string>{"上海市", "上海城区", "黄浦区", "east", "31"}},
          {"cityNameTimes", std::string("not json")}},
         cal::defaultPlace(), cal::defaultTimeCorrections(), "1719117172731"},
        {{{"cityName", std::string("上海市")}, {"cityNameTimes", int64_t(5)}},
         cal::defaultPlace(), cal::defaultTimeCorrections(), "1719117172731"},
    };
    for (const auto& c : cases) {
        Fixture f(c.stored);
        BaseController& b = BaseController::of(*f.ctx);
        EXPECT_EQ(b.cityName(), c.place);
        EXPECT_EQ(b.cityNameTimes(), c.times);
        EXPECT_EQ(b.groupRandomNumber(), c.group);
    }
}

TEST(BaseController, PlaceAndCorrectionsPersistAndFollowTheFormsDate) {
    Fixture f;
    BaseController& b = BaseController::of(*f.ctx);
    int notified = 0;
    QObject::connect(&b, &BaseController::changed, [&] { ++notified; });
    b.savePlace({});
    b.saveTimeCorrections({});
    EXPECT_EQ(notified, 0);
    const cal::PlaceRecord kashgar{"新疆维吾尔自治区", "喀什地区", "喀什市", "75.99", "39.47"};
    DateTime form{2024, 1, 1, 12, 0, 0};
    DateTime solar = b.applyPlace(kashgar, form);
    // 75.99°E: 44.01° west of 120 → 2:56:2; 1 Jan: -0:3:09.
    EXPECT_EQ(b.cityNameTimes(), (cal::TimeCorrections{{"-", "2:56:2"}, {"-", "0:3:09"}}));
    EXPECT_EQ(solar, (DateTime{2024, 1, 1, 9, 0, 49}));
    EXPECT_EQ(b.cityName(), kashgar);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(f.prefs().prefStringList("cityName"), kashgar);
    EXPECT_EQ(f.prefs().prefString("cityNameTimes"),
              R"([{"opt":"-","date":"2:56:2"},{"opt":"-","date":"0:3:09"}])");
    // Another date takes its own equation of time, whatever was stored for 1 January.
    EXPECT_EQ(b.trueSolarTime({2024, 11, 4, 12, 0, 0}), (DateTime{2024, 11, 4, 9, 20, 22}));
    EXPECT_EQ(b.updateForDate({2024, 11, 4, 12, 0, 0}), (DateTime{2024, 11, 4, 9, 20, 22}));
    EXPECT_EQ(b.cityNameTimes()[1], (cal::TimeOffset{"+", "0:16:24"}));
    BaseController::saveSunTimeRadio(f.prefs(), 1);
    EXPECT_EQ(BaseController::readSunTimeRadio(f.prefs()), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Date-time picker

class DatePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setPickerClock([] { return cal::toEpochMs(DateTime{2026, 12, 16, 13, 5, 0}); });
    }
    void TearDown() override { setPickerClock({}); }
};

TEST_F(DatePickerTest, LunarModeOpensAndConfirmsWithItsMode) {
    Fixture f;
    std::vector<std::pair<DateTime, int>> confirmed;
    std::optional<std::optional<DateTime>> result;
    auto* sheet = showDateTimePicker(f.window.get(), *f.ctx, {{2023, 3, 25, 6, 30, 0}}, 1,
                                     [&](const DateTime& m, int mode) { confirmed.emplace_back(m, mode); },
                                     std::nullopt, [&](std::optional<DateTime> r) { result = r; });
    settle(300);
    EXPECT_EQ(sheet->mode(), 1);
    EXPECT_TRUE(sheet->findChild<QPushButton*>("lunarSegment")->isChecked());
    EXPECT_FALSE(sheet->findChild<QPushButton*>("solarSegment")->isChecked());
    EXPECT_EQ(sheet->wheel(1)->currentText(), "闰二月");
    EXPECT_EQ(sheet->wheel(2)->currentText(), "初四");
    EXPECT_EQ(sheet->wheel(3)->currentText(), "06点");
    shot(f.window.get(), "datetime_lunar");
    // Turn the day wheel three rows down and the minute wheel back by dragging.
    wheelRows(sheet->wheel(2), 3);
    dragRows(sheet->wheel(4), -2);
    EXPECT_EQ(sheet->wheel(4)->currentText(), "28分");
    press(sheet, "confirmButton");
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].first, (DateTime{2023, 3, 28, 6, 28, 0}));
    EXPECT_EQ(confirmed[0].second, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(*result, (DateTime{2023, 3, 28, 6, 28, 0}));
    auto history = readHistoryTimes(f.prefs());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.begin().key(), "2023年3月28日(闰二月初七)06:28");
    EXPECT_EQ(history.begin().value(), cal::toEpochMs(DateTime{2023, 3, 28, 6, 28, 0}));
    EXPECT_FALSE(f.window->findChild<DateTimePickerSheet*>());
}

TEST_F(DatePickerTest, WheelsFollowTheModelAndNowResets) {
    Fixture f;
    auto* sheet = showDateTimePicker(f.window.get(), *f.ctx, {{2024, 2, 29, 10, 15, 0}}, 0, {});
    settle(300);
    shot(f.window.get(), "datetime_solar");
    EXPECT_EQ(sheet->wheel(0)->currentText(), "2024年");
    wheelRows(sheet->wheel(0), -1);  // 2023: 29 February becomes the 28th
    EXPECT_EQ(sheet->wheel(2)->currentText(), "28日");
    EXPECT_EQ(sheet->wheel(2)->rowCount(), 28);
    // January 31 → April by dragging the month wheel: the wheel passes February, which clamps the day,
    // and the earlier day is not restored.
    wheelRows(sheet->wheel(1), -1);
    wheelRows(sheet->wheel(2), 3);
    EXPECT_EQ(sheet->wheel(2)->currentText(), "31日");
    dragRows(sheet->wheel(1), 3);
    EXPECT_EQ(sheet->wheel(1)->currentText(), "4月");
    EXPECT_EQ(sheet->wheel(2)->currentText(), "28日");
    EXPECT_EQ(sheet->wheel(2)->rowCount(), 30);
    EXPECT_EQ(sheet->model().pickerFinalTime(), (DateTime{2023, 4, 28, 10, 15, 0}));
    press(sheet, "nowButton");
    EXPECT_EQ(sheet->model().pickerFinalTime(), (DateTime{2026, 12, 16, 13, 5, 0}));
    EXPECT_EQ(sheet->wheel(0)->currentText(), "2026年");
    EXPECT_EQ(sheet->wheel(3)->currentText(), "13点");
    EXPECT_EQ(sheet->wheel(4)->currentText(), "05分");
    // Gregorian → lunar → Gregorian keeps day, hour and minute.
    press(sheet, "lunarSegment");
    EXPECT_EQ(sheet->mode(), 1);
    EXPECT_EQ(sheet->wheel(1)->currentText(), "冬月");
    press(sheet, "solarSegment");
    EXPECT_EQ(sheet->mode(), 0);
    EXPECT_EQ(sheet->model().pickerFinalTime(), (DateTime{2026, 12, 16, 13, 5, 0}));
    EXPECT_EQ(sheet->wheel(2)->currentText(), "16日");
}

TEST_F(DatePickerTest, BoundsClampTheOpeningMoment) {
    Fixture f;
    auto* late = showDateTimePicker(f.window.get(), *f.ctx, {{2150, 6, 1, 10, 0, 0}}, 0, {});
    EXPECT_EQ(late->model().pickerFinalTime(), (DateTime{2099, 12, 31, 0, 0, 0}));
    EXPECT_EQ(late->wheel(3)->currentText(), "00点");
    auto* early = showDateTimePicker(f.window.get(), *f.ctx, {{1850, 6, 1, 10, 0, 0}}, 0, {});
    EXPECT_EQ(early->model().pickerFinalTime(), (DateTime{1900, 1, 1, 0, 0, 0}));
    EXPECT_EQ(early->wheel(0)->currentRow(), 0);
}

TEST_F(DatePickerTest, PillarSearchFindsTheOpeningDayAndChoosesIt) {
    Fixture f;
    std::vector<std::pair<DateTime, int>> confirmed;
    std::optional<std::optional<DateTime>> result;
    auto* sheet = showDateTimePicker(f.window.get(), *f.ctx, {{2020, 5, 17, 14, 30, 0}}, 3,
                                     [&](const DateTime& m, int mode) { confirmed.emplace_back(m, mode); },
                                     std::nullopt, [&](std::optional<DateTime> r) { result = r; });
    settle(300);
    EXPECT_FALSE(sheet->findChild<QPushButton*>("solarSegment")->isChecked());
    EXPECT_FALSE(sheet->findChild<QPushButton*>("lunarSegment")->isChecked());
    press(sheet, "confirmButton");
    ASSERT_TRUE(sheet->matchList());
    auto matches = sheet->matchList()->findChildren<QAbstractButton*>("match");
    QStringList texts;
    for (auto* m : matches) texts << static_cast<ui::AppButton*>(m)->label()->text();
    EXPECT_TRUE(texts.contains("2020-05-17 14:00:00")) << texts.join(",").toStdString();
    // Dismissing the list keeps the sheet open in mode 3; Escape closes the list alone, as a tap beside it.
    static_cast<ui::Overlay*>(sheet->matchList())->tapBarrier();
    settle();
    EXPECT_FALSE(sheet->matchList());
    EXPECT_EQ(sheet->mode(), 3);
    EXPECT_TRUE(confirmed.empty());
    press(sheet, "confirmButton");
    ASSERT_TRUE(sheet->matchList());
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet->matchList());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(confirmed.empty());
    press(sheet, "confirmButton");
    ASSERT_TRUE(sheet->matchList());
    settle(50);
    shot(f.window.get(), "datetime_matches");
    for (auto* m : sheet->matchList()->findChildren<QAbstractButton*>("match"))
        if (static_cast<ui::AppButton*>(m)->label()->text() == "2020-05-17 14:00:00") QTest::mouseClick(m, Qt::LeftButton);
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].first, (DateTime{2020, 5, 17, 14, 0, 0}));
    EXPECT_EQ(confirmed[0].second, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    EXPECT_FALSE(result->has_value());
}

TEST_F(DatePickerTest, PillarSearchWithoutMatchesToastsAndStaysOpen) {
    Fixture f;
    QStringList toasts;
    ui::setToastObserver([&](const QString& t) { toasts << t; });
    // The search ends with the current year: with "now" in 1601 a moment of 2020 is not found.
    setPickerClock([] { return cal::toEpochMs(DateTime{1601, 6, 1, 0, 0, 0}); });
    auto* sheet = showDateTimePicker(f.window.get(), *f.ctx, {{2020, 5, 17, 14, 30, 0}}, 3, {});
    press(sheet, "confirmButton");
    EXPECT_EQ(toasts, QStringList{"查找范围内，没找到符合条件的日期"});
    EXPECT_FALSE(sheet->matchList());
    settle();
    EXPECT_TRUE(f.window->findChild<DateTimePickerSheet*>());
    ui::setToastObserver({});
}

TEST(PillarSearch, UsesTheRuleThePillarsAreShownWith) {
    // 23:30 under the midnight rule keeps its own day's pillar: the search finds that very moment's hour.
    DateTime late{2020, 5, 17, 23, 30, 0};
    for (bool ziShi : {false, true}) {
        auto p = cal::pillarTexts8(late, ziShi ? 2 : 1).value();
        auto found = findDatesByPillars(p[0] + p[1], p[2] + p[3], p[4] + p[5], p[6] + p[7], 2026, ziShi);
        std::string want = ziShi ? "2020-05-17 23:00:00" : "2020-05-18 00:00:00";
        EXPECT_NE(std::find(found.begin(), found.end(), want), found.end()) << ziShi;
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
        for (const auto& s : found) EXPECT_EQ(pillarTextsAt(*cal::parseDateTime(s), ziShi), pillarTextsAt(late, ziShi)) << s;
    }
    EXPECT_TRUE(findDatesByPillars("甲子", "x", "甲子", "甲子", 2026).empty());
}

// ---------------------------------------------------------------------------------------------------------
// Region picker

TEST(RegionSheet, ConfirmWithoutMovingKeepsThePlace) {
    Fixture f;
    std::vector<cal::PlaceRecord> confirmed;
    auto* frame = showRegionSheet(f.window.get(), *f.ctx, cal::defaultPlace(),
                                  [&](const cal::PlaceRecord& p) { confirmed.push_back(p); });
    settle(300);
    shot(f.window.get(), "region_sheet");
    auto* picker = frame->findChild<RegionPicker*>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->wheel("province")->currentText(), "北京市");
    EXPECT_EQ(picker->wheel("city")->currentText(), "北京城区");
    EXPECT_EQ(picker->wheel("district")->currentText(), "东城区");
    press(frame, "confirmButton");
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0], cal::defaultPlace());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window->findChild<RegionPicker*>(); }, 60000));
}

TEST(RegionSheet, WheelMovesReportAndCancelDiscards) {
    Fixture f;
    std::vector<cal::PlaceRecord> reported;
    RegionPicker picker({"河北省", "衡水市", "饶阳县", "1", "2"}, [&](const cal::PlaceRecord& p) { reported.push_back(p); });
    picker.resize(640, 216);
    EXPECT_TRUE(reported.empty());  // nothing at start
    wheelRows(picker.wheel("province"), 1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.back()[1], "吕梁市");
    EXPECT_EQ(reported.back()[2], "柳林县");
    EXPECT_EQ(picker.wheel("city")->currentText(), "吕梁市");
    EXPECT_EQ(picker.wheel("district")->currentText(), "柳林县");
    dragRows(picker.wheel("province"), -3);  // back up to 北京市, passing 河北省 and 天津市
    EXPECT_EQ(reported.back(), (cal::PlaceRecord{"北京市", "北京城区", "海淀区", "116.310316", "39.956074"}));
    wheelRows(picker.wheel("district"), -4);
    EXPECT_EQ(reported.back(), (cal::PlaceRecord{"北京市", "北京城区", "西城区", "116.3728918", "39.91873621"}));

    BaseController& b = BaseController::of(*f.ctx);
    int calls = 0;
    auto* frame = showRegionSheet(f.window.get(), *f.ctx, b.cityName(), [&](const cal::PlaceRecord&) { ++calls; });
    wheelRows(frame->findChild<RegionPicker*>()->wheel("province"), 5);
    press(frame, "cancelButton");
    settle(350);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(b.cityName(), cal::defaultPlace());
    EXPECT_EQ(f.prefs().prefStringList("cityName"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------------
// Stem-branch sheets

TEST(GanZhiSheets, RealWheelsReturnTheMembersValues) {
    Fixture f;
    std::vector<std::pair<int, int>> got;
    auto* sb = new StemBranchSheet(*f.ctx, 0, 0, [&](int s, int b) { got.emplace_back(s, b); });
    showGanZhiSheet(f.window.get(), sb);
    settle(300);
    EXPECT_EQ(sb->wheel(0)->currentText(), "甲");
    EXPECT_EQ(sb->wheel(1)->currentText(), "子");
    dragRows(sb->wheel(1), 2);  // 辰
    wheelRows(sb->wheel(0), 1);  // 乙: the branch list turns yin and starts over
    EXPECT_EQ(sb->wheel(1)->rows(), (QStringList{"丑", "卯", "巳", "未", "酉", "亥"}));
    EXPECT_EQ(sb->wheel(1)->currentText(), "丑");
    shot(f.window.get(), "stem_branch_sheet");
    press(sb, "confirmButton");
    press(sb, "confirmButton");  // a second press does not call again
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 1}}));
    settle(350);

    std::vector<int> five;
    auto* fp = new FivePillarSheet(*f.ctx, 4, 2, 0, 6, 11, [&](int a, int b, int c, int d, int e) { five = {a, b, c, d, e}; });
    showGanZhiSheet(f.window.get(), fp);
    EXPECT_EQ(fp->wheel(3)->currentText(), "午");
    wheelRows(fp->wheel(2), 1);
    EXPECT_EQ(fp->wheel(3)->currentText(), "未");
    press(fp, "confirmButton");
    EXPECT_EQ(five, (std::vector<int>{4, 2, 1, 7, 11}));
    settle(350);

    std::vector<int> nm;
    auto* n = new NianMingSheet(*f.ctx, 1, 1, 0, [&](int s, int b, int g) { nm = {s, b, g}; });
    showGanZhiSheet(f.window.get(), n);
    EXPECT_EQ(n->wheel(2)->currentText(), "子");
    wheelRows(n->wheel(1), 1);
    EXPECT_EQ(n->wheel(2)->currentText(), "丑");
    wheelRows(n->wheel(0), 2);
    press(n, "confirmButton");
    EXPECT_EQ(nm, (std::vector<int>{2, 2, 2}));
    settle(350);

    int cancelled = 0;
    auto* ju = new JuSheet(*f.ctx, 0, [&](int) { ++cancelled; });
    showGanZhiSheet(f.window.get(), ju);
    wheelRows(ju->wheel(0), 10);
    EXPECT_EQ(ju->wheel(0)->currentText(), "阴遁1局");
    press(ju, "cancelButton");
    EXPECT_EQ(cancelled, 0);
    settle(350);

    std::pair<int, int> by{-1, -1};
    auto* bys = new BirthYearSheet(*f.ctx, 0, 0, [&](int g, int y) { by = {g, y}; });
    showGanZhiSheet(f.window.get(), bys);
    dragRows(bys->wheel(1), 83);
    wheelRows(bys->wheel(0), 1);
    EXPECT_EQ(bys->wheel(1)->currentText(), "1984-甲子");
    EXPECT_EQ(bys->wheel(0)->currentText(), "女命");
    press(bys, "confirmButton");
    EXPECT_EQ(by, (std::pair<int, int>{1, 83}));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
