// What the calendar page recomputes on a repaint and on a tap, and the 神煞 panel's lookups.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "FakePlatform.h"
#include "calendarviews/CalendarController.h"
#include "calendarviews/ShenShaPanel.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"

using namespace norvak;

namespace {

struct Env {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    Env() { ctx.preferences().load(platform.preferences); }
};


}  // namespace

// Every cell of a six-week month: the term of the day or the lunar day, and the look.
static void BM_MonthGridCells(benchmark::State& state) {
    Env env;
    calview::CalendarController c(env.ctx.preferences(), [] { return cal::DateTime{2024, 6, 10, 9, 0, 0}; });
    const auto days = c.gridDays();
    for (auto _ : state) {
        for (const auto& d : days) benchmark::DoNotOptimize(c.cell(d, lightTheme(), false));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(days.size()));
}
BENCHMARK(BM_MonthGridCells);

// A tap: the details card of another day (lunar line, pillars, terms, 宜 and 忌).
static void BM_DayDetails(benchmark::State& state) {
    Env env;
    calview::CalendarController c(env.ctx.preferences(), [] { return cal::DateTime{2024, 12, 10, 14, 30, 0}; });
    int day = 0;
    for (auto _ : state) {
        c.calendarDayDetails({2024, 12, 1 + (day++ % 28)}, {2024, 12, 10, 14, 30, 0});
        benchmark::DoNotOptimize(c.pillarLine());
    }
}
BENCHMARK(BM_DayDetails);

static void BM_ComputeShenSha(benchmark::State& state) {
    auto info = *cal::buildChartDateInfo({2024, 2, 10, 8, 5, 0}, false);
    for (auto _ : state) benchmark::DoNotOptimize(calview::computeShenSha(info));
}
BENCHMARK(BM_ComputeShenSha);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
