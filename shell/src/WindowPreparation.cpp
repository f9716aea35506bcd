#include "shell/WindowPreparation.h"

namespace norvak {

std::optional<QPoint> centredPosition(QSize window, const std::vector<DisplayInfo>& displays,
                                      const std::optional<DisplayInfo>& primary, QPoint cursor) {
    std::optional<DisplayInfo> target;
    for (const DisplayInfo& d : displays) {
        if (d.frame.contains(cursor)) {
            target = d;
            break;
        }
    }
    if (!target) target = primary;
    if (!target && !displays.empty()) target = displays.front();
    if (!target) return std::nullopt;
    QRect area = target->visibleFrame.isEmpty() ? target->frame : target->visibleFrame;
    return QPoint(area.left() + (area.width() - window.width()) / 2,
                  area.top() + (area.height() - window.height()) / 2);
}

void prepareMainWindow(WindowControlService& window, ScreenGeometryService& screens, std::function<void()> whenReady) {
    window.waitUntilReadyToShow([&window, &screens, whenReady = std::move(whenReady)] {
        if (window.isFullScreen()) window.leaveFullScreen();
        if (window.isMaximized()) window.unmaximize();
        if (window.isMinimized()) window.restore();
        window.setSize(mainWindowSize);
        if (window.canSetPosition()) {
            if (auto pos = centredPosition(mainWindowSize, screens.displays(), screens.primaryDisplay(),
                                           screens.cursorPosition()))
                window.setPosition(*pos);
        }
        window.setMinimumSize(mainWindowMinimumSize);
        if (whenReady) whenReady();
    });
}

void showMainWindow(WindowControlService& window) {
    if (window.isMinimized()) window.restore();
    window.show();
    window.focus();
}

}  // namespace norvak
