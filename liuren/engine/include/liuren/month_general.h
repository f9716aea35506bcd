#pragma once
// The month general (月将) by the sun's transit, "日躔换将": twelve fixed spans of the year, each from
// its start to its end inclusive, tried in order from the one that begins on 7 December; a moment in none
// of them (1 January to 4 January 06:28) takes 寅.
#include <string_view>

#include "calendar/calendar.h"

namespace norvak::liuren {

// One branch character, always one of the twelve. The calendar's sun-transit rule owns the table.
inline std::string_view monthGeneralByDate(const cal::DateTime& t) { return cal::monthGeneralByDate(t); }
// The same as a branch index, 0 子 … 11 亥.
inline int monthGeneralIndexByDate(const cal::DateTime& t) { return cal::monthGeneralBySunTransit(t); }

}  // namespace norvak::liuren
