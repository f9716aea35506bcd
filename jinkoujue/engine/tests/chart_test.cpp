#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "jinkoujue/chart.h"
#include "test_support.h"

namespace norvak::jkj {
namespace {

using test::describe;

const DateTime kMoment{2024, 7, 10, 20, 53, 0};  // 甲辰年 辛未月 … 戌时
const JinKouJueSettings kSettings{};

PillarList chartDateInfo(const DateTime& t) {
    auto info = cal::buildChartDateInfo(t, false);
    EXPECT_TRUE(info);
    return PillarList(info->begin(), info->end());
}

LiuRenCastParams castParams(int monthWillIdx, std::vector<int> g1 = {}, std::vector<int> g2 = {}) {
    auto p = test::params(monthWillIdx);
    p.guazhu1 = std::move(g1);
    p.guazhu2 = std::move(g2);
    return p;
}

std::vector<std::string> describeAll(const JinKouJueChart& c) {
    std::vector<std::string> out;
    for (const auto& p : c.palaces) out.push_back(describe(p));
    return out;
}

// Everything a recast must reproduce.
void expectSameChart(const JinKouJueChart& a, const JinKouJueChart& b) {
    EXPECT_EQ(a.castDate, b.castDate);
    EXPECT_EQ(a.castType, b.castType);
    EXPECT_EQ(a.castTypeLabel, b.castTypeLabel);
    EXPECT_EQ(a.baziList, b.baziList);
    EXPECT_EQ(a.lesson.tianPan, b.lesson.tianPan);
    EXPECT_EQ(a.lesson.sanChuan, b.lesson.sanChuan);
    EXPECT_EQ(a.nianMingRow1, b.nianMingRow1);
    EXPECT_EQ(a.nianMingRow2, b.nianMingRow2);
    EXPECT_EQ(a.caseRecord, b.caseRecord);
    EXPECT_EQ(a.fourGreatVoidPhase, b.fourGreatVoidPhase);
    EXPECT_EQ(a.palaces, b.palaces);
    EXPECT_EQ(a.selectedCell, b.selectedCell);
    EXPECT_EQ(a.selectedPalace, b.selectedPalace);
    EXPECT_EQ(a.renSha, b.renSha);
    EXPECT_EQ(a.guiSha, b.guiSha);
    EXPECT_EQ(a.jiangSha, b.jiangSha);
    EXPECT_EQ(a.diSha, b.diSha);
    EXPECT_EQ(a.sanDong, b.sanDong);
    EXPECT_EQ(a.wuDong, b.wuDong);
}

TEST(JinKouJueChart, InitialState) {
    JinKouJueState s;
    EXPECT_EQ(s.chart.castType, 1);
    EXPECT_EQ(s.chart.selectedCell, 14);
    EXPECT_TRUE(s.chart.selectedPalace.empty());
    EXPECT_EQ(s.chart.nianMingRow1, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(s.chart.caseRecord, defaultJinKouJueCaseRecord());
    EXPECT_EQ(s.inputs.helpmanMode, 3);
    EXPECT_EQ(s.inputs.helpmanType, 1);
    EXPECT_EQ(s.inputs.shehai, 1);
}

TEST(JinKouJueChart, TimeCastBuildsEveryPart) {
    JinKouJueState s;
    s.inputs.dfIndex = 3;
    const auto params = castParams(6);
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, params, true, kCastByTime, kSettings));
    const auto& c = s.chart;
    const PillarList info = chartDateInfo(kMoment);
    EXPECT_EQ(c.castDate, kMoment);
    EXPECT_EQ(c.castTypeLabel, "时间起课");
    EXPECT_EQ(c.baziList, info);
    auto lesson = liuren::computeLiuRenLesson(params, info);
    ASSERT_TRUE(lesson);
    EXPECT_EQ(c.lesson.tianPan, lesson->tianPan);
    EXPECT_EQ(c.lesson.sanChuan, lesson->sanChuan);
    EXPECT_EQ(c.lesson.timeGanList, lesson->timeGanList);
    EXPECT_EQ(c.lesson.baziList, info);

    const cal::Pillar day = *cal::parsePillar(info[4] + info[5]);
    auto palaces = computePalaces(*lesson, 2, cal::decadeHeadText(day), cal::voidPairText(day));
    ASSERT_TRUE(palaces);
    EXPECT_EQ(c.palaces, *palaces);
    EXPECT_EQ(c.fourGreatVoidPhase, *fourGreatVoidPhase(info[4] + info[5]));
    EXPECT_EQ(c.selectedCell, 8);  // 卯
    EXPECT_EQ(c.selectedPalace, c.palaces[3]);
    auto sha = computeJinKouJueShenSha(info, 1, c.palaces[3]);
    ASSERT_TRUE(sha);
    EXPECT_EQ(c.renSha, sha->renSha);
    EXPECT_EQ(c.guiSha, sha->guiSha);
    EXPECT_EQ(c.jiangSha, sha->jiangSha);
    EXPECT_EQ(c.diSha, sha->diSha);
    EXPECT_EQ(c.sanDong, sha->sanDong);
    EXPECT_EQ(c.wuDong, sha->wuDong);

    const auto& r = c.caseRecord;
    EXPECT_EQ(r.time, 1720615980000);
    EXPECT_EQ(r.toJson().dump(),
              R"({"id":0,"df":3,"gr":1,"th":2,"sc":0,"yj":6,"dry":[],"shi":"","time":1720615980000,"type":1,)"
              R"("guiren":1,"paiban":1,"shehai":1,"guazhu1":[],"guazhu2":[],"guirenfun":3,"tianhou":0})");
}

// The reported number's branch becomes the hour of the same 乙亥 day, with the stem that day gives it.
TEST(JinKouJueChart, NumberCastMovesTheHourWithinTheDay) {
    JinKouJueState s;
    auto params = castParams(6, {1, 0});
    params.sc = 0;
    s.inputs.isSelectedNm1 = true;
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, params, true, kCastByNumber, kSettings));
    PillarList expected = chartDateInfo(kMoment);
    ASSERT_EQ(expected[4] + expected[5] + " " + expected[6] + expected[7], "乙亥 丙戌");
    expected[7] = "子";
    expected[11] = "申酉";    // 丙子 stands in the 甲戌 decade, the clock hour's 丙戌 in the 甲申
    expected[15] = "涧下水";
    expected[19] = "甲戌";
    EXPECT_EQ(s.chart.baziList, expected);
    EXPECT_EQ(s.chart.lesson.tianPan[0], "午");                  // month general over 子
    EXPECT_EQ(s.chart.castTypeLabel, "报数起课");
    EXPECT_EQ(s.chart.caseRecord.sc, 0);
    EXPECT_EQ(s.chart.caseRecord.type, 3);
    // 行年 of a man born in 子, in a 辰 year: 寅 counted on four → 午.
    EXPECT_EQ(s.chart.nianMingRow1, (std::vector<std::string>{"男", "某", "子", "午"}));

    params.sc = 5;
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, params, true, kCastByNumber, kSettings));
    EXPECT_EQ(s.chart.baziList[6] + s.chart.baziList[7], "辛巳");  // never 丙巳
    EXPECT_EQ(s.chart.caseRecord.sc, 5);
    // A time cast records no number.
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, params, true, kCastByTime, kSettings));
    EXPECT_EQ(s.chart.caseRecord.sc, 0);
}

TEST(JinKouJueChart, GanZhiFromEightIndexes) {
    JinKouJueState s;
    JinKouJueCastRequest request;
    request.dateTime = kMoment;
    request.canShu = castParams(6);
    request.canShu.dry = {0, 4, 6, 6, 0, 0, 6, 6};  // 甲辰 庚午 甲子 庚午
    request.type = kCastByGanZhi;
    ASSERT_TRUE(castJinKouJueRequest(s, request, kSettings));
    const auto& b = s.chart.baziList;
    ASSERT_EQ(b.size(), 20u);
    EXPECT_EQ(b, (PillarList{"甲", "辰", "庚", "午", "甲", "子", "庚", "午", "寅卯", "戌亥", "戌亥", "戌亥",
                             "覆灯火", "路旁土", "海中金", "路旁土", "甲辰", "甲子", "甲子", "甲子"}));
    EXPECT_EQ(s.chart.castTypeLabel, "干支起课");
    EXPECT_EQ(s.chart.caseRecord.dry, s.inputs.dry);
    EXPECT_EQ(s.inputs.selectedYearTianGanIndex, 0);
    EXPECT_EQ(s.inputs.selectedYearDiZhiIndex, 4);
    EXPECT_EQ(s.inputs.selectedMonthTianGanIndex, 6);
    EXPECT_EQ(s.inputs.selectedTimeDiZhiIndex, 6);

    // A time shift keeps the pillars: only the moment and the record's time move.
    const auto before = describeAll(s.chart);
    ASSERT_TRUE(shiftJinKouJueTime(s, 7200, kSettings));
    EXPECT_EQ(describeAll(s.chart), before);
    EXPECT_EQ(s.chart.castDate, (DateTime{2024, 7, 10, 22, 53, 0}));
    EXPECT_EQ(s.chart.caseRecord.time, 1720615980000 + 7200000);
    EXPECT_EQ(s.chart.castType, 2);
}

TEST(JinKouJueChart, GanZhiFromFiveIndexesUsesPlaceholdersAndKeepsItsInputs) {
    JinKouJueState s;
    s.inputs.dry = {4, 6, 0, 0, 6};  // 辰年 午月 甲子日 午时
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, castParams(6), true, kCastByGanZhi, kSettings));
    EXPECT_EQ(s.chart.baziList,
              (PillarList{"某", "辰", "某", "午", "甲", "子", "某", "午", "某某", "某某", "戌亥", "某某", "某某某",
                          "某某某", "海中金", "某某某", "某某", "某某", "甲子", "某某"}));
    // The five indexes are recorded, so the case reopens as this chart.
    EXPECT_EQ(s.chart.caseRecord.dry, (std::vector<int>{4, 6, 0, 0, 6}));
    EXPECT_EQ(s.inputs.selectedYearTianGanIndex, 0);  // untouched by a five-index cast

    auto record = JinKouJueCaseRecord::fromJson(s.chart.caseRecord.toJson());
    ASSERT_TRUE(record) << record.error();
    JinKouJueState reopened;
    ASSERT_TRUE(reopenJinKouJueRecord(reopened, *record, kSettings));
    expectSameChart(reopened.chart, s.chart);
}

TEST(JinKouJueChart, GanZhiRefusesBadIndexesAndLeavesTheChart) {
    JinKouJueState s;
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, castParams(6), true, kCastByTime, kSettings));
    const JinKouJueState before = s;
    const std::vector<std::vector<int>> bad = {
        {}, {0, 4, 6}, {0, 4, 6, 6, 1, 0, 6, 6}, {0, 4, 6, 6, 0, 0, 6, 13}, {4, 6, 1, 0, 6}, {12, 6, 0, 0, 6}};
    for (const auto& dry : bad) {
        s.inputs.dry = dry;
        Status st = computeJinKouJueChart(s, kMoment, castParams(6), true, kCastByGanZhi, kSettings);
        EXPECT_FALSE(st) << dry.size();
        EXPECT_FALSE(st.error.empty());
        expectSameChart(s.chart, before.chart);
    }
}

TEST(JinKouJueChart, RefusedCastsChangeNothing) {
    JinKouJueState s;
    s.inputs.isSelectedNm1 = true;
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, castParams(6, {1, 0}), true, kCastByTime, kSettings));
    const JinKouJueState before = s;
    auto badMonth = castParams(12);
    auto badShehai = castParams(6);
    badShehai.shehai = 3;
    auto badNumber = castParams(6);
    badNumber.sc = 12;
    struct Case { const char* name; DateTime moment; LiuRenCastParams params; int type; };
    const Case cases[] = {
        {"cast type 0", kMoment, castParams(6), 0},
        {"cast type 4", kMoment, castParams(6), 4},
        {"moment out of range", {1500, 1, 1}, castParams(6), 1},
        {"no such date", {2023, 2, 29}, castParams(6), 1},
        {"month general 12", kMoment, badMonth, 1},
        {"shehai 3", kMoment, badShehai, 1},
        {"reported number 12", kMoment, badNumber, 3},
        {"querent branch 12", kMoment, castParams(6, {1, 12}), 1},
        {"querent stem 10", kMoment, castParams(6, {1, 10, 0}), 1},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(computeJinKouJueChart(s, c.moment, c.params, true, c.type, kSettings)) << c.name;
        expectSameChart(s.chart, before.chart);
        EXPECT_EQ(s.inputs.guazhu1, before.inputs.guazhu1) << c.name;
    }
}

TEST(JinKouJueChart, QuerentRows) {
    JinKouJueState s;
    s.inputs.isSelectedNm1 = s.inputs.isSelectedNm2 = true;
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, castParams(6, {1, 0}, {2, 0, 0}), true, kCastByTime, kSettings));
    // Year 辰: a man born in 子 walks 午; a woman born in 子 walks 申 backward four: 辰.
    EXPECT_EQ(s.chart.nianMingRow1, (std::vector<std::string>{"男", "某", "子", "午"}));
    EXPECT_EQ(s.chart.nianMingRow2, (std::vector<std::string>{"女", "甲", "子", "辰"}));
    EXPECT_EQ(s.chart.caseRecord.guazhu1, (std::vector<int>{1, 0}));
    EXPECT_EQ(s.chart.caseRecord.guazhu2, (std::vector<int>{2, 0, 0}));

    // Unchosen in the panel: dropped from the row, the record and the inputs, whatever list came along.
    s.inputs.isSelectedNm2 = false;
    s.inputs.guazhu2 = {2, 0, 0};
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, castParams(6, {1, 0}, {2, 0, 0}), true, kCastByTime, kSettings));
    EXPECT_EQ(s.chart.nianMingRow2, (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(s.chart.caseRecord.guazhu2.empty());
    EXPECT_TRUE(s.inputs.guazhu2.empty());
    EXPECT_EQ(s.chart.nianMingRow1[0], "男");

    // Without the reset an empty list keeps the row shown; a list of another length shows four blanks.
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, castParams(6, {}, {1}), false, kCastByTime, kSettings));
    EXPECT_EQ(s.chart.nianMingRow1, (std::vector<std::string>{"男", "某", "子", "午"}));
    EXPECT_EQ(s.chart.nianMingRow2, (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(s.chart.caseRecord.guazhu2, (std::vector<int>{1}));
    // Any gender other than 1 reads as 女.
    auto row = nianMingRow({0, 6, 6}, 4);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0], "女");
    EXPECT_EQ((*row)[1], "庚");
}

TEST(JinKouJueChart, GeneralHomeVariantFollowsTheSetting) {
    JinKouJueState a, b;
    ASSERT_TRUE(computeJinKouJueChart(a, kMoment, castParams(6), true, kCastByTime, JinKouJueSettings{false, 0}));
    ASSERT_TRUE(computeJinKouJueChart(b, kMoment, castParams(6), true, kCastByTime, JinKouJueSettings{false, 1}));
    int seen = 0;
    for (int i = 0; i < 12; ++i) {
        const auto& p = a.chart.palaces[i];
        const auto& q = b.chart.palaces[i];
        const std::string name = std::string(p.guiShenXing) + std::string(p.guiShenMing);
        if (name == "玄武") {
            EXPECT_EQ(p.guiShenZhi, "子");
            EXPECT_EQ(q.guiShenZhi, "亥");
            ++seen;
        } else if (name == "天后") {
            EXPECT_EQ(p.guiShenZhi, "亥");
            EXPECT_EQ(q.guiShenZhi, "子");
            ++seen;
        } else {
            EXPECT_EQ(p, q);
        }
    }
    EXPECT_EQ(seen, 2);
}

TEST(JinKouJueChart, DefaultPalaceByDiFen) {
    struct Row { int df, cell, palace; };
    const Row rows[] = {{0, 14, 0}, {11, 15, 11}, {5, 0, 5}, {3, 8, 3}, {12, 0, 5}, {-1, 0, 5}};
    for (const auto& r : rows) {
        JinKouJueState s;
        s.inputs.dfIndex = r.df;
        ASSERT_TRUE(computeJinKouJueChart(s, kMoment, castParams(6), true, kCastByTime, kSettings));
        EXPECT_EQ(s.chart.selectedCell, r.cell) << r.df;
        EXPECT_EQ(s.chart.selectedPalace, s.chart.palaces[r.palace]) << r.df;
        EXPECT_EQ(s.chart.caseRecord.df, r.df);
    }
}

TEST(JinKouJueChart, SelectingAPalaceRecomputesItsShenSha) {
    JinKouJueState s;
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, castParams(6), true, kCastByTime, kSettings));
    for (int cell : {14, 0, 15, 8}) {
        ASSERT_TRUE(selectPalaceByCell(s, cell));
        const auto& p = s.chart.palaces[palaceIndexOfCell(cell)];
        EXPECT_EQ(s.chart.selectedCell, cell);
        EXPECT_EQ(s.chart.selectedPalace, p);
        auto sha = computeJinKouJueShenSha(s.chart.baziList, 1, p);
        EXPECT_EQ(s.chart.guiSha, sha->guiSha);
        EXPECT_EQ(s.chart.wuDong, sha->wuDong);
    }
    EXPECT_EQ(s.chart.selectedPalace.diFenZhi, "卯");
    for (int cell : {5, 6, 9, 10, -1, 16}) EXPECT_FALSE(selectPalaceByCell(s, cell));
    EXPECT_EQ(s.chart.selectedCell, 8);
    // A new computation returns to the 地分's palace.
    ASSERT_TRUE(shiftJinKouJueTime(s, 7200, kSettings));
    EXPECT_EQ(s.chart.selectedCell, 14);
}

TEST(JinKouJueChart, TimeShiftsAndRestore) {
    JinKouJueState s;
    JinKouJueCastRequest request;
    request.dateTime = {2024, 7, 6, 20, 0, 0};  // 小暑 falls at 22:20 that evening
    // 卯: no rule gives it in July, so a shift that took the month general again would show.
    request.canShu = castParams(3);
    request.dfIndex = 2;
    ASSERT_TRUE(castJinKouJueRequest(s, request, kSettings));
    EXPECT_EQ(s.inputs.requestedCastDate, request.dateTime);
    ASSERT_TRUE(selectPalaceByCell(s, 0));
    ASSERT_TRUE(shiftJinKouJueTime(s, 7200, kSettings));
    ASSERT_TRUE(shiftJinKouJueTime(s, 7200, kSettings));
    EXPECT_EQ(s.chart.castDate, (DateTime{2024, 7, 7, 0, 0, 0}));
    EXPECT_EQ(s.chart.baziList, chartDateInfo({2024, 7, 7, 0, 0, 0}));
    EXPECT_EQ(s.chart.baziList[3], "未");      // a new month …
    EXPECT_EQ(s.chart.caseRecord.yj, 3);       // … with the month general as cast
    EXPECT_EQ(s.chart.lesson.tianPan[0], "卯");  // 卯 over the 子 hour
    EXPECT_EQ(s.chart.selectedCell, 12);       // the 寅 palace again
    ASSERT_TRUE(shiftJinKouJueTime(s, -7200, kSettings));
    EXPECT_EQ(s.chart.castDate, (DateTime{2024, 7, 6, 22, 0, 0}));
    ASSERT_TRUE(restoreJinKouJueTime(s, kSettings));
    EXPECT_EQ(s.chart.castDate, request.dateTime);
    EXPECT_EQ(s.inputs.requestedCastDate, request.dateTime);
}

TEST(JinKouJueChart, TimeShiftKeepsChosenQuerentsAndDropsStaleOnes) {
    JinKouJueState s;
    JinKouJueCastRequest request;
    request.dateTime = kMoment;
    request.canShu = castParams(6, {1, 6, 6}, {2, 7, 7});  // the panel sent a list it did not choose
    request.isSelectedNm1 = true;
    ASSERT_TRUE(castJinKouJueRequest(s, request, kSettings));
    EXPECT_EQ(s.chart.nianMingRow1[0], "男");
    EXPECT_EQ(s.chart.nianMingRow2[0], "");
    ASSERT_TRUE(shiftJinKouJueTime(s, 7200, kSettings));
    // A man born in 午, in a 辰 year: 寅 counted on 辰 − 午 = −2 → 子.
    EXPECT_EQ(s.chart.nianMingRow1, (std::vector<std::string>{"男", "庚", "午", "子"}));
    EXPECT_EQ(s.chart.nianMingRow2[0], "");
    EXPECT_TRUE(s.chart.caseRecord.guazhu2.empty());
}

TEST(JinKouJueChart, RequestCarriesTypeAndSelections) {
    JinKouJueState s;
    JinKouJueCastRequest request;
    request.dateTime = kMoment;
    request.canShu = castParams(3);
    request.canShu.sc = 7;
    request.canShu.helpmanMode = 1;
    request.canShu.helpmanType = 2;
    request.canShu.shehai = 2;
    request.type = kCastByNumber;
    request.dfIndex = 9;
    ASSERT_TRUE(castJinKouJueRequest(s, request, kSettings));
    EXPECT_EQ(s.chart.castType, 3);
    EXPECT_EQ(s.inputs.sc, 7);
    EXPECT_EQ(s.inputs.dfIndex, 9);
    EXPECT_EQ(s.chart.selectedCell, 7);
    EXPECT_EQ(s.chart.caseRecord.toJson().dump(),
              R"({"id":0,"df":9,"gr":1,"th":2,"sc":7,"yj":3,"dry":[],"shi":"","time":1720615980000,"type":3,)"
              R"("guiren":2,"paiban":1,"shehai":2,"guazhu1":[],"guazhu2":[],"guirenfun":1,"tianhou":0})");

    // A refused request leaves the page as it was, inputs included.
    const JinKouJueState before = s;
    request.type = kCastByGanZhi;
    request.canShu.dry = {0, 1};
    EXPECT_FALSE(castJinKouJueRequest(s, request, kSettings));
    EXPECT_EQ(s.inputs.dry, before.inputs.dry);
    EXPECT_EQ(s.chart.castType, 3);
}

TEST(JinKouJueChart, ReopenRecastsTheSavedChart) {
    struct Case { const char* name; int type; std::vector<int> dry; int sc; };
    const Case cases[] = {
        {"时间", kCastByTime, {}, 0},
        {"报数 巳", kCastByNumber, {}, 5},
        {"干支 eight", kCastByGanZhi, {0, 4, 6, 6, 0, 0, 6, 6}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JinKouJueState s;
        s.inputs.dry = c.dry;
        s.inputs.dfIndex = 6;
        s.inputs.isSelectedNm1 = true;
        auto params = castParams(8, {1, 2, 2});
        params.sc = c.sc;
        params.helpmanMode = 2;
        ASSERT_TRUE(computeJinKouJueChart(s, kMoment, params, true, c.type, kSettings));
        const std::string text = s.chart.caseRecord.toJson().dump();
        auto record = JinKouJueCaseRecord::fromJson(nlohmann::ordered_json::parse(text));
        ASSERT_TRUE(record) << record.error();
        JinKouJueState reopened;  // a page whose first computation was a plain time cast of another moment
        ASSERT_TRUE(computeJinKouJueChart(reopened, {2025, 1, 1, 12, 0, 0}, castParams(0), true, kCastByTime,
                                          kSettings));
        ASSERT_TRUE(reopenJinKouJueRecord(reopened, *record, kSettings));
        expectSameChart(reopened.chart, s.chart);
        EXPECT_EQ(reopened.inputs.requestedCastDate, kMoment);
        EXPECT_EQ(reopened.inputs.dfIndex, 6);
        EXPECT_EQ(reopened.inputs.helpmanMode, 2);
        if (c.type == kCastByNumber) {
            EXPECT_EQ(reopened.chart.baziList[6] + reopened.chart.baziList[7], "辛巳");
        }
    }
}

// A case keeps the 天后 rule it was cast with, whatever the setting says when it is reopened, also through
// the time shifts of the reopened page; a record written before the rule was kept reads as it always did,
// by the setting of the moment. Every cast below has 玄武 and 天后 over palaces of their own, so a swap shows.
TEST(JinKouJueChart, ReopenKeepsTheTianHouRuleItWasCastWith) {
    auto home = [](const JinKouJueChart& c, std::string_view general) {
        for (const auto& p : c.palaces)
            if (std::string(p.guiShenXing) + std::string(p.guiShenMing) == general) return std::string(p.guiShenZhi);
        return std::string();
    };
    const struct {
        int castWith, reopenWith;
        const char* tianHou;  // where 天后 lives in the saved chart
    } rows[] = {{0, 1, "亥"}, {1, 0, "子"}, {7, 0, "子"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.castWith) + " → " + std::to_string(row.reopenWith));
        const JinKouJueSettings castSettings{false, row.castWith}, reopenSettings{false, row.reopenWith};
        JinKouJueState saved;
        ASSERT_TRUE(computeJinKouJueChart(saved, kMoment, castParams(6), true, kCastByTime, castSettings));
        ASSERT_EQ(home(saved.chart, "天后"), row.tianHou);
        const auto json = nlohmann::ordered_json::parse(saved.chart.caseRecord.toJson().dump());
        EXPECT_EQ(json.back(), row.castWith == 0 ? 0 : 1);
        auto record = JinKouJueCaseRecord::fromJson(json);
        ASSERT_TRUE(record) << record.error();

        JinKouJueState reopened;
        ASSERT_TRUE(reopenJinKouJueRecord(reopened, *record, reopenSettings));
        expectSameChart(reopened.chart, saved.chart);
        ASSERT_TRUE(shiftJinKouJueTime(reopened, 7200, reopenSettings));
        ASSERT_TRUE(restoreJinKouJueTime(reopened, reopenSettings));
        expectSameChart(reopened.chart, saved.chart);

        // The same record without the key: today's setting decides.
        auto old = json;
        old.erase("tianhou");
        auto oldRecord = JinKouJueCaseRecord::fromJson(old);
        ASSERT_TRUE(oldRecord) << oldRecord.error();
        JinKouJueState oldReopened, castNow;
        ASSERT_TRUE(reopenJinKouJueRecord(oldReopened, *oldRecord, reopenSettings));
        ASSERT_TRUE(computeJinKouJueChart(castNow, kMoment, castParams(6), false, kCastByTime, reopenSettings));
        EXPECT_EQ(oldReopened.chart.palaces, castNow.chart.palaces);
        EXPECT_EQ(home(oldReopened.chart, "天后"), row.reopenWith == 0 ? "亥" : "子");

        // A new cast on the reopened page is made on the setting again.
        JinKouJueCastRequest request;
        request.dateTime = kMoment;
        request.canShu = castParams(6);
        ASSERT_TRUE(castJinKouJueRequest(reopened, request, reopenSettings));
        EXPECT_EQ(home(reopened.chart, "天后"), row.reopenWith == 0 ? "亥" : "子");
        EXPECT_EQ(reopened.chart.caseRecord.tianhou, row.reopenWith == 0 ? 0 : 1);
    }
}

TEST(JinKouJueChart, ReopenOfAnUnusableRecordChangesNothing) {
    JinKouJueState s;
    ASSERT_TRUE(computeJinKouJueChart(s, kMoment, castParams(6), true, kCastByTime, kSettings));
    const JinKouJueState before = s;
    JinKouJueCaseRecord r;  // built by hand, not read: 干支 without its indexes
    r.type = kCastByGanZhi;
    EXPECT_FALSE(reopenJinKouJueRecord(s, r, kSettings));
    expectSameChart(s.chart, before.chart);
    EXPECT_EQ(s.inputs.requestedCastDate, before.inputs.requestedCastDate);
}

TEST(JinKouJueChart, CastLabels) {
    JinKouJueChart c;
    const std::pair<int, const char*> rows[] = {{1, "时间起课"}, {2, "干支起课"}, {3, "报数起课"}, {5, ""}};
    for (const auto& [type, label] : rows) {
        JinKouJueCaseRecord r;
        r.type = type;
        setJinKouJueCastLabel(c, r);
        EXPECT_EQ(c.castType, type);
        EXPECT_EQ(c.castTypeLabel, label);
    }
}

}  // namespace
}  // namespace norvak::jkj
