#include <gtest/gtest.h>

#include "liuren/chart.h"

using namespace norvak;
using namespace norvak::liuren;

namespace {

const cal::DateTime kMoment{2024, 7, 10, 20, 53, 0};  // 1720615980000 ms
const cal::DateTime kZiHour{2024, 7, 11, 0, 30, 0};

LiuRenCastParams pageParams(int sc = 1, int monthWillIdx = 5, int shehai = 1) {
    LiuRenCastParams p;
    p.sc = sc;
    p.monthWillIdx = monthWillIdx;
    p.helpmanMode = 3;
    p.helpmanType = 1;
    p.shehai = shehai;
    return p;
}

// A page as it stands after start-up: moment, pillar record of the moment, no querents.
LiuRenChartState openedPage(const cal::DateTime& t = kMoment) {
    LiuRenChartState page;
    page.castMoment = t;
    const auto info = cal::buildChartDateInfo(t, false).value();
    page.pillarList.assign(info.begin(), info.end());
    return page;
}

LiuRenChartState cast(LiuRenChartState page, int type, const LiuRenCastParams& params = pageParams()) {
    page.castType = type;
    auto bad = computeLiuRenChart(page, page.castMoment, params, type, false);
    EXPECT_FALSE(bad) << *bad;
    return page;
}

bool sameState(const LiuRenChartState& a, const LiuRenChartState& b) {
    return a.castType == b.castType && a.castTypeLabel == b.castTypeLabel && a.castMoment == b.castMoment &&
           a.pillarIndexes == b.pillarIndexes && a.monthGeneralIndex == b.monthGeneralIndex &&
           a.nianMing1 == b.nianMing1 && a.nianMing2 == b.nianMing2 && a.nianMingRow1 == b.nianMingRow1 &&
           a.nianMingRow2 == b.nianMingRow2 && a.pillarList == b.pillarList &&
           a.lesson.has_value() == b.lesson.has_value() && a.caseRecord == b.caseRecord && a.sc == b.sc &&
           a.shehai == b.shehai;
}

}  // namespace

TEST(LiuRenChart, GivenPillarsFromTheInitialIndexes) {
    auto page = cast(openedPage(), kCastByPillars, pageParams(1, 7));
    ASSERT_EQ(page.pillarList.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        std::string expected;
        switch (i) {
            case 1: case 3: case 5: case 7: expected = "子"; break;
            case 4: expected = "甲"; break;
            case 10: expected = "戌亥"; break;
            case 14: expected = "海中金"; break;
            case 18: expected = "甲子"; break;
            default: break;
        }
        EXPECT_EQ(page.pillarList[i], expected) << i;
    }
    EXPECT_EQ(page.castTypeLabel, "指定干支");
    EXPECT_EQ(page.caseRecord.dry, (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(page.monthGeneralIndex, 7);
    EXPECT_EQ(page.caseRecord.yj, 7);
    EXPECT_EQ(page.caseRecord.time, 1720615980000) << "the record keeps the page's moment even here";
    ASSERT_TRUE(page.lesson);
    EXPECT_EQ(page.lesson->baziList, page.pillarList);
}

TEST(LiuRenChart, LiveHourMovesTheHourWithinTheDay) {
    // 2024-07-11 is a 丙子 day: its 子 hour is 戊子 and its 午 hour 甲午, never 戊午.
    const auto own = cal::buildChartDateInfo(kZiHour, false).value();
    ASSERT_EQ(own[cal::kDayStem] + own[cal::kHourStem] + own[cal::kHourBranch], "丙戊子");
    auto page = cast(openedPage(kZiHour), kCastByLiveHour, pageParams(6));
    EXPECT_EQ(page.pillarList[cal::kHourStem] + page.pillarList[cal::kHourBranch], "甲午");
    EXPECT_EQ(page.pillarList[cal::kHourVoid], "辰巳");  // 甲午 heads its own decade
    EXPECT_EQ(page.pillarList[cal::kDayStem], own[cal::kDayStem]);
    EXPECT_EQ(page.castTypeLabel, "活时起课 午时");
    EXPECT_EQ(page.caseRecord.sc, 6);
    EXPECT_EQ(page.caseRecord.type, 3);
    EXPECT_EQ(page.lesson->baziList[cal::kHourStem] + page.lesson->baziList[cal::kHourBranch], "甲午");
    // Every live branch, from any hour of the day, gives one of the sixty pairs.
    for (int hour : {0, 9, 13, 23})
        for (int sc = 0; sc < 12; ++sc) {
            auto p = cast(openedPage({2024, 7, 10, hour, 30, 0}), kCastByLiveHour, pageParams(sc));
            const auto stem = cal::stemIndex(p.pillarList[cal::kHourStem]);
            const auto branch = cal::branchIndex(p.pillarList[cal::kHourBranch]);
            ASSERT_TRUE(stem && branch);
            EXPECT_EQ(*branch, sc);
            EXPECT_TRUE(cal::isValidPillar({*stem, *branch})) << hour << " " << sc;
        }
}

TEST(LiuRenChart, RecordFieldsOfEveryWayOfCasting) {
    struct Case {
        int type;
        const char* label;
        int sc;
    };
    for (auto c : {Case{1, "正时起课", 0}, Case{2, "指定干支", 0}, Case{3, "活时起课 酉时", 9}, Case{4, "指定阳历", 0}}) {
        auto page = cast(openedPage(), c.type, pageParams(9, 5, 2));
        EXPECT_EQ(page.castTypeLabel, c.label);
        EXPECT_EQ(page.castType, c.type);
        const auto& r = page.caseRecord;
        EXPECT_EQ(r.id, 0);
        EXPECT_EQ(r.sc, c.sc) << "only a 活时 cast keeps its sc";
        EXPECT_EQ(r.yj, 5);
        EXPECT_EQ(r.shi, "");
        EXPECT_EQ(r.time, 1720615980000);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.guiren, 1);
        EXPECT_EQ(r.paiban, 1);
        EXPECT_EQ(r.shehai, 2);
        EXPECT_EQ(r.guirenfun, 3);
    }
}

TEST(LiuRenChart, TimeCastsTakeThePillarRecordOfTheirMoment) {
    auto page = openedPage();
    page.castMoment = {2025, 3, 1, 9, 0, 0};
    page.castType = kCastByTime;
    // 正时 reads the moment passed in; 指定阳历 reads the page's moment.
    ASSERT_FALSE(computeLiuRenChart(page, kMoment, pageParams(), kCastByTime, false));
    EXPECT_EQ(page.pillarList, openedPage().pillarList);
    page.castType = kCastBySolarDate;
    ASSERT_FALSE(computeLiuRenChart(page, kMoment, pageParams(), kCastBySolarDate, false));
    EXPECT_EQ(page.pillarList, openedPage(page.castMoment).pillarList);
}

TEST(LiuRenChart, NianMingRows) {
    struct Case {
        std::vector<int> input;
        int yearBranch;
        NianMingRow row;
        std::vector<int> recorded;
    };
    const Case cases[] = {
        {{1, 1}, 0, {"男", "子", "寅"}, {1, 1}},
        {{2, 1}, 0, {"女", "子", "申"}, {2, 1}},
        {{1, 12}, 11, {"男", "亥", "寅"}, {1, 12}},
        {{1, 0}, 0, {"", "", ""}, {}},
        {{0, 5}, 0, {"", "", ""}, {}},
        {{0, 0, 0}, 0, {"", "", ""}, {}},
        {{1, 3, 5}, 0, {"", "", ""}, {1, 3, 5}},
        {{0}, 0, {"", "", ""}, {}},
    };
    for (const auto& c : cases) {
        auto page = openedPage();
        page.pillarIndexes = {c.yearBranch, 0, 0, 0, 0};
        page.nianMingRow1 = {"男", "午", "子"};
        page.nianMing1 = c.input;
        page.nianMing2 = c.input;
        page = cast(page, kCastByPillars);
        EXPECT_EQ(page.nianMingRow1, c.row) << c.input.size();
        EXPECT_EQ(page.nianMingRow2, c.row);
        EXPECT_EQ(page.caseRecord.guazhu1, c.recorded);
        EXPECT_EQ(page.caseRecord.guazhu2, c.recorded);
    }
    // An empty input keeps the previous row.
    auto page = openedPage();
    page.nianMingRow1 = {"女", "卯", "巳"};
    page.nianMing1 = {};
    page = cast(page, kCastByTime);
    EXPECT_EQ(page.nianMingRow1, (NianMingRow{"女", "卯", "巳"}));
    EXPECT_TRUE(page.caseRecord.guazhu1.empty());
}

TEST(LiuRenChart, FallbacksKeepThePillarList) {
    auto page = openedPage();
    page.pillarList[0] = "marker";
    page.monthGeneralIndex = 4;
    page.pillarIndexes = {};
    auto given = cast(page, kCastByPillars, pageParams(1, 9));
    EXPECT_EQ(given.pillarList, page.pillarList);
    EXPECT_EQ(given.monthGeneralIndex, 4);
    EXPECT_EQ(given.castTypeLabel, "指定干支");
    EXPECT_TRUE(given.caseRecord.dry.empty());
    ASSERT_TRUE(given.lesson);
    EXPECT_EQ(given.lesson->baziList[cal::kDayStem], openedPage().pillarList[cal::kDayStem]);

    auto unknown = cast(page, 0);
    EXPECT_EQ(unknown.pillarList, page.pillarList);
    EXPECT_EQ(unknown.castTypeLabel, "");
    EXPECT_EQ(unknown.caseRecord.type, 0);
    ASSERT_TRUE(unknown.lesson);
}

TEST(LiuRenChart, AFailedCastChangesNothing) {
    auto page = cast(openedPage(), kCastByTime);
    const auto before = page;
    struct Case {
        const char* what;
        std::function<void(LiuRenChartState&, LiuRenCastParams&, int&)> spoil;
    };
    const Case cases[] = {
        {"parity", [](auto& s, auto&, int& t) { s.pillarIndexes = {0, 0, 0, 1, 0}; t = 2; }},
        {"stem range", [](auto& s, auto&, int& t) { s.pillarIndexes = {0, 0, 10, 0, 0}; t = 2; }},
        {"branch range", [](auto& s, auto&, int& t) { s.pillarIndexes = {12, 0, 0, 0, 0}; t = 2; }},
        {"live hour", [](auto&, auto& p, int& t) { p.sc = 12; t = 3; }},
        {"本命", [](auto& s, auto&, int&) { s.nianMing2 = {1, 13}; }},
        {"single entry", [](auto& s, auto&, int&) { s.nianMing1 = {2}; }},
        {"month general", [](auto&, auto& p, int&) { p.monthWillIdx = 12; }},
        {"涉害", [](auto&, auto& p, int&) { p.shehai = 0; }},
        {"moment", [](auto& s, auto&, int& t) { s.castMoment = {1500, 1, 1, 0, 0, 0}; t = 4; }},
    };
    for (const auto& c : cases) {
        auto params = pageParams();
        int type = kCastByTime;
        auto spoiled = page;
        c.spoil(spoiled, params, type);
        const auto input = spoiled;
        auto bad = computeLiuRenChart(spoiled, spoiled.castMoment, params, type, false);
        ASSERT_TRUE(bad) << c.what;
        EXPECT_FALSE(bad->empty());
        EXPECT_TRUE(sameState(spoiled, input)) << c.what;
    }
    EXPECT_TRUE(sameState(page, before));
}

TEST(LiuRenChart, ReopenAStoredCase) {
    LiuRenCaseRecord r = defaultLiuRenCaseRecord();
    r.id = 42;
    r.type = 3;
    r.sc = 6;
    r.yj = 8;
    r.dry = {2, 3, 4, 6, 1};
    r.time = 1720615980000;
    r.shehai = 2;
    r.guazhu1 = {2, 5};
    r.guazhu2 = {};
    r.guirenfun = 1;
    r.guiren = 2;
    auto page = cast(openedPage({2025, 1, 1, 12, 0, 0}), kCastByTime);
    page.nianMingRow2 = {"男", "子", "寅"};
    ASSERT_FALSE(reopenLiuRenCase(page, r, false));
    EXPECT_EQ(page.castType, 3);
    EXPECT_EQ(page.castTypeLabel, "活时起课 午时");
    EXPECT_EQ(page.castMoment, kMoment);
    EXPECT_EQ(page.pillarIndexes, r.dry);
    EXPECT_EQ(page.monthGeneralIndex, 8);
    EXPECT_EQ(page.shehai, 2);
    EXPECT_EQ(page.nianMing1, r.guazhu1);
    EXPECT_EQ(page.nianMingRow1[0], "女");
    EXPECT_EQ(page.nianMingRow1[1], "辰");
    EXPECT_EQ(page.nianMingRow2, (NianMingRow{"男", "子", "寅"})) << "an empty stored list keeps the row";
    EXPECT_EQ(page.pillarList[cal::kHourBranch], "午");
    // The new record: the noble is always by the hour, whatever was stored.
    EXPECT_EQ(page.caseRecord.guirenfun, 3);
    EXPECT_EQ(page.caseRecord.guiren, 1);
    EXPECT_EQ(page.caseRecord.id, 0);
    EXPECT_EQ(page.caseRecord.shehai, 2);
    EXPECT_EQ(page.caseRecord.time, r.time);
}

TEST(LiuRenChart, AStoredCaseThatFailsItsCheckChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(LiuRenCaseRecord&)> spoil;
    };
    const Case cases[] = {
        {"sc", [](auto& r) { r.sc = 12; }},
        {"sc below", [](auto& r) { r.sc = -1; }},
        {"yj", [](auto& r) { r.yj = 12; }},
        {"shehai", [](auto& r) { r.shehai = 3; }},
        {"time", [](auto& r) { r.time = -20000000000000; }},
        {"dry length", [](auto& r) { r.dry = {0, 0, 0}; }},
        {"dry stem", [](auto& r) { r.dry = {0, 0, 10, 0, 0}; }},
        {"dry branch", [](auto& r) { r.dry = {0, -1, 0, 0, 0}; }},
        {"dry parity", [](auto& r) { r.dry = {0, 0, 1, 0, 0}; }},
        {"guazhu 本命", [](auto& r) { r.guazhu1 = {1, 13}; }},
        {"guazhu single", [](auto& r) { r.guazhu2 = {1}; }},
        {"guazhu gender", [](auto& r) { r.guazhu1 = {3, 1}; }},
        {"guazhu length", [](auto& r) { r.guazhu1 = {1, 1, 1, 1}; }},
    };
    const auto page = cast(openedPage(), kCastByTime);
    for (const auto& c : cases) {
        auto r = defaultLiuRenCaseRecord();
        r.dry = {0, 0, 0, 0, 0};
        c.spoil(r);
        auto p = page;
        auto bad = reopenLiuRenCase(p, r, false);
        ASSERT_TRUE(bad) << c.what;
        EXPECT_FALSE(bad->empty());
        EXPECT_TRUE(sameState(p, page)) << c.what;
    }
    // What the chart computation accepts as a fallback stays accepted.
    for (auto spoil : std::vector<std::function<void(LiuRenCaseRecord&)>>{
             [](auto& r) { r.type = 0; }, [](auto& r) { r.type = 2; r.dry = {}; }, [](auto& r) { r.guazhu1 = {0}; },
             [](auto& r) { r.guazhu1 = {1, 2, 3}; }}) {
        auto r = defaultLiuRenCaseRecord();
        spoil(r);
        auto p = page;
        EXPECT_FALSE(reopenLiuRenCase(p, r, false));
    }
}

TEST(LiuRenChart, CastLabels) {
    EXPECT_EQ(liuRenCastLabelText(1, 5), "正时起课");
    EXPECT_EQ(liuRenCastLabelText(2, 5), "指定干支");
    EXPECT_EQ(liuRenCastLabelText(3, 0), "活时起课 子时");
    EXPECT_EQ(liuRenCastLabelText(3, 11), "活时起课 亥时");
    EXPECT_EQ(liuRenCastLabelText(4, 5), "指定阳历");
    EXPECT_EQ(liuRenCastLabelText(0, 5), "");
    EXPECT_EQ(liuRenCastLabelText(5, 5), "");
    LiuRenChartState page;
    auto r = defaultLiuRenCaseRecord();
    r.type = 3;
    r.sc = 6;
    liuRenCastTypeLabel(page, r);
    EXPECT_EQ(page.castType, 3);
    EXPECT_EQ(page.castTypeLabel, "活时起课 午时");
}
