// One Da Liu Ren chart as the page casts it: the pillar record of the moment, the lesson with its three
// transmissions, the case record, the label and two 年命 rows. Also the lesson alone and the 神煞 summary.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "liuren/chart.h"
#include "liuren/lesson_patterns.h"
#include "liuren/shensha.h"

using namespace norvak;

namespace {

liuren::LiuRenCastParams params(int monthWillIdx) {
    liuren::LiuRenCastParams p;
    p.monthWillIdx = monthWillIdx;
    p.helpmanMode = 3;
    p.helpmanType = 1;
    p.shehai = 1;
    return p;
}

void BM_WholeChart(benchmark::State& state) {
    liuren::LiuRenChartState page;
    page.nianMing1 = {1, 5};
    page.nianMing2 = {2, 9};
    cal::DateTime t{2024, 7, 10, 20, 53, 0};
    int i = 0;
    for (auto _ : state) {
        // A different hour each time, so no table lookup repeats itself.
        t.hour = i % 24;
        page.castMoment = t;
        auto bad = liuren::computeLiuRenChart(page, t, params(i % 12), liuren::kCastByTime, false);
        benchmark::DoNotOptimize(bad);
        benchmark::DoNotOptimize(page.lesson);
        ++i;
    }
}
BENCHMARK(BM_WholeChart);

void BM_LessonOnly(benchmark::State& state) {
    const auto info = cal::buildChartDateInfo({2024, 7, 10, 20, 53, 0}, false).value();
    const liuren::PillarList pillars(info.begin(), info.end());
    int i = 0;
    for (auto _ : state) {
        auto lesson = liuren::computeLiuRenLesson(params(i++ % 12), pillars);
        benchmark::DoNotOptimize(lesson);
    }
}
BENCHMARK(BM_LessonOnly);

void BM_ShenShaSummary(benchmark::State& state) {
    const auto info = cal::buildChartDateInfo({2024, 7, 10, 20, 53, 0}, false).value();
    const liuren::PillarList pillars(info.begin(), info.end());
    for (auto _ : state) {
        auto text = liuren::LiuRenShenShaSummary(pillars, 1);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ShenShaSummary);

// The 课体 lookup the page makes after every cast, by key and by the key's text.
void BM_LessonPatternLookup(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        auto value = liuren::LessonPatternTable::lookup(liuren::LessonKey::fromIndex(i++ % 720));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_LessonPatternLookup);

void BM_LessonPatternLookupByText(benchmark::State& state) {
    std::vector<std::string> keys;
    for (int i = 0; i < 720; ++i) keys.push_back(liuren::LessonKey::fromIndex(i).text());
    int i = 0;
    for (auto _ : state) {
        auto value = liuren::LessonPatternTable::lookup(keys[i++ % 720]);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_LessonPatternLookupByText);

}  // namespace
