#include <benchmark/benchmark.h>

#include "jinkoujue/chart.h"

using namespace norvak;
using namespace norvak::jkj;

// Moments spread over two centuries, so that the calendar lookups do not stay in one warm spot.
static cal::DateTime momentAt(int64_t i) {
    static const int64_t lo = cal::toEpochSeconds({1900, 1, 1});
    return cal::fromEpochSeconds(lo + (i * 7919LL * 3607LL) % (200LL * 365 * 86400));
}

static LiuRenCastParams params(int64_t i) {
    LiuRenCastParams p;
    p.monthWillIdx = static_cast<int>(i % 12);
    p.helpmanMode = 3;
    p.helpmanType = 1;
    p.shehai = 1;
    p.guazhu1 = std::vector<int>{1, 6, 6};
    return p;
}

// One whole chart by time: pillar record, lesson, 年命, record, twelve palaces, 神煞 and movements.
static void BM_TimeChart(benchmark::State& state) {
    JinKouJueState s;
    s.inputs.isSelectedNm1 = true;
    int64_t i = 0;
    for (auto _ : state) {
        s.inputs.dfIndex = static_cast<int>(i % 12);
        auto st = computeJinKouJueChart(s, momentAt(i), params(i), true, kCastByTime, {});
        if (!st) state.SkipWithError(st.error.c_str());
        benchmark::DoNotOptimize(s.chart.palaces);
        ++i;
    }
}
BENCHMARK(BM_TimeChart);

// A 干支 chart needs no calendar lookup: the engine's own part of the cost.
static void BM_GanZhiChart(benchmark::State& state) {
    JinKouJueState s;
    int64_t i = 0;
    for (auto _ : state) {
        const auto day = cal::pillarAt(static_cast<int>(i % 60));
        s.inputs.dry = {0, 4, 6, 6, day.stem, day.branch, 6, 6};
        auto st = computeJinKouJueChart(s, {2024, 7, 10, 20, 53, 0}, params(i), true, kCastByGanZhi, {});
        if (!st) state.SkipWithError(st.error.c_str());
        benchmark::DoNotOptimize(s.chart.palaces);
        ++i;
    }
}
BENCHMARK(BM_GanZhiChart);

// Selecting another palace: its 神煞 and movements only.
static void BM_SelectPalace(benchmark::State& state) {
    JinKouJueState s;
    computeJinKouJueChart(s, {2024, 7, 10, 20, 53, 0}, params(0), true, kCastByTime, {});
    static constexpr int cells[12] = {0, 1, 2, 3, 4, 7, 8, 11, 12, 13, 14, 15};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(selectPalaceByCell(s, cells[i++ % 12]));
    }
}
BENCHMARK(BM_SelectPalace);
