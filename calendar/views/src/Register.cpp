#include "calendarviews/CalendarViews.h"
#include "shell/AppContext.h"
#include "shell/ui/UiKit.h"

namespace norvak {

void registerCalendarViews(AppContext& ctx) {
    auto& pages = ui::embeddedPages(ctx);
    pages.calendarPage = [](AppContext& c) -> QWidget* { return new calview::CalendarPage(c, false); };
    pages.calendarSheetPage = [](AppContext& c) -> QWidget* { return new calview::CalendarPage(c, true); };
}

}  // namespace norvak
