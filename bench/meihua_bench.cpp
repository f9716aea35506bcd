#include <benchmark/benchmark.h>

#include "meihua/chart.h"

using namespace norvak::meihua;

namespace {
const norvak::cal::DateTime kMoment{2024, 6, 25, 10, 30, 0};

MeiHuaCastRequest numbersCast() {
    MeiHuaCastRequest r;
    r.type = kCastTwoNumbers;
    r.dateTime = kMoment;
    r.sgVal = 3;
    r.xgVal = 8;
    r.bVal = 5;
    r.n1 = 3;
    r.n2 = 8;
    r.sc = 6;
    return r;
}
}  // namespace

// The time numbers alone (lunar date, year pillar from 立春).
static void BM_TimeNumbers(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(meiHuaTimeNumbers(kMoment));
}
BENCHMARK(BM_TimeNumbers);

// One whole derivation of a numbers cast: record, caption, seven hexagrams, 策轨数 and the Liu Yao chart.
static void BM_WholeDerivationNumbers(benchmark::State& state) {
    MeiHuaChartState page;
    const MeiHuaCastRequest cast = numbersCast();
    for (auto _ : state) {
        Status s = castMeiHuaChart(page, cast);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_WholeDerivationNumbers);

// One whole derivation of a time cast, which also computes the time numbers.
static void BM_WholeDerivationTime(benchmark::State& state) {
    MeiHuaChartState page;
    MeiHuaCastOptions options;
    options.isQkhqb = true;
    for (auto _ : state) {
        Status s = recastMeiHuaByTime(page, kMoment, options);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_WholeDerivationTime);

// Reopening a stored self-select case: the record's checks, then the derivation.
static void BM_ReopenSelfSelectCase(benchmark::State& state) {
    MeiHuaChartState first;
    MeiHuaCastRequest r = numbersCast();
    r.type = kCastSelfSelect;
    r.bVal = 0;
    r.dlVal = {1, 0, 0, 1, 0, 0};
    castMeiHuaChart(first, r);
    const norvak::records::MeiHuaCaseRecord record = first.caseRecord;
    MeiHuaChartState page;
    for (auto _ : state) {
        Status s = reopenMeiHuaCase(page, record);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ReopenSelfSelectCase);
