#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "bazi/chart.h"
#include "chart_dump.h"

using namespace norvak::bazi;
namespace cal = norvak::cal;

namespace {

const cal::DateTime kToday{2026, 6, 1, 9, 0, 0};

BaZiChart chartOf(cal::DateTime birth, int gender, bool isZiShi = false, cal::DateTime today = kToday) {
    auto r = computeBaZiChart({birth, gender, isZiShi, today});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : BaZiChart{};
}

cal::DateTime jieAfter(cal::DateTime t) { return cal::termAfter(t, cal::TermKind::Jie)->time; }
cal::DateTime jieAtOrBefore(cal::DateTime t) { return cal::termAtOrBefore(t, cal::TermKind::Jie)->time; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares the whole chart with its golden file; NORVAK_UPDATE_GOLDEN=1 rewrites the file instead.
void expectGolden(const std::string& name, const std::string& header, const BaZiChart& chart) {
    const std::string path = std::string(BAZI_GOLDEN_DIR) + "/" + name + ".txt";
    const std::string actual = header + "\n" + golden::dumpBaZiChart(chart);
    if (const char* u = std::getenv("NORVAK_UPDATE_GOLDEN"); u && std::string(u) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, readFile(path)) << "golden " << path;
}

}  // namespace

TEST(BaZiGolden, WholeCharts) {
    struct Case {
        const char* name;
        cal::DateTime birth;
        int gender;
        bool isZiShi;
    };
    const Case cases[] = {
        {"zi_2330_rule1", {2024, 2, 10, 23, 30, 0}, 1, false},
        {"zi_2330_rule2", {2024, 2, 10, 23, 30, 0}, 1, true},
        {"luck_in_birth_year", {2024, 3, 4, 12, 0, 0}, 1, false},
        {"siming_boundary", {2023, 12, 17, 17, 32, 57}, 2, false},
        {"eleven_years", {2023, 8, 8, 2, 0, 0}, 1, false},
        {"january_before_lichun", {1990, 1, 20, 10, 0, 0}, 2, false},
    };
    for (const auto& c : cases) {
        const std::string header = std::string("birth ") + cal::formatDate(c.birth, "yyyy-MM-dd HH:mm:ss") +
                                   (c.gender == 1 ? " 男" : " 女") + (c.isZiShi ? " isZiShi" : "") + " today " +
                                   cal::formatDate(kToday, "yyyy-MM-dd");
        expectGolden(c.name, header, chartOf(c.birth, c.gender, c.isZiShi));
    }
}

TEST(BaZiChart, LateZiHourRules) {
    // Rule 1: from 23:00 the next day's pillar; rule 2: the day holds till midnight. The 子 hour follows
    // the next day either way.
    auto early = chartOf({2024, 2, 10, 23, 30, 0}, 1, false);
    auto late = chartOf({2024, 2, 10, 23, 30, 0}, 1, true);
    EXPECT_EQ(early.baZiInfo[2], "乙巳");
    EXPECT_EQ(late.baZiInfo[2], "甲辰");
    EXPECT_EQ(early.baZiInfo[3], "丙子");
    EXPECT_EQ(late.baZiInfo[3], "丙子");
    EXPECT_EQ(early.zhuXing[2], "比肩");
    EXPECT_EQ(late.zhuXing[2], "比肩");
    EXPECT_EQ(late.baZiAttachInfo[1], "己酉");  // 胎息 of the rule's own day pillar 甲辰
}

TEST(BaZiChart, LuckDirection) {
    const cal::DateTime jiaYear{2024, 6, 10, 12, 0, 0}, yiYear{2025, 6, 10, 12, 0, 0};
    EXPECT_TRUE(chartOf(jiaYear, 1).luckStart.forward);
    EXPECT_FALSE(chartOf(jiaYear, 2).luckStart.forward);
    EXPECT_TRUE(chartOf(yiYear, 2).luckStart.forward);
    EXPECT_FALSE(chartOf(yiYear, 1).luckStart.forward);
    // Forward periods step the month pillar on, backward ones back.
    auto man = chartOf(jiaYear, 1), woman = chartOf(jiaYear, 2);
    EXPECT_EQ(man.baZiInfo[1], "庚午");
    EXPECT_EQ(man.daYunList[1].gan + man.daYunList[1].zhi, "辛未");
    EXPECT_EQ(woman.daYunList[1].gan + woman.daYunList[1].zhi, "己巳");
}

TEST(BaZiChart, LuckStartArithmetic) {
    // Exactly three days (4320 minutes) before the next 节 start the luck after one year.
    const cal::DateTime jie = jieAfter({2024, 3, 1, 0, 0, 0});
    cal::DateTime birth = cal::addDays(jie, -3);
    birth.second = 0;
    auto c = chartOf(birth, 1);
    EXPECT_EQ(c.qiYunText.rfind("起运 出生1年0个月0天 时间 2025-03-0", 0), 0u) << c.qiYunText;

    // The text of the example: 3 years, 4 months and 10 days, start date 1993-05-20.
    LuckStart s{true, 3, 4, 10, 0, {1993, 5, 20, 8, 0, 0}};
    EXPECT_EQ(addYearsClamped({1990, 1, 10, 8, 0, 0}, 3), (cal::DateTime{1993, 1, 10, 8, 0, 0}));
    EXPECT_EQ(cal::addDays(addMonthsClamped({1993, 1, 10, 8, 0, 0}, 4), 10), s.start);

    EXPECT_EQ(addYearsClamped({2024, 2, 29, 1, 2, 3}, 1), (cal::DateTime{2025, 2, 28, 1, 2, 3}));
    EXPECT_EQ(addYearsClamped({2024, 2, 29, 1, 2, 3}, 4), (cal::DateTime{2028, 2, 29, 1, 2, 3}));
    EXPECT_EQ(addMonthsClamped({2023, 1, 31, 0, 0, 0}, 1), (cal::DateTime{2023, 2, 28, 0, 0, 0}));
    EXPECT_EQ(addMonthsClamped({2023, 11, 30, 0, 0, 0}, 3), (cal::DateTime{2024, 2, 29, 0, 0, 0}));
    EXPECT_EQ(addMonthsClamped({2023, 12, 15, 0, 0, 0}, 1), (cal::DateTime{2024, 1, 15, 0, 0, 0}));
}

TEST(BaZiChart, LuckStartingInTheBirthYear) {
    auto c = chartOf({2024, 3, 4, 12, 0, 0}, 1);  // 惊蛰 is a day later: luck starts that June
    EXPECT_EQ(c.luckStart.start.year, 2024);
    ASSERT_EQ(c.daYunList.size(), 10u);
    EXPECT_TRUE(c.daYunList[0].isSlear);
    EXPECT_EQ(c.daYunList[0].year, 2024);
    EXPECT_EQ(c.daYunList[1].year, 2024);
    EXPECT_EQ(c.map.size(), 9u);  // period 1's years replace the empty period 0 under 2024
    EXPECT_EQ((*c.map.at(2024))[0].year, 2024);
    EXPECT_FALSE((*c.map.at(2024))[0].isShowXy);
    // The age-1 小运 is the first 小运 of period 1 as well.
    EXPECT_EQ(c.daYunList[0].gan + c.daYunList[0].zhi, (*c.map.at(2024))[0].xy);
    EXPECT_TRUE(c.daYunList[1].isSelected);
    EXPECT_EQ(c.daYunViewText, "大运");

    // Today in no period at all: period 1 stands in for the empty period 0, nothing is selected in it.
    auto past = chartOf({2024, 3, 4, 12, 0, 0}, 1, false, {2000, 1, 1, 0, 0, 0});
    EXPECT_EQ(past.selectedPeriod, 1);
    for (const auto& y : *past.liuNianList) EXPECT_FALSE(y.isSelected);
    EXPECT_EQ(past.baZiInfo[5], cal::pillarText(cal::yearPillarOf(2024)));
    EXPECT_EQ(past.liuYueList.front().y, "2024");
}

TEST(BaZiChart, PreLuckPeriodSelected) {
    // A 2023 birth, luck starting 2034: 2026 lies in period 0.
    auto c = chartOf({2023, 8, 8, 2, 0, 0}, 1);
    EXPECT_EQ(c.selectedPeriod, 0);
    EXPECT_EQ(c.daYunViewText, "小运");
    EXPECT_EQ(c.baZiInfo[4], c.liuNianList->front().xy);  // the age-1 小运
    ASSERT_EQ(c.liuNianList->size(), 11u);                 // eleven pre-luck years, no fillers, no cut
    for (const auto& y : *c.liuNianList) {
        EXPECT_TRUE(y.isShowXy);
        EXPECT_FALSE(y.isFiller);
    }
    EXPECT_EQ(c.liuNianList->back().year, 2033);
    EXPECT_EQ(c.daYunList[1].year, 2034);
    EXPECT_EQ(c.selectedYearIndex, 3);
    EXPECT_TRUE((*c.liuNianList)[3].isSelected);
    EXPECT_EQ(c.baZiInfo[5], "丙午");
    EXPECT_EQ(c.liuYueList.front().y, "2026");
    // One list object behind both names.
    EXPECT_EQ(c.liuNianList, c.map.at(2023));
}

TEST(BaZiChart, FlowingYearIsTheGregorianYearsPillar) {
    // Born before 立春: the natal year is still 己巳, but the flowing year 1990 is 庚午.
    auto c = chartOf({1990, 1, 20, 10, 0, 0}, 2);
    EXPECT_EQ(c.baZiInfo[0], "己巳");
    const YearEntry& first = (*c.map.at(1990))[0];
    EXPECT_EQ(first.gan + first.zhi, "庚午");
    EXPECT_EQ(first.age, "1岁");
}

TEST(BaZiChart, ShortPeriodZeroIsPadded) {
    auto c = chartOf({2024, 6, 1, 12, 0, 0}, 1);  // luck starts within a few years
    const YearList& p0 = *c.map.at(c.daYunList[0].year);
    ASSERT_EQ(p0.size(), 10u);
    int real = c.luckStart.start.year - 2024;
    ASSERT_LT(real, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p0[i].isFiller, i >= real) << i;
    EXPECT_EQ(p0.back().yearText(), "\u3000");
    EXPECT_EQ(p0.back().xy, "\u3000");
    for (int k = 1; k < 10; ++k) EXPECT_EQ(c.map.at(c.daYunList[k].year)->size(), 10u);
}

TEST(BaZiChart, LiuNianGrid) {
    auto slear = chartOf({2024, 3, 4, 12, 0, 0}, 1);
    auto grid = buildLiuNianGrid(slear);
    ASSERT_EQ(grid.size(), 10u);
    ASSERT_EQ(grid[0]->size(), 10u);
    EXPECT_EQ((*grid[0])[0].year, 2024);
    // Born in 2000 with luck from that year, charted in 2026: the blank period shows the first year of the
    // period the chart selected, unmarked, not its own start year.
    auto later = computeBaZiChart({{2000, 3, 5, 12, 0, 0}, 1, false, kToday});
    ASSERT_TRUE(later.ok());
    ASSERT_TRUE(later->daYunList[0].isSlear);
    EXPECT_EQ(later->selectedPeriod, 3);
    const auto laterGrid = buildLiuNianGrid(*later);
    EXPECT_EQ((*laterGrid[0])[0].year, later->liuNianList->front().year);
    EXPECT_NE((*laterGrid[0])[0].year, 2000);
    EXPECT_FALSE((*laterGrid[0])[0].isSelected);
    EXPECT_TRUE((*grid[0])[1].isFiller);
    EXPECT_EQ((*grid[0])[1].xy, "\u3000\u3000");
    EXPECT_FALSE(yearEntryPillar((*grid[0])[1]));
    EXPECT_FALSE(yearEntryXiaoYun((*grid[0])[1]));
    EXPECT_EQ(grid[1], slear.map.at(2024));  // the same list object, so marks show through
    for (int k = 1; k < 10; ++k) EXPECT_EQ(grid[k], slear.map.at(slear.daYunList[k].year)) << k;

    // The eleven pre-luck years stay eleven in the grid.
    auto eleven = chartOf({2023, 8, 8, 2, 0, 0}, 1);
    auto g = buildLiuNianGrid(eleven);
    EXPECT_EQ(g[0]->size(), 11u);
    EXPECT_EQ(yearEntryPillar((*g[0])[0]), cal::parsePillar("癸卯"));
    EXPECT_EQ(yearEntryXiaoYun((*g[0])[0]), cal::parsePillar("壬子"));
}

TEST(BaZiChart, FutureBirthSelectsNothing) {
    auto c = chartOf({2030, 5, 1, 8, 0, 0}, 1);
    EXPECT_LE(c.selectedPeriod, 1);
    for (const auto& y : *c.liuNianList) EXPECT_FALSE(y.isSelected);
    EXPECT_EQ(c.selectedYearIndex, 0);
}

TEST(BaZiChart, OutOfRangeIsRefused) {
    auto r = computeBaZiChart({{1500, 1, 1, 0, 0, 0}, 1, false, kToday});
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_FALSE(computeBaZiChart({{2023, 2, 29, 0, 0, 0}, 1, false, kToday}).ok());
}

TEST(BaZiChart, FillColumnAsThePageDoes) {
    auto c = chartOf({2024, 2, 10, 23, 30, 0}, 1, true);  // 甲辰 day
    fillBaZiColumn(c, kLiuRiColumn, *cal::parsePillar("庚午"));
    EXPECT_EQ(c.baZiInfo[7], "庚午");
    EXPECT_EQ(c.zhuXing[7], "七杀");
    EXPECT_EQ(c.kongWang[7], "戌亥");
    EXPECT_EQ(c.xingYun[7], "死");
    EXPECT_EQ(c.ziZuo[7], "沐浴");
    EXPECT_EQ(c.naYin[7], "路旁土");
    EXPECT_EQ(c.cangGan[7], hiddenStemsWithTenGods(0, 6));
    EXPECT_FALSE(c.shenSha[7].empty());
    EXPECT_EQ(c.shenSha[8], std::vector<Row>{fillerRow()});
}

TEST(SiMing, DaysAfterTheJie) {
    // 子 month: 壬 for ten days after 大雪, then 癸; a moment exactly on the boundary is the later stem.
    const cal::DateTime daXue = jieAtOrBefore({2023, 12, 20, 0, 0, 0});
    const cal::DateTime tenDays = cal::addDays(daXue, 10);
    EXPECT_EQ(baZiSiMing(0, cal::addSeconds(tenDays, -3600)).stem, "壬");
    EXPECT_EQ(baZiSiMing(0, tenDays).stem, "癸");
    EXPECT_EQ(baZiSiMing(0, daXue).stem, "壬");
    EXPECT_EQ(baZiSiMing(0, daXue).interval, 1);
    // 午 month: 丁 from 19 days after 芒种.
    const cal::DateTime mangZhong = jieAtOrBefore({2024, 6, 30, 0, 0, 0});
    EXPECT_EQ(baZiSiMing(6, cal::addDays(mangZhong, 19)).stem, "丁");
    EXPECT_EQ(baZiSiMing(6, cal::addDays(mangZhong, 18)).stem, "己");
    // The chart reads the moment, not only the day.
    EXPECT_EQ(chartOf(tenDays, 1).siMingText, "癸");
    EXPECT_EQ(chartOf(cal::addSeconds(tenDays, -1), 1).siMingText, "壬");
}

TEST(SiMing, IntervalIndex) {
    using D = cal::DateTime;
    std::vector<D> b{{2024, 1, 3, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}, {2024, 1, 2, 0, 0, 0}};
    EXPECT_EQ(dateIntervalIndex({2023, 12, 31, 0, 0, 0}, b), 0);
    EXPECT_EQ(b.front(), (D{2024, 1, 1, 0, 0, 0}));  // sorted in place
    EXPECT_EQ(dateIntervalIndex({2024, 1, 1, 0, 0, 0}, b), 1);
    EXPECT_EQ(dateIntervalIndex({2024, 1, 2, 0, 0, 0}, b), 2);
    EXPECT_EQ(dateIntervalIndex({2024, 1, 2, 23, 59, 59}, b), 2);
    EXPECT_EQ(dateIntervalIndex({2024, 1, 3, 0, 0, 0}, b), 3);
    std::vector<D> one{{2024, 1, 1, 0, 0, 0}};
    EXPECT_EQ(dateIntervalIndex({2024, 1, 5, 0, 0, 0}, one), 0);
}

TEST(AttachedPillars, Rules) {
    cal::FourPillars p{*cal::parsePillar("甲子"), *cal::parsePillar("丙寅"), *cal::parsePillar("甲子"),
                       *cal::parsePillar("甲子")};
    auto a = baZiAttachedPillars(p);
    EXPECT_EQ(a[0], "丁巳");  // 胎元: stem after 丙, third branch after 寅
    EXPECT_EQ(a[1], "己丑");  // 胎息: 甲↔己, 子↔丑
    EXPECT_EQ(a[2], "丁卯");  // 命宫: 14 − (1 + 11) = 2 → 卯; 2 × 1 + 2 = 4 → 丁
    EXPECT_EQ(a[3], "丁卯");  // 身宫: 1 + 1 = 2 → 卯
    // 癸 → 甲 and 亥 → 寅 wrap; n ≤ 0 takes twelve more.
    cal::FourPillars q{*cal::parsePillar("癸亥"), *cal::parsePillar("癸亥"), *cal::parsePillar("丙午"),
                       *cal::parsePillar("癸丑")};
    auto b = baZiAttachedPillars(q);
    EXPECT_EQ(b[0], "甲寅");
    EXPECT_EQ(b[1], "辛未");
    // 命宫: m = 10 (亥), h = 12 (丑): 14 − 22 = −8 → 4 → 巳; stem 20 + 4 = 24 → 4 → 丁.
    EXPECT_EQ(b[2], "丁巳");
    // 身宫: 10 + 2 = 12 → 丑; stem 20 + 12 = 32 → 2 → 乙.
    EXPECT_EQ(b[3], "乙丑");
}

// 命宫 and 身宫 take the stem of their branch as a month of the birth year: every year stem, every palace.
TEST(AttachedPillars, PalaceStemsFollowTheYearStemInEveryBranch) {
    // The months 寅 to 丑 of 甲己, 乙庚, 丙辛, 丁壬 and 戊癸 years.
    const std::string months[5] = {"丙寅丁卯戊辰己巳庚午辛未壬申癸酉甲戌乙亥丙子丁丑",
                                   "戊寅己卯庚辰辛巳壬午癸未甲申乙酉丙戌丁亥戊子己丑",
                                   "庚寅辛卯壬辰癸巳甲午乙未丙申丁酉戊戌己亥庚子辛丑",
                                   "壬寅癸卯甲辰乙巳丙午丁未戊申己酉庚戌辛亥壬子癸丑",
                                   "甲寅乙卯丙辰丁巳戊午己未庚申辛酉壬戌癸亥甲子乙丑"};
    const std::size_t width = std::string("甲子").size();
    auto monthOf = [&](int yearStem, int branch) {
        return months[yearStem % 5].substr(width * static_cast<std::size_t>(cal::mod(branch - 2, 12)), width);
    };
    for (int s = 0; s < 10; ++s) {
        std::set<int> ming, shen;
        // A 寅 month: the twelve hours put 命宫 and 身宫 on every branch once.
        for (int h = 0; h < 12; ++h) {
            const cal::FourPillars p{cal::Pillar{s, s}, *cal::parsePillar(monthOf(s, 2)), *cal::parsePillar("甲子"),
                                     cal::Pillar{h % 10, h}};
            const auto a = baZiAttachedPillars(p);
            const auto mingPillar = cal::parsePillar(a[2]), shenPillar = cal::parsePillar(a[3]);
            ASSERT_TRUE(mingPillar && shenPillar) << a[2] << " " << a[3];
            EXPECT_EQ(a[2], monthOf(s, mingPillar->branch)) << "year stem " << s << ", hour " << h;
            EXPECT_EQ(a[3], monthOf(s, shenPillar->branch)) << "year stem " << s << ", hour " << h;
            ming.insert(mingPillar->branch);
            shen.insert(shenPillar->branch);
        }
        EXPECT_EQ(ming.size(), 12u) << s;
        EXPECT_EQ(shen.size(), 12u) << s;
    }
}
