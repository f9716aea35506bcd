#pragma once
// The entry point of the App library, called once by the runner after it created the application loop
// and its main window.
#include "platform/PlatformServices.h"

class QWidget;

#if defined(NORVAK_APP_LIBRARY)
#define NORVAK_APP_EXPORT __attribute__((visibility("default")))
#else
#define NORVAK_APP_EXPORT
#endif

namespace norvak {

// Prepares the window through `services.windowControl` (size, minimum size, centring, showing), loads
// the preferences, and starts the root view inside `hostView`. Returns at once; the rest runs on the
// event loop. The services are borrowed: they must outlive `hostView`.
NORVAK_APP_EXPORT void appMain(const PlatformServices& services, QWidget* hostView);

}  // namespace norvak
