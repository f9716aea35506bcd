#pragma once
// The start-up arguments of every chart page. A method's route factory reads them with
// `chartPageArgsOf(pc.args)`; its tab host builds them with a cast request; tests build them directly.
#include <cstdint>
#include <optional>

#include "calendar/calendar.h"
#include "records/json_read.h"
#include "shell/Routes.h"

namespace norvak::chartkit {

// {"isNavigated", "id", "index", "result"}, checked: a key of the wrong type reads as absent.
struct ChartPageArgs {
    bool isNavigated = false;        // opened as a route of its own (from the case list or a tab host)
    std::int64_t caseId = 0;         // the stored case to reopen; 0 for a fresh chart
    std::int64_t caseListIndex = 0;  // where that case stands in the shared case list (a hint)
    // The cast request of the module's input panel (an object; anything else reads as absent).
    std::optional<records::Json> castRequest;
};

ChartPageArgs chartPageArgsOf(const RouteArgs& json);

// The moment of a cast request's "dateTime": epoch milliseconds or "yyyy-MM-dd HH:mm:ss"; nothing for
// anything else, a number far outside the calendar's years included.
std::optional<cal::DateTime> requestMomentOf(const records::Json& value);

}  // namespace norvak::chartkit
