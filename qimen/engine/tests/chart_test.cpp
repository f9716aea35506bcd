#include <gtest/gtest.h>
#include <cstdint>
#include <stdexcept>

#include <string>
#include <vector>

#include "qimen/chart.h"

using namespace norvak;
using namespace norvak::qimen;

namespace {

cal::DateTime at(const char* text) { return *cal::parseDateTime(text); }

QiMenComputeParams params(const cal::DateTime& m, int juType = 0, int selectJu = 0, bool isFp = false) {
    QiMenComputeParams p;
    p.isFp = isFp;
    p.dateStr = m;
    p.juType = juType;
    p.selectJu = selectJu;
    return p;
}

const QiMenPalace& palace(const std::array<QiMenPalace, 9>& ps, int luoshu) {
    for (const auto& p : ps)
        if (p.luoshu == luoshu) return p;
    throw std::out_of_range("palace");
}

// The first day on or after the date whose pillar is the given one.
cal::DateTime dayWithPillar(const char* pillar, cal::DateTime from) {
    auto want = *cal::parsePillar(pillar);
    for (int i = 0; i < 60; ++i) {
        auto d = cal::addDays(from, i);
        if (cal::dayPillarOf(d.year, d.month, d.day) == want) return d;
    }
    return from;
}

}  // namespace

TEST(QiMenChart, PageStateAndCaseRecord) {
    QiMenChartState page;
    page.guazhu1 = {1, 1, 1};
    page.guazhu2 = {1, 0, 5};
    const auto m = at("2024-06-21 10:30");
    ASSERT_EQ(computeQiMenChart(page, m, params(m, 2)), std::nullopt);
    EXPECT_EQ(page.chart.kind, QiMenPlateKind::Rotating);
    EXPECT_EQ(page.pillarsText, "甲辰年 庚午月 丙辰日 癸巳时");
    EXPECT_EQ(page.nianMingText1, (std::array<std::string, 3>{"男", "甲", "子"}));
    EXPECT_EQ(page.nianMingText2, (std::array<std::string, 3>{"", "", ""}));
    const auto& r = page.caseRecord;
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.shi, "");
    EXPECT_EQ(r.dateStr, "2024-06-21 10:30");
    EXPECT_EQ(r.time, 1718937000000);
    EXPECT_EQ(r.juType, 2);
    EXPECT_EQ(r.guazhu1, (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(r.guazhu2.empty());
    EXPECT_EQ(r.panType, 1);
    EXPECT_EQ(r.selectJu, 0);
    EXPECT_EQ(r.horseType, 0);
    EXPECT_EQ(r.attachType, 0);
    EXPECT_EQ(r.ext, (QiMenCaseExt{0, 0}));
    // The redraw step installs the header and decorated palaces.
    EXPECT_EQ(page.chartHeader, page.chart.header);
    EXPECT_EQ(page.chartHeader.juText, "阴遁三局");
    EXPECT_EQ(page.chartHeader.baziList, page.dateInfo);
    EXPECT_EQ(page.palaces[0].luoshu, 4);
    EXPECT_FALSE(page.palaces[0].roofStarWangTag.empty());

    page.guazhu1 = {2, 10, 12};
    page.guazhu2 = {};
    ASSERT_EQ(computeQiMenChart(page, m, params(m, 2)), std::nullopt);
    EXPECT_EQ(page.nianMingText1, (std::array<std::string, 3>{"女", "癸", "亥"}));
    EXPECT_EQ(page.nianMingText2, (std::array<std::string, 3>{"", "", ""}));  // empty list: kept as it was
}

TEST(QiMenChart, DispatchFollowsThePage) {
    const auto m = at("2024-06-21 10:30");
    QiMenChartState page;
    page.juType = 4;
    page.isFp = true;
    auto p = params(m, 4, 0, true);
    p.attachType = 1;
    ASSERT_EQ(computeQiMenChart(page, m, p), std::nullopt);
    EXPECT_EQ(page.chart.kind, QiMenPlateKind::JianZong);
    EXPECT_EQ(page.caseRecord.panType, 2);
    EXPECT_EQ(page.caseRecord.attachType, 1);
    EXPECT_EQ(page.caseRecord.ext, (QiMenCaseExt{0, 1}));  // "ext" mirrors the real rule
    EXPECT_EQ(page.chartHeader.juText, "阳遁九局");         // 午 month, 巳 hour

    page.juType = 1;
    page.isFp = false;
    ASSERT_EQ(computeQiMenChart(page, m, params(m, 1, 0, true)), std::nullopt);
    EXPECT_EQ(page.chart.kind, QiMenPlateKind::Rotating);
    auto zr = qiMenJuZhiRun(page.dateInfo, m, false);
    EXPECT_EQ(page.chart.ju.juNum, zr->juNum);

    page.isFp = true;
    ASSERT_EQ(computeQiMenChart(page, m, params(m, 1)), std::nullopt);
    EXPECT_EQ(page.chart.kind, QiMenPlateKind::Flying);
    EXPECT_EQ(palace(page.palaces, 5).roofDoor, "　");
}

TEST(QiMenChart, ChosenJuOverridesTheMethod) {
    const auto m = at("2024-03-01 10:00");  // 阳遁 half-year
    auto chart = buildRotatingPlateChart(params(m, 0, -3));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->header.juText, "阴遁三局");
    EXPECT_EQ(chart->ju.juNum, -3);
    EXPECT_EQ(chart->ju.termIndex, 4);  // 雨水 stays
    // 阴遁: the deities run against the ring from the 值符.
    int fu = 0;
    for (const auto& p : chart->palaces)
        if (p.roofDeity == "值符") fu = p.luoshu;
    const int ring[] = {1, 8, 3, 4, 9, 2, 7, 6};
    int i = 0;
    while (ring[i] != fu) ++i;
    EXPECT_EQ(palace(chart->palaces, ring[(i + 7) % 8]).roofDeity, "螣蛇");
    // 建宗 with 拆补 ignores the chosen ju; with its own method it takes it.
    auto jz = buildJianZongChart(params(m, 2, -3));
    EXPECT_EQ(jz->ju.juNum, qiMenJuChaiBu(jz->header.baziList)->juNum);
    EXPECT_EQ(buildJianZongChart(params(m, 4, -3))->ju.juNum, -3);
}

TEST(QiMenChart, JiaDayAndHourShowTheirYi) {
    auto day = dayWithPillar("甲午", at("2024-01-01 00:00"));
    day.hour = 1;
    day.minute = 30;
    auto chart = buildFlyingPlateChart(params(day));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->header.baziList[cal::kDayStem] + chart->header.baziList[cal::kDayBranch], "甲午");
    EXPECT_EQ(chart->header.dayGan, "辛");
    EXPECT_EQ(chart->header.hourGan, "乙");  // 乙丑
    EXPECT_EQ(chart->header.xunText, "甲子戊");
}

TEST(QiMenChart, RefusesBadInputAndLeavesThePage) {
    const auto m = at("2024-06-21 10:30");
    QiMenChartState page;
    ASSERT_EQ(computeQiMenChart(page, m, params(m)), std::nullopt);
    const auto before = page.caseRecord;
    struct Case { QiMenComputeParams p; const char* why; };
    std::vector<Case> cases;
    cases.push_back({params(m, 5), "method"});
    cases.push_back({params(m, -1), "method"});
    cases.push_back({params(m, 0, 10), "ju"});
    cases.push_back({params(m, 3, 0), "chosen method without a ju"});
    auto p = params(m);
    p.attachType = 4;
    cases.push_back({p, "attach"});
    p = params(m);
    p.guazhu1 = {3, 1, 1};
    cases.push_back({p, "querent"});
    cases.push_back({params(at("1500-01-01 00:00")), "date"});
    for (auto& c : cases) {
        auto why = computeQiMenChart(page, c.p.dateStr, c.p);
        EXPECT_TRUE(why.has_value()) << c.why;
        EXPECT_EQ(page.caseRecord, before) << c.why;
    }
    page.guazhu2 = {1, 13, 1};
    EXPECT_TRUE(computeQiMenChart(page, m, params(m)).has_value());
}

TEST(QiMenChart, ReopenChecksTheRecord) {
    const auto m = at("2024-06-21 10:30");
    QiMenChartState page;
    page.isFp = true;
    page.guazhu1 = {2, 3, 3};
    auto p = params(m, 1, -4, true);
    p.attachType = 1;
    ASSERT_EQ(computeQiMenChart(page, m, p), std::nullopt);
    auto back = records::QiMenCaseRecord::fromJson(page.caseRecord.toJson());
    ASSERT_TRUE(back);
    auto v = qiMenReopenValues(*back);
    ASSERT_TRUE(v) << v.error();
    EXPECT_TRUE(v->isFp);
    EXPECT_EQ(v->juType, 1);
    EXPECT_EQ(v->selectJu, -4);
    EXPECT_EQ(v->attachType, 1);
    EXPECT_EQ(v->guazhu1, (std::vector<int>{2, 3, 3}));
    EXPECT_TRUE(v->guazhu2.empty());
    EXPECT_EQ(v->moment, m);
    // The top-level key decides, whatever "ext" says.
    auto r = page.caseRecord;
    r.ext.attachType = 0;
    EXPECT_EQ(qiMenReopenValues(r)->attachType, 1);

    auto bad = [&](auto change) {
        auto c = page.caseRecord;
        change(c);
        return !qiMenReopenValues(c);
    };
    EXPECT_TRUE(bad([](QiMenCaseRecord& c) { c.juType = 7; }));
    EXPECT_TRUE(bad([](QiMenCaseRecord& c) { c.panType = 3; }));
    EXPECT_TRUE(bad([](QiMenCaseRecord& c) { c.selectJu = -10; }));
    EXPECT_TRUE(bad([](QiMenCaseRecord& c) { c.attachType = 9; }));
    EXPECT_TRUE(bad([](QiMenCaseRecord& c) { c.guazhu1 = {1, 11, 1}; }));
    EXPECT_TRUE(bad([](QiMenCaseRecord& c) { c.guazhu2 = {1, 0, 1}; }));
    EXPECT_TRUE(bad([](QiMenCaseRecord& c) { c.time = INT64_MAX; }));
    EXPECT_TRUE(bad([](QiMenCaseRecord& c) { c.time = -20000000000000; }));
    EXPECT_FALSE(bad([](QiMenCaseRecord& c) { c.guazhu1 = {}; }));
    EXPECT_FALSE(bad([](QiMenCaseRecord& c) { c.guazhu1 = {0, 0, 0}; }));  // left unchosen

    // Recomputing from the reopened values gives the same record.
    QiMenChartState again;
    again.juType = v->juType;
    again.isFp = v->isFp;
    again.guazhu1 = v->guazhu1;
    again.guazhu2 = v->guazhu2;
    ASSERT_EQ(computeQiMenChart(again, v->moment, v->params()), std::nullopt);
    EXPECT_EQ(again.caseRecord, page.caseRecord);
}

TEST(QiMenChart, DefaultRecord) {
    auto r = defaultQiMenCaseRecord();
    EXPECT_EQ(r.time, 1720454880000);
    EXPECT_EQ(r.dateStr, "2024-07-09T00:08");
    EXPECT_EQ(r.selectJu, 1);
    EXPECT_EQ(r.panType, 1);
    EXPECT_TRUE(r.guazhu1.empty());
}
