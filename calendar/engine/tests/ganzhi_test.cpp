/*
 * Checks the sixty-step stem and branch cycle: floor modulo, the texts derived from a pillar,
 * parsing, and the index round trip.
 */
#include <gtest/gtest.h>

#include "calendar/ganzhi.h"

using namespace norvak::cal;

TEST(GanZhi, FloorModulo) {
    // The built-in % would give -1 here; the floor form keeps negative values inside 0 to 11.
    EXPECT_EQ(mod(-1, 12), 11);
    EXPECT_EQ(mod(-12, 12), 0);
    EXPECT_EQ(mod(25, 12), 1);
}

TEST(GanZhi, PillarTables) {
    struct Row { const char* pillar; const char* head; const char* voids; const char* naYin; };
    const Row rows[] = {
        {"甲子", "甲子", "戌亥", "海中金"}, {"乙丑", "甲子", "戌亥", "海中金"}, {"丙寅", "甲子", "戌亥", "炉中火"},
        {"甲辰", "甲辰", "寅卯", "覆灯火"}, {"戊辰", "甲子", "戌亥", "大林木"}, {"癸亥", "甲寅", "子丑", "大海水"},
        {"甲戌", "甲戌", "申酉", "山头火"}, {"辛卯", "甲申", "午未", "松柏木"}, {"丁未", "甲辰", "寅卯", "天河水"},
    };
    for (const auto& r : rows) {
        auto p = parsePillar(r.pillar);
        ASSERT_TRUE(p) << r.pillar;
        EXPECT_EQ(pillarText(*p), r.pillar);
        EXPECT_EQ(decadeHeadText(*p), r.head) << r.pillar;
        // 戊辰 lies in the ten pillars from 甲子, which use branches 子 to 酉 and so leave 戌亥 void.
        EXPECT_EQ(voidPairText(*p), r.voids) << r.pillar;
        EXPECT_EQ(naYin(*p), r.naYin) << r.pillar;
    }
}

TEST(GanZhi, RefusesBadText) {
    // Stem and branch advance together, so 甲 (0) never meets 丑 (1).
    for (const char* bad : {"", "甲", "甲丑", "子甲", "甲子x", "abcdef"}) EXPECT_FALSE(parsePillar(bad)) << bad;
    EXPECT_FALSE(stemIndex("子"));
    EXPECT_FALSE(branchIndex("甲"));
}

TEST(GanZhi, CycleRoundTrip) {
    for (int i = 0; i < 60; ++i) EXPECT_EQ(sexagenaryIndex(pillarAt(i)), i);
}
