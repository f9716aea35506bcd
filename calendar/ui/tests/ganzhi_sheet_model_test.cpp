#include <gtest/gtest.h>

#include "calendarui/GanZhiSheetModel.h"

using namespace norvak::cal;
using K = GanZhiSheetKind;

TEST(GanZhiSheets, StemBranchFollowsParity) {
    GanZhiSheetModel m(K::StemBranch, {0, 0});
    EXPECT_EQ(m.wheelRows(0)[m.row(0)], "甲");
    EXPECT_EQ(m.wheelRows(1)[m.row(1)], "子");
    m.turn(0, 1);
    EXPECT_EQ(m.wheelRows(1), (std::vector<std::string>{"丑", "卯", "巳", "未", "酉", "亥"}));
    EXPECT_EQ(m.row(1), 0);
    EXPECT_EQ(m.result(), (std::vector<int>{1, 1}));
    GanZhiSheetModel b(K::StemBranch, {2, 2});
    EXPECT_EQ(b.row(0), 2);
    EXPECT_EQ(b.row(1), 1);
    EXPECT_EQ(b.result(), (std::vector<int>{2, 2}));
    b.turn(1, 5);
    EXPECT_EQ(b.result(), (std::vector<int>{2, 10}));
    // No placeholder row: every result is a real stem 0-9 and branch 0-11.
    for (int s = 0; s < 10; ++s)
        for (int r = 0; r < 6; ++r) {
            GanZhiSheetModel x(K::StemBranch, {0, 0});
            x.turn(0, s);
            x.turn(1, r);
            auto v = x.result();
            EXPECT_EQ(v[0], s);
            EXPECT_EQ(v[1] % 2, s % 2);
        }
}

TEST(GanZhiSheets, FivePillarKeepsTheDayBranchRow) {
    GanZhiSheetModel m(K::FivePillar, {4, 2, 0, 6, 11});
    EXPECT_EQ(m.wheelRows(3)[m.row(3)], "午");
    EXPECT_EQ(m.wheelRows(0)[m.row(0)], "辰年");
    EXPECT_EQ(m.wheelRows(4)[m.row(4)], "亥时");
    m.turn(2, 1);
    EXPECT_EQ(m.wheelRows(3)[m.row(3)], "未");
    EXPECT_EQ(m.result(), (std::vector<int>{4, 2, 1, 7, 11}));
}

TEST(GanZhiSheets, NianMingPlaceholdersMeanNotSet) {
    GanZhiSheetModel z(K::NianMing, {0, 0, 0});
    EXPECT_EQ(z.wheelRows(0)[z.row(0)], "性别");
    EXPECT_EQ(z.wheelRows(1)[z.row(1)], "干");
    EXPECT_EQ(z.wheelRows(2)[z.row(2)], "支");
    EXPECT_EQ(z.wheelRows(2), (std::vector<std::string>{"支", "丑", "卯", "巳", "未", "酉", "亥"}));
    EXPECT_EQ(z.result(), (std::vector<int>{0, 0, 0}));
    GanZhiSheetModel m(K::NianMing, {1, 1, 2});
    EXPECT_EQ(m.row(2), 1);
    EXPECT_EQ(m.wheelRows(2)[1], "子");
    EXPECT_EQ(m.wheelRows(0)[m.row(0)], "女命");
    m.turn(1, 2);  // 乙
    EXPECT_EQ(m.row(2), 1);
    EXPECT_EQ(m.wheelRows(2)[1], "丑");
    EXPECT_EQ(m.result(), (std::vector<int>{2, 2, 2}));
}

TEST(GanZhiSheets, PlainWheelsReturnTheirRows) {
    GanZhiSheetModel ju(K::Ju, {10});
    EXPECT_EQ(ju.wheelRows(0).size(), 19u);
    EXPECT_EQ(ju.wheelRows(0)[10], "阴遁1局");
    EXPECT_EQ(ju.result(), (std::vector<int>{10}));
    EXPECT_EQ(juOfRow(10), -1);
    EXPECT_EQ(juOfRow(18), -9);
    EXPECT_EQ(juOfRow(9), 9);
    EXPECT_EQ(juOfRow(0), 0);
    GanZhiSheetModel by(K::BirthYear, {1, 83});
    EXPECT_EQ(by.wheelRows(1)[83], "1984-甲子");
    EXPECT_EQ(by.wheelRows(1).front(), "1901-辛丑");
    EXPECT_EQ(by.wheelRows(1).back(), "2100-庚申");
    EXPECT_EQ(by.wheelRows(0)[by.row(0)], "女命");
    EXPECT_EQ(by.result(), (std::vector<int>{1, 83}));
    GanZhiSheetModel bm(K::BenMing, {1, 12});
    EXPECT_EQ(bm.wheelRows(1)[12], "亥岁");
    EXPECT_EQ(bm.wheelRows(1)[0], "本命");
    EXPECT_EQ(bm.result(), (std::vector<int>{1, 12}));
    GanZhiSheetModel br(K::Branch, {7});
    br.turn(0, 3);
    EXPECT_EQ(br.result(), (std::vector<int>{3}));
    // Out-of-range start values open at row 0 instead of reading past the wheel.
    GanZhiSheetModel bad(K::BirthYear, {5, 900});
    EXPECT_EQ(bad.result(), (std::vector<int>{0, 0}));
}
