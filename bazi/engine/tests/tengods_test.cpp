#include <gtest/gtest.h>

#include <set>

#include "bazi/tengods.h"

using namespace norvak::bazi;
namespace cal = norvak::cal;

namespace {
int S(std::string_view t) { return *cal::stemIndex(t); }
int B(std::string_view t) { return *cal::branchIndex(t); }
}  // namespace

TEST(TenGods, TableFollowsElementsAndPolarity) {
    // One row of the table in full, then the relations the other rows share.
    const char* fromJia[] = {"比肩", "劫财", "食神", "伤官", "偏财", "正财", "七杀", "正官", "偏印", "正印"};
    for (int o = 0; o < 10; ++o) EXPECT_EQ(tenGodName(0, o), fromJia[o]);
    EXPECT_EQ(tenGodTable().size(), 100u);
    EXPECT_EQ(tenGodTable().at("甲甲"), "比肩");
    EXPECT_EQ(tenGodTable().at("乙庚"), "正官");
    EXPECT_EQ(tenGodTable().at("癸戊"), "正官");
    EXPECT_EQ(tenGodTable().at("壬丁"), "正财");
    EXPECT_EQ(tenGodTable().at("丙甲"), "偏印");
    for (int d = 0; d < 10; ++d) EXPECT_EQ(tenGodName(d, d), "比肩") << d;
}

TEST(TenGods, ShortNames) {
    EXPECT_EQ(shortTenGodOfStem(S("甲"), S("庚")), "杀");
    EXPECT_EQ(shortTenGodOfStem(S("乙"), S("庚")), "官");
    EXPECT_EQ(shortTenGodOfStem(S("甲"), S("甲")), "比");
    EXPECT_EQ(shortTenGodOfStem("丙", "甲"), "枭");
    EXPECT_EQ(shortTenGodOfStem("甲", "　"), "");
    EXPECT_EQ(shortTenGodName("元男"), "");
    ASSERT_EQ(tenGodShortNames().size(), 10u);
    EXPECT_EQ(tenGodShortNames().front().first, "正印");
    EXPECT_EQ(tenGodShortNames().back().second, "杀");

    EXPECT_EQ(shortTenGodOfBranch(S("甲"), B("丑")), "财");
    EXPECT_EQ(shortTenGodOfBranch(S("甲"), B("寅")), "比");
    EXPECT_EQ(shortTenGodOfBranch(S("庚"), B("子")), "伤");
    EXPECT_EQ(shortTenGodOfBranch("甲", "午"), "伤");
    EXPECT_EQ(shortTenGodOfBranch("甲", "　"), "");
    for (int d = 0; d < 10; ++d)
        for (int o = 0; o < 10; ++o) EXPECT_EQ(shortTenGodOfStem(d, o), shortTenGodName(tenGodName(d, o)));
}

TEST(TenGods, HiddenStems) {
    const std::pair<const char*, const char*> table[] = {
        {"子", "癸"},     {"丑", "己癸辛"}, {"寅", "甲丙戊"}, {"卯", "乙"},     {"辰", "戊乙癸"}, {"巳", "丙庚戊"},
        {"午", "丁己"},   {"未", "己丁乙"}, {"申", "庚壬戊"}, {"酉", "辛"},     {"戌", "戊辛丁"}, {"亥", "壬甲"}};
    for (const auto& [branch, stems] : table) {
        std::string joined;
        for (int s : hiddenStemsOf(B(branch))) joined += cal::heavenlyStems()[s];
        EXPECT_EQ(joined, stems) << branch;
    }
    EXPECT_TRUE(hiddenStemsOf(12).empty());

    const Row f = fillerRow();
    EXPECT_EQ(f.t, "\u3000");
    EXPECT_EQ(hiddenStemsWithTenGods(S("甲"), B("丑")),
              (std::vector<Row>{{"己", "正财"}, {"癸", "正印"}, {"辛", "正官"}}));
    EXPECT_EQ(hiddenStemsWithTenGods(S("甲"), B("子")), (std::vector<Row>{{"癸", "正印"}, f, f}));
    EXPECT_EQ(hiddenStemsWithTenGods(S("丙"), B("午")), (std::vector<Row>{{"丁", "劫财"}, {"己", "伤官"}, f}));
}

TEST(TenGods, TwelveStages) {
    struct Case { const char* stem; const char* branch; const char* stage; };
    const Case cases[] = {{"甲", "亥", "长生"}, {"甲", "子", "沐浴"}, {"甲", "午", "死"},   {"乙", "午", "长生"},
                          {"乙", "巳", "沐浴"}, {"戊", "午", "帝旺"}, {"辛", "子", "长生"}, {"癸", "寅", "沐浴"},
                          {"丙", "寅", "长生"}, {"戊", "寅", "长生"}, {"丁", "酉", "长生"}, {"己", "酉", "长生"},
                          {"庚", "巳", "长生"}, {"壬", "申", "长生"}, {"癸", "卯", "长生"}, {"甲", "未", "墓"},
                          {"乙", "亥", "死"},   {"壬", "子", "帝旺"}, {"癸", "子", "临官"}, {"庚", "辰", "养"}};
    for (const auto& c : cases) EXPECT_EQ(twelveStageOf(c.stem, c.branch), c.stage) << c.stem << c.branch;
    // Every stem passes through all twelve stages once.
    for (int s = 0; s < 10; ++s) {
        std::set<std::string_view> seen;
        for (int b = 0; b < 12; ++b) seen.insert(twelveStageOf(s, b));
        EXPECT_EQ(seen.size(), 12u) << s;
    }
    EXPECT_EQ(twelveStageOf("甲", "x"), "");
}

TEST(TenGods, NaYinElement) {
    EXPECT_EQ(naYinOf(*cal::parsePillar("甲子")), "海中金");
    EXPECT_EQ(naYinElement(naYinOf(*cal::parsePillar("丙寅"))), "火");
    EXPECT_EQ(naYinElement(naYinOf(*cal::parsePillar("癸亥"))), "水");
    EXPECT_EQ(naYinElement("　　"), "");
}
