#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <QVBoxLayout>
#include <functional>

#include "TestEnv.h"
#include "calendarviews/CalendarPage.h"
#include "calendarviews/CalendarViews.h"
#include "calendarviews/ChartHeader.h"
#include "calendarviews/TwelveStageTablePage.h"
#include "shell/ui/Overlays.h"
#ifdef NORVAK_HAVE_DATE_PICKER
#include "calendarui/DateTimePicker.h"
#endif
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::calview;

namespace {

// A settable "now" for the page.
struct FixedClock {
    cal::DateTime now;
    Clock clock() {
        return [this] { return now; };
    }
};

int indexOfDay(const CalendarController& c, int y, int m, int d) {
    const auto days = c.gridDays();
    for (size_t i = 0; i < days.size(); ++i)
        if (days[i].year == y && days[i].month == m && days[i].day == d) return int(i);
    return -1;
}

std::string term(const CalendarController& c, const char* key) { return c.termInfo().at(key); }

}  // namespace

TEST(CalendarController, StartsOnTodayWithItsDetails) {
    test::ViewEnv env;
    FixedClock clock{{2024, 2, 10, 8, 5, 0}};
    CalendarController c(env.app().preferences(), clock.clock());
    EXPECT_TRUE(sameDay(c.selectedDay(), clock.now));
    EXPECT_EQ(c.monthTitle(), "2024年2月");
    EXPECT_EQ(c.lunarDateLine(), "农历正月初一");
    EXPECT_EQ(c.pillarLine(), "甲辰年 丙寅月 甲辰日 戊辰时");
    EXPECT_EQ(term(c, "prev"), "立春");
    EXPECT_EQ(term(c, "next"), "雨水");
    EXPECT_EQ(term(c, "prevTm").substr(0, 10), "2024-02-04");
    EXPECT_FALSE(c.yiList().empty());
    EXPECT_FALSE(c.jiList().empty());
}

TEST(CalendarController, CellsShowTheTermOfTheirDayElseTheLunarDay) {
    test::ViewEnv env;
    FixedClock clock{{2024, 12, 1, 9, 0, 0}};
    CalendarController c(env.app().preferences(), clock.clock());
    const AppTheme& t = lightTheme();
    auto dongZhi = c.cell({2024, 12, 21}, t, false);
    EXPECT_EQ(dongZhi.secondLine, "冬至");
    EXPECT_TRUE(dongZhi.isTerm);
    EXPECT_EQ(dongZhi.secondLineColour(), t.scheme.primary);
    auto after = c.cell({2024, 12, 22}, t, false);
    EXPECT_FALSE(after.isTerm);
    EXPECT_EQ(after.secondLine, QString::fromUtf8(cal::lunarDayName(cal::solarToLunar(2024, 12, 22)->day).data()));
    EXPECT_EQ(after.secondLineColour(), QColor(0xFF666666));
    EXPECT_EQ(after.number, "22");
    // The first day of a lunar month.
    EXPECT_EQ(c.cell({2024, 12, 1}, t, false).secondLine, "初一");
    EXPECT_EQ(c.cell({2024, 2, 10}, t, true).secondLine, "初一");
}

TEST(CalendarController, LeapMonthLineAndTermOnItsOwnDay) {
    test::ViewEnv env;
    FixedClock clock{{2023, 3, 1, 10, 0, 0}};
    CalendarController c(env.app().preferences(), clock.clock());
    ASSERT_TRUE(c.tapDay({2023, 3, 22}));
    EXPECT_EQ(c.lunarDateLine(), "农历闰二月初一");
    ASSERT_TRUE(c.tapDay({2023, 4, 5}));
    EXPECT_EQ(c.lunarDateLine(), "农历闰二月十五");

    // 冬至 2024 falls at 17:2x: before that moment the previous term is still 大雪.
    clock.now = {2024, 12, 21, 10, 0, 0};
    ASSERT_TRUE(c.tapDay({2024, 12, 21}));
    EXPECT_EQ(term(c, "prev"), "大雪");
    EXPECT_EQ(term(c, "next"), "冬至");
    clock.now = {2024, 12, 21, 18, 0, 0};
    ASSERT_TRUE(c.tapDay({2024, 12, 20}));
    ASSERT_TRUE(c.tapDay({2024, 12, 21}));
    EXPECT_EQ(term(c, "prev"), "冬至");
    EXPECT_EQ(term(c, "next"), "小寒");
}

TEST(CalendarController, HalfPastElevenUnderBothZiHourSettings) {
    test::ViewEnv env;
    FixedClock clock{{2024, 2, 10, 23, 30, 0}};
    {
        CalendarController late(env.app().preferences(), clock.clock());
        EXPECT_EQ(late.pillarLine(), "甲辰年 丙寅月 乙巳日 丙子时");  // the day turns at 23:00
    }
    env.app().preferences().prefsSetBool("isZiShi", true);
    CalendarController early(env.app().preferences(), clock.clock());
    EXPECT_EQ(early.pillarLine(), "甲辰年 丙寅月 甲辰日 丙子时");
    EXPECT_EQ(early.lunarDateLine(), "农历正月初一");
}

TEST(CalendarController, TappingTheSelectedDayRecomputesNothing) {
    test::ViewEnv env;
    FixedClock clock{{2024, 2, 10, 8, 5, 0}};
    CalendarController c(env.app().preferences(), clock.clock());
    const std::string before = c.pillarLine();
    clock.now.hour = 15;
    EXPECT_FALSE(c.tapDay({2024, 2, 10}));
    EXPECT_EQ(c.pillarLine(), before);
    // Another day takes the clock's time of day.
    EXPECT_TRUE(c.tapDay({2024, 2, 11}));
    EXPECT_EQ(c.pillarLine(), "甲辰年 丙寅月 乙巳日 甲申时");
}

// The calendar grid and the twelve-stage table are drawn in the theme's own green in both themes, not in
// the colour scheme's primary (lilac in the dark theme). A green text on a dark fill keeps its hue and is
// lightened only as far as it must be to be read; where the green reads as it is, it stays.
TEST(ThemeColours, CalendarAndTwelveStageTakeTheThemesGreen) {
    const QColor green(0x34, 0xA4, 0x71);
    struct Drawn {
        QColor colour;
        QColor background;  // what a text is read on; invalid for a line
    };
    struct Role {
        const char* what;
        std::function<Drawn(const CalendarController&, const TwelveStageTablePage&, const AppTheme&)> drawn;
    };
    const Role roles[] = {
        {"today's number", [](auto& c, auto&, auto& t) {
             const auto cell = c.cell({2024, 12, 20}, t, false);
             return Drawn{cell.numberColour, cell.fill};
         }},
        {"today's lunar day", [](auto& c, auto&, auto& t) {
             const auto cell = c.cell({2024, 12, 20}, t, false);
             return Drawn{cell.lunarColour, cell.fill};
         }},
        {"selected number", [](auto& c, auto&, auto& t) {
             const auto cell = c.cell({2024, 12, 23}, t, false);
             return Drawn{cell.numberColour, cell.fill};
         }},
        {"selected border", [](auto& c, auto&, auto& t) { return Drawn{c.cell({2024, 12, 23}, t, false).border, {}}; }},
        {"term on the page", [](auto& c, auto&, auto& t) {
             return Drawn{c.cell({2024, 12, 21}, t, false).secondLineColour(), t.scaffoldBackground};
         }},
        {"term in the sheet", [](auto& c, auto&, auto& t) {
             return Drawn{c.cell({2024, 12, 21}, t, true).secondLineColour(), t.scheme.primaryContainer};
         }},
        {"stage branch", [](auto&, auto& p, auto& t) {
             return Drawn{QColor(p.resultLabel(1)->property("branchColour").toString()), t.scheme.primaryContainer};
         }},
        {"chosen stem button", [](auto&, auto& p, auto& t) {
             return Drawn{p.keyButton(0)->label()->palette().color(QPalette::WindowText), t.scheme.primaryContainer};
         }},
        {"chosen rule button", [](auto&, auto& p, auto& t) {
             return Drawn{p.ruleButton(0)->outlineColour(), t.scheme.primaryContainer};
         }},
    };
    for (bool dark : {false, true}) {
        test::ViewEnv env;
        env.app().setDarkTheme(dark);
        const AppTheme& t = env.app().theme();
        FixedClock clock{{2024, 12, 20, 9, 0, 0}};
        CalendarController c(env.app().preferences(), clock.clock());
        ASSERT_TRUE(c.tapDay({2024, 12, 23}));
        TwelveStageTablePage page(env.app(), "甲");
        for (const Role& r : roles) {
            SCOPED_TRACE(std::string(r.what) + (dark ? ", dark" : ", light"));
            const Drawn d = r.drawn(c, page, t);
            EXPECT_NEAR(d.colour.hslHueF(), green.hslHueF(), 0.01);
            EXPECT_NEAR(d.colour.hslSaturationF(), green.hslSaturationF(), 0.02);
            const bool greenReads = !d.background.isValid() || contrastRatio(green, d.background) >= kMinTextContrast;
            if (!dark || greenReads) EXPECT_EQ(d.colour, green);
            else EXPECT_GE(contrastRatio(d.colour, d.background), kMinTextContrast);
        }
    }
}

TEST(CalendarController, TodayAndSelectionLooks) {
    test::ViewEnv env;
    FixedClock clock{{2024, 3, 15, 9, 0, 0}};
    CalendarController c(env.app().preferences(), clock.clock());
    const AppTheme& t = lightTheme();
    EXPECT_EQ(c.lookOf({2024, 3, 15}), DayLook::Selected);  // today, selected: the selected look
    auto sel = c.cell({2024, 3, 15}, t, false);
    EXPECT_EQ(sel.fill, QColor(0xFFF1F2F3));
    EXPECT_EQ(sel.border, t.scheme.primary);
    c.tapDay({2024, 3, 20});
    EXPECT_EQ(c.lookOf({2024, 3, 15}), DayLook::Today);
    EXPECT_EQ(c.cell({2024, 3, 15}, t, false).fill, QColor(0xFFD2D2D2));
    EXPECT_FALSE(c.cell({2024, 3, 15}, t, false).border.isValid());
    EXPECT_EQ(c.lookOf({2024, 3, 21}), DayLook::Ordinary);
    EXPECT_EQ(c.lookOf({2024, 2, 29}), DayLook::OutsideMonth);
    EXPECT_EQ(c.cell({2024, 2, 29}, t, false).numberColour, QColor(0xFFCACACA));
    EXPECT_EQ(c.cell({2024, 3, 21}, darkTheme(), false).numberColour, QColor(0xFFFFFFFF));

    // Paging to April selects 1 April; the mark leaves March.
    ASSERT_TRUE(c.showNextMonth());
    EXPECT_TRUE(sameDay(c.selectedDay(), {2024, 4, 1}));
    EXPECT_EQ(c.monthTitle(), "2024年4月");
    EXPECT_EQ(c.lookOf({2024, 3, 20}), DayLook::OutsideMonth);
    // A day of a neighbouring month moves the grid there.
    ASSERT_TRUE(c.tapDay({2024, 3, 31}));
    EXPECT_EQ(c.monthTitle(), "2024年3月");
}

TEST(CalendarController, TodayButtonUsesTheInjectedClock) {
    test::ViewEnv env;
    FixedClock clock{{2030, 6, 1, 7, 45, 0}};
    CalendarController c(env.app().preferences(), clock.clock());
    c.showMonth(1950, 5);
    clock.now = {2031, 1, 23, 21, 10, 0};
    c.goToday();
    EXPECT_TRUE(sameDay(c.selectedDay(), clock.now));
    EXPECT_EQ(c.monthTitle(), "2031年1月");
    EXPECT_EQ(c.pillarLine().substr(c.pillarLine().size() - 6), "亥时");
}

TEST(CalendarController, PagingStopsAtJanuary1900AndDecember2099) {
    test::ViewEnv env;
    FixedClock clock{{2024, 2, 10, 8, 0, 0}};
    CalendarController c(env.app().preferences(), clock.clock());
    EXPECT_FALSE(c.showMonth(1899, 12));
    EXPECT_FALSE(c.showMonth(2100, 1));
    ASSERT_TRUE(c.showMonth(1900, 1));
    EXPECT_FALSE(c.canShowPreviousMonth());
    EXPECT_FALSE(c.showPreviousMonth());
    EXPECT_EQ(c.monthTitle(), "1900年1月");
    // 1900-01-01 is a Monday: the Sunday before it is shown disabled and takes no tap.
    const auto days = c.gridDays();
    EXPECT_TRUE(sameDay(days.front(), {1899, 12, 31}));
    EXPECT_EQ(c.lookOf(days.front()), DayLook::Disabled);
    EXPECT_FALSE(c.tapDay(days.front()));
    EXPECT_TRUE(sameDay(c.selectedDay(), {1900, 1, 1}));
    EXPECT_FALSE(c.lunarDateLine().empty());

    ASSERT_TRUE(c.showMonth(2099, 12));
    EXPECT_FALSE(c.canShowNextMonth());
    EXPECT_FALSE(c.showNextMonth());
    EXPECT_FALSE(c.tapDay({2100, 1, 1}));
    EXPECT_TRUE(c.tapDay({2099, 12, 31}));
    EXPECT_EQ(c.monthTitle(), "2099年12月");
}

TEST(CalendarController, PickerStartsAtTheFocusedDayWithTheClockTime) {
    test::ViewEnv env;
    FixedClock clock{{2024, 2, 10, 8, 5, 33}};
    CalendarController c(env.app().preferences(), clock.clock());
    EXPECT_EQ(c.pickerStart(), (cal::DateTime{2024, 2, 10, 8, 5, 33}));  // not midnight: kept
    c.tapDay({2024, 2, 20});
    EXPECT_EQ(c.pickerStart(), (cal::DateTime{2024, 2, 20, 8, 5, 0}));
    c.pickerConfirmed({2024, 2, 25, 13, 0, 0}, 1);
    EXPECT_EQ(c.pickerMode(), 1);
    EXPECT_TRUE(sameDay(c.selectedDay(), {2024, 2, 25}));
    EXPECT_EQ(c.lookOf({2024, 2, 20}), DayLook::Ordinary);
}

TEST(CalendarController, GridCoversWholeWeeksFromSunday) {
    test::ViewEnv env;
    FixedClock clock{{2026, 2, 1, 8, 0, 0}};  // February 2026 starts on a Sunday and fills four weeks
    CalendarController c(env.app().preferences(), clock.clock());
    EXPECT_EQ(c.gridDays().size(), 28u);
    c.showMonth(2024, 6);  // starts on a Saturday: six weeks
    EXPECT_EQ(c.gridDays().size(), 42u);
    for (size_t i = 0; i < c.gridDays().size(); i += 7) EXPECT_EQ(cal::dayOfWeek(c.gridDays()[i]), 0);
}

// --- the page ----------------------------------------------------------------------------------------

TEST(CalendarPage, HomeAndSheetSizes) {
    test::ViewEnv env;
    FixedClock clock{{2024, 2, 10, 8, 5, 0}};
    CalendarPage home(env.app(), false, clock.clock());
    CalendarPage sheet(env.app(), true, clock.clock());
    EXPECT_EQ(home.weekdayLabels(), QStringList({"日", "一", "二", "三", "四", "五", "六"}));
    EXPECT_EQ(sheet.grid()->rowHeight(), 62);
    EXPECT_EQ(sheet.grid()->cellBoxSize(), QSize(44, 44));
    EXPECT_EQ(home.grid()->rowHeight(), qRound(env.app().screen().h(36)));
    EXPECT_EQ(home.grid()->cellBoxSize().width(), qRound(env.app().screen().w(44)));
    EXPECT_EQ(home.monthTitle()->text(), "2024年2月");
    EXPECT_EQ(home.lunarLine()->text(), "农历正月初一");
    EXPECT_EQ(home.previousTermLabel()->text(), "上一个节气：立春");
}

TEST(CalendarPage, ClicksSwipesAndTodayDriveTheGrid) {
    test::ViewEnv env;
    FixedClock clock{{2024, 3, 15, 9, 0, 0}};
    CalendarPage page(env.app(), false, clock.clock());
    page.resize(1060, 900);
    page.show();
    QApplication::processEvents();
    MonthGrid* grid = page.grid();
    const int i = indexOfDay(page.controller(), 2024, 3, 20);
    ASSERT_GE(i, 0);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(i).center());
    EXPECT_TRUE(sameDay(page.controller().selectedDay(), {2024, 3, 20}));
    EXPECT_EQ(page.lunarLine()->text(), QString::fromStdString(page.controller().lunarDateLine()));

    // Swipe left: next month, its first day selected.
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(600, 100));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(300, 110));
    EXPECT_EQ(page.monthTitle()->text(), "2024年4月");
    EXPECT_TRUE(sameDay(page.controller().selectedDay(), {2024, 4, 1}));
    // A vertical drag does not page.
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(300, 10));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(310, 200));
    EXPECT_EQ(page.monthTitle()->text(), "2024年4月");

    QTest::mouseClick(page.todayButton(), Qt::LeftButton);
    EXPECT_EQ(page.monthTitle()->text(), "2024年3月");
    EXPECT_TRUE(sameDay(page.controller().selectedDay(), clock.now));
    QTest::mouseClick(page.previousButton(), Qt::LeftButton);
    EXPECT_EQ(page.monthTitle()->text(), "2024年2月");
}

TEST(CalendarPage, FollowsTheWindowBothWaysKeepingItsMonthAndDay) {
    test::ViewEnv env;
    FixedClock clock{{2024, 6, 12, 9, 0, 0}};  // June 2024 takes six weeks
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    window.resize(1280 - 220, 768);  // the page's share of the home screen
    ui::followWindowSize(env.app(), &window);
    auto* page = new CalendarPage(env.app(), false, clock.clock(), &window);
    l->addWidget(page);
    window.show();
    page->controller().tapDay({2024, 6, 27});
    struct Layout {
        int rowHeight, gridHeight, cardTop, titlePx;
    };
    auto layoutNow = [&] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        MonthGrid* grid = page->grid();
        const QWidget* card = page->findChild<QWidget*>(QStringLiteral("calendarDetails"));
        EXPECT_EQ(grid->rows(), 6);
        // Every week is drawn in full, and the details card starts below the last one.
        EXPECT_EQ(grid->height(), grid->rows() * grid->rowHeight());
        EXPECT_GE(card->y(), grid->geometry().bottom());
        EXPECT_EQ(page->monthTitle()->text(), "2024年6月");
        EXPECT_TRUE(sameDay(page->controller().selectedDay(), {2024, 6, 27}));
        return Layout{grid->rowHeight(), grid->height(), card->y(), page->monthTitle()->font().pixelSize()};
    };
    const Layout small = layoutNow();
    window.resize(1600 - 220, 1000);
    const Layout large = layoutNow();
    EXPECT_EQ(large.rowHeight, int(std::lround(1000 / 375.0 * 36)));
    EXPECT_GT(large.titlePx, small.titlePx);
    window.resize(1280 - 220, 768);
    const Layout back = layoutNow();
    EXPECT_EQ(back.gridHeight, small.gridHeight);
    EXPECT_EQ(back.cardTop, small.cardTop);
    EXPECT_EQ(back.titlePx, small.titlePx);
}

TEST(CalendarPage, MonthTitleOpensThePickerAndAConfirmMovesTheSelection) {
    test::ViewEnv env;
    FixedClock clock{{2024, 3, 15, 9, 12, 0}};
    CalendarPage page(env.app(), true, clock.clock());
    page.openPicker();  // no picker installed: nothing happens
    cal::DateTime openedAt;
    int openedMode = -1;
    calendarPickerOpener(env.app()) = [&](QWidget*, const cal::DateTime& start, int mode,
                                          std::function<void(const cal::DateTime&, int)> confirm) {
        openedAt = start;
        openedMode = mode;
        confirm({1988, 8, 8, 8, 8, 0}, 1);
    };
    page.controller().tapDay({2024, 3, 1});
    page.show();
    QTest::mouseClick(page.monthTitle(), Qt::LeftButton);
    EXPECT_EQ(openedAt, (cal::DateTime{2024, 3, 1, 9, 12, 0}));
    EXPECT_EQ(openedMode, 0);
    EXPECT_EQ(page.monthTitle()->text(), "1988年8月");
    EXPECT_EQ(page.controller().pickerMode(), 1);
    page.openPicker();
    EXPECT_EQ(openedMode, 1);
}

TEST(CalendarPage, NavigationButtonsStopAtTheLimits) {
    test::ViewEnv env;
    FixedClock clock{{2099, 12, 30, 9, 0, 0}};
    CalendarPage page(env.app(), false, clock.clock());
    EXPECT_FALSE(page.nextButton()->isEnabled());
    EXPECT_TRUE(page.previousButton()->isEnabled());
    page.controller().showMonth(1900, 1);
    EXPECT_FALSE(page.previousButton()->isEnabled());
}

TEST(CalendarPage, RegistrationPutsThePageOnTheHomeScreenAndInTheSheet) {
    test::ViewEnv env;
    registerCalendarViews(env.app());
    auto& pages = ui::embeddedPages(env.app());
    ASSERT_TRUE(pages.calendarPage);
    std::unique_ptr<QWidget> home(pages.calendarPage(env.app()));
    auto* homePage = qobject_cast<CalendarPage*>(home.get());
    ASSERT_NE(homePage, nullptr);
    EXPECT_FALSE(homePage->inSheet());

    QWidget window;
    window.resize(1280, 768);
    window.show();
    auto* sheet = ui::showCalendarSheet(&window, env.app());
    ASSERT_NE(sheet, nullptr);
    auto* inSheet = sheet->findChild<CalendarPage*>();
    ASSERT_NE(inSheet, nullptr);
    EXPECT_TRUE(inSheet->inSheet());
}

#ifdef NORVAK_HAVE_DATE_PICKER
TEST(CalendarPage, TheMonthTitleOpensTheDateTimePickerAtTheSelectedDay) {
    test::ViewEnv env;
    registerCalendarViews(env.app());
    FixedClock clock{{2024, 3, 15, 9, 12, 0}};
    QWidget window;
    window.resize(1280, 768);
    auto* layout = new QVBoxLayout(&window);
    auto* page = new CalendarPage(env.app(), false, clock.clock());
    layout->addWidget(page);
    window.show();
    page->controller().tapDay({2024, 3, 1});
    QTest::mouseClick(page->monthTitle(), Qt::LeftButton);
    auto* picker = window.findChild<DateTimePickerSheet*>();
    ASSERT_NE(picker, nullptr);
    picker->confirmDateTimePicker();
    // The picker opened on 1 March at the clock's time; confirming it keeps that day selected.
    EXPECT_TRUE(sameDay(page->controller().selectedDay(), {2024, 3, 1}));
    EXPECT_EQ(page->controller().selectedDay().hour, 9);
    EXPECT_EQ(page->controller().selectedDay().minute, 12);
    EXPECT_EQ(page->controller().pickerMode(), 0);
}
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
