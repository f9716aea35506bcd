// The work the pickers do on the UI thread: parsing the region table, building a date model, turning a
// lunar wheel, and the four-pillar search behind the picker's search mode.
#include <benchmark/benchmark.h>

#include "calendarui/PickerModels.h"
#include "calendarui/RegionTable.h"
#include "calendarui/SolarTime.h"
#include "calendar_regions.h"

using namespace norvak::cal;

namespace {
const DateTime kMax{2099, 12, 31, 0, 0, 0};
const DateTime kMin{1900, 1, 1, 0, 0, 0};
}  // namespace

static void BM_ParseRegionTable(benchmark::State& state) {
    for (auto _ : state) {
        RegionTable t(norvak::data::calendar_regions());
        benchmark::DoNotOptimize(t.keyCount());
    }
}
BENCHMARK(BM_ParseRegionTable)->Unit(benchmark::kMillisecond);

static void BM_RegionProvinceTurn(benchmark::State& state) {
    RegionPickerModel m(regionTable(), defaultPlace());
    int row = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.setProvince(row));
        row = (row + 1) % 34;
    }
}
BENCHMARK(BM_RegionProvinceTurn);

static void BM_LunarModelBuild(benchmark::State& state) {
    for (auto _ : state) {
        LunarDatePickerModel m({2024, 6, 1, 12, 0, 0}, kMax, kMin);
        benchmark::DoNotOptimize(m.monthTexts.size());
    }
}
BENCHMARK(BM_LunarModelBuild)->Unit(benchmark::kMicrosecond);

static void BM_LunarYearTurn(benchmark::State& state) {
    LunarDatePickerModel m({2024, 6, 1, 12, 0, 0}, kMax, kMin);
    int i = 0;
    for (auto _ : state) {
        m.setYearIndex(i);
        i = (i + 7) % 200;
    }
}
BENCHMARK(BM_LunarYearTurn)->Unit(benchmark::kMicrosecond);

static void BM_PillarSearch(benchmark::State& state) {
    auto p = pillarTexts8({2020, 5, 17, 14, 30, 0}, 1).value();
    for (auto _ : state) {
        auto r = findDatesByPillars(p[0] + p[1], p[2] + p[3], p[4] + p[5], p[6] + p[7], 2026);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PillarSearch)->Unit(benchmark::kMillisecond);

static void BM_TrueSolarTime(benchmark::State& state) {
    DateTime t{2024, 3, 17, 12, 0, 0};
    for (auto _ : state) {
        auto c = correctionsFor("116.4484808", t);
        benchmark::DoNotOptimize(applyCorrections(t, *c));
    }
}
BENCHMARK(BM_TrueSolarTime);
