// One whole Ba Zi chart (pillars, luck, flowing years, months, days and hours, 神煞 of six columns) is
// computed each time a result page opens or steps its time; the target is well under 100 µs.
#include <benchmark/benchmark.h>

#include "bazi/chart.h"
#include "bazi/shensha.h"

namespace {

using namespace norvak;

void BM_WholeChart(benchmark::State& state) {
    const cal::DateTime today{2026, 6, 1, 9, 0, 0};
    // Different moments, so no term lookup is served from a single warm line.
    const cal::DateTime births[] = {{1990, 1, 20, 10, 0, 0}, {2023, 8, 8, 2, 0, 0}, {2024, 2, 10, 23, 30, 0},
                                    {1955, 11, 3, 17, 45, 0}, {2008, 6, 21, 6, 5, 0}};
    std::size_t i = 0;
    for (auto _ : state) {
        const int gender = static_cast<int>(i % 2) + 1;
        auto chart = bazi::computeBaZiChart({births[i % 5], gender, false, today});
        ++i;
        benchmark::DoNotOptimize(chart);
    }
}
BENCHMARK(BM_WholeChart)->Unit(benchmark::kMicrosecond);

void BM_ShenShaColumn(benchmark::State& state) {
    const std::vector<std::string> pillars{"甲子", "丙子", "庚辰", "丁亥", "乙丑", "丙午", "　　", "　　", "　　"};
    const std::vector<std::string> voids{"戌亥", "申酉", "申酉", "午未", "戌亥", "寅卯", "　　", "　　", "　　"};
    const std::vector<std::string> naYins{"海中金", "涧下水", "白蜡金", "屋上土", "海中金", "天河水", "　　", "　　", "　　"};
    for (auto _ : state) benchmark::DoNotOptimize(bazi::baZiShenShaForColumn(2, pillars, voids, naYins));
}
BENCHMARK(BM_ShenShaColumn)->Unit(benchmark::kMicrosecond);

void BM_MonthList(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bazi::buildBaZiMonthList(2026, 0));
}
BENCHMARK(BM_MonthList)->Unit(benchmark::kMicrosecond);

}  // namespace
