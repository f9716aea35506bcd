#include <gtest/gtest.h>

#include <algorithm>

#include "calendar/calendar.h"

using namespace norvak::cal;

TEST(Almanac, DayOfficers) {
    EXPECT_EQ(dayOfficerNames()[0], "建");
    EXPECT_EQ(dayOfficerIndex(2, 2), 0);   // 寅 day in the 寅 month is 建
    EXPECT_EQ(dayOfficerIndex(2, 8), 6);   // the opposite branch is 破
    EXPECT_EQ(dayOfficerIndex(0, 11), 11); // 亥 day in the 子 month is 闭
}

TEST(Almanac, ListsAreNeverEmpty) {
    for (int64_t d = daysFromCivil(2024, 1, 1); d <= daysFromCivil(2025, 12, 31); ++d) {
        const DateTime t = civilFromDays(d);
        auto r = dayYiJi(t.year, t.month, t.day);
        ASSERT_TRUE(r) << r.error();
        EXPECT_FALSE(r->yi.empty());
        EXPECT_FALSE(r->ji.empty());
        for (const auto& w : r->yi) {
            if (w == "无") continue;
            EXPECT_EQ(std::find(r->ji.begin(), r->ji.end(), w), r->ji.end()) << w;
        }
    }
    EXPECT_FALSE(dayYiJi(2024, 2, 30));
    EXPECT_FALSE(dayYiJi(1599, 1, 1));
}

TEST(Almanac, YangGongDayHasNothingFavoured) {
    // 正月十三 of 2024 is 2024-02-22.
    ASSERT_EQ(*solarToLunar(2024, 2, 22), (LunarDate{2024, 1, 13}));
    auto r = *dayYiJi(2024, 2, 22);
    EXPECT_EQ(r.yi, std::vector<std::string>{"无"});
    EXPECT_EQ(r.ji, std::vector<std::string>{"诸事不宜"});
}

TEST(Almanac, OfficerRepeatsOnAJieDay) {
    // The 节 day takes the new month, so its officer is that of the day before.
    auto jie = *termOfYear(2024, 0);  // 立春 2024-02-04
    const Pillar before = dayPillarOf(2024, 2, 3), on = dayPillarOf(2024, 2, 4);
    EXPECT_EQ(dayOfficerIndex(1, before.branch), dayOfficerIndex(2, on.branch));
    EXPECT_EQ(jie.time.day, 4);
}
