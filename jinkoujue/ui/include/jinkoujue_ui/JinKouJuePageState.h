#pragma once
// The state of the Jin Kou Jue chart page over the engine's chart state, kept apart from the widgets so
// that casting from a request, selecting a palace, switching the views, the time shifts and the reopen of
// a stored case are tested (and benchmarked) without a window. "now" and the settings are parameters.
#include <cstdint>
#include <optional>
#include <string>

#include "chartkit/CaseSaveFlow.h"
#include "chartkit/PageArgs.h"
#include "jinkoujue/chart.h"
#include "records/case_list.h"

namespace norvak::jinkouui {

// The page's start-up arguments ({"isNavigated", "id", "index", "result"}); the request is read by
// readJinKouJueCastRequest.
using JinKouJuePageArgs = chartkit::ChartPageArgs;

// The settings a page reads when it starts.
struct JinKouJuePageSettings {
    jkj::JinKouJueSettings chart;  // "isZiShi", "isJkjthValue"
    bool isSingle = false;         // "isSingle": one palace instead of the grid
    bool isSiZhiRC = false;        // "isSiZhiRC": the labelled layout of the four-pillar block
};

// With the stored-case fields (isNavigated, caseId, caseListIndex, openedCase) that 保存 and the reopen use.
struct JinKouJuePageState : chartkit::CaseFields {
    bool isSingle = false;
    bool isSiZhiRC = false;
    jkj::JinKouJueState chart;      // the casting inputs and the chart shown
    std::string question;           // "wenShi"
    std::string judgement;          // "duanYu"
    // Why the request handed over or the stored case could not be shown; "" when nothing went wrong.
    std::string problem;
};

// The request's JSON form, as the input panel builds it and the route carries it under "result":
//   {"dateTime": "yyyy-MM-dd HH:mm:ss" (or epoch milliseconds),
//    "canShu": {"sc", "dry", "dateStr", "monthWillIdx", "helpmanMode", "helpmanType", "shehai", "guazhu1",
//               "guazhu2", "isSelectedNm1", "isSelectedNm2", "selectedYearTianGanIndex" …
//               "selectedTimeDiZhiIndex", "dfIndex"},
//    "flag": 1, "type": 1 时间 | 2 干支 | 3 报数}
// Read like stored data: every key the chart needs must be there with a value of its type and range
// ("dateStr" is not read); anything else is refused whole with the reason.
jkj::Result<jkj::JinKouJueCastRequest> readJinKouJueCastRequest(const records::Json& request);
records::Json jinKouJueCastRequestJson(const jkj::JinKouJueCastRequest& request);

// Start-up: the views from the settings, the arguments, and a first chart of `now` (by time, the month
// general of the stored rule, the noble by the hour) that stands until the request's or the case's chart
// replaces it. A request is cast at once; a request that cannot be cast keeps the first chart and sets
// `problem`. A case id is reopened by the page (asynchronously, applyReopenedCase).
void initJinKouJuePage(JinKouJuePageState& s, const JinKouJuePageArgs& args, const cal::DateTime& now,
                       const JinKouJuePageSettings& settings);

// Casts a request on the page; the reason when it cannot (nothing changes then).
std::optional<std::string> castJinKouJueFromRequest(JinKouJuePageState& s, const records::Json& request,
                                                    const jkj::JinKouJueSettings& settings);

// A fetched case: the texts and the case are taken; its stored record, checked whole, is recast at its
// moment. A record that is missing, fails the check or cannot be cast sets `problem` and returns the
// reason; the chart the page held is left as it was, but not shown (the reopen keeps the reason).
std::optional<std::string> applyReopenedCase(JinKouJuePageState& s, const records::CaseRecord& c,
                                             const jkj::JinKouJueSettings& settings);

// A tap on a grid cell; false (nothing changes) for a centre cell or a number outside the grid.
bool tapPalaceCell(JinKouJuePageState& s, int cell);

// The 2-hour steps of the action sheet and 恢复; the reason when the moment cannot be cast.
inline constexpr std::int64_t kTimeShiftSeconds = 2 * 3600;
std::optional<std::string> shiftTime(JinKouJuePageState& s, std::int64_t seconds, const jkj::JinKouJueSettings& settings);
std::optional<std::string> restoreTime(JinKouJuePageState& s, const jkj::JinKouJueSettings& settings);

// The four-pillar block's layout switch: refused (false) while the pillars hold the "某" placeholders of
// a cast by five given indexes, whose block has nothing to show in the other layout.
bool toggleFourPillarStyle(JinKouJuePageState& s);

}  // namespace norvak::jinkouui
