#include <benchmark/benchmark.h>

#include "calendar/ganzhi.h"

static void BM_NaYin(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(norvak::cal::naYin(norvak::cal::pillarAt(i++ % 60)));
}
BENCHMARK(BM_NaYin);
