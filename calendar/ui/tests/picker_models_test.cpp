#include <gtest/gtest.h>

#include "calendarui/PickerModels.h"

using namespace norvak::cal;

namespace {
const DateTime kMax{2099, 12, 31, 0, 0, 0};
const DateTime kMin{1900, 1, 1, 0, 0, 0};
}  // namespace

TEST(SolarModel, FebruaryTwentyNinthFollowsTheYear) {
    SolarDatePickerModel m({2024, 2, 29, 9, 15, 0}, kMax, kMin);
    m.setYearIndex(2023 - 1900);
    EXPECT_EQ(m.currentTime, (DateTime{2023, 2, 28}));
    SolarDatePickerModel n({2024, 2, 29, 9, 15, 0}, kMax, kMin);
    n.setYearIndex(2028 - 1900);
    EXPECT_EQ(n.currentTime, (DateTime{2028, 2, 29}));
    EXPECT_EQ(n.dayPosition, 28);
}

TEST(SolarModel, MonthChangesClampTheDayAndNeverRestoreIt) {
    struct Step {
        int month;     // month number to move to
        DateTime want;
    };
    SolarDatePickerModel m({2023, 1, 31, 8, 0, 0}, kMax, kMin);
    m.setMonthIndex(1);
    EXPECT_EQ(m.currentTime, (DateTime{2023, 2, 28}));
    EXPECT_EQ(m.dayTexts.size(), 28u);
    m.setMonthIndex(2);
    EXPECT_EQ(m.currentTime, (DateTime{2023, 3, 28}));
    SolarDatePickerModel a({2023, 1, 31, 8, 0, 0}, kMax, kMin);
    a.setMonthIndex(3);
    EXPECT_EQ(a.currentTime, (DateTime{2023, 4, 30}));
    EXPECT_EQ(a.dayPosition, 29);
}

TEST(SolarModel, TwoHundredYearsAndClampedBounds) {
    SolarDatePickerModel m({2099, 12, 31, 10, 0, 0}, kMax, kMin);
    EXPECT_EQ(m.yearTexts.size(), 200u);
    EXPECT_EQ(m.yearTexts.front(), "1900年");
    EXPECT_EQ(m.yearTexts.back(), "2099年");
    EXPECT_EQ(m.monthTexts.back(), "12月");
    EXPECT_EQ(m.dayTexts.back(), "31日");
    EXPECT_EQ(m.hourPosition, 0);
    EXPECT_EQ(m.minutePosition, 0);
    EXPECT_EQ(m.pickerFinalTime(), kMax);
    SolarDatePickerModel early({1899, 5, 5, 10, 30, 0}, kMax, kMin);
    EXPECT_EQ(early.pickerFinalTime(), kMin);
    EXPECT_EQ(early.yearPosition, 0);
    // A narrower window lists only its months and days.
    SolarDatePickerModel w({2024, 3, 10, 0, 0, 0}, {2024, 3, 20, 0, 0, 0}, {2023, 11, 5, 0, 0, 0});
    EXPECT_EQ(w.monthTexts, (std::vector<std::string>{"1月", "2月", "3月"}));
    EXPECT_EQ(w.dayTexts.size(), 20u);
    w.setYearIndex(0);
    EXPECT_EQ(w.monthTexts.front(), "11月");
    EXPECT_EQ(w.currentTime, (DateTime{2023, 11, 5}));  // March 2023 is before the minimum
}

TEST(SolarModel, TextsAndFinalTime) {
    SolarDatePickerModel m({2024, 5, 6, 7, 8, 9}, kMax, kMin);
    EXPECT_EQ(m.hourTextAt(7), "07点");
    EXPECT_EQ(m.minuteTextAt(59), "59分");
    EXPECT_FALSE(m.hourTextAt(24));
    EXPECT_FALSE(m.minuteTextAt(-1));
    EXPECT_FALSE(m.yearTextAt(200));
    EXPECT_EQ(m.monthTextAt(4), "5月");
    m.setDayIndex(9);
    m.hour = 21;
    EXPECT_EQ(m.pickerFinalTime(), (DateTime{2024, 5, 10, 21, 8, 0}));
    EXPECT_EQ(DatePickerModelBase::wheelProportions(), (std::array<int, 5>{3, 2, 2, 2, 2}));
}

TEST(LunarModel, LeapMonthStandsAfterItsOrdinaryMonth) {
    // 2023 has a leap second month; 2023-03-22 is 闰二月初一.
    LunarDatePickerModel m({2023, 3, 25, 6, 0, 0}, kMax, kMin);
    EXPECT_EQ(m.currentLunar, (LunarDate{2023, -2, 4}));
    EXPECT_EQ(m.monthTexts[1], "二月");
    EXPECT_EQ(m.monthTexts[2], "闰二月");
    EXPECT_EQ(m.monthTexts.size(), 13u);
    EXPECT_EQ(m.monthPosition, 2);
    EXPECT_EQ(m.dayTexts.front(), "初一");
    EXPECT_EQ(m.dayPosition, 3);
    // Moving the year makes the leap month the ordinary one of its number.
    m.setYearIndex(2024 - 1899);
    EXPECT_EQ(m.currentLunar, (LunarDate{2024, 2, 4}));
    EXPECT_EQ(m.monthPosition, 1);
    EXPECT_EQ(m.currentTime, (DateTime{2024, 3, 13}));
}

TEST(LunarModel, ThirtiethDayShortensToTheTwentyNinth) {
    // Find a 30-day month followed by a 29-day month, and check the month move.
    auto months = monthsOfLunarYear(2024);
    for (size_t i = 0; i + 1 < months.size(); ++i) {
        if (months[i].length != 30 || months[i + 1].length != 29) continue;
        auto day30 = lunarToSolar({2024, months[i].month, 30}).value();
        LunarDatePickerModel m(day30, kMax, kMin);
        EXPECT_EQ(m.dayTexts.back(), "三十");
        m.setMonthIndex(int(i + 1));
        EXPECT_EQ(m.currentLunar, (LunarDate{2024, months[i + 1].month, 29}));
        EXPECT_EQ(m.dayTexts.size(), 29u);
        break;
    }
    // The same month number in a year where it has 29 days.
    for (int month = 1; month <= 12; ++month) {
        if (lunarMonthLength(2024, month).value() != 30) continue;
        for (int y = 2025; y < 2040; ++y) {
            if (lunarMonthLength(y, month).value() != 29) continue;
            LunarDatePickerModel m(lunarToSolar({2024, month, 30}).value(), kMax, kMin);
            m.setYearIndex(y - 1899);
            EXPECT_EQ(m.currentLunar, (LunarDate{y, month, 29}));
            return;
        }
    }
    FAIL() << "no 30/29 pair found";
}

TEST(LunarModel, BoundsOfTwoHundredYears) {
    LunarDatePickerModel first(kMin, kMax, kMin);
    auto minLunar = solarToLunar(kMin).value();
    EXPECT_EQ(first.yearTexts.front(), std::to_string(minLunar.year) + "年");
    EXPECT_EQ(first.monthTexts.front(), lunarMonthName(minLunar.month) + "月");
    EXPECT_EQ(first.dayTexts.front(), std::string(lunarDayName(minLunar.day)));
    EXPECT_EQ(first.monthPosition, 0);
    EXPECT_EQ(first.dayPosition, 0);
    LunarDatePickerModel last({2120, 1, 1, 12, 0, 0}, kMax, kMin);
    auto maxLunar = solarToLunar(kMax).value();
    EXPECT_EQ(last.pickerFinalTime(), kMax);
    EXPECT_EQ(last.yearTexts.back(), std::to_string(maxLunar.year) + "年");
    EXPECT_EQ(last.monthTexts.back(), lunarMonthName(maxLunar.month) + "月");
    EXPECT_EQ(last.dayTexts.back(), std::string(lunarDayName(maxLunar.day)));
    // From the last year, moving to a month of that year past the maximum clamps to the maximum.
    LunarDatePickerModel y({2099, 3, 1, 0, 0, 0}, kMax, kMin);
    y.setDayIndex(40);
    EXPECT_EQ(y.dayPosition, int(y.dayTexts.size()) - 1);
}

TEST(LunarModel, SwitchingCalendarsKeepsTheMoment) {
    DateTime t{2023, 4, 5, 17, 42, 0};
    SolarDatePickerModel s(t, kMax, kMin);
    LunarDatePickerModel l(s.pickerFinalTime(), kMax, kMin);
    EXPECT_EQ(l.pickerFinalTime(), t);
    SolarDatePickerModel back(l.pickerFinalTime(), kMax, kMin);
    EXPECT_EQ(back.pickerFinalTime(), t);
}

TEST(PickerPillars, LateZiRuleFollowsTheSetting) {
    SolarDatePickerModel m({2024, 2, 10, 23, 30, 0}, kMax, kMin);
    auto rule1 = m.pickerGanzhiTexts(false);
    auto rule2 = m.pickerGanzhiTexts(true);
    EXPECT_EQ(rule1[7], "子");
    EXPECT_EQ(rule2[7], "子");
    auto next = pillarTexts8({2024, 2, 11, 12, 0, 0}, 2).value();
    auto same = pillarTexts8({2024, 2, 10, 12, 0, 0}, 2).value();
    EXPECT_EQ(rule1[4] + rule1[5], next[4] + next[5]);
    EXPECT_EQ(rule2[4] + rule2[5], same[4] + same[5]);
}

TEST(History, NewestFirstThirtyAtMostRepeatsMerge) {
    using J = nlohmann::ordered_json;
    J h = addHistoryEntry(J::object(), "a", 1);
    h = addHistoryEntry(h, "a", 2);
    EXPECT_EQ(h.dump(), R"({"a":1})");  // the repeat keeps the milliseconds stored before
    J full = J::object();
    for (int i = 1; i <= 30; ++i) full = addHistoryEntry(full, "k" + std::to_string(i), i);
    EXPECT_EQ(full.size(), 30u);
    EXPECT_EQ(full.begin().key(), "k30");
    J more = addHistoryEntry(full, "k31", 31);
    EXPECT_EQ(more.size(), 30u);
    EXPECT_FALSE(more.contains("k1"));
    EXPECT_EQ(more.begin().key(), "k31");
    J repeat = addHistoryEntry(full, "k5", 99);  // cut to 30 before the merge: 29 remain
    EXPECT_EQ(repeat.size(), 29u);
    EXPECT_EQ(repeat.begin().key(), "k5");
    EXPECT_EQ(repeat["k5"], 5);
    J oldest = addHistoryEntry(full, "k1", 99);  // the oldest falls off the cut, so it is new again
    EXPECT_EQ(oldest.size(), 30u);
    EXPECT_EQ(oldest.begin().key(), "k1");
    EXPECT_EQ(oldest["k1"], 99);
    // Stored garbage reads as absent entries.
    EXPECT_EQ(addHistoryEntry(J::parse(R"({"x":"y","z":3})"), "n", 4).dump(), R"({"n":4,"z":3})");
    EXPECT_EQ(addHistoryEntry(J::array(), "n", 4).dump(), R"({"n":4})");
}
