#include <gtest/gtest.h>

#include <set>

#include "liuren/shensha.h"

using namespace norvak::liuren;
using norvak::cal::mod;

namespace {

PillarList record(const char* year, const char* month, const char* stem, const char* branch,
                  const char* head, std::size_t size = 34, const char* filler = "x") {
    PillarList p(size, filler);
    p[1] = year;
    p[3] = month;
    p[4] = stem;
    p[5] = branch;
    if (size > 18) p[18] = head;
    return p;
}

std::string branch(int b) { return std::string(norvak::cal::earthlyBranches()[mod(b, 12)]); }

}  // namespace

TEST(ShenShaSummary, WorkedExampleInBothLayouts) {
    const auto p = record("辰", "午", "甲", "子", "甲子");
    EXPECT_EQ(LiuRenShenShaSummary(p, 1).value(),
              "驿马-寅 桃花-酉 日禄-寅 日德-寅 破碎-巳 文昌-巳 旬丁-卯 医星-申寅\n"
              "生气-辰 死气-戌 死神-酉 天喜-丑 孤辰-申 寡宿-辰 火鬼-酉 贵人-丑未\n"
              "丧门-午 吊客-寅 游都-丑 病符-卯 血支-巳 哭神-戌 天马-寅 丧车-子\n");
    const std::string layout2 =
        "驿马-寅 桃花-酉 日禄-寅 日德-寅\n"
        "破碎-巳 文昌-巳 旬丁-卯 医星-申寅\n"
        "生气-辰 死气-戌 死神-酉 天喜-丑\n"
        "孤辰-申 寡宿-辰 火鬼-酉 贵人-丑未\n"
        "丧门-午 吊客-寅 游都-丑 病符-卯\n"
        "血支-巳 哭神-戌 天马-寅 丧车-子\n";
    for (int layout : {2, 0, 3, -1}) EXPECT_EQ(LiuRenShenShaSummary(p, layout).value(), layout2) << layout;
}

TEST(ShenShaSummary, GivenPillarListReadsLikeAFullRecord) {
    // The twenty-item list of a cast by given stems and branches, other items empty.
    const auto given = record("亥", "寅", "甲", "子", "甲子", 20, "");
    const auto full = record("亥", "寅", "甲", "子", "甲子");
    EXPECT_EQ(LiuRenShenShaSummary(given, 1).value(), LiuRenShenShaSummary(full, 1).value());
    // The panel's worked record: year 亥, month 寅, day 甲子.
    const std::array<const char*, 24> expected{"寅", "酉", "寅", "寅", "巳", "巳", "卯", "辰戌",
                                               "子", "午", "巳", "戌", "巳", "丑", "午", "丑未",
                                               "丑", "酉", "丑", "戌", "丑", "未", "午", "酉"};
    const auto values = liuRenShenShaValues(given).value();
    for (int i = 0; i < 24; ++i) EXPECT_EQ(values[i], expected[i]) << liuRenShenShaNames()[i];
}

TEST(ShenShaSummary, DecadeOrderOfTheXunDing) {
    const std::pair<const char*, const char*> cases[] = {{"甲子", "卯"}, {"甲寅", "巳"}, {"甲辰", "未"},
                                                        {"甲午", "酉"}, {"甲申", "亥"}, {"甲戌", "丑"}};
    for (auto [head, ding] : cases) EXPECT_EQ(liuRenShenShaValues(record("子", "子", "甲", "子", head)).value()[6], ding);
}

TEST(ShenShaSummary, FailsWholeOnBadItems) {
    EXPECT_FALSE(LiuRenShenShaSummary(record("辰", "午", "甲", "子", "甲子", 18), 1));
    EXPECT_FALSE(LiuRenShenShaSummary(record("", "午", "甲", "子", "甲子"), 1));
    EXPECT_FALSE(LiuRenShenShaSummary(record("辰", "甲", "甲", "子", "甲子"), 1));
    EXPECT_FALSE(LiuRenShenShaSummary(record("辰", "午", "某", "子", "甲子"), 1));
    EXPECT_FALSE(LiuRenShenShaSummary(record("辰", "午", "甲", "", "甲子"), 1));
    auto r = LiuRenShenShaSummary(record("辰", "午", "甲", "子", "乙丑"), 2);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
}

TEST(ShenShaTables, RowCountsAndShapes) {
    EXPECT_EQ(YearBranchShenshaTable().rows().size(), 15u);
    EXPECT_EQ(YearStemShenshaTable().rows().size(), 5u);
    EXPECT_EQ(DayStemShenshaTable().rows().size(), 14u);
    EXPECT_EQ(DayBranchShenshaTable().rows().size(), 10u);
    EXPECT_EQ(MonthShenshaTable().rows().size(), 57u);
    EXPECT_EQ(SeasonShenshaTable().rows().size(), 24u);
    for (const auto* t : {&YearBranchShenshaTable(), &DayBranchShenshaTable()})
        for (const auto& r : t->rows()) EXPECT_EQ(r.texts.size(), 13u) << r.name;
    for (const auto& r : YearStemShenshaTable().rows()) {
        EXPECT_EQ(r.texts.size(), 13u) << r.name;
        EXPECT_EQ(r.texts[11], "");
        EXPECT_EQ(r.texts[12], "");
    }
    std::map<std::string_view, std::size_t> dayStemSizes;
    for (const auto& r : DayStemShenshaTable().rows()) dayStemSizes[r.name] = r.texts.size();
    EXPECT_EQ(dayStemSizes["日德"], 13u);
    EXPECT_EQ(dayStemSizes["鲁都"], 13u);
    EXPECT_EQ(dayStemSizes["日盗"], 11u);
    EXPECT_EQ(dayStemSizes["文星"], 11u);
    EXPECT_EQ(dayStemSizes["文昌"], 10u);
    EXPECT_EQ(dayStemSizes["贵人"], 10u);
    EXPECT_EQ(dayStemSizes["五鬼"], 10u);
    EXPECT_EQ(DayStemShenshaTable().at("日盗", 10), "");
    EXPECT_EQ(DayStemShenshaTable().at("文星", 10), "主文贵之类");
    EXPECT_FALSE(DayStemShenshaTable().at("文昌", 10));
    EXPECT_FALSE(DayStemShenshaTable().at("贵人", -1));
    EXPECT_EQ(DayStemShenshaTable().row("没有"), nullptr);

    const std::set<std::string_view> noNote{"孤辰", "钥神", "皇书", "吏神", "战雄", "战雌",
                                            "三丘", "五墓", "哭神", "火鬼"};
    for (const auto& r : SeasonShenshaTable().rows())
        EXPECT_EQ(r.texts.size(), noNote.count(r.name) ? 12u : 13u) << r.name;
    for (const auto& r : MonthShenshaTable().rows())
        EXPECT_EQ(r.texts.size(), r.name == "医星" ? 12u : 13u) << r.name;

    // No empty value; names unique, none in both month tables.
    std::set<std::string_view> monthNames;
    for (const auto* t : {&MonthShenshaTable(), &SeasonShenshaTable()})
        for (const auto& r : t->rows()) {
            EXPECT_TRUE(monthNames.insert(r.name).second) << r.name;
            for (int i = 0; i < 12; ++i) EXPECT_FALSE(r.texts[i].empty()) << r.name;
        }
}

TEST(ShenShaTables, YearAndDayEdgeCases) {
    EXPECT_EQ(DayStemShenshaTable().at("贵人", 0), "丑未");
    EXPECT_EQ(YearStemShenshaTable().at("岁德", 1), "庚");
    EXPECT_EQ(YearStemShenshaTable().at("岁德合", 0), "己");
    EXPECT_EQ(YearStemShenshaTable().at("死符", 8), "辰");
    EXPECT_EQ(YearStemShenshaTable().at("死符", 9), "辰");
    for (const char* name : {"破碎", "劫煞"})
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(YearBranchShenshaTable().at(name, b), DayBranchShenshaTable().at(name, b)) << name;
    EXPECT_NE(YearBranchShenshaTable().at("破碎", 12), DayBranchShenshaTable().at("破碎", 12));
    // The rows the summary and the panel read.
    for (int b = 0; b < 12; ++b) {
        EXPECT_EQ(YearBranchShenshaTable().at("丧门", b), branch(b + 2));
        EXPECT_EQ(YearBranchShenshaTable().at("吊客", b), branch(b - 2));
        EXPECT_EQ(YearBranchShenshaTable().at("病符", b), branch(b - 1));
    }
}

TEST(ShenShaTables, MonthRowsFollowTheirArithmetic) {
    struct Rule {
        const char* name;
        int a, c;  // value = a * m + c
    };
    const Rule rules[] = {
        {"生气", 1, 10}, {"死气", 1, 4},   {"谩语", 1, 4},  {"官符", 1, 4},  {"天马", 2, 2},  {"天医", 1, 2},
        {"天巫", 1, 2},  {"地医", 1, 8},   {"死神", 1, 3},  {"火烛", 1, 3},  {"亡神", -3, 11}, {"天坑", 1, 11},
        {"血支", 1, 11}, {"岁墓", 1, 5},   {"月厌", -1, 0}, {"地火", -1, 0}, {"成神", 3, 11}, {"天财", 2, 0},
        {"解神", -1, 10}, {"月破", 1, 6},  {"咸池", -3, 9}, {"悬索", -3, 9}, {"天鬼", -3, 3}, {"天吏", -3, 3},
        {"长绳", -3, 3}, {"飞魂", 1, 9},   {"儿煞", 1, 9},  {"雷公", -3, 8}, {"雷煞", -3, 5}, {"风伯", -1, 10},
        {"风煞", -1, 4}, {"雨师", 3, 6},   {"雨煞", 1, 10}, {"天诏", 1, 9},  {"天恩", 2, 3},  {"天龙", 1, 1},
        {"丧魂", -3, 1}, {"月鬼", -3, 1},  {"光怪", -3, 4}, {"奸门", 3, 2},  {"天火", 3, 6},  {"天狱", 3, 6},
        {"井煞", 1, 5},  {"枯骨", 1, 5},   {"迷惑", -3, 7}, {"五盗", -3, 7}, {"大煞", 3, 4},  {"天鸡", -1, 11},
        {"灭门", 7, 9},
    };
    for (const auto& r : rules)
        for (int m = 0; m < 12; ++m) EXPECT_EQ(MonthShenshaTable().at(r.name, m), branch(r.a * m + r.c)) << r.name << m;
    for (int m = 0; m < 12; ++m) {
        EXPECT_EQ(MonthShenshaTable().at("医星", m), branch(m + 2) + branch(m + 8));
        EXPECT_EQ(MonthShenshaTable().at("雨煞", m), MonthShenshaTable().at("生气", m));
    }
}

TEST(ShenShaTables, SeasonRowsHoldOneValuePerSeason) {
    for (const auto& r : SeasonShenshaTable().rows()) {
        const auto& v = r.texts;
        EXPECT_TRUE(v[0] == v[1] && v[1] == v[11]) << r.name;
        EXPECT_TRUE(v[2] == v[3] && v[3] == v[4]) << r.name;
        EXPECT_TRUE(v[5] == v[6] && v[6] == v[7]) << r.name;
        EXPECT_TRUE(v[8] == v[9] && v[9] == v[10]) << r.name;
    }
}

TEST(ShenShaTables, MonthEdgeCases) {
    const auto& M = MonthShenshaTable();
    const auto& S = SeasonShenshaTable();
    EXPECT_EQ(M.at("生气", 0), "戌");
    EXPECT_EQ(M.at("天马", 0), "寅");
    EXPECT_EQ(M.at("医星", 0), "寅申");
    EXPECT_EQ(S.at("天喜", 0), "未");
    EXPECT_EQ(S.at("孤辰", 0), "寅");
    EXPECT_EQ(S.at("天赦", 0), "甲子");
    EXPECT_EQ(S.at("天喜", 1), S.at("天喜", 11));
    EXPECT_EQ(S.at("天喜", 2), "戌");
    EXPECT_EQ(M.at("天德", 0), "巳");
    EXPECT_EQ(M.at("天德", 1), "庚");
    EXPECT_EQ(M.at("天医", 12), "生合日干吉，可服其药。作鬼克干，必为医误");
    for (const char* n : {"死气", "谩语", "官符"}) EXPECT_EQ(M.at(n, 0), "辰");
    for (const char* n : {"天马", "生气", "死气", "死神", "血支", "医星", "天医", "天恩"}) EXPECT_NE(M.row(n), nullptr);
    for (const char* n : {"天喜", "孤辰", "寡宿", "火鬼", "丧车", "哭神"}) EXPECT_NE(S.row(n), nullptr);
    EXPECT_FALSE(M.at("生气", 12 + 1));
}

TEST(DecadeTables, XunHeadIndexAndXunDing) {
    const auto& t = xunHeadIndexTable();
    const char* heads[] = {"甲子", "甲寅", "甲辰", "甲午", "甲申", "甲戌"};
    const char* ding[] = {"卯", "巳", "未", "酉", "亥", "丑"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.find(heads[i]), i);
        EXPECT_EQ(JinKouJueXunDingTable().at("旬丁", i), ding[i]);
    }
    EXPECT_FALSE(t.find("乙丑"));
    EXPECT_FALSE(t.find(""));
    EXPECT_EQ(JinKouJueXunDingTable().row("旬丙"), nullptr);
    EXPECT_EQ(JinKouJueXunDingTable().row("旬丁")->texts.size(), 6u);
}

TEST(ShenShaCategories, ListsAndTheirPlacesInTheTables) {
    const auto& cats = ShenshaCategoryTable();
    const std::vector<std::pair<std::string_view, std::size_t>> sizes{
        {"综合", 31}, {"婚姻", 5}, {"工作", 9}, {"钱财", 4}, {"天气", 7}, {"盗窃", 5}, {"疾病", 15}, {"灾狱", 10}};
    ASSERT_EQ(cats.size(), sizes.size());
    std::set<std::string_view> distinct;
    std::size_t entries = 0;
    for (std::size_t i = 0; i < cats.size(); ++i) {
        EXPECT_EQ(cats[i].name, sizes[i].first);
        EXPECT_EQ(cats[i].names.size(), sizes[i].second);
        std::set<std::string_view> once(cats[i].names.begin(), cats[i].names.end());
        EXPECT_EQ(once.size(), cats[i].names.size()) << cats[i].name;
        distinct.insert(cats[i].names.begin(), cats[i].names.end());
        entries += cats[i].names.size();
    }
    EXPECT_EQ(entries, 86u);
    EXPECT_EQ(distinct.size(), 68u);
    // Every name is a row of some table except five.
    std::set<std::string_view> missing;
    for (auto n : distinct) {
        bool found = false;
        for (const auto* t : {&MonthShenshaTable(), &SeasonShenshaTable(), &YearBranchShenshaTable(),
                              &YearStemShenshaTable(), &DayStemShenshaTable(), &DayBranchShenshaTable()})
            found = found || t->row(n);
        if (!found) missing.insert(n);
    }
    EXPECT_EQ(missing, (std::set<std::string_view>{"妖门", "勾欹", "妖神", "飞祸", "禄符"}));
    EXPECT_NE(shenshaCategory("综合"), nullptr);
    EXPECT_EQ(shenshaCategory("其他"), nullptr);
}

TEST(ShenShaCategories, GeneralNamesGoFirst) {
    using V = std::vector<std::string>;
    EXPECT_EQ(orderByGeneralCategory({"五墓", "哭神", "死气", "谩语"}), (V{"死气", "五墓", "哭神", "谩语"}));
    EXPECT_EQ(orderByGeneralCategory({"五墓", "哭神", "谩语"}), (V{"五墓", "哭神", "谩语"}));
    EXPECT_EQ(orderByGeneralCategory({"死神", "死气", "天马"}), (V{"死神", "死气", "天马"}));
    EXPECT_EQ(orderByGeneralCategory({"桃花", "成神", "桃花", "天喜", "成神"}), (V{"成神", "天喜", "桃花"}));
    EXPECT_EQ(orderByGeneralCategory({}), V{});
}
