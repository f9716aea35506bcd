#pragma once
// The calendar module's screens and chart views: the chart header views, the 神煞 panel, the calendar
// page and the twelve-stage tool. Its registration puts the calendar page on the home screen and into
// the calendar sheet.
#include "calendarviews/CalendarPage.h"
#include "calendarviews/ChartHeader.h"
#include "calendarviews/ShenShaPanel.h"
#include "calendarviews/TwelveStageTablePage.h"

namespace norvak {
class AppContext;
void registerCalendarViews(AppContext& ctx);
}  // namespace norvak
