#pragma once
// The state of the Ba Zi result page over the engine's chart, kept apart from the widgets so that the
// opening from a cast request, the choice of a luck period, year, month, day and hour, the two-hour steps
// and the reopen of a stored case are tested (and benchmarked) without a window. "Now" and the settings
// are parameters.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bazi/chart.h"
#include "bazi/subject_record.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/PageArgs.h"
#include "records/case_list.h"

namespace norvak::baziui {

// Method code of a saved Ba Zi case.
inline constexpr int kBaZiMethodCode = 5;

// The page's start-up arguments ({"isNavigated", "id", "index", "result"}).
using BaZiPageArgs = chartkit::ChartPageArgs;

// What the input form hands over: the moment to chart and the gender (1 男, 2 女).
struct BaZiCastRequest {
    cal::DateTime dateTime;
    int xb = 1;
    friend bool operator==(const BaZiCastRequest&, const BaZiCastRequest&) = default;
};
// {"dateTime": "yyyy-MM-dd HH:mm:ss", "xb": 1 | 2}
records::Json baZiCastRequestJson(const BaZiCastRequest& request);
// Read like stored data: a moment text inside the calendar's range and a gender 1 or 2, else refused
// whole with the reason.
cal::Result<BaZiCastRequest> readBaZiCastRequest(const records::Json& request);

// Which flowing columns (流月, 流日, 流时 in slots 6-8) and which selector rows (流日, 流时) are shown.
struct BaZiFlowVisibility {
    bool showLiuYueColumn = false;
    bool showLiuRiColumn = false;
    bool showLiuShiColumn = false;
    bool showLiuRiRow = false;
    bool showLiuShiRow = false;
    friend bool operator==(const BaZiFlowVisibility&, const BaZiFlowVisibility&) = default;
};

// With the stored-case fields (isNavigated, caseId, caseListIndex, openedCase) that 保存 and the reopen use.
struct BaZiPageState : chartkit::CaseFields {
    int gender = 1;               // the gender the pillar row is labelled with
    cal::DateTime chartMoment;    // the moment of the chart on show
    cal::DateTime openedMoment;   // where 恢复 returns
    int openedGender = 1;         // the gender every recast uses
    cal::DateTime today;          // the page's "now": the current year decides the luck period selected
    bool isZiShi = false;         // the stored 子-hour rule the chart is computed with
    // The moment and gender a first 保存 records (never those of a time step).
    bazi::BaZiSubjectRecord subjectRecord = bazi::defaultBaZiSubjectRecord();
    // The chart on show; the selections refill its columns 4-8 and rebuild its flowing lists.
    bazi::BaZiChart chart;
    // One column of years per luck period (the selected period's list is the same object as
    // `chart.liuNianList`, so a mark shows in both).
    std::vector<bazi::YearListPtr> liuNianGrid;
    BaZiFlowVisibility flow;
    std::string question;   // "wenShi"
    std::string judgement;  // "duanYu"
    // Why the request or the stored case could not be shown; "" when nothing went wrong.
    std::string problem;
};

// Start-up: a first chart of `now` for a man that stands until the request's or the stored case's chart
// replaces it; a request is charted at once (a request that cannot be read keeps the first chart and sets
// `problem`); a case id is reopened by the page (asynchronously, applyReopenedBaZiCase).
void initBaZiPage(BaZiPageState& s, const BaZiPageArgs& args, const cal::DateTime& now, bool isZiShi);

// Charts a moment for a gender: the engine's chart with its own selection, the grid rebuilt, the
// visibility flags left as they are. The reason when the moment cannot be charted (nothing changes then).
std::optional<std::string> recomputeBaZiChart(BaZiPageState& s, const cal::DateTime& moment, int gender);

// The selection handlers, by the position of the tapped cell; false when the tap selects nothing (a
// position outside the list, a filler year of the row).
bool selectDaYun(BaZiPageState& s, int i);
// Year `j` of grid column `i`. A filler (a short pre-luck period's blank) selects period `i` only.
bool selectLiuNianGridCell(BaZiPageState& s, int j, int i);
bool selectLiuNian(BaZiPageState& s, int j);
bool selectLiuYue(BaZiPageState& s, int j);
bool selectLiuRi(BaZiPageState& s, int j);
bool selectLiuShi(BaZiPageState& s, int j);

// The luck period selected now, and the year of its list selected now (nullopt when none is).
int selectedDaYun(const BaZiPageState& s);
std::optional<int> selectedLiuNian(const BaZiPageState& s);

// The menu's two-hour steps and 恢复: recast with the opened gender; the reason when the moment cannot be
// charted.
inline constexpr std::int64_t kBaZiStepSeconds = 2 * 3600;
std::optional<std::string> stepBaZiTime(BaZiPageState& s, std::int64_t seconds);
std::optional<std::string> restoreBaZiMoment(BaZiPageState& s);

// A fetched case: the texts and the case are taken; its stored record, checked whole, is charted at its
// moment for its gender. A record that is missing, fails the check or cannot be charted keeps the chart
// shown, sets `problem` and returns it.
std::optional<std::string> applyReopenedBaZiCase(BaZiPageState& s, const records::CaseRecord& c);

}  // namespace norvak::baziui
