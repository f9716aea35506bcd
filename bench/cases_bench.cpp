// The case library's two speed targets: a page of 100 cards (their lines computed from the stored inputs,
// laid out and painted) under one frame (16 ms), and the export of 1,000 cases (text built and the file
// written) under 1 s.
#include <benchmark/benchmark.h>

#include <array>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "FakePlatform.h"
#include "cases_text/case_card.h"
#include "cases_text/case_export.h"
#include "cases_ui/CaseExportPage.h"
#include "cases_ui/CaseListView.h"
#include "shell/AppContext.h"

using namespace norvak;
using records::Json;

namespace {

// Stored cases of the four methods whose cards are computed, in turn, each at its own moment.
records::CaseRecord caseOf(int i) {
    static const int codes[] = {1, 2, 3, 4};
    records::CaseRecord r;
    r.caseId = i + 1;
    r.dataType = codes[i % 4];
    r.wenShi = "问事" + std::to_string(i);
    r.duanYu = "反馈" + std::to_string(i);
    const std::int64_t time = 1720618380000 + std::int64_t(i) * 3'600'000 * 7;
    switch (r.dataType) {
        case 1:
            r.caseInfo = Json{{"id", 0}, {"dry", Json::array()}, {"shi", ""}, {"time", time}, {"type", 1}, {"timet", 1},
                              {"yaoarr", {1, 0, 1, 1, 0, i % 2}}, {"dyaoarr", {0, 0, 1, 0, 0, 1}},
                              {"guazhu1", {1, 1 + i % 12}}, {"guazhu2", Json::array()}};
            break;
        case 2:
            r.caseInfo = Json{{"id", 0}, {"sc", i % 12}, {"yj", (i + 3) % 12}, {"dry", Json::array()}, {"shi", ""},
                              {"time", time}, {"type", std::array{1, 3, 4}[std::size_t(i % 3)]}, {"guiren", 1}, {"paiban", 1},
                              {"shehai", 2}, {"guazhu1", {2, 1 + i % 12}}, {"guazhu2", Json::array()}, {"guirenfun", 3}};
            break;
        case 3:
            r.caseInfo = Json{{"dy", 1 + i % 6}, {"sg", "3"}, {"xg", "5"}, {"dyl", Json::array()},
                              {"time", std::to_string(time)}, {"type", i % 8 == 3 ? 3 : 1}};
            break;
        default:
            r.caseInfo = Json{{"id", 0}, {"shi", ""}, {"time", time}, {"juType", i % 5}, {"dateStr", ""},
                              {"guazhu1", {1, 1 + i % 10, 1 + i % 12}}, {"guazhu2", Json::array()}, {"panType", 1},
                              {"selectJu", i % 5 == 3 ? 4 : 0}, {"attachType", 0}};
    }
    return r;
}

void BM_PageOf100Cards(benchmark::State& state) {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    cases::CaseListView view(ctx);
    view.resize(1060, 700);
    view.show();
    QApplication::processEvents();
    std::vector<records::CaseRecord> page;
    for (int i = 0; i < 100; ++i) page.push_back(caseOf(i));
    for (auto _ : state) {
        std::vector<cases::CaseListView::Row> rows;
        rows.reserve(page.size());
        for (const auto& r : page) rows.push_back({cases::buildCaseCard(r), r.caseId});
        view.setRows(std::move(rows));
        QPixmap shot = view.grab();
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_PageOf100Cards)->Unit(benchmark::kMillisecond);

void BM_Export1000Cases(benchmark::State& state) {
    const int dataType = int(state.range(0));
    std::vector<records::CaseRecord> list;
    for (int i = 0; list.size() < 1000; ++i) {
        auto r = caseOf(i);
        if (r.dataType == dataType) list.push_back(std::move(r));
    }
    QTemporaryDir dir;
    const auto& method = *cases::exportMethodOf(dataType);
    for (auto _ : state) {
        const auto text = cases::buildCaseExportText("exp**@example.com", method, list, false);
        const auto path = cases::writeTextFileSafely(dir.path(), QStringLiteral("export.txt"),
                                                     QByteArray::fromStdString(text.text));
        if (!path) state.SkipWithError("the file was not written");
        else QFile::remove(*path);
        state.counters["skipped"] = double(text.skipped.size());
    }
}
BENCHMARK(BM_Export1000Cases)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
