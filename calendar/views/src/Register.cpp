/*
 * Connects the calendar pages to the application context: it stores their factories, lists the
 * page under its module name and, in builds with the date picker, supplies the function that opens
 * it.
 */
#include "calendarviews/CalendarViews.h"
#include "shell/AppContext.h"
#include "shell/ui/ModuleLibrary.h"
#include "shell/ui/UiKit.h"

#ifdef NORVAK_HAVE_DATE_PICKER
#include "calendarui/DateTimePicker.h"
#endif

namespace norvak {

void registerCalendarViews(AppContext& ctx) {
    auto& pages = ui::embeddedPages(ctx);
    pages.calendarPage = [](AppContext& c) -> QWidget* { return new calview::CalendarPage(c, false); };
    pages.calendarSheetPage = [](AppContext& c) -> QWidget* { return new calview::CalendarPage(c, true); };
    // Must follow the assignment above, since it passes on that factory.
    ui::registerModulePage(ctx, QStringLiteral("日历"), pages.calendarPage);
#ifdef NORVAK_HAVE_DATE_PICKER
    // Holds ctx by reference, so the context must outlive the opener.
    calview::calendarPickerOpener(ctx) = [&ctx](QWidget* page, const cal::DateTime& start, int mode,
                                                std::function<void(const cal::DateTime&, int)> onConfirm) {
        DatePickerBounds bounds;
        bounds.current = start;
        bounds.minimum = calview::kFirstCalendarDay;
        bounds.maximum = calview::kLastCalendarDay;
        showDateTimePicker(page, ctx, bounds, mode, std::move(onConfirm));
    };
#endif
}

}  // namespace norvak
