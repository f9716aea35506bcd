#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "jinkoujue/shensha.h"
#include "test_support.h"

namespace norvak::jkj {
namespace {

using test::joined;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// name followed by its values, space-separated, as the classical tables list them.
void expectTable(const bazi::ShenShaTable& table, std::initializer_list<const char*> rows) {
    ASSERT_EQ(table.size(), rows.size());
    std::size_t i = 0;
    for (const char* row : rows) {
        std::string text = table[i].name;
        for (const auto& v : table[i].values) text += " " + v;
        EXPECT_EQ(text, row);
        ++i;
    }
}

TEST(JinKouJueShaTables, RowsAsListed) {
    expectTable(JinKouJueYearBranchShaTable(), {
        "丧门 寅 卯 辰 巳 午 未 申 酉 戌 亥 子 丑",
        "吊客 戌 亥 子 丑 寅 卯 辰 巳 午 未 申 酉",
        // 病符 is the branch before the year branch: 戌 for a 亥 year.
        "病符 亥 子 丑 寅 卯 辰 巳 午 未 申 酉 戌",
        "马倒 卯 子 酉 午 卯 子 酉 午 卯 子 酉 午",
    });
    expectTable(JinKouJueSeasonShaTable(), {
        "天喜 未 未 戌 戌 戌 丑 丑 丑 辰 辰 辰 未",
        "孤辰 寅 寅 巳 巳 巳 申 申 申 亥 亥 亥 寅",
        "丧车 午 午 酉 酉 酉 子 子 子 卯 卯 卯 午",
        "天盗 子 子 卯 卯 卯 午 午 午 酉 酉 酉 子",
        "天赦 甲子 甲子 戊寅 戊寅 戊寅 甲午 甲午 甲午 戊申 戊申 戊申 甲子",
        "四墓 辰 辰 未 未 未 戌 戌 戌 丑 丑 丑 辰",
        "四丘 戌 戌 丑 丑 丑 辰 辰 辰 未 未 未 戌",
    });
    expectTable(JinKouJueMonthShaTable(), {
        "生气 戌 亥 子 丑 寅 卯 辰 巳 午 未 申 酉",
        "死气 辰 巳 午 未 申 酉 戌 亥 子 丑 寅 卯",
        "天马 寅 辰 午 申 戌 子 寅 辰 午 申 戌 子",
        "天医 寅 卯 辰 巳 午 未 申 酉 戌 亥 子 丑",
        "地医 申 酉 戌 亥 子 丑 寅 卯 辰 巳 午 未",
        "月厌 子 亥 戌 酉 申 未 午 巳 辰 卯 寅 丑",
        "月破 午 未 申 酉 戌 亥 子 丑 寅 卯 辰 巳",
        "飞廉 申 酉 戌 巳 午 未 寅 卯 辰 亥 子 丑",
        "天德 巳 庚 丁 申 壬 辛 亥 甲 癸 寅 丙 乙",
        "月德 壬 庚 丙 甲 壬 庚 丙 甲 壬 庚 丙 甲",
        "月合 丁 乙 辛 己 丁 乙 辛 己 丁 乙 辛 己",
        "灭门 酉 辰 亥 午 丑 申 卯 戌 巳 子 未 寅",
    });
    expectTable(JinKouJueDayBranchShaTable(), {
        "劫煞 巳 寅 亥 申 巳 寅 亥 申 巳 寅 亥 申",
        "驿马 寅 亥 申 巳 寅 亥 申 巳 寅 亥 申 巳",
        "华盖 辰 丑 戌 未 辰 丑 戌 未 辰 丑 戌 未",
        "破碎 巳 丑 酉 巳 丑 酉 巳 丑 酉 巳 丑 酉",
        "桃花 酉 午 卯 子 酉 午 卯 子 酉 午 卯 子",
        "地煞 戌 未 辰 丑 戌 未 辰 丑 戌 未 辰 丑",
        "望门 亥 申 巳 寅 亥 申 巳 寅 亥 申 巳 寅",
    });
    expectTable(JinKouJueDayStemShaTable(), {
        "日德 寅 申 巳 亥 巳 寅 申 巳 亥 巳",
        "日禄 寅 卯 巳 午 巳 午 申 酉 亥 子",
        "文昌 巳 午 申 酉 申 酉 亥 子 寅 卯",
        "五鬼 巳 寅 子 戌 申 午 卯 丑 亥 酉",
    });
    expectTable(JinKouJueYearStemShaTable(), {
        "死符 申 申 亥 亥 寅 寅 巳 巳 辰 辰",
        "禄倒 卯 辰 午 未 午 未 酉 戌 子 丑",
    });
    expectTable(JinKouJueXunDingShaTable(), {"旬丁 卯 巳 未 酉 亥 丑"});
}

// Palace values view constant texts; the literals here live as long as the program.
JinKouJuePalace palace(std::string_view ren, std::string_view gui, std::string_view jiang, std::string_view di) {
    JinKouJuePalace p;
    p.renYuan = ren;
    p.guiShenZhi = gui;
    p.jiangShenZhi = jiang;
    p.diFenZhi = di;
    return p;
}

TEST(JinKouJueShenSha, PositionsCollectTheirNamesInTableOrder) {
    // Year 丙寅, month 子, day 乙卯. 子 collects, in table order: 吊客 (year branch), 天盗 and 天赦
    // (season), 月厌 (month), 桃花 (day branch); 甲 collects 天赦 then 六甲.
    const auto bazi = test::pillars("丙", "寅", "子", "乙", "卯", "午");
    auto s = computeJinKouJueShenSha(bazi, 1, palace("甲", "子", "子", "子"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(joined(s->renSha), "天赦,六甲");
    EXPECT_EQ(joined(s->guiSha), "吊客,天赦,月厌,桃花,天盗");  // 天盗 moved to the end, once
    EXPECT_EQ(joined(s->jiangSha), "吊客,天赦,月厌,桃花,天盗");
    EXPECT_EQ(joined(s->diSha), "吊客,天盗,天赦,月厌,桃花");    // no extra 天盗 for the 地分
}

TEST(JinKouJueShenSha, ExtraNamesByBranch) {
    // Month 寅: no table 天盗 on 子.
    const auto bazi = test::pillars("甲", "辰", "寅", "甲", "子", "午");
    auto s = computeJinKouJueShenSha(bazi, 1, palace("丁", "辰", "戌", "辰"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->renSha.back(), "六丁");
    EXPECT_EQ(s->guiSha.back(), "天罗");
    EXPECT_EQ(s->jiangSha.back(), "地网");
    EXPECT_EQ(s->diSha.back(), "天罗");
    auto t = computeJinKouJueShenSha(bazi, 1, palace("乙", "子", "午", "子"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->guiSha.back(), "天盗");
    EXPECT_THAT(t->diSha, ::testing::Not(::testing::Contains("天盗")));
    EXPECT_THAT(t->renSha, ::testing::Not(::testing::Contains("六甲")));
}

TEST(JinKouJueShenSha, TianDaoInMonthsZiChouHaiStandsOnceAtTheEnd) {
    for (const char* month : {"子", "丑", "亥"}) {
        const auto bazi = test::pillars("甲", "辰", month, "甲", "子", "午");
        auto s = computeJinKouJueShenSha(bazi, 1, palace("乙", "子", "午", "丑"));
        ASSERT_TRUE(s);
        EXPECT_EQ(std::count(s->guiSha.begin(), s->guiSha.end(), "天盗"), 1) << month;
        EXPECT_EQ(s->guiSha.back(), "天盗") << month;
    }
}

TEST(JinKouJueShenSha, GanZhiCastLeavesOutTheStemTables) {
    // Year 甲辰, month 午, day 甲子: 日德 and 日禄 寅, 文昌 and 五鬼 巳; 死符 申, 禄倒 卯; 旬丁 卯.
    const auto bazi = test::pillars("甲", "辰", "午", "甲", "子", "午");
    const std::vector<std::string> stemNames{"日德", "日禄", "文昌", "五鬼", "死符", "禄倒", "旬丁"};
    auto has = [](const JinKouJueShenSha& s, const std::string& n) {
        for (const auto* l : {&s.renSha, &s.guiSha, &s.jiangSha, &s.diSha})
            if (std::find(l->begin(), l->end(), n) != l->end()) return true;
        return false;
    };
    auto byTime = computeJinKouJueShenSha(bazi, 1, palace("甲", "寅", "巳", "申"));
    ASSERT_TRUE(byTime);
    auto byNumber = computeJinKouJueShenSha(bazi, 3, palace("甲", "寅", "巳", "申"));
    ASSERT_TRUE(byNumber);
    EXPECT_EQ(*byTime, *byNumber);
    EXPECT_THAT(byTime->guiSha, ElementsAre("吊客", "天马", "地医", "飞廉", "驿马", "日德", "日禄"));
    EXPECT_THAT(byTime->jiangSha, ElementsAre("劫煞", "破碎", "文昌", "五鬼"));
    EXPECT_THAT(byTime->diSha, ElementsAre("孤辰", "天医", "死符"));
    auto second = computeJinKouJueShenSha(bazi, 1, palace("乙", "卯", "子", "午"));
    EXPECT_THAT(second->guiSha, ElementsAre("病符", "马倒", "灭门", "禄倒", "旬丁"));

    auto byGanZhi = computeJinKouJueShenSha(bazi, 2, palace("甲", "寅", "巳", "申"));
    ASSERT_TRUE(byGanZhi);
    auto byGanZhi2 = computeJinKouJueShenSha(bazi, 2, palace("乙", "卯", "子", "午"));
    for (const auto& n : stemNames) {
        EXPECT_FALSE(has(*byGanZhi, n)) << n;
        EXPECT_FALSE(has(*byGanZhi2, n)) << n;
    }
    // The placeholders of a five-index 干支 list are never read.
    auto fivePillars = bazi;
    fivePillars[0] = "某";
    EXPECT_TRUE(computeJinKouJueShenSha(fivePillars, 2, palace("甲", "寅", "巳", "申")));
    EXPECT_FALSE(computeJinKouJueShenSha(fivePillars, 1, palace("甲", "寅", "巳", "申")));
}

TEST(JinKouJueShenSha, MaDaoOfASiYearIsZi) {
    const auto bazi = test::pillars("乙", "巳", "寅", "甲", "子", "午");
    auto s = computeJinKouJueShenSha(bazi, 2, palace("乙", "丑", "丑", "子"));
    ASSERT_TRUE(s);
    EXPECT_THAT(s->diSha, ::testing::Contains("马倒"));
}

TEST(JinKouJueShenSha, RefusesIncompleteInputs) {
    const auto bazi = test::pillars("甲", "辰", "午", "甲", "子", "午");
    EXPECT_FALSE(computeJinKouJueShenSha(liuren::PillarList(8, "子"), 1, palace("甲", "子", "子", "子")));
    EXPECT_FALSE(computeJinKouJueShenSha(bazi, 1, JinKouJuePalace{}));
    auto noDecade = bazi;
    noDecade[18] = "某某";
    EXPECT_FALSE(computeJinKouJueShenSha(noDecade, 1, palace("甲", "子", "子", "子")));
    EXPECT_TRUE(computeJinKouJueShenSha(noDecade, 2, palace("甲", "子", "子", "子")));
}

TEST(JinKouJueMovements, ByPhaseRelations) {
    EXPECT_TRUE(phaseRelationHolds(2, 3, 4));   // 木 generates 火
    EXPECT_TRUE(phaseRelationHolds(3, 2, 1));   // 木 generates 火, seen from 火
    EXPECT_TRUE(phaseRelationHolds(5, 2, 3));   // 金 controls 木
    EXPECT_TRUE(phaseRelationHolds(2, 5, 2));
    EXPECT_TRUE(phaseRelationHolds(4, 4, 0));
    EXPECT_FALSE(phaseRelationHolds(4, 0, 4));  // b must be a phase number
    EXPECT_FALSE(phaseRelationHolds(4, 6, 3));

    EXPECT_THAT(computeMovements(palace("甲", "子", "子", "午"), 1), ElementsAre("子孙动"));
    EXPECT_THAT(computeMovements(palace("甲", "子", "子", "寅"), 1), ElementsAre("兄弟动"));
    EXPECT_THAT(computeMovements(palace("甲", "子", "子", "亥"), 1), ElementsAre("父母动"));
    EXPECT_THAT(computeMovements(palace("甲", "子", "子", "申"), 1), IsEmpty());
    EXPECT_THAT(computeMovements(palace("庚", "子", "子", "寅"), 2), ::testing::Contains("妻动"));
    EXPECT_THAT(computeMovements(palace("甲", "子", "子", "申"), 2), ::testing::Contains("鬼动"));
    // 贵神 申 (金) controls 人元 甲 (木) and 将神 寅 (木); nothing controls back.
    EXPECT_THAT(computeMovements(palace("甲", "申", "寅", "寅"), 2), ElementsAre("官动", "贼动"));
    // 将神 午 (火) controls 贵神 酉 (金).
    EXPECT_THAT(computeMovements(palace("戊", "酉", "午", "辰"), 2), ElementsAre("财动"));
    EXPECT_THAT(computeMovements(palace("甲", "子", "子", "午"), 3), IsEmpty());
    EXPECT_THAT(computeMovements(JinKouJuePalace{}, 1), IsEmpty());
}

}  // namespace
}  // namespace norvak::jkj
