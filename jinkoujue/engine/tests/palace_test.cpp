#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "jinkoujue/palace.h"
#include "test_support.h"

namespace norvak::jkj {
namespace {

using test::describe;

TEST(PalaceTables, StemsAndBranchesCarryPhaseSignAndNumber) {
    // character, 五行, 标记, phase number
    struct Row { std::string_view c, wuXing, biaoJi; int number; };
    const Row rows[] = {
        {"甲", "木", "+", 2}, {"乙", "木", "-", 2}, {"丙", "火", "+", 3}, {"丁", "火", "-", 3}, {"戊", "土", "+", 4},
        {"己", "土", "-", 4}, {"庚", "金", "+", 5}, {"辛", "金", "-", 5}, {"壬", "水", "+", 1}, {"癸", "水", "-", 1},
        {"子", "水", "+", 1}, {"丑", "土", "-", 4}, {"寅", "木", "+", 2}, {"卯", "木", "-", 2}, {"辰", "土", "+", 4},
        {"巳", "火", "-", 3}, {"午", "火", "+", 3}, {"未", "土", "-", 4}, {"申", "金", "+", 5}, {"酉", "金", "-", 5},
        {"戌", "土", "+", 4}, {"亥", "水", "-", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.c));
        auto ps = phaseSignOf(r.c);
        ASSERT_TRUE(ps);
        EXPECT_EQ(ps->wuXing, r.wuXing);
        EXPECT_EQ(ps->biaoJi, r.biaoJi);
        EXPECT_EQ(phaseNumber(ps->wuXing), r.number);
        if (auto s = cal::stemIndex(r.c)) {
            EXPECT_EQ(stemPhaseNumber(*s), r.number);
        }
        if (auto b = cal::branchIndex(r.c)) {
            EXPECT_EQ(branchPhaseNumber(*b), r.number);
        }
    }
    EXPECT_FALSE(phaseSignOf("某"));
    EXPECT_FALSE(phaseNumber("无"));
}

TEST(PalaceTables, GeneralsAndMonthGeneralNames) {
    const char* shorts[] = {"贵", "蛇", "雀", "合", "勾", "龙", "空", "虎", "常", "玄", "阴", "后"};
    const char* fulls[] = {"贵人", "螣蛇", "朱雀", "六合", "勾陈", "青龙", "天空", "白虎", "太常", "玄武", "太阴", "天后"};
    const char* home2 = "丑巳午卯辰寅戌申未子酉亥";
    const char* home1 = "丑巳午卯辰寅戌申未亥酉子";
    for (int g = 0; g < 12; ++g) {
        EXPECT_EQ(generalFullName(shorts[g]), fulls[g]);
        EXPECT_EQ(generalHomeBranch(g, 2), cal::branchIndex(std::string_view(home2 + 3 * g, 3)));
        EXPECT_EQ(generalHomeBranch(g, 1), cal::branchIndex(std::string_view(home1 + 3 * g, 3)));
    }
    EXPECT_FALSE(generalHomeBranch(0, 3));
    EXPECT_FALSE(generalFullName("神"));
    EXPECT_EQ(tableVariantFor(0), 2);
    EXPECT_EQ(tableVariantFor(1), 1);
    EXPECT_EQ(tableVariantFor(7), 1);
    const char* names = "神后大吉功曹太冲天罡太乙胜光小吉传送从魁河魁登明";
    for (int b = 0; b < 12; ++b) EXPECT_EQ(MonthGeneralNameTable()[b], std::string_view(names + 6 * b, 6));
}

TEST(PalaceTables, FourGreatVoidByDecade) {
    // Every pair of a decade shares its head's phase.
    for (int i = 0; i < 60; ++i) {
        const auto p = cal::pillarAt(i);
        const std::string head = cal::decadeHeadText(p);
        const std::string_view expected = (head == "甲子" || head == "甲午")   ? "水"
                                          : (head == "甲申" || head == "甲寅") ? "金"
                                                                               : "无";
        EXPECT_EQ(fourGreatVoidPhase(cal::pillarText(p)), expected) << cal::pillarText(p);
    }
    EXPECT_FALSE(fourGreatVoidPhase("甲丑"));
}

std::string words(const Prosperity& p) {
    std::string s;
    for (int i = 0; i < 5; ++i)
        if (!p[i].empty()) s += std::to_string(i + 1) + std::string(p[i]);
    return s;
}

TEST(PalaceTables, ProsperityTablesAsListed) {
    const std::pair<const char*, const char*> four[] = {
        {"1234", "1休2旺3相4死"}, {"1235", "1旺2相3死5休"}, {"1245", "1相2死4休5旺"}, {"1345", "1死3休4旺5相"},
        {"2345", "2休3旺4相5死"}, {"1122", "1休2旺"}, {"1133", "1旺3死"}, {"1144", "1死4旺"}, {"1155", "1旺5休"},
        {"2233", "2休3旺"}, {"2244", "2旺4死"}, {"2255", "2死5旺"}, {"3344", "3休4旺"}, {"3355", "3旺5死"},
        {"4455", "4休5旺"}, {"1111", "1旺"}, {"2222", "2旺"}, {"3333", "3旺"}, {"4444", "4旺"}, {"5555", "5旺"},
        {"1112", "1旺2相"}, {"1113", "1旺3死"}, {"1114", "1旺4囚"}, {"1115", "1旺5休"}, {"1222", "1休2旺"},
        {"2223", "2旺3相"}, {"2224", "2旺4死"}, {"2225", "2旺5囚"}, {"1333", "1囚3旺"}, {"2333", "2休3旺"},
        {"3334", "3旺4相"}, {"3335", "3旺5死"}, {"1444", "1死4旺"}, {"2444", "2囚4旺"}, {"3444", "3休4旺"},
        {"4445", "4旺5相"}, {"1555", "1相5旺"}, {"2555", "2死5旺"}, {"3555", "3囚5旺"}, {"4555", "4休5旺"},
    };
    for (const auto& [key, expected] : four) {
        auto p = prosperityByFourPhases(key);
        ASSERT_TRUE(p) << key;
        EXPECT_EQ(words(*p), expected) << key;
    }
    const std::pair<const char*, const char*> three[] = {
        {"123", "1旺2相3死"}, {"124", "1休2旺4死"}, {"125", "1相2死5旺"}, {"134", "1死3休4旺"}, {"135", "1旺3死5休"},
        {"145", "1死4旺5相"}, {"234", "2旺3相4死"}, {"235", "2休3旺5死"}, {"245", "2死4休5旺"}, {"345", "3旺4相5死"},
    };
    for (const auto& [key, expected] : three) {
        auto p = prosperityByThreePhases(key);
        ASSERT_TRUE(p) << key;
        EXPECT_EQ(words(*p), expected) << key;
    }
    EXPECT_FALSE(prosperityByFourPhases("1123"));  // three distinct: the other table
    EXPECT_FALSE(prosperityByFourPhases("2134"));  // not sorted
    EXPECT_FALSE(prosperityByThreePhases("112"));
}

TEST(PalaceTables, EveryPhaseCombinationGetsAProsperity) {
    for (int a = 1; a <= 5; ++a)
        for (int b = 1; b <= 5; ++b)
            for (int c = 1; c <= 5; ++c)
                for (int d = 1; d <= 5; ++d) {
                    const auto w = prosperityOf({a, b, c, d});
                    for (int i = 0; i < 4; ++i) EXPECT_FALSE(w[i].empty()) << a << b << c << d;
                    // Positions of one phase share its prosperity.
                    const int p[4] = {a, b, c, d};
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j)
                            if (p[i] == p[j]) {
                                EXPECT_EQ(w[i], w[j]);
                            }
                }
}

TEST(PalaceTables, ProsperityExamples) {
    using A = std::array<std::string_view, 4>;
    EXPECT_EQ(prosperityOf({1, 2, 3, 5}), (A{"旺", "相", "死", "休"}));  // 水 木 火 金
    EXPECT_EQ(prosperityOf({4, 4, 5, 5}), (A{"休", "休", "旺", "旺"}));  // 土 土 金 金
    EXPECT_EQ(prosperityOf({1, 2, 2, 3}), (A{"旺", "相", "相", "死"}));  // three distinct: 123
    EXPECT_EQ(prosperityOf({3, 1, 2, 2}), (A{"死", "旺", "相", "相"}));  // order of positions kept
    EXPECT_EQ(phaseDigitText(4), "4");
}

TEST(PalaceYong, ByYinYangOfTheFourPositions) {
    // 人元, 贵神, 将神, 地分 yang (1) or yin (0) → 用
    struct Row { int r, g, j, d; const char* yong; };
    const Row rows[] = {
        {1, 1, 1, 1, "3"},  // all yang
        {0, 1, 1, 1, "3"},  // 人元 the one yin
        {1, 1, 0, 1, "2"},  // 将神 the one yin
        {1, 1, 0, 0, "2"}, {0, 0, 1, 1, "2"}, {1, 0, 1, 0, "2"},  // two and two
        {0, 0, 1, 0, "2"},  // 将神 the one yang
        {0, 1, 0, 0, "3"},  // 贵神 the one yang
        {0, 0, 0, 0, "2"},  // all yin
    };
    for (const auto& r : rows) EXPECT_EQ(yongOf(r.r, r.g, r.j, r.d), r.yong) << r.r << r.g << r.j << r.d;
}

TEST(PalaceKongMark, TestsByKind) {
    const std::vector<int> water{1};
    const std::vector<int> none;
    EXPECT_EQ(palaceKongMark(1, "壬", "", water, "戌亥"), "空");
    EXPECT_EQ(palaceKongMark(1, "甲", "", water, "戌亥"), "　");
    EXPECT_EQ(palaceKongMark(1, "壬", "", none, "申酉"), "　");  // no 四大空亡: a 人元 is never void
    EXPECT_EQ(palaceKongMark(2, "", "子", water, "戌亥"), "空");
    EXPECT_EQ(palaceKongMark(2, "", "戌", water, "戌亥"), "空");
    EXPECT_EQ(palaceKongMark(2, "", "寅", water, "戌亥"), "　");
    EXPECT_EQ(palaceKongMark(2, "", "申", none, "申酉"), "空");
    EXPECT_EQ(palaceKongMark(3, "癸", "丑", water, "戌亥"), "空");  // by the stem
    EXPECT_EQ(palaceKongMark(3, "甲", "亥", none, "戌亥"), "空");   // by the branch
    EXPECT_EQ(palaceKongMark(3, "甲", "寅", water, "戌亥"), "　");
    EXPECT_EQ(palaceKongMark(4, "壬", "子", water, "戌亥"), "　");  // no such kind
}

TEST(PalaceGridCells, CellsAndBranches) {
    const int cellOf[12] = {14, 13, 12, 8, 4, 0, 1, 2, 3, 7, 11, 15};
    for (int b = 0; b < 12; ++b) {
        EXPECT_EQ(cellOfBranch(b), cellOf[b]);
        EXPECT_EQ(palaceIndexOfCell(cellOf[b]), b);
    }
    for (int c : {5, 6, 9, 10}) EXPECT_EQ(palaceIndexOfCell(c), 0);
    EXPECT_EQ(cellOfBranch(12), 0);
    EXPECT_EQ(cellOfBranch(-1), 0);
}

// Day 甲子, hour 子, month general 亥, noble by the hour (night): the lesson engine's worked example.
liuren::LiuRenLesson workedExampleLesson() {
    auto l = liuren::computeLiuRenLesson(test::params(11), test::pillars("甲", "辰", "午", "甲", "子", "子"));
    EXPECT_TRUE(l) << l.error();
    return l.value();
}

TEST(PalacePositions, WorkedExampleAllTwelvePalaces) {
    const auto lesson = workedExampleLesson();
    const char* variant2[12] = {
        "甲+木死　|壬申白虎+金旺空|乙亥登明-水相空|子+水相空|2",
        "乙-木旺　|甲戌天空+土死空|甲子神后+水休空|丑-土死　|2",
        "丙+火相　|丙寅青龙+木旺　|乙丑大吉-土死　|寅+木旺　|2",
        "丁-火相　|戊辰勾陈+土死　|丙寅功曹+木旺　|卯-木旺　|2",
        "戊+土死　|丁卯六合-木旺　|丁卯太冲-木旺　|辰+土死　|2",
        "己-土旺　|庚午朱雀+火休　|戊辰天罡+土旺　|巳-火休　|2",
        "庚+金死　|己巳螣蛇-火旺　|己巳太乙-火旺　|午+火旺　|2",
        "辛-金死　|乙丑贵人-土相　|庚午胜光+火旺　|未-土相　|2",
        "壬+水死空|乙亥天后-水死空|辛未小吉-土旺　|申+金相　|2",
        "癸-水相空|癸酉太阴-金旺空|壬申传送+金旺空|酉-金旺　|2",
        "甲+木死　|甲子玄武+水相空|癸酉从魁-金旺空|戌+土休空|2",
        "乙-木旺　|辛未太常-土死　|甲戌河魁+土死空|亥-水休空|2",
    };
    auto palaces = computePalaces(lesson, 2, "甲子", "戌亥");
    ASSERT_TRUE(palaces) << palaces.error();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(describe((*palaces)[i]), variant2[i]) << i;
        auto one = computePalacePositions(lesson, i, 2, "甲子", "戌亥");
        ASSERT_TRUE(one);
        EXPECT_EQ(*one, (*palaces)[i]);
    }
    // Variant 1 swaps the homes of 玄武 and 天后 and nothing else.
    auto v1 = computePalaces(lesson, 1, "甲子", "戌亥");
    ASSERT_TRUE(v1);
    EXPECT_EQ(describe((*v1)[8]), "壬+水死空|甲子天后+水死空|辛未小吉-土旺　|申+金相　|2");
    EXPECT_EQ(describe((*v1)[10]), "甲+木死　|乙亥玄武-水相空|癸酉从魁-金旺空|戌+土休空|2");
    for (int i = 0; i < 12; ++i)
        if (i != 8 && i != 10) {
            EXPECT_EQ((*v1)[i], (*palaces)[i]) << i;
        }
}

TEST(PalacePositions, KeysAndNames) {
    const auto lesson = workedExampleLesson();
    auto p = computePalacePositions(lesson, 6, 2, "甲子", "戌亥");  // 午: 螣蛇 on the earth plate
    ASSERT_TRUE(p);
    EXPECT_EQ(p->guiShenXing, "螣");
    EXPECT_EQ(p->guiShenMing, "蛇");
    auto q = computePalacePositions(lesson, 0, 2, "甲子", "戌亥");  // 亥 over 子
    EXPECT_EQ(q->jiangShenXing, "登");
    EXPECT_EQ(q->jiangShenMing, "明");

    const auto& keys = JinKouJuePalace::keys();
    EXPECT_EQ(keys.front(), "renYuan");
    EXPECT_EQ(keys.back(), "yong");
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), 27u);
    const auto entries = q->entries();
    ASSERT_EQ(entries.size(), 27u);
    for (const auto& [key, value] : entries) EXPECT_EQ(*q->find(key), value) << key;
    EXPECT_EQ(*q->find("jiangShenZhi"), "亥");
    EXPECT_FALSE(q->find("nope"));
}

TEST(PalacePositions, DecadeJiaXuHasNoGreatVoid) {
    // Day 乙亥 lies in the 甲戌 decade: voids 申酉, 四大空亡 无.
    auto lesson = liuren::computeLiuRenLesson(test::params(4), test::pillars("甲", "辰", "午", "乙", "亥", "卯"));
    ASSERT_TRUE(lesson);
    EXPECT_EQ(fourGreatVoidPhase("乙亥"), "无");
    auto palaces = computePalaces(*lesson, 2, "甲戌", "申酉");
    ASSERT_TRUE(palaces);
    for (const auto& p : *palaces) {
        EXPECT_EQ(p.renYuanKongBiaoJi, "　");
        auto isVoid = [](std::string_view b) { return b == "申" || b == "酉"; };
        EXPECT_EQ(p.diFenKongBiaoJi, isVoid(p.diFenZhi) ? "空" : "　") << p.diFenZhi;
        EXPECT_EQ(p.guiShenKongBiaoJi, isVoid(p.guiShenZhi) ? "空" : "　") << p.diFenZhi;
        EXPECT_EQ(p.jiangShenKongBiaoJi, isVoid(p.jiangShenZhi) ? "空" : "　") << p.diFenZhi;
    }
}

TEST(PalacePositions, RefusesBadInputs) {
    const auto lesson = workedExampleLesson();
    EXPECT_FALSE(computePalacePositions(lesson, 12, 2, "甲子", "戌亥"));
    EXPECT_FALSE(computePalacePositions(lesson, 0, 3, "甲子", "戌亥"));
    EXPECT_FALSE(computePalacePositions(lesson, 0, 2, "乙丑", "戌亥"));
    EXPECT_FALSE(computePalacePositions(lesson, 0, 2, "甲子", "戌"));
    auto broken = lesson;
    broken.diJiang[3] = "某";
    EXPECT_FALSE(computePalaces(broken, 2, "甲子", "戌亥"));
}

}  // namespace
}  // namespace norvak::jkj
