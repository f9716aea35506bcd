#include "shell/ui/PopupPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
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

void popupMenuBelow(QMenu* menu, QWidget* anchor) {
    if (!menu || !anchor) return;
    menu->ensurePolished();
    const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QRect place = placeBeside(at, menu->sizeHint(), windowBounds(anchor));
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
        const QRect bounds = windowBounds(window_);
        const QRect shown = menu->geometry();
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
