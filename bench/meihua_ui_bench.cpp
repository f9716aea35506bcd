// From 排盘 to the Mei Hua chart drawn: the chart page cast from the input panel's request (the request
// read, the chart derived, the header card, band and Liu Yao rows built) and the chart painted.
// Target: under one frame (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>

#include "FakePlatform.h"
#include "meihua_ui/HexagramBand.h"
#include "meihua_ui/MeiHuaDetailPage.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"

using namespace norvak;

namespace {

const cal::DateTime kNow{2024, 7, 10, 8, 5, 0};

records::Json request() {
    meihua::MeiHuaCastRequest r;
    r.type = meihua::kCastTwoNumbers;
    r.dateTime = {2024, 3, 18, 9, 40, 0};
    r.sgVal = 3;
    r.xgVal = 8;
    r.bVal = 5;
    r.n1 = 3;
    r.n2 = 16;
    r.sc = 5;
    return meihuaui::meiHuaCastRequestJson(r);
}

// The regular service mode: each 排盘 opens a new chart page with the request. `full`: every view on
// (colours, palaces, 错综, the Liu Yao rows, 策轨数, the texts inline).
void newPage(benchmark::State& state, bool full) {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    ctx.preferences().load(platform.preferences);
    if (full)
        for (const auto* key : {&settings::isColor, &settings::isGwView, &settings::isZhbcz, &settings::isShowLiuYao,
                                &settings::isShowCeGui, &settings::isYcDirectView})
            ctx.preferences().set(*key, true);
    const records::Json r = request();
    for (auto _ : state) {
        meihuaui::MeiHuaPageArgs args;
        args.isNavigated = true;
        args.castRequest = r;
        meihuaui::MeiHuaDetailPage page(ctx, args, nullptr, [] { return kNow; });
        page.resize(1280, 768);
        page.show();
        QPixmap shot = page.grab();
        benchmark::DoNotOptimize(shot);
    }
}
void BM_NewPageFromRequestToChartDrawn(benchmark::State& state) { newPage(state, false); }
void BM_NewPageEveryViewOnToChartDrawn(benchmark::State& state) { newPage(state, true); }
BENCHMARK(BM_NewPageFromRequestToChartDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewPageEveryViewOnToChartDrawn)->Unit(benchmark::kMillisecond);

// A recast on a page that is shown (a two-hour step of the menu), the band repainted.
void BM_RecastToBandDrawn(benchmark::State& state) {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    ctx.preferences().load(platform.preferences);
    ctx.preferences().set(settings::isShowLiuYao, true);
    meihuaui::MeiHuaPageArgs args;
    args.isNavigated = true;
    meihuaui::MeiHuaDetailPage page(ctx, args, nullptr, [] { return kNow; });
    page.resize(1280, 768);
    page.show();
    QApplication::processEvents();
    for (auto _ : state) {
        page.shiftTimeForward();
        QPixmap shot = page.band()->grab();
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_RecastToBandDrawn)->Unit(benchmark::kMillisecond);

// The state alone: the request read and the chart derived.
void BM_CastStateOnly(benchmark::State& state) {
    meihuaui::MeiHuaPageState s;
    const records::Json r = request();
    for (auto _ : state) {
        meihuaui::MeiHuaPageArgs args;
        args.castRequest = r;
        meihuaui::initMeiHuaPage(s, args, kNow, {}, {});
        benchmark::DoNotOptimize(s.chart.mainName);
    }
}
BENCHMARK(BM_CastStateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
