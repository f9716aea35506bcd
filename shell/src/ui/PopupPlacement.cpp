#include "shell/ui/PopupPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace norvak::ui {

QRect fitInside(QRect rect, const QRect& bounds) {
    if (!bounds.isValid()) return rect;
    rect.setSize(rect.size().boundedTo(bounds.size()));
    if (rect.right() > bounds.right()) rect.moveRight(bounds.right());
    if (rect.bottom() > bounds.bottom()) rect.moveBottom(bounds.bottom());
    if (rect.left() < bounds.left()) rect.moveLeft(bounds.left());
    if (rect.top() < bounds.top()) rect.moveTop(bounds.top());
    return rect;
}

QRect placeBeside(const QRect& anchor, QSize size, const QRect& bounds) {
    // An empty anchor is a point: its "bottom" is the line above it, so below and above both start there.
    const int belowTop = anchor.top() + std::max(anchor.height(), 0);
    const int roomBelow = bounds.bottom() + 1 - belowTop;
    const int roomAbove = anchor.top() - bounds.top();
    int top = belowTop;
    if (size.height() > roomBelow && (size.height() <= roomAbove || roomAbove > roomBelow))
        top = anchor.top() - size.height();
    return fitInside(QRect(QPoint(anchor.left(), top), size), bounds);
}

QRect windowBounds(const QWidget* w) {
    if (!w) return {};
    const QWidget* top = w->window();
    return {top->mapToGlobal(QPoint(0, 0)), top->size()};
}

QRect popupArea(const QRect& window, const QRect& screen, QSize size) {
    if (!screen.isValid()) return window;
    const QRect shown = window.intersected(screen);
    if (shown.isEmpty()) return screen;
    // Each axis on its own: a menu too wide for the part in sight still keeps to its rows of it.
    const QRect& across = size.width() <= shown.width() ? shown : screen;
    const QRect& down = size.height() <= shown.height() ? shown : screen;
    return {QPoint(across.left(), down.top()), QPoint(across.right(), down.bottom())};
}

QRect popupArea(const QWidget* w, QSize size, QPoint near) {
    if (!w) return {};
    QScreen* screen = QGuiApplication::screenAt(near);
    if (!screen) screen = w->window()->screen();
    return popupArea(windowBounds(w), screen ? screen->availableGeometry() : QRect(), size);
}

void popupMenuBelow(QMenu* menu, QWidget* anchor) {
    if (!menu || !anchor) return;
    menu->ensurePolished();
    const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QSize size = menu->sizeHint();
    const QRect place = placeBeside(at, size, popupArea(anchor, size, at.center()));
    menu->popup(place.topLeft());
}

namespace {

class MenuKeeper : public QObject {
public:
    explicit MenuKeeper(QWidget* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show || !o->isWidgetType() || !window_) return false;
        auto* menu = qobject_cast<QMenu*>(o);
        if (!menu || !menu->isWindow() || !menu->parentWidget() || menu->parentWidget()->window() != window_)
            return false;
        // Sent before the menu is mapped: a move here is where it first appears.
        const QRect shown = menu->geometry();
        const QRect bounds = popupArea(window_, shown.size(), shown.topLeft());
        if (!bounds.contains(shown)) menu->setGeometry(placeBeside(QRect(shown.topLeft(), QSize(0, 0)), shown.size(), bounds));
        return false;
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace

void keepMenusInsideWindow(QWidget* window) {
    if (!window || !qApp) return;
    window = window->window();
    for (QObject* o : window->children())
        if (dynamic_cast<MenuKeeper*>(o)) return;  // already kept
    qApp->installEventFilter(new MenuKeeper(window));
}

}  // namespace norvak::ui
