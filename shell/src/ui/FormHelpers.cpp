#include "shell/ui/FormHelpers.h"

#include <string>

#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Log.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/ModuleTabHost.h"

namespace norvak::ui {

void initTabHostFields(ModuleTabHost& host) {
    host.showResult_ = false;
    host.compareMode_ = false;
    host.result_ = ModuleTabHost::Request::object();
}

int readSunTimeRadioVal(const AppPreferences& prefs) {
    // A stored value is outside input: only the two meanings the switch has are taken.
    const auto v = prefs.prefsGetInt(settings::sunTimeRadioVal.key);
    return v && *v == 1 ? 1 : 0;
}

void logRadioChange(std::string_view value) { debugLog(std::string("change:").append(value)); }

bool popCurrentRoute(AppContext& ctx) {
    AppRouter* router = ctx.router();
    return router && router->pop();
}

}  // namespace norvak::ui
