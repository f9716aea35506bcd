#pragma once
// Scrollable views of the application can be dragged with the mouse as well as with touch and stylus
// (lists move under a pressed mouse button like under a finger). Call once per scroll area.
#include <QAbstractScrollArea>
#include <QScroller>

namespace norvak {

inline void enableDragScrolling(QAbstractScrollArea* area) {
    if (!area) return;
    // One scroll gesture per object: a second grab would replace this one. Touch and stylus input that
    // no widget takes is delivered as mouse input, so the mouse gesture serves them too.
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
}

}  // namespace norvak
