#pragma once
// Small operations that the casting forms of several methods share: the tab host's field set-up, the
// true-solar-time switch as stored, the date picker's change logger and the back action of a page.
#include <string_view>

namespace norvak {
class AppContext;
class AppPreferences;
}  // namespace norvak

namespace norvak::ui {

class ModuleTabHost;

// `initTabHostFields`: the state of a tab host that has not shown anything yet: the form shown, the
// regular mode, no request. The stored service mode is read afterwards, when the host starts.
void initTabHostFields(ModuleTabHost& host);

// `readSunTimeRadioVal`: the stored "sunTimeRadioVal" (0 clock time, 1 true solar time); absent or any
// other stored value reads as 0.
int readSunTimeRadioVal(const AppPreferences& prefs);

// `logRadioChange`: the debug line "change:" and the value.
void logRadioChange(std::string_view value);

// `popCurrentRoute`: closes the page on top of the navigator (the first page is never closed); false
// when nothing was closed.
bool popCurrentRoute(AppContext& ctx);

}  // namespace norvak::ui
