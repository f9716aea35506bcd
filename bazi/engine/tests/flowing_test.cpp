#include <gtest/gtest.h>

#include "bazi/flowing.h"
#include "calendar/calendar.h"

using namespace norvak::bazi;
namespace cal = norvak::cal;

namespace {
constexpr int kJia = 0, kYi = 1;
}

TEST(FlowingMonths, RunFromLiChunToXiaoHanOfTheNextJanuary) {
    for (int year : {1601, 1900, 1984, 2023, 2024, 2100, 2199}) {
        auto months = buildBaZiMonthList(year, kJia);
        ASSERT_EQ(months.size(), 12u) << year;
        const char* jie[] = {"立春", "惊蛰", "清明", "立夏", "芒种", "小暑",
                             "立秋", "白露", "寒露", "立冬", "大雪", "小寒"};
        for (int i = 0; i < 12; ++i) EXPECT_EQ(months[i].jq, jie[i]) << year << " " << i;
        EXPECT_EQ(months.front().m, "2") << year;
        EXPECT_EQ(months.back().y, std::to_string(year + 1)) << year;
        EXPECT_EQ(months.back().m, "1") << year;
        // The months run 寅 … 丑 and their stems follow the year's stem (five tigers).
        const int yearStem = cal::yearPillarOf(year).stem;
        EXPECT_EQ(months.front().gan + months.front().zhi,
                  cal::pillarText(cal::monthPillarOf(yearStem, 2))) << year;
        EXPECT_EQ(months.back().zhi, "丑") << year;
    }
    auto y2024 = buildBaZiMonthList(2024, kJia);
    EXPECT_EQ(y2024[0].gan + y2024[0].zhi, "丙寅");  // a 甲 year opens with 丙寅
    EXPECT_EQ(y2024[0].dt, "2.4");
    EXPECT_EQ(y2024[0].d, "4");
    EXPECT_EQ(y2024[0].xk, "戌亥");
    EXPECT_EQ(y2024[0].ganshen, "食");  // 丙 against a 甲 day stem
    EXPECT_EQ(y2024[0].zhishen, "比");  // 寅's main stem 甲
    EXPECT_EQ(y2024[11].gan + y2024[11].zhi, "丁丑");
    EXPECT_EQ(y2024[11].dt, "1.5");
    EXPECT_FALSE(y2024[0].isSelected);
    EXPECT_TRUE(buildBaZiMonthList(2024, 10).empty());
    EXPECT_TRUE(buildBaZiMonthList(2500, kJia).empty());
}

TEST(FlowingDays, RunToTheDayBeforeTheNextJie) {
    // 立春 2024-02-04, 惊蛰 2024-03-05: a list started on the 节's own date runs on to the next.
    auto days = buildBaZiDayList("2024", "2", "4", kJia);
    ASSERT_EQ(days.size(), 30u);
    EXPECT_EQ(days.front().gan + days.front().zhi, "戊戌");
    EXPECT_EQ(days.front().dt, "2.4");
    EXPECT_EQ(days.back().dt, "3.4");
    EXPECT_EQ(days.back().y, "2024");
    EXPECT_EQ(days[6].gan + days[6].zhi, "甲辰");  // 2024-02-10
    EXPECT_EQ(days[6].xk, "寅卯");
    // Started mid-month: to the same end.
    EXPECT_EQ(buildBaZiDayList(2024, 2, 20, kJia).size(), 14u);
    // The count is by calendar dates across a year end: 大雪 2023-12-07 to 小寒 2024-01-06.
    auto winter = buildBaZiDayList(2023, 12, 7, kJia);
    ASSERT_FALSE(winter.empty());
    EXPECT_EQ(winter.back().y, "2024");
    EXPECT_EQ(winter.back().dt, "1.5");
    EXPECT_EQ(winter.size(), 30u);
    for (auto bad : {"x", "", "13"}) EXPECT_TRUE(buildBaZiDayList("2024", bad, "1", kJia).empty()) << bad;
    EXPECT_TRUE(buildBaZiDayList("2023", "2", "29", kJia).empty());
}

TEST(FlowingHours, TwelveDoubleHoursOfTheDate) {
    auto jiaDay = buildBaZiHourList("2024", "2", "10", kJia);  // 甲辰 day
    ASSERT_EQ(jiaDay.size(), 12u);
    EXPECT_EQ(jiaDay[0].gan + jiaDay[0].zhi, "甲子");
    EXPECT_EQ(jiaDay[1].gan + jiaDay[1].zhi, "乙丑");
    EXPECT_EQ(jiaDay[11].gan + jiaDay[11].zhi, "乙亥");
    EXPECT_EQ(jiaDay[0].xk, "戌亥");
    auto yiDay = buildBaZiHourList(2024, 2, 11, kYi);  // 乙巳 day
    ASSERT_EQ(yiDay.size(), 12u);
    EXPECT_EQ(yiDay[0].gan + yiDay[0].zhi, "丙子");
    EXPECT_TRUE(buildBaZiHourList("2024", "2", "30", kJia).empty());
}

TEST(FlowingLists, TenGodsAgainstTheNatalDayStem) {
    // 2024-02-06 is a 庚子 day. Against a natal 甲 stem: 庚 → 杀, 子 → 印.
    auto days = buildBaZiDayList(2024, 2, 4, kJia);
    EXPECT_EQ(days[2].gan + days[2].zhi, "庚子");
    EXPECT_EQ(days[2].ganshen, "杀");
    EXPECT_EQ(days[2].zhishen, "印");
    // A 庚午 day: 杀 and 伤 (午's main stem 丁).
    auto march = buildBaZiDayList(2024, 3, 5, kJia);
    ASSERT_GE(march.size(), 3u);
    EXPECT_EQ(march[2].gan + march[2].zhi, "庚午");
    EXPECT_EQ(march[2].ganshen, "杀");
    EXPECT_EQ(march[2].zhishen, "伤");
}
