#include <benchmark/benchmark.h>

#include <string>

#include "hexagramTextsJson.h"
#include "liuyao/hexagram_texts.h"

// The table is built on the UI thread the first time a name or text is needed: this is that pause.
static void BM_BuildHexagramTextTable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(norvak::liuyao::parseHexagramTextTable(norvak::data::hexagramTextsJson()));
}
BENCHMARK(BM_BuildHexagramTextTable)->Unit(benchmark::kMillisecond);

static void BM_LookUpHexagramName(benchmark::State& state) {
    std::string code = "000000";
    int bits = 0;
    for (auto _ : state) {
        for (int i = 0; i < 6; ++i) code[i] = (bits >> (5 - i)) & 1 ? '1' : '0';
        bits = (bits + 1) & 63;
        benchmark::DoNotOptimize(norvak::liuyao::findHexagramText(code)->gua.m.size());
    }
}
BENCHMARK(BM_LookUpHexagramName);
