#pragma once
// Ending the application from a screen (a new module arrangement or service mode is read only at start,
// so those screens end the application for the user): the preferences are persisted first, then the
// application loop is asked to end with the given status, and the runner returns it as the process's
// exit status. Tests put their own handler in place of that last step.
#include <functional>

namespace norvak {

class AppContext;

using QuitHandler = std::function<void(int status)>;

// Replaces how the application ends once the preferences are persisted (the default asks the
// application loop to return `status`). An empty handler restores the default.
void setQuitHandler(AppContext& ctx, QuitHandler handler);

// Persists the pending preference writes, then ends the application with `status`.
void quitApplication(AppContext& ctx, int status = 0);

}  // namespace norvak
