// From 排盘 to the result page drawn: the form's request read, the chart computed, every row built and
// the page painted (the regular mode's new page), a selection or a time step redrawn on a shown page,
// and the state alone. Target: under one frame (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include "FakePlatform.h"
#include "bazi_ui/BaZiDetailPage.h"
#include "bazi_ui/BaZiInputForm.h"
#include "shell/AppContext.h"

using namespace norvak;

namespace {

const cal::DateTime kNow{2026, 6, 1, 9, 0, 0};

struct Env {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    Env() {
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([] { return std::string("token-1"); });
    }
};

// A result page opened by route for a woman born 1990-01-20 10:00, shown and laid out.
std::unique_ptr<baziui::BaZiDetailPage> shownPage(Env& env) {
    baziui::BaZiPageArgs args;
    args.isNavigated = true;
    args.castRequest = baziui::baZiCastRequestJson({{1990, 1, 20, 10, 0, 0}, 2});
    auto page = std::make_unique<baziui::BaZiDetailPage>(env.ctx, args, nullptr, [] { return kNow; });
    page->resize(1280, 768);
    page->show();
    QApplication::processEvents();
    return page;
}

// 排盘 on the form (the request built and handed over), then the new page built, shown and painted.
void BM_SubmitToPageDrawn(benchmark::State& state) {
    Env env;
    records::Json request;
    baziui::BaZiInputForm form(env.ctx, [&](const records::Json& r) { request = r; }, [] { return kNow; });
    form.timeRows().confirmDate({1990, 1, 20, 10, 0, 0}, 0);
    form.setBaZiGender(2);
    for (auto _ : state) {
        form.submitBaZiInputForm();
        baziui::BaZiPageArgs args;
        args.isNavigated = true;
        args.castRequest = request;
        baziui::BaZiDetailPage page(env.ctx, args, nullptr, [] { return kNow; });
        page.resize(1280, 768);
        page.show();
        QPixmap shot = page.grab();
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_SubmitToPageDrawn)->Unit(benchmark::kMillisecond);

// A choice on a shown page (a 流月, which adds its column and the day strip), laid out and repainted as
// the window would.
void BM_SelectionRedrawn(benchmark::State& state) {
    Env env;
    auto page = shownPage(env);
    int i = 0;
    for (auto _ : state) {
        page->selectLiuYue(i++ % 12);
        QApplication::processEvents();
        page->repaint();
    }
}
BENCHMARK(BM_SelectionRedrawn)->Unit(benchmark::kMillisecond);

// A two-hour step of the menu, repainted.
void BM_TimeStepRedrawn(benchmark::State& state) {
    Env env;
    auto page = shownPage(env);
    for (auto _ : state) {
        page->stepBaZiForward();
        QApplication::processEvents();
        page->repaint();
    }
}
BENCHMARK(BM_TimeStepRedrawn)->Unit(benchmark::kMillisecond);

// The parts: a refresh of every row from the state, and one paint of the shown page.
void BM_RefreshOnly(benchmark::State& state) {
    Env env;
    auto page = shownPage(env);
    for (auto _ : state) page->refresh();
}
BENCHMARK(BM_RefreshOnly)->Unit(benchmark::kMillisecond);

void BM_PaintOnly(benchmark::State& state) {
    Env env;
    auto page = shownPage(env);
    for (auto _ : state) {
        QPixmap shot = page->grab();
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond);

// The state alone: the request read and the chart computed.
void BM_StateOnly(benchmark::State& state) {
    const records::Json request = baziui::baZiCastRequestJson({{1990, 1, 20, 10, 0, 0}, 2});
    baziui::BaZiPageArgs args;
    args.castRequest = request;
    for (auto _ : state) {
        baziui::BaZiPageState s;
        baziui::initBaZiPage(s, args, kNow, false);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_StateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
