#include <benchmark/benchmark.h>

#include <vector>

#include "liuyao/cast.h"

using namespace norvak::liuyao;

namespace {
const std::vector<int> kLines{0, 1, 0, 0, 0, 1};  // 水雷屯
const std::vector<int> kFlags{1, 0, 0, 0, 0, 1};  // → 风地观
const norvak::cal::DateTime kMoment{2024, 6, 25, 10, 30, 0};
}  // namespace

// One lookup of the hexagram table (a copy of its row).
static void BM_HexagramTableLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(HexagramTable::lookup(kLines));
}
BENCHMARK(BM_HexagramTableLookup);

// The chart builder alone, its day stem given.
static void BM_BuildChartForDayStem(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(buildLiuYaoChartForDayStem(kLines, kFlags, 3));
}
BENCHMARK(BM_BuildChartForDayStem);

// The chart builder from a moment (the day pillar comes from the calendar).
static void BM_BuildChartFromMoment(benchmark::State& state) {
    const LiuYaoChartInput input{kMoment, kLines, kFlags};
    for (auto _ : state) benchmark::DoNotOptimize(buildLiuYaoChart(input));
}
BENCHMARK(BM_BuildChartFromMoment);

// One whole chart: the cast step in date mode, with the pillar record, the case record, both querents'
// 年命 and the column fill.
static void BM_WholeChartDateMode(benchmark::State& state) {
    LiuYaoChartState page;
    page.querentOne = {1, 3};
    page.querentTwo = {2, 8};
    for (auto _ : state) {
        Status s = computeLiuYaoChart(page, 1, kMoment, kLines, kFlags);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_WholeChartDateMode);

// The same in 干支 mode.
static void BM_WholeChartStemBranchMode(benchmark::State& state) {
    LiuYaoChartState page;
    page.timeType = 2;
    page.dry = {4, 6, 0, 4, 6};
    for (auto _ : state) {
        Status s = computeLiuYaoChart(page, 2, kMoment, kLines, kFlags);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_WholeChartStemBranchMode);
