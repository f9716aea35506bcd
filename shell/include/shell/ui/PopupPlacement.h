#pragma once
// Where menus, sheets and dialogs open: wholly on the screen, and wholly inside the application window
// where they fit there. The window may be smaller than the screen (1280×768 on a larger desktop), and a
// menu that the toolkit places by the screen alone hangs below the window's bottom edge, where its
// entries can be neither seen nor clicked; the window may also reach past the screen's edge, and a menu
// kept inside the window alone then hangs off the screen. Every popup of the program is placed by these
// functions:
//   - a menu under a button: `popupMenuBelow` (below the button when it fits, above when it fits there,
//     otherwise shifted into the area);
//   - any other menu of the window (the text fields' own context menus): `keepMenusInsideWindow`, called
//     once for the main window, moves it into the area as it is shown;
//   - sheets and dialogs drawn in the window: `fitInside` the window, then into the part of it that the
//     screen shows (the overlays do this themselves).
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

namespace norvak::ui {

// `rect` moved into `bounds`, and cut to the size of `bounds` where it is larger.
QRect fitInside(QRect rect, const QRect& bounds);

// A popup of `size` opened at `anchor` (a button's rectangle, or an empty rectangle at a point), all in
// one coordinate system: its left edge on the anchor's, below the anchor when it fits there, above it
// when it fits there, otherwise on the side with more room; then moved into `bounds`.
QRect placeBeside(const QRect& anchor, QSize size, const QRect& bounds);

// The area of `w`'s window in global coordinates.
QRect windowBounds(const QWidget* w);

// Where a popup of `size` may go for a window at `window` on a screen whose free area is `screen` (all
// global): on each axis, the part of the window that the screen shows when the popup fits in it there,
// otherwise the screen's (a popup larger than the window still stays in sight).
QRect popupArea(const QRect& window, const QRect& screen, QSize size);

// `popupArea` for a popup of `w`'s window, on the screen at `near` (global), or the window's own.
QRect popupArea(const QWidget* w, QSize size, QPoint near);

// Opens `menu` beside `anchor` (below it unless there is no room) inside `anchor`'s window and the screen.
void popupMenuBelow(QMenu* menu, QWidget* anchor);

// From now on every menu shown for a widget of `window` opens inside its `popupArea`: one that would
// reach past an edge of the window or the screen is placed again from the point where it was aimed.
void keepMenusInsideWindow(QWidget* window);

}  // namespace norvak::ui
