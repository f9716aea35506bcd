#include "chartkit/PageArgs.h"

namespace norvak::chartkit {

ChartPageArgs chartPageArgsOf(const RouteArgs& json) {
    const auto a = DetailPageArgs::fromJson(json);
    ChartPageArgs out;
    out.isNavigated = a.isNavigated.value_or(false);
    out.caseId = a.id;
    out.caseListIndex = a.index;
    if (a.result && a.result->is_object()) out.castRequest = *a.result;
    return out;
}

std::optional<cal::DateTime> requestMomentOf(const records::Json& value) {
    std::optional<cal::DateTime> m;
    if (auto ms = records::jsonInteger(value)) {
        // Far outside the calendar's years the conversion would overflow; such a number is no moment.
        constexpr std::int64_t kLimit = 20'000LL * 366 * 86'400'000;
        if (*ms > -kLimit && *ms < kLimit) m = cal::fromEpochMs(*ms);
    } else if (value.is_string()) {
        m = cal::parseDateTime(value.get<std::string>());
    }
    if (m && cal::isValidDateTime(*m)) return m;
    return std::nullopt;
}

}  // namespace norvak::chartkit
