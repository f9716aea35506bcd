#include <benchmark/benchmark.h>

#include "qimen/chart.h"
#include "qimen/reading.h"

using namespace norvak;

namespace {

// One whole chart as the page casts it: pillar record, ju, plate and decoration, for moments spread
// over the years so that the term lookups do not stay in one cache line.
void castChart(benchmark::State& state, int juType, bool isFp) {
    qimen::QiMenChartState page;
    page.juType = juType;
    page.isFp = isFp;
    page.guazhu1 = {1, 1, 1};
    cal::DateTime m{2024, 6, 21, 10, 30, 0};
    int i = 0;
    for (auto _ : state) {
        qimen::QiMenComputeParams p;
        p.isFp = isFp;
        p.dateStr = cal::addSeconds(m, (i++ % 4096) * 7919LL * 60);
        p.juType = juType;
        auto why = qimen::computeQiMenChart(page, p.dateStr, p);
        benchmark::DoNotOptimize(why);
        benchmark::DoNotOptimize(page.palaces);
    }
}

}  // namespace

BENCHMARK_CAPTURE(castChart, MaoShanRotating, 0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(castChart, ZhiRunRotating, 1, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(castChart, ChaiBuFlying, 2, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(castChart, JianZong, 4, false)->Unit(benchmark::kMicrosecond);

static void BM_PalaceExplanation(benchmark::State& state) {
    qimen::QiMenPalace p;
    p.luoshu = 1;
    p.roofGan = "丙";
    p.earthGan = "戊";
    p.roofDoor = "开门";
    p.roofStar = "天心";
    p.roofDeity = "九天";
    for (auto _ : state) benchmark::DoNotOptimize(qimen::buildQiMenPalaceExplanation(false, p));
}
BENCHMARK(BM_PalaceExplanation);
