#pragma once
// Scrollable views of the application can be dragged with the mouse as well as with touch and stylus
// (lists move under a pressed mouse button like under a finger). Call once per scroll area.
#include <QAbstractScrollArea>
#include <QScroller>

namespace norvak {

inline void enableDragScrolling(QAbstractScrollArea* area) {
    if (!area) return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
}

}  // namespace norvak
