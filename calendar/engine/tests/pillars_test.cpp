#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "calendar/calendar.h"

using namespace norvak::cal;

namespace {
std::string text(const FourPillars& p) {
    return pillarText(p.year) + " " + pillarText(p.month) + " " + pillarText(p.day) + " " + pillarText(p.hour);
}
}  // namespace

TEST(Pillars, RulesAtTheBoundaries) {
    struct Row { DateTime t; int rule; const char* pillars; };
    const Row rows[] = {
        {{2024, 2, 10, 8, 5, 0}, 1, "甲辰 丙寅 甲辰 戊辰"},
        // 立春 2024-02-04 16:27:08 turns both year and month, to the second.
        {{2024, 2, 4, 16, 27, 7}, 1, "癸卯 乙丑 戊戌 庚申"},
        {{2024, 2, 4, 16, 27, 8}, 1, "甲辰 丙寅 戊戌 庚申"},
        // 惊蛰 2024-03-05 10:22:46 turns the month only.
        {{2024, 3, 5, 10, 22, 45}, 2, "甲辰 丙寅 戊辰 丁巳"},
        {{2024, 3, 5, 10, 22, 46}, 2, "甲辰 丁卯 戊辰 丁巳"},
        // 小寒 2024-01-06 04:49:23: the 丑 month still belongs to the 癸卯 year.
        {{2024, 1, 6, 4, 49, 22}, 1, "癸卯 甲子 己巳 丙寅"},
        {{2024, 1, 6, 4, 49, 23}, 1, "癸卯 乙丑 己巳 丙寅"},
        // Late 子 hour on a 甲子 day (2024-03-01): rule 1 moves the day, rule 2 keeps it; the hour is 丙子.
        {{2024, 3, 1, 23, 30, 0}, 1, "甲辰 丙寅 乙丑 丙子"},
        {{2024, 3, 1, 23, 30, 0}, 2, "甲辰 丙寅 甲子 丙子"},
        {{2024, 3, 1, 22, 59, 59}, 1, "甲辰 丙寅 甲子 乙亥"},
        {{2024, 3, 2, 0, 30, 0}, 1, "甲辰 丙寅 乙丑 丙子"},
        {{2024, 3, 1, 0, 0, 0}, 2, "甲辰 丙寅 甲子 甲子"},
        {{2024, 3, 1, 1, 0, 0}, 2, "甲辰 丙寅 甲子 乙丑"},
        {{2000, 1, 1, 0, 0, 0}, 1, "己卯 丙子 戊午 壬子"},
        {{1949, 10, 1, 15, 0, 0}, 1, "己丑 癸酉 甲子 壬申"},
        {{1600, 1, 1, 0, 0, 0}, 1, "己亥 丙子 辛酉 戊子"},
    };
    for (const auto& r : rows) {
        auto p = fourPillars(r.t, r.rule);
        ASSERT_TRUE(p) << p.error();
        EXPECT_EQ(text(*p), r.pillars) << termTimeText(r.t) << " rule " << r.rule;
    }
}

TEST(Pillars, RefusesBadInput) {
    EXPECT_FALSE(fourPillars({2024, 2, 10}, 0));
    EXPECT_FALSE(fourPillars({2024, 2, 10}, 3));
    EXPECT_FALSE(fourPillars({1599, 12, 31, 23, 0, 0}, 1));
    EXPECT_FALSE(fourPillars({2023, 2, 29}, 1));
    EXPECT_FALSE(buildChartDateInfo({2201, 1, 1}, false));
    EXPECT_FALSE(solarLunarDateLine({2024, 2, 30}));
}

TEST(Pillars, MonthStemsFollowTheYearStem) {
    // 甲己 → 丙寅, 乙庚 → 戊寅, 丙辛 → 庚寅, 丁壬 → 壬寅, 戊癸 → 甲寅.
    const char* yin[10] = {"丙寅", "戊寅", "庚寅", "壬寅", "甲寅", "丙寅", "戊寅", "庚寅", "壬寅", "甲寅"};
    for (int s = 0; s < 10; ++s) EXPECT_EQ(pillarText(monthPillarOf(s, 2)), yin[s]);
    EXPECT_EQ(pillarText(monthPillarOf(0, 1)), "丁丑");  // the 丑 month closes the 甲 year
    EXPECT_EQ(hourBranchOf(23), 0);
    EXPECT_EQ(hourBranchOf(0), 0);
    EXPECT_EQ(hourBranchOf(1), 1);
    EXPECT_EQ(hourBranchOf(22), 11);
}

TEST(ChartDateInfo, FullRecord) {
    auto info = buildChartDateInfo({2024, 2, 10, 8, 5, 0}, false);
    ASSERT_TRUE(info) << info.error();
    const ChartDateInfo expected{
        "甲", "辰", "丙", "寅", "甲", "辰", "戊", "辰",
        "寅卯", "戌亥", "寅卯", "戌亥", "覆灯火", "炉中火", "覆灯火", "大林木", "甲辰", "甲子", "甲辰", "甲子",
        "立春", "2024-02-04 16:27:08", "雨水", "2024-02-19 12:13:10", "1", "1",
        "大寒", "2024-01-20 22:07:21", "雨水", "2024-02-19 12:13:10",
        "立春", "2024-02-04 16:27:08", "惊蛰", "2024-03-05 10:22:46"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*info)[i], expected[i]) << "item " << i;
    EXPECT_EQ(*solarLunarDateLine({2024, 2, 10, 8, 5, 0}), "2024年2月10日(正月初一)08:05");
}

TEST(ChartDateInfo, PickerTexts) {
    // 23:30: rule 1 (isZiShi false) takes the next day's pillar, rule 2 keeps the day's; the hour is 子.
    const int64_t ms = toEpochMs({2024, 3, 1, 23, 30, 0});
    auto early = *pillarTexts(ms, false);
    auto late = *pillarTexts(ms, true);
    EXPECT_EQ(early[4] + early[5], "乙丑");
    EXPECT_EQ(late[4] + late[5], "甲子");
    EXPECT_EQ(early[7], "子");
    EXPECT_EQ(late[7], "子");
    EXPECT_EQ(early[8], "2024年3月1日(正月廿一)23:30");
    EXPECT_FALSE(pillarTexts(toEpochMs({1500, 1, 1}), false));
}

TEST(ChartDateInfo, LateZiAndTermSecond) {
    auto early = *buildChartDateInfo({2024, 3, 1, 23, 30, 0}, false);
    auto late = *buildChartDateInfo({2024, 3, 1, 23, 30, 0}, true);
    EXPECT_EQ(early[kDayStem] + early[kDayBranch], "乙丑");
    EXPECT_EQ(late[kDayStem] + late[kDayBranch], "甲子");
    EXPECT_EQ(early[kHourStem] + early[kHourBranch], "丙子");
    EXPECT_EQ(late[kHourStem] + late[kHourBranch], "丙子");
    EXPECT_EQ(early[kDayVoid], "戌亥");
    EXPECT_EQ(early[kDayNaYin], "海中金");
    EXPECT_EQ(early[kDayDecadeHead], "甲子");
    EXPECT_EQ(late[kDayVoid], "戌亥");
    // The lunar date stays that of the calendar date under both rules.
    EXPECT_EQ(early[kLunarDay], late[kLunarDay]);

    // Exactly at a 中气's second: it is the at-or-before term, and the next one is the following 节.
    auto atQi = *buildChartDateInfo({2024, 12, 21, 17, 20, 34}, false);
    EXPECT_EQ(atQi[kPrevTermName], "冬至");
    EXPECT_EQ(atQi[kPrevTermTime], "2024-12-21 17:20:34");
    EXPECT_EQ(atQi[kPrevQiName], "冬至");
    EXPECT_EQ(atQi[kNextTermName], "小寒");
    EXPECT_EQ(atQi[kNextQiName], "大寒");
    EXPECT_EQ(atQi[kPrevJieName], "大雪");
    EXPECT_EQ(atQi[kNextJieName], "小寒");
    auto beforeQi = *buildChartDateInfo({2024, 12, 21, 17, 20, 33}, false);
    EXPECT_EQ(beforeQi[kPrevTermName], "大雪");
    EXPECT_EQ(beforeQi[kNextTermName], "冬至");
    EXPECT_EQ(beforeQi[kPrevQiName], "小雪");
}

TEST(ChartDateInfo, LeapMonthAndDayThirty) {
    // 2023-03-22 is 闰二月初一; 2023-04-19 is 闰二月廿九; 2024-02-09 is 腊月三十.
    auto leap = *buildChartDateInfo({2023, 3, 22, 12, 0, 0}, false);
    EXPECT_EQ(leap[kLunarMonth], "-2");
    EXPECT_EQ(leap[kLunarDay], "1");
    EXPECT_EQ(*solarLunarDateLine({2023, 3, 22, 12, 0, 0}), "2023年3月22日(闰二月初一)12:00");
    auto thirty = *buildChartDateInfo({2024, 2, 9, 0, 0, 0}, false);
    EXPECT_EQ(thirty[kLunarMonth], "12");
    EXPECT_EQ(thirty[kLunarDay], "30");
    EXPECT_EQ(*solarLunarDateLine({2024, 2, 9, 23, 59, 0}), "2024年2月9日(腊月三十)23:59");
}

// The chart record agrees with the single-purpose operations for moments all over the range.
TEST(ChartDateInfo, AgreesWithTermSearchEverywhere) {
    std::mt19937_64 rng(7);
    const int64_t lo = toEpochSeconds({1600, 1, 1}), hi = toEpochSeconds({2200, 12, 31, 23, 59, 59});
    for (int n = 0; n < 3000; ++n) {
        const DateTime t = fromEpochSeconds(lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1)));
        auto info = buildChartDateInfo(t, n % 2 == 1);
        ASSERT_TRUE(info) << termTimeText(t);
        auto p = fourPillars(t, n % 2 == 1 ? 2 : 1);
        ASSERT_TRUE(p);
        EXPECT_EQ((*info)[kYearStem] + (*info)[kYearBranch], pillarText(p->year));
        EXPECT_EQ((*info)[kMonthStem] + (*info)[kMonthBranch], pillarText(p->month));
        const struct { int at; std::optional<SolarTerm> term; } checks[] = {
            {kPrevTermName, termAtOrBefore(t)},          {kNextTermName, termAfter(t)},
            {kPrevQiName, termAtOrBefore(t, TermKind::Qi)}, {kNextQiName, termAfter(t, TermKind::Qi)},
            {kPrevJieName, termAtOrBefore(t, TermKind::Jie)}, {kNextJieName, termAfter(t, TermKind::Jie)},
        };
        for (const auto& c : checks) {
            EXPECT_EQ((*info)[c.at], c.term->name);
            EXPECT_EQ((*info)[c.at + 1], termTimeText(c.term->time));
        }
        // The year changes at 立春: the year pillar is that of the latest 立春's Gregorian year.
        auto lichun = termAtOrBefore(t, TermKind::Jie);
        int y = t.year;
        if (toEpochSeconds(t) < termOfYear(t.year, 0)->epochSeconds) --y;
        EXPECT_EQ(pillarText(p->year), pillarText(yearPillarOf(y))) << termTimeText(t) << lichun->name;
    }
}

TEST(PillarSearch, FindsTheOpeningMoment) {
    // A moment at 14:30 on a past day is found at 14:00:00 of that day.
    const DateTime t{2024, 2, 10, 14, 30, 0};
    auto p = *fourPillars(t, 1);
    auto found = datesFromPillars(p.year, p.month, p.day, p.hour, 2026);
    EXPECT_NE(std::find(found.begin(), found.end(), DateTime{2024, 2, 10, 14, 0, 0}), found.end());
    ASSERT_FALSE(found.empty());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(*fourPillars(found[i], 1), p) << termTimeText(found[i]);
        if (i) {
            EXPECT_LT(found[i - 1], found[i]);
        }
        EXPECT_GE(found[i].year, 1600);
        EXPECT_LE(found[i].year, 2026);
    }
    // The same search as texts, and the current year bounds it.
    auto texts = findDatesByPillars("甲辰", "丙寅", "甲辰", "辛未", 2026);
    ASSERT_TRUE(texts);
    EXPECT_NE(std::find(texts->begin(), texts->end(), "2024-02-10 14:00:00"), texts->end());
    auto upTo2023 = *findDatesByPillars("甲辰", "丙寅", "甲辰", "辛未", 2023);
    EXPECT_EQ(std::find(upTo2023.begin(), upTo2023.end(), "2024-02-10 14:00:00"), upTo2023.end());
}

TEST(PillarSearch, KeepsTheJieSecondOnItsHour) {
    // 立春 2024-02-04 16:27:08 begins the 丙寅 month on a 戊戌 day; the 申 hour is sought at 16:00, which is
    // the 节's hour, so the candidate keeps the 节's minute and second.
    auto found = *findDatesByPillars("甲辰", "丙寅", "戊戌", "庚申", 2024);
    EXPECT_NE(std::find(found.begin(), found.end(), "2024-02-04 16:27:08"), found.end());
    // Earlier hours of that day are still in the 乙丑 month.
    auto before = *findDatesByPillars("甲辰", "丙寅", "戊戌", "丙辰", 2024);
    EXPECT_EQ(std::find(before.begin(), before.end(), "2024-02-04 08:00:00"), before.end());
    auto prevMonth = *findDatesByPillars("癸卯", "乙丑", "戊戌", "丙辰", 2024);
    EXPECT_NE(std::find(prevMonth.begin(), prevMonth.end(), "2024-02-04 08:00:00"), prevMonth.end());
}

TEST(PillarSearch, RefusesAndEmpties) {
    EXPECT_FALSE(findDatesByPillars("甲", "丙寅", "甲辰", "戊辰", 2024));
    EXPECT_FALSE(findDatesByPillars("甲丑", "丙寅", "甲辰", "戊辰", 2024));
    EXPECT_FALSE(findDatesByPillars("甲辰", "丙寅", "甲辰", "", 2024));
    EXPECT_TRUE(findDatesByPillars("甲辰", "丁寅", "甲辰", "戊辰", 2024).ok() == false);  // 丁寅 is no pillar
    EXPECT_TRUE(findDatesByPillars("甲辰", "戊寅", "甲辰", "戊辰", 2024)->empty());        // month stem of 乙/庚 years
    EXPECT_TRUE(findDatesByPillars("甲辰", "丙寅", "甲辰", "甲辰", 2024)->empty());        // hour stem of 乙/庚 days
    EXPECT_TRUE(findDatesByPillars("甲辰", "丙寅", "甲辰", "戊辰", 1599)->empty());
}

// Random moments at the start of their double hour are all found again, over the whole search range.
TEST(PillarSearch, RoundTripsRandomMoments) {
    std::mt19937_64 rng(11);
    const int64_t lo = daysFromCivil(1600, 1, 1), hi = daysFromCivil(2100, 12, 31);
    for (int n = 0; n < 300; ++n) {
        DateTime t = civilFromDays(lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1)));
        t.hour = 2 * static_cast<int>(rng() % 12);
        auto p = *fourPillars(t, 1);
        auto found = datesFromPillars(p.year, p.month, p.day, p.hour, 2100);
        bool hit = std::find(found.begin(), found.end(), t) != found.end();
        if (!hit) {
            // On the day of a 节 in that hour the candidate carries the 节's minute and second.
            auto jie = termOnDay(t.year, t.month, t.day);
            ASSERT_TRUE(jie && isJieIndex(jie->index) && jie->time.hour == t.hour) << termTimeText(t);
        }
        for (const auto& f : found) EXPECT_EQ(*fourPillars(f, 1), p);
    }
}

TEST(Pillars, HelpersTakeAnyInteger) {
    EXPECT_TRUE(isValidPillar(yearPillarOf(std::numeric_limits<int>::min())));
    EXPECT_TRUE(isValidPillar(yearPillarOf(std::numeric_limits<int>::max())));
    EXPECT_EQ(hourBranchOf(std::numeric_limits<int>::max()), hourBranchOf(std::numeric_limits<int>::max() % 24));
    EXPECT_TRUE(isValidPillar(monthPillarOf(-7, 25)));
    EXPECT_TRUE(isValidPillar(hourPillarOf(-3, -1)));
    EXPECT_EQ(lunarMonthName(std::numeric_limits<int>::min()), "");
    EXPECT_FALSE(lunarToSolar({2024, std::numeric_limits<int>::min(), 1}));
    EXPECT_FALSE(fourPillars({2024, 1, 1, std::numeric_limits<int>::max(), 0, 0}, 1));
    EXPECT_FALSE(solarToLunar(std::numeric_limits<int>::max(), 1, 1));
    EXPECT_TRUE(datesFromPillars(*parsePillar("甲子"), *parsePillar("丙寅"), *parsePillar("甲子"),
                                 *parsePillar("甲子"), std::numeric_limits<int>::min()).empty());
}

// A record moved to another double hour of its day takes that hour's own stem, under both late-子 rules;
// the branch it already holds keeps its pillar (the late 子 hour's stem is the next day's).
TEST(ChartDateInfo, MovingTheHourKeepsAPillarOfTheSixty) {
    struct Row { DateTime t; bool isZiShi; int branch; const char* hour; };
    const Row rows[] = {
        {{2024, 3, 1, 10, 0, 0}, false, 8, "壬申"},   // a 甲子 day: 壬申, never the clock hour's 己 beside 申
        {{2024, 3, 1, 10, 0, 0}, false, 0, "甲子"},
        {{2024, 3, 1, 10, 0, 0}, false, 11, "乙亥"},
        {{2024, 3, 1, 23, 30, 0}, false, 6, "壬午"},  // rule 1: the day is 乙丑 from 23:00
        {{2024, 3, 1, 23, 30, 0}, false, 0, "丙子"},
        {{2024, 3, 1, 23, 30, 0}, true, 6, "庚午"},   // rule 2: still the 甲子 day …
        {{2024, 3, 1, 23, 30, 0}, true, 0, "丙子"},   // … whose late 子 hour keeps the next day's stem
        {{2024, 3, 2, 0, 30, 0}, true, 1, "丁丑"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(termTimeText(r.t) + (r.isZiShi ? " rule 2" : " rule 1"));
        auto info = buildChartDateInfo(r.t, r.isZiShi).value();
        const auto before = info;
        moveHourBranch(info, r.branch);
        const Pillar hour = *parsePillar(r.hour);
        EXPECT_EQ(info[kHourStem] + info[kHourBranch], r.hour);
        EXPECT_EQ(info[kHourVoid], voidPairText(hour));
        EXPECT_EQ(info[kHourNaYin], naYin(hour));
        EXPECT_EQ(info[kHourDecadeHead], decadeHeadText(hour));
        for (int i = 0; i < int(info.size()); ++i) {
            if (i != kHourStem && i != kHourBranch && i != kHourVoid && i != kHourNaYin && i != kHourDecadeHead) {
                EXPECT_EQ(info[i], before[i]) << i;
            }
        }
    }
    // A list of given pillars without an hour stem, or a short one, takes the branch alone.
    std::vector<std::string> given(20);
    given[kDayStem] = "甲";
    given[kHourBranch] = "子";
    moveHourBranch(given, 8);
    EXPECT_EQ(given[kHourStem], "");
    EXPECT_EQ(given[kHourBranch], "申");
    std::vector<std::string> shortList(8);
    moveHourBranch(shortList, -1);
    EXPECT_EQ(shortList[kHourBranch], "亥");
}
