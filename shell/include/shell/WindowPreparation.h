#pragma once
// Getting the main window ready at start: normal state, 1280 × 768 and no smaller, centred on the
// display under the mouse pointer (where the platform lets the application place windows), shown.
#include <functional>
#include <optional>
#include <vector>

#include "platform/PlatformServices.h"

namespace norvak {

inline constexpr QSize mainWindowSize{1280, 768};
inline constexpr QSize mainWindowMinimumSize{1280, 768};

// Top-left corner that centres a window of `window` size on the visible area of the display holding
// `cursor` (else the primary display; the full area when a display reports no visible area).
// nullopt when there is no display at all.
std::optional<QPoint> centredPosition(QSize window, const std::vector<DisplayInfo>& displays,
                                      const std::optional<DisplayInfo>& primary, QPoint cursor);

// Starts the preparation and returns at once; `whenReady` runs when the window has been set up.
void prepareMainWindow(WindowControlService& window, ScreenGeometryService& screens, std::function<void()> whenReady);

// `showMainWindow`: restore when minimised, show activated, then focus.
void showMainWindow(WindowControlService& window);

}  // namespace norvak
