#include <gtest/gtest.h>

#include <algorithm>

#include "bazi/shensha.h"
#include "bazi/utf8.h"

using namespace norvak::bazi;
namespace cal = norvak::cal;

namespace {

// The three lists of a chart that the 神煞 read, built from up to nine pillar texts; "" is a filler.
struct Columns {
    std::vector<std::string> pillars, voids, naYins;
    explicit Columns(std::vector<std::string> ps) {
        ps.resize(9);
        for (auto& p : ps) {
            auto parsed = cal::parsePillar(p);
            if (!parsed) {
                p = std::string(kBlankColumn);
                voids.emplace_back(kBlankColumn);
                naYins.emplace_back(kBlankColumn);
                continue;
            }
            voids.push_back(cal::voidPairText(*parsed));
            naYins.emplace_back(cal::naYin(*parsed));
        }
        pillars = std::move(ps);
    }
    std::vector<std::string> names(int c) const {
        std::vector<std::string> out;
        for (const auto& r : baZiShenShaForColumn(c, pillars, voids, naYins)) {
            EXPECT_EQ(r.t, r.v);
            out.push_back(r.t);
        }
        return out;
    }
};

bool has(const std::vector<std::string>& names, std::string_view n) {
    return std::find(names.begin(), names.end(), n) != names.end();
}
long count(const std::vector<std::string>& names, std::string_view n) {
    return std::count(names.begin(), names.end(), n);
}

}  // namespace

TEST(ShenShaIndex, AddsEveryCharacterInTableOrder) {
    ShenShaTable table{{"甲煞", {"寅子", "", "卯"}}, {"乙煞", {"子", "丑", ""}}};
    ShenShaIndex index;
    indexShenShaByBranch(table, index, 0);
    EXPECT_EQ(index["寅"], std::vector<std::string>{"甲煞"});
    EXPECT_EQ(index["子"], (std::vector<std::string>{"甲煞", "乙煞"}));
    indexShenShaByBranch(table, index, 0);  // a second pass lists every name twice
    EXPECT_EQ(index["子"], (std::vector<std::string>{"甲煞", "乙煞", "甲煞", "乙煞"}));
    ShenShaIndex empty;
    indexShenShaByBranch(table, empty, 2);  // "" adds nothing
    EXPECT_EQ(empty.size(), 1u);
    indexShenShaByBranch(table, empty, 7);  // no such position: nothing, and no crash
    EXPECT_EQ(empty.size(), 1u);
}

TEST(ShenShaTables, Shapes) {
    for (const auto* t : {&baZiYearStemTable(), &baZiDayStemTable()})
        for (const auto& e : *t) EXPECT_EQ(e.values.size(), 10u) << e.name;
    for (const auto* t : {&baZiYearBranchTable(), &baZiMonthBranchTable(), &baZiDayBranchTable()})
        for (const auto& e : *t) EXPECT_EQ(e.values.size(), 12u) << e.name;
    EXPECT_EQ(baZiYearStemTable().size(), 8u);
    EXPECT_EQ(baZiYearBranchTable().size(), 14u);
    EXPECT_EQ(baZiMonthBranchTable().size(), 5u);
    EXPECT_EQ(baZiDayStemTable().size(), 11u);
    EXPECT_EQ(baZiDayBranchTable().size(), 6u);
    EXPECT_EQ(baZiMonthBranchTable()[4].values[0], "壬癸戊己丙辛甲己");
    EXPECT_EQ(baZiYearBranchTable()[13].values[11], "酉");
    EXPECT_EQ(tianSheTable().size(), 12u);
    EXPECT_EQ(siFeiTable().size(), 12u);
    EXPECT_EQ(tongZiSeasonTable().size(), 12u);
    EXPECT_EQ(xueTangPillar("土"), "戊申");
    ASSERT_NE(tongZiElementBranches("水"), nullptr);
    EXPECT_EQ(*tongZiElementBranches("水"), (std::vector<std::string>{"酉", "戌"}));
}

TEST(ShenShaColumn, WholeDayColumn) {
    // 甲子 year (海中金), 丙子 month, 庚辰 day: every source of names meets in the day column.
    Columns ch({"甲子", "丙子", "庚辰", "丁亥"});
    EXPECT_EQ(ch.names(2),
              (std::vector<std::string>{"国印贵人", "十恶大败", "童子煞", "金舆", "华盖", "流霞", "魁罡"}));
}

TEST(ShenShaColumn, RepeatsFromTwoTablesCountOnce) {
    Columns ch({"甲子", "丙寅", "甲子", "乙丑", "丙辰"});
    EXPECT_EQ(count(ch.names(3), "天乙贵人"), 1);
    EXPECT_EQ(count(ch.names(4), "华盖"), 1);
}

TEST(ShenShaColumn, MonthStemNamesSortFirst) {
    Columns ch({"甲子", "丙子", "甲午", "壬申"});
    auto names = ch.names(3);
    ASSERT_GE(names.size(), 2u);
    EXPECT_TRUE(has(names, "月德贵人"));
    EXPECT_TRUE(has(names, "德秀贵人"));
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_GE(utf8Length(names[i - 1]), utf8Length(names[i])) << i;
}

TEST(ShenShaColumn, DayOnlyAndHourOnlySets) {
    Columns kuigang({"甲子", "丙寅", "庚辰", "庚辰"});
    EXPECT_TRUE(has(kuigang.names(2), "十恶大败"));
    EXPECT_TRUE(has(kuigang.names(2), "魁罡"));
    EXPECT_FALSE(has(kuigang.names(3), "十恶大败"));
    EXPECT_FALSE(has(kuigang.names(3), "魁罡"));
    for (const char* hour : {"乙丑", "己巳", "癸酉"}) {
        Columns jin({"甲子", "丙寅", "乙丑", hour});
        EXPECT_TRUE(has(jin.names(3), "金神")) << hour;
        EXPECT_FALSE(has(jin.names(2), "金神"));
    }
    Columns tianShe({"甲子", "丙寅", "戊寅"});
    EXPECT_TRUE(has(tianShe.names(2), "天赦"));
    Columns siFei({"甲子", "丙子", "丙午"});
    auto n = siFei.names(2);
    for (const char* want : {"四废日", "阴差阳错", "孤鸾煞", "六秀日"}) EXPECT_TRUE(has(n, want)) << want;
    Columns baZhuan({"甲子", "丙寅", "甲寅"});
    EXPECT_TRUE(has(baZhuan.names(2), "八专"));
}

TEST(ShenShaColumn, TongZi) {
    Columns season({"甲子", "丙寅", "甲午", "甲子"});
    EXPECT_TRUE(has(season.names(3), "童子煞"));
    EXPECT_FALSE(has(season.names(0), "童子煞"));  // day and hour columns only
    // 乙丑 year (海中金, metal), 子 month, 卯 day: in both tables, named once.
    Columns both({"乙丑", "戊子", "丁卯"});
    EXPECT_EQ(count(both.names(2), "童子煞"), 1);
    // Element table only: 甲午 year is 沙中金, month 寅 has no 午.
    Columns element({"甲午", "丙寅", "甲午"});
    EXPECT_TRUE(has(element.names(2), "童子煞"));
}

TEST(ShenShaColumn, XueTangAndVoids) {
    // 丙寅 year: 炉中火, whose 学堂 pillar is 丙寅.
    Columns fire({"丙寅", "庚寅", "甲寅", "丙寅"});
    EXPECT_TRUE(has(fire.names(3), "正学堂"));
    EXPECT_FALSE(has(fire.names(3), "学堂"));
    EXPECT_TRUE(has(fire.names(2), "学堂"));
    EXPECT_FALSE(has(fire.names(2), "正学堂"));

    // 甲子 year and 乙丑 day share the void pair 戌亥: 年空 then 日空, in the order added.
    Columns voids({"甲子", "丙寅", "乙丑", "丙戌"});
    auto n = voids.names(3);
    auto y = std::find(n.begin(), n.end(), "年空"), d = std::find(n.begin(), n.end(), "日空");
    ASSERT_NE(y, n.end());
    ASSERT_NE(d, n.end());
    EXPECT_LT(y, d);
}

TEST(ShenShaColumn, EqualLengthKeepsOrder) {
    // 丁卯 year (炉中火, void 戌亥), 壬寅 month, 庚戌 day: names of equal length keep the order in which
    // they were added, table names before 年空 before 魁罡.
    Columns ch({"丁卯", "壬寅", "庚戌"});
    EXPECT_EQ(ch.names(2),
              (std::vector<std::string>{"十灵日", "童子煞", "红艳", "金舆", "华盖", "年空", "魁罡"}));
}

TEST(ShenShaColumn, FillerColumnHasNone) {
    Columns ch({"甲子", "丙寅", "甲午", "甲子", "乙丑", "丙寅"});
    for (int c = 6; c < 9; ++c) EXPECT_TRUE(ch.names(c).empty()) << c;
    EXPECT_TRUE(baZiShenShaForColumn(9, ch.pillars, ch.voids, ch.naYins).empty());
    std::vector<std::string> shortList{"甲子"};
    EXPECT_TRUE(baZiShenShaForColumn(0, shortList, shortList, shortList).empty());
}
