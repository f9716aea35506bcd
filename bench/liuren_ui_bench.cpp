// From "立即起课" to the chart drawn: the page's cast (engine, unpack, header and drawing refresh) and a
// grab of the page offscreen, which paints the result area. Target: under one frame (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>

#include "FakePlatform.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "shell/AppContext.h"
#include "shell/ui/UiKit.h"

using namespace norvak;

namespace {
void BM_CastToChartDrawn(benchmark::State& state) {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    liurenui::LiuRenDetailPage page(ctx, {}, nullptr, [] { return cal::DateTime{2024, 7, 10, 8, 5, 0}; });
    page.resize(1280, 768);
    page.show();
    QApplication::processEvents();
    auto* cast = page.findChild<ui::AppButton*>(QStringLiteral("castButton"));
    for (auto _ : state) {
        cast->click();
        QPixmap shot = page.grab();
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_CastToChartDrawn)->Unit(benchmark::kMillisecond);

void BM_CastStateOnly(benchmark::State& state) {
    liurenui::LiuRenPageState s;
    liurenui::initLiuRenPage(s, {}, {2024, 7, 10, 8, 5, 0}, false, true);
    for (auto _ : state) {
        auto r = liurenui::castLiuRenFromPage(s, false, true);
        benchmark::DoNotOptimize(r);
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
