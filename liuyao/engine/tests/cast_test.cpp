#include <gtest/gtest.h>

#include <sstream>

#include "liuyao/cast.h"

using namespace norvak::liuyao;
using norvak::cal::DateTime;

namespace {

LineTexts six(const std::string& s) {
    std::istringstream in(s);
    LineTexts t;
    for (auto& x : t) {
        in >> x;
        if (x == "·") x = "\u3000";
        if (x == "··") x = "\u3000\u3000";
    }
    return t;
}

const std::vector<int> kQian{1, 1, 1, 1, 1, 1};
const std::vector<int> kStill{0, 0, 0, 0, 0, 0};
const DateTime kJiaChenDay{2024, 2, 10, 12, 0, 0};  // 甲辰 year, 甲辰 day, next term 雨水
const std::array<std::string, 3> kNoNianMing{"", "", ""};

LiuYaoChartState freshPage() {
    LiuYaoChartState p;
    p.chartDateTime = kJiaChenDay;
    return p;
}

void cast(LiuYaoChartState& page, int mode, const DateTime& date, const std::vector<int>& lines,
          const std::vector<int>& flags, bool isZiShi = false) {
    Status s = computeLiuYaoChart(page, mode, date, lines, flags, {isZiShi, {}});
    ASSERT_TRUE(s) << s.error;
}

}  // namespace

TEST(LiuYaoCast, FirstCastOfThePage) {
    LiuYaoChartState page = freshPage();
    std::vector<std::string> log;
    Status s = computeLiuYaoChart(page, 2, kJiaChenDay, kQian, kStill,
                                  {false, [&](const std::string& line) { log.push_back(line); }});
    ASSERT_TRUE(s) << s.error;
    const LiuYaoCaseRecord& r = page.caseRecord;
    EXPECT_EQ(r.id, 0);
    EXPECT_TRUE(r.dry.empty());
    EXPECT_EQ(r.shi, "");
    EXPECT_EQ(r.time, norvak::cal::toEpochMs(kJiaChenDay));
    EXPECT_EQ(r.time, 1707537600000);  // 2024-02-10 12:00 in UTC+8
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.timet, 1);
    EXPECT_EQ(r.yaoarr, kQian);
    EXPECT_EQ(r.dyaoarr, kStill);
    EXPECT_TRUE(r.guazhu1.empty());
    EXPECT_TRUE(r.guazhu2.empty());
    EXPECT_EQ(page.modeLabel, "指定起卦");
    EXPECT_EQ(page.mainRow.guaMing, "乾为天");
    EXPECT_EQ(page.changedRow.guaMing, "乾为天");
    EXPECT_FALSE(page.isBianGua);
    EXPECT_EQ(page.bianYaoArr, kStill);
    EXPECT_EQ(page.nianMingOne, kNoNianMing);
    EXPECT_EQ(page.nianMingTwo, kNoNianMing);
    ASSERT_EQ(page.dateInfo.size(), 34u);
    EXPECT_EQ(page.dateInfo[4] + page.dateInfo[5], "甲辰");
    EXPECT_EQ(page.dateInfo[22], "雨水");
    EXPECT_FALSE(page.secondHalfYear);
    EXPECT_EQ(*page.mainRow.liuShen, six("玄武 白虎 腾蛇 勾陈 朱雀 青龙"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("雨水"), std::string::npos);
}

TEST(LiuYaoCast, SecondHalfYearFollowsTheNextSolarTerm) {
    const struct { DateTime date; const char* nextTerm; bool second; } cases[] = {
        {{2024, 6, 25, 10, 0, 0}, "小暑", true},
        {{2024, 6, 10, 10, 0, 0}, "夏至", false},
        {{2024, 12, 20, 10, 0, 0}, "冬至", true},
        {{2024, 12, 25, 10, 0, 0}, "小寒", false},
        {{2024, 2, 10, 12, 0, 0}, "雨水", false},
    };
    // One page for all: each cast overwrites the flag.
    LiuYaoChartState page = freshPage();
    for (const auto& c : cases) {
        cast(page, 2, c.date, kQian, kStill);
        EXPECT_EQ(page.dateInfo[22], c.nextTerm);
        EXPECT_EQ(page.secondHalfYear, c.second) << c.nextTerm;
    }
    for (auto t : {"小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至"})
        EXPECT_FALSE(isSecondHalfYearTerm(t)) << t;
    for (auto t : {"小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"})
        EXPECT_TRUE(isSecondHalfYearTerm(t)) << t;
}

TEST(LiuYaoCast, StemBranchMode) {
    LiuYaoChartState page = freshPage();
    page.timeType = 2;
    page.dry = {0, 2, 0, 0, 0};  // 子 year, 寅 month, 甲子 day, 子 hour
    std::vector<std::string> log;
    // The six spirits follow the moment, not the chosen 甲 day.
    Status s = computeLiuYaoChart(page, 1, {2024, 2, 13, 9, 0, 0}, kQian, kStill,
                                  {false, [&](const std::string& l) { log.push_back(l); }});
    ASSERT_TRUE(s) << s.error;
    std::vector<std::string> expected(20);
    expected[1] = "子";
    expected[3] = "寅";
    expected[4] = "甲";
    expected[5] = "子";
    expected[7] = "子";
    expected[10] = "戌亥";
    expected[14] = "海中金";
    expected[18] = "甲子";
    EXPECT_EQ(page.dateInfo, expected);
    EXPECT_EQ(page.caseRecord.dry, (std::vector<int>{0, 2, 0, 0, 0}));
    EXPECT_EQ(page.caseRecord.timet, 2);
    EXPECT_EQ(page.modeLabel, "模拟摇卦");
    EXPECT_FALSE(page.secondHalfYear);
    // 2024-02-13 is a 丁未 day: 青龙 on the top line.
    EXPECT_EQ((*page.mainRow.liuShen)[0], "青龙");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("yearBranch 0 子", 0), 0u);

    const struct { int month; bool second; } months[] = {{5, false}, {6, true}, {11, true}, {0, false}};
    for (const auto& m : months) {
        page.dry = {0, m.month, 0, 0, 0};
        cast(page, 2, kJiaChenDay, kQian, kStill);
        EXPECT_EQ(page.secondHalfYear, m.second) << m.month;
    }
}

TEST(LiuYaoCast, QuerentsYearOfLife) {
    const DateTime ziYear{2020, 6, 1, 10, 0, 0};  // 庚子 year
    const struct { std::vector<int> querent; std::array<std::string, 3> nianMing; std::vector<int> stored; } cases[] = {
        {{1, 1}, {"男", "子", "寅"}, {1, 1}},
        {{2, 1}, {"女", "子", "申"}, {2, 1}},
        {{1, 5}, {"男", "辰", "戌"}, {1, 5}},   // 寅 + (子 − 辰) = 戌
        {{1, 0}, {"", "", ""}, {}},
        {{0, 0, 0}, {"", "", ""}, {}},
        {{1, 1, 0}, {"", "", ""}, {1, 1, 0}},   // kept in the record, yet only a pair is looked up
    };
    for (const auto& c : cases) {
        LiuYaoChartState page = freshPage();
        page.querentOne = c.querent;
        page.querentTwo = c.querent;
        cast(page, 2, ziYear, kQian, kStill);
        EXPECT_EQ(page.nianMingOne, c.nianMing);
        EXPECT_EQ(page.nianMingTwo, c.nianMing);
        EXPECT_EQ(page.caseRecord.guazhu1, c.stored);
        EXPECT_EQ(page.caseRecord.guazhu2, c.stored);
    }
    // An empty querent leaves its 年命 as it was.
    LiuYaoChartState page = freshPage();
    page.querentOne = {1, 1};
    cast(page, 2, ziYear, kQian, kStill);
    page.querentOne = {};
    cast(page, 2, ziYear, kQian, kStill);
    EXPECT_EQ(page.nianMingOne, (std::array<std::string, 3>{"男", "子", "寅"}));
    EXPECT_TRUE(page.caseRecord.guazhu1.empty());
    // In 干支 mode the year branch is the chosen one: 男 子 in a 丑 year walks to 卯.
    page.querentOne = {1, 1};
    page.timeType = 2;
    page.dry = {1, 2, 0, 0, 0};
    cast(page, 2, ziYear, kQian, kStill);
    EXPECT_EQ(page.nianMingOne[2], "卯");
}

TEST(LiuYaoCast, LateZiHourFollowsThePreference) {
    LiuYaoChartState page = freshPage();
    const DateTime lateZi{2024, 2, 11, 23, 30, 0};  // 乙巳 day; the next day is 丙午
    cast(page, 2, lateZi, kQian, kStill, false);
    EXPECT_EQ((*page.mainRow.liuShen)[0], "青龙");
    cast(page, 2, lateZi, kQian, kStill, true);
    EXPECT_EQ((*page.mainRow.liuShen)[0], "玄武");
}

TEST(LiuYaoCast, ColumnFill) {
    LiuYaoChartState page = freshPage();
    cast(page, 2, kJiaChenDay, kQian, kStill);
    EXPECT_EQ(page.mainRow.fuLiuQin, six("· · · · · ·"));
    EXPECT_EQ(*page.mainRow.fuLiuQinSimple, six("· · · · · ·"));
    EXPECT_EQ(page.mainRow.fuTianGan, six("· · · · · ·"));
    EXPECT_EQ(page.mainRow.fuDiZhi, six("· · · · · ·"));
    EXPECT_EQ(*page.mainRow.fuLiuQinV2, six("·· ·· ·· ·· ·· ··"));
    EXPECT_EQ(page.mainRowRaw.fuLiuQin, six("兄弟 子孙 父母 妻财 官鬼 父母"));

    // 天风姤: one hidden spirit, 甲寅 妻财 under line 2.
    cast(page, 2, kJiaChenDay, {1, 1, 1, 1, 1, 0}, kStill);
    EXPECT_EQ(page.mainRow.fuLiuQin, six("· · · · 妻财 ·"));
    EXPECT_EQ(*page.mainRow.fuLiuQinV2, six("·· ·· ·· ·· 妻财 ··"));
    EXPECT_EQ(page.mainRow.fuTianGan, six("· · · · 甲 ·"));
    EXPECT_EQ(page.mainRow.fuDiZhi, six("· · · · 寅 ·"));
    EXPECT_EQ(page.mainRow.guaTianGan, six("壬 壬 壬 辛 辛 辛"));
    EXPECT_FALSE(page.changedRow.fuLiuQinV2);
    EXPECT_EQ(page.changedRow.fuLiuQin, six("· · · · · ·"));

    // The same in the second half of the year: 乾 and 坤 exchange their stems, on both rows.
    const DateTime summer{2024, 6, 25, 10, 0, 0};
    cast(page, 2, summer, {1, 1, 1, 1, 1, 0}, kStill);
    ASSERT_TRUE(page.secondHalfYear);
    EXPECT_EQ(page.mainRow.fuTianGan, six("· · · · 壬 ·"));
    EXPECT_EQ(page.mainRow.guaTianGan, six("甲 甲 甲 辛 辛 辛"));
    EXPECT_EQ(page.changedRow.guaTianGan, six("甲 甲 甲 辛 辛 辛"));
    EXPECT_EQ(page.mainRowRaw.guaTianGan, six("壬 壬 壬 辛 辛 辛"));
    cast(page, 2, summer, kQian, kStill);
    EXPECT_EQ(page.mainRow.guaTianGan, six("甲 甲 甲 壬 壬 壬"));

    EXPECT_EQ(liuYaoModeLabel(1), "模拟摇卦");
    EXPECT_EQ(liuYaoModeLabel(2), "指定起卦");
    EXPECT_EQ(liuYaoModeLabel(0), "");
}

TEST(LiuYaoCast, BadInputIsRefusedAndChangesNothing) {
    LiuYaoChartState page = freshPage();
    page.querentOne = {1, 1};
    cast(page, 2, kJiaChenDay, kQian, {1, 0, 0, 0, 0, 0});
    const LiuYaoChartState before = page;
    auto refused = [&](LiuYaoChartState p, int mode, const DateTime& d, std::vector<int> lines,
                       std::vector<int> flags) {
        Status s = computeLiuYaoChart(p, mode, d, lines, flags);
        EXPECT_FALSE(s);
        EXPECT_FALSE(s.error.empty());
        EXPECT_EQ(p.caseRecord, before.caseRecord);
        EXPECT_EQ(p.mainRow, before.mainRow);
        EXPECT_EQ(p.modeLabel, before.modeLabel);
        EXPECT_EQ(p.dateInfo, before.dateInfo);
        EXPECT_EQ(p.nianMingOne, before.nianMingOne);
    };
    refused(page, 0, kJiaChenDay, kQian, kStill);
    refused(page, 3, kJiaChenDay, kQian, kStill);
    refused(page, 2, kJiaChenDay, {1, 1, 1, 1, 1, 2}, kStill);
    refused(page, 2, kJiaChenDay, {}, kStill);
    refused(page, 2, kJiaChenDay, kQian, {0, 0, 0, 0, 0});
    refused(page, 2, kJiaChenDay, kQian, {0, 0, 0, 0, 0, 2});
    refused(page, 2, {1500, 1, 1, 0, 0, 0}, kQian, kStill);
    refused(page, 2, {2023, 2, 29, 0, 0, 0}, kQian, kStill);

    const std::vector<std::vector<int>> badDry{{0, 2, 0, 1, 0}, {12, 0, 0, 0, 0}, {0, 0, 10, 0, 0},
                                               {0, 0, 0, 0, -1}, {0, 0, 0, 0}, {}};
    for (const auto& dry : badDry) {
        LiuYaoChartState p = page;
        p.timeType = 2;
        p.dry = dry;
        refused(p, 2, kJiaChenDay, kQian, kStill);
    }
    for (const auto& q : std::vector<std::vector<int>>{{1}, {1, 13}, {2, -1}}) {
        LiuYaoChartState p = page;
        p.querentTwo = q;
        refused(p, 2, kJiaChenDay, kQian, kStill);
    }
}

TEST(LiuYaoCast, StemBranchDateInfoRefusesPairsOutsideTheSixty) {
    EXPECT_TRUE(stemBranchDateInfo(std::vector<int>{0, 0, 1, 1, 0}));  // 乙丑
    EXPECT_FALSE(stemBranchDateInfo(std::vector<int>{0, 0, 1, 0, 0}));  // 乙子
}

TEST(LiuYaoCast, RecastOfAStoredCase) {
    LiuYaoCaseRecord r;
    r.time = 1707537600123;  // 2024-02-10 12:00:00.123
    r.type = 1;
    r.timet = 2;
    r.dry = {4, 6, 0, 4, 6};  // 辰 year, 午 month, 甲辰 day, 午 hour
    r.yaoarr = {0, 1, 0, 0, 0, 1};
    r.dyaoarr = {1, 0, 0, 0, 0, 1};
    r.guazhu1 = {2, 5};
    ASSERT_TRUE(checkLiuYaoCaseRecord(r));
    LiuYaoChartState page = freshPage();
    Status s = recastLiuYaoCase(page, r);
    ASSERT_TRUE(s) << s.error;
    EXPECT_EQ(page.timeType, 2);
    EXPECT_EQ(page.dry, r.dry);
    EXPECT_EQ(page.chartDateTime, kJiaChenDay);
    EXPECT_EQ(page.mainRow.guaMing, "水雷屯");
    EXPECT_EQ(page.changedRow.guaMing, "风地观");
    EXPECT_TRUE(page.secondHalfYear);  // chosen 午 month
    EXPECT_EQ(page.modeLabel, "模拟摇卦");
    EXPECT_EQ(page.nianMingOne, (std::array<std::string, 3>{"女", "辰", "申"}));  // born and cast in a 辰 year
    EXPECT_EQ(page.caseRecord, r);  // the recast rebuilds the same record

    // Bad records: refused whole, the page untouched.
    const LiuYaoChartState before = page;
    std::vector<LiuYaoCaseRecord> bad(8, r);
    bad[0].type = 0;
    bad[1].yaoarr = {0, 1, 0};
    bad[2].dyaoarr = {};
    bad[3].dry = {};
    bad[4].dry = {0, 0, 0, 1, 0};
    bad[5].guazhu2 = {1, 99};
    bad[6].time = INT64_MAX;
    bad[7].time = -20000000000000;  // before 1600
    for (const auto& b : bad) {
        EXPECT_FALSE(checkLiuYaoCaseRecord(b));
        Status refused = recastLiuYaoCase(page, b);
        EXPECT_FALSE(refused);
        EXPECT_EQ(page.caseRecord, before.caseRecord);
        EXPECT_EQ(page.dry, before.dry);
        EXPECT_EQ(page.mainRow, before.mainRow);
    }
    // A date-mode record may carry no stems and branches at all.
    LiuYaoCaseRecord dateMode = r;
    dateMode.timet = 1;
    dateMode.dry = {};
    EXPECT_TRUE(recastLiuYaoCase(page, dateMode));
    EXPECT_EQ(page.dateInfo.size(), 34u);
}

TEST(LiuYaoCast, RecordSurvivesItsJsonForm) {
    LiuYaoChartState page = freshPage();
    page.querentOne = {1, 7};
    cast(page, 1, kJiaChenDay, {1, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0});
    auto read = LiuYaoCaseRecord::fromJson(page.caseRecord.toJson());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, page.caseRecord);
    LiuYaoChartState reopened = freshPage();
    ASSERT_TRUE(recastLiuYaoCase(reopened, *read));
    EXPECT_EQ(reopened.mainRow, page.mainRow);
    EXPECT_EQ(reopened.changedRow, page.changedRow);
    EXPECT_EQ(reopened.nianMingOne, page.nianMingOne);
}
