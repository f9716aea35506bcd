#include "calendarui/WheelView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace norvak {

WheelView::WheelView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void WheelView::setRows(const QStringList& rows) {
    rows_ = rows;
    int row = std::clamp(current_, 0, std::max(0, rowCount() - 1));
    current_ = row;
    if (!dragging_) position_ = row;
    update();
}

void WheelView::setCurrentRow(int row) {
    current_ = std::clamp(row, 0, std::max(0, rowCount() - 1));
    position_ = current_;
    update();
}

void WheelView::setRowHeight(int px) {
    rowHeight_ = std::max(8, px);
    updateGeometry();
    update();
}

QSize WheelView::sizeHint() const { return QSize(80, rowHeight_ * 5); }

void WheelView::moveTo(double position) {
    double last = std::max(0, rowCount() - 1);
    position_ = std::clamp(position, 0.0, last);
    int row = int(std::lround(position_));
    if (row != current_ && rowCount() > 0) {
        current_ = row;
        emit currentRowChanged(row);
    }
    update();
}

void WheelView::settle() {
    position_ = current_;
    update();
    emit settled(current_);
}

void WheelView::turnTo(int row) {
    row = std::clamp(row, 0, std::max(0, rowCount() - 1));
    int step = row > current_ ? 1 : -1;
    while (current_ != row) moveTo(current_ + step);
    settle();
}

void WheelView::turnBy(int rows) { turnTo(current_ + rows); }

void WheelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double h = height(), w = width();
    const double centreY = h / 2.0;
    const double rh = rowHeight_;
    p.setPen(QPen(lineColor_, 1));
    p.drawLine(QPointF(0, centreY - rh / 2), QPointF(w, centreY - rh / 2));
    p.drawLine(QPointF(0, centreY + rh / 2), QPointF(w, centreY + rh / 2));
    if (rows_.isEmpty()) return;
    int span = int(std::ceil(h / rh / 2.0)) + 1;
    int first = std::max(0, int(std::floor(position_)) - span);
    int last = std::min(rowCount() - 1, int(std::ceil(position_)) + span);
    for (int i = first; i <= last; ++i) {
        double offset = (i - position_) * rh;  // from the centre line
        double distance = std::abs(offset) / (h / 2.0);
        if (distance > 1.05) continue;
        double size = sizeOfRow_ ? sizeOfRow_(rows_[i]) : textPx_;
        bool centre = std::abs(i - position_) < 0.5;
        if (centre) size *= magnification_;
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround(size))));
        if (centre) f.setWeight(QFont::Medium);
        p.setFont(f);
        // Rows fade out before the edge instead of being cut by it.
        double room = (h / 2.0 - std::abs(offset)) / (rh / 2.0);
        if (room <= 0) continue;
        QColor c = textColor_;
        c.setAlphaF(std::clamp(1.0 - 0.75 * std::min(distance, 1.0), 0.15, 1.0) * (centre ? 1.0 : 0.8) *
                    std::clamp(room, 0.0, 1.0));
        p.setPen(c);
        // Rows away from the centre are squeezed a little, as on a drum.
        double squeeze = std::cos(std::min(distance, 1.0) * 0.9);
        p.save();
        p.translate(w / 2.0, centreY + offset * (0.85 + 0.15 * squeeze));
        p.scale(1.0, 0.6 + 0.4 * squeeze);
        p.drawText(QRectF(-w / 2.0, -rh / 2.0, w, rh), Qt::AlignCenter, rows_[i]);
        p.restore();
    }
}

void WheelView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragStartY_ = e->position().y();
    dragStartPos_ = position_;
}

void WheelView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    moveTo(dragStartPos_ - (e->position().y() - dragStartY_) / rowHeight_);
}

void WheelView::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_) return;
    dragging_ = false;
    double moved = std::abs(e->position().y() - dragStartY_);
    if (moved < 3) {
        // A tap on a row above or below the centre turns the wheel to it.
        int rows = int(std::lround((e->position().y() - height() / 2.0) / rowHeight_));
        if (rows != 0) {
            turnBy(rows);
            return;
        }
    }
    settle();
}

void WheelView::wheelEvent(QWheelEvent* e) {
    wheelAccum_ += e->angleDelta().y();
    int steps = wheelAccum_ / 120;
    if (steps == 0) return;
    wheelAccum_ -= steps * 120;
    turnBy(-steps);
    e->accept();
}

void WheelView::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up: turnBy(-1); break;
    case Qt::Key_Down: turnBy(1); break;
    case Qt::Key_PageUp: turnBy(-5); break;
    case Qt::Key_PageDown: turnBy(5); break;
    case Qt::Key_Home: turnTo(0); break;
    case Qt::Key_End: turnTo(rowCount() - 1); break;
    default: QWidget::keyPressEvent(e);
    }
}

}  // namespace norvak
