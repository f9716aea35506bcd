#include <gtest/gtest.h>

#include "qimen/tables.h"

using namespace norvak::qimen;
using norvak::cal::parsePillar;

namespace {
Pillar gz(const char* text) { return *parsePillar(text); }
}  // namespace

TEST(QiMenTables, XunHeadAndYi) {
    struct Row { const char* pillar; int xun; const char* yi; };
    for (const Row& r : {Row{"甲子", 0, "戊"}, {"乙丑", 0, "戊"}, {"癸酉", 0, "戊"}, {"甲戌", 1, "己"},
                         {"甲申", 2, "庚"}, {"甲午", 3, "辛"}, {"甲辰", 4, "壬"}, {"甲寅", 5, "癸"}, {"癸亥", 5, "癸"}}) {
        EXPECT_EQ(qiMenXunHeadIndex(gz(r.pillar)), r.xun) << r.pillar;
        EXPECT_EQ(qiMenXunYi(gz(r.pillar)), r.yi) << r.pillar;
    }
    EXPECT_EQ(qiMenJiaYi(gz("甲午")), "辛");
    EXPECT_EQ(qiMenJiaYi(gz("乙丑")), "乙");
}

TEST(QiMenTables, JuTextAndLabels) {
    EXPECT_EQ(qiMenJuText(1), "阳遁一局");
    EXPECT_EQ(qiMenJuText(-9), "阴遁九局");
    EXPECT_EQ(qiMenJuText(-3), "阴遁三局");
    EXPECT_EQ(qiMenJuLabels[0].label, "默认");
    EXPECT_EQ(qiMenJuLabels[0].ju, 0);
    EXPECT_EQ(qiMenJuLabels[9].label, "阳遁9局");
    EXPECT_EQ(qiMenJuLabels[10].ju, -1);
    EXPECT_EQ(qiMenJuLabels[10].label, "阴遁1局");
    EXPECT_EQ(qiMenJuLabels[18].ju, -9);
}

TEST(QiMenTables, EarthStems) {
    const char* ju1[] = {"戊", "己", "庚", "辛", "壬", "癸", "丁", "丙", "乙"};
    const char* juMinus9[] = {"乙", "丙", "丁", "癸", "壬", "辛", "庚", "己", "戊"};
    for (int p = 1; p <= 9; ++p) {
        EXPECT_EQ(qiMenEarthStem(1, p), ju1[p - 1]) << p;
        EXPECT_EQ(qiMenEarthStem(-9, p), juMinus9[p - 1]) << p;
    }
    EXPECT_EQ(qiMenCenterStem(1), "壬");
    // 戊 always lies in palace |ju|.
    for (int j : {-9, -5, -1, 1, 5, 9}) EXPECT_EQ(qiMenEarthStem(j, j < 0 ? -j : j), "戊") << j;
}

TEST(QiMenTables, HeadAndAttachPalaces) {
    EXPECT_EQ(qiMenHeadPalace(1, gz("甲子")), 1);
    EXPECT_EQ(qiMenHeadPalace(9, gz("甲戌")), 1);
    EXPECT_EQ(qiMenHeadPalace(-1, gz("甲戌")), 9);
    EXPECT_EQ(qiMenHeadPalace(-3, gz("甲子")), 3);

    EXPECT_EQ(qiMenAttachPalace(0, 5), 2);
    EXPECT_EQ(qiMenAttachPalace(1, 11), 8);
    EXPECT_EQ(qiMenAttachPalace(1, 12), 2);
    EXPECT_EQ(qiMenAttachPalace(2, 0), 6);
    EXPECT_EQ(qiMenAttachPalace(2, 1), 8);
    EXPECT_EQ(qiMenAttachPalace(3, 12), 9);
    EXPECT_EQ(qiMenAttachPalace(7, 3), 8);   // any larger value: eight nodes
    EXPECT_EQ(qiMenAttachPalace(-1, 23), 6); // a negative value too
    // Whole elements only: 1 is not found inside "12" or "21".
    const std::array<QiMenGroup, 2> groups{{{"12,21", 7}, {"3", 4}}};
    EXPECT_EQ(qiMenAttachGroupLookup(groups, 1), 2);
    EXPECT_EQ(qiMenAttachGroupLookup(groups, 21), 7);
}

TEST(QiMenTables, BranchRingPositions) {
    const int ring[] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    for (int b = 0; b < 12; ++b) EXPECT_EQ(qiMenBranchRingPosition(b), ring[b]) << b;
}

TEST(QiMenTables, HorseAndVoids) {
    EXPECT_EQ(qiMenHorseBranch(0), 2);    // 子 → 寅
    EXPECT_EQ(qiMenHorseBranch(11), 5);   // 亥 → 巳
    EXPECT_EQ(qiMenHorseBranch(6), 8);    // 午 → 申
    EXPECT_EQ(qiMenHorseBranch(9), 11);   // 酉 → 亥
    EXPECT_EQ(qiMenVoidRingPositions(gz("甲子")), (std::array<int, 2>{7, 7}));
    EXPECT_EQ(qiMenVoidRingPositions(gz("甲午")), (std::array<int, 2>{3, 3}));
    EXPECT_EQ(qiMenVoidRingPositions(gz("甲戌")), (std::array<int, 2>{5, 6}));
}

TEST(QiMenTables, ZhiShiSteps) {
    EXPECT_EQ(qiMenZhiShiRingPosition(1, 2, gz("甲子")), 0);
    EXPECT_EQ(qiMenZhiShiRingPosition(1, 2, gz("乙丑")), 5);   // palace 2
    // Ju 4, 甲子 xun: the head is 4 and one hour on is palace 5, which lands on the attach palace.
    EXPECT_EQ(qiMenZhiShiRingPosition(4, 2, gz("乙丑")), 5);
    EXPECT_EQ(qiMenZhiShiRingPosition(4, 8, gz("乙丑")), 1);
    EXPECT_EQ(qiMenZhiShiRingPosition(-1, 2, gz("乙丑")), 4);  // 1 − 1 → 9
}
