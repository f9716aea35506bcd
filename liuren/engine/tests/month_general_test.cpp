#include <gtest/gtest.h>

#include "liuren/month_general.h"

using namespace norvak;

TEST(MonthGeneralByDate, SunTransitSpans) {
    struct Case {
        cal::DateTime t;
        const char* branch;
        int index;
    };
    const Case cases[] = {
        {{2024, 12, 7, 9, 13, 0}, "寅", 2},   {{2024, 12, 7, 9, 12, 59}, "卯", 3},
        {{2024, 12, 31, 23, 59, 59}, "寅", 2}, {{2025, 1, 1, 0, 0, 0}, "寅", 2},
        {{2025, 1, 4, 6, 27, 59}, "寅", 2},   {{2025, 1, 4, 6, 28, 0}, "丑", 1},
        {{2025, 2, 1, 9, 50, 0}, "丑", 1},    {{2025, 2, 1, 9, 50, 1}, "子", 0},
        {{2025, 3, 3, 4, 50, 0}, "子", 0},    {{2025, 3, 3, 4, 51, 0}, "亥", 11},
        {{2025, 11, 8, 20, 55, 0}, "辰", 4},  {{2025, 11, 8, 20, 55, 30}, "卯", 3},
        {{2024, 2, 29, 12, 0, 0}, "子", 0},   {{1900, 6, 5, 22, 34, 0}, "酉", 9},
        {{2099, 6, 5, 22, 35, 0}, "申", 8},   {{2025, 4, 4, 22, 58, 0}, "亥", 11},
        {{2025, 4, 4, 22, 58, 1}, "戌", 10},  {{2025, 8, 3, 21, 11, 0}, "未", 7},
        {{2025, 10, 8, 11, 2, 0}, "巳", 5},   {{2025, 10, 8, 11, 2, 1}, "辰", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(liuren::monthGeneralByDate(c.t), c.branch) << cal::formatDate(c.t, "yyyy-MM-dd HH:mm:ss");
        EXPECT_EQ(liuren::monthGeneralIndexByDate(c.t), c.index);
    }
}
