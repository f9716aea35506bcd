#include "chartkit/PanelVeil.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace norvak::chartkit {

PanelVeil::PanelVeil(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    parent->installEventFilter(this);
}

void PanelVeil::setLocked(bool locked) {
    if (locked != locked_) {
        if (locked)
            keepKeyboardOut();
        else
            letKeyboardIn();
    }
    locked_ = locked;
    setVisible(locked);
    if (locked) {
        setGeometry(parentWidget()->rect());
        raise();
    }
}

void PanelVeil::keepKeyboardOut() {
    // Covering the controls is not enough for the keyboard: Tab from a field elsewhere on the page would
    // walk on into them and the keys typed next would change the next cast. So they leave the tab chain
    // while covered, and whatever reaches them anyway (code focusing one) is dropped.
    QWidget* panel = parentWidget();
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (w == this) continue;
        covered_.append({w, w->focusPolicy()});
        w->setFocusPolicy(Qt::NoFocus);
        w->installEventFilter(this);
    }
    QWidget* focused = panel->window()->focusWidget();
    if (focused && panel->isAncestorOf(focused)) focused->clearFocus();
}

void PanelVeil::letKeyboardIn() {
    for (const Covered& c : std::as_const(covered_)) {
        if (!c.widget) continue;
        c.widget->removeEventFilter(this);
        c.widget->setFocusPolicy(c.policy);
    }
    covered_.clear();
}

void PanelVeil::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor grey(0x9E, 0x9E, 0x9E);
    grey.setAlphaF(0.3);
    p.fillRect(rect(), grey);
}

void PanelVeil::mousePressEvent(QMouseEvent* e) { e->accept(); }
void PanelVeil::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

bool PanelVeil::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget()) {
        if (e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(o, e);
    }
    if (locked_) {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            // Tab and Escape still do their work (lead the focus away, close what is open).
            const int key = static_cast<QKeyEvent*>(e)->key();
            return key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Escape;
        }
        if (e->type() == QEvent::InputMethod) return true;
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace norvak::chartkit
