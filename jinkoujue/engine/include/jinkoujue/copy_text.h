#pragma once
// The chart as clipboard text: the header, the 年命, the selected palace's four positions, its 神煞 and
// movements, and the question.
#include <string>
#include <string_view>

#include "jinkoujue/chart.h"

namespace norvak::jkj {

inline constexpr std::string_view kJinKouJueCopyTitle = "Norvak排盘 金口诀排盘";

// Every line ends with a line feed; the text ends with an empty line. Fails only when the date line of a
// chart cast by time or number cannot be written (a moment outside the calendar's range).
Result<std::string> jinKouJueCopyText(const JinKouJueState& state, std::string_view question);

}  // namespace norvak::jkj
