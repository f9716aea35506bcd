#include "calendarui/BaseController.h"
#include "shell/AppContext.h"

namespace norvak {

// The place and the time corrections are shared by every casting form: the controller exists (and has
// read the preferences) before the first page is built.
void registerCalendarUi(AppContext& ctx) {
    ctx.addRootBuildStep([](AppContext& c) { BaseController::of(c); });
}

}  // namespace norvak
