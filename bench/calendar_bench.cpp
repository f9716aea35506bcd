#include <benchmark/benchmark.h>

#include "calendar/calendar.h"
#include "calendar/ganzhi.h"

using namespace norvak::cal;

static void BM_NaYin(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(naYin(pillarAt(i++ % 60)));
}
BENCHMARK(BM_NaYin);

// Moments spread over the range, so that searches do not hit a warm cache line every time.
static DateTime momentAt(int64_t i) {
    static const int64_t lo = toEpochSeconds({1900, 1, 1});
    return fromEpochSeconds(lo + (i * 7919LL * 3607LL) % (200LL * 365 * 86400));
}

static void BM_BuildChartDateInfo(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(buildChartDateInfo(momentAt(i++), false));
}
BENCHMARK(BM_BuildChartDateInfo);

static void BM_SolarToLunar(benchmark::State& state) {
    int64_t i = 0;
    const int64_t lo = daysFromCivil(1900, 1, 1);
    for (auto _ : state) {
        const DateTime d = civilFromDays(lo + (i++ * 7919) % 73000);
        benchmark::DoNotOptimize(solarToLunar(d.year, d.month, d.day));
    }
}
BENCHMARK(BM_SolarToLunar);

static void BM_FourPillars(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(fourPillars(momentAt(i++), 1));
}
BENCHMARK(BM_FourPillars);

// The picker's four-pillar search over 1600-2100.
static void BM_DatesFromPillars(benchmark::State& state) {
    const Pillar y = *parsePillar("甲辰"), m = *parsePillar("丙寅"), d = *parsePillar("甲辰"), h = *parsePillar("辛未");
    for (auto _ : state) benchmark::DoNotOptimize(datesFromPillars(y, m, d, h, 2100));
}
BENCHMARK(BM_DatesFromPillars);

static void BM_FindDatesByPillarsText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(findDatesByPillars("甲辰", "丙寅", "甲辰", "辛未", 2100));
}
BENCHMARK(BM_FindDatesByPillarsText);

static void BM_DayYiJi(benchmark::State& state) {
    int64_t i = 0;
    const int64_t lo = daysFromCivil(1900, 1, 1);
    for (auto _ : state) {
        const DateTime d = civilFromDays(lo + (i++ * 7919) % 73000);
        benchmark::DoNotOptimize(dayYiJi(d.year, d.month, d.day));
    }
}
BENCHMARK(BM_DayYiJi);
