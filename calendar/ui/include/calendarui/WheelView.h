#pragma once
// A wheel picker: a vertical list of texts at a fixed row height, the row under the centre line drawn
// larger between two lines, the others fading and leaning away. Turned by dragging, the mouse wheel or
// the arrow keys. While it turns, every change of the centre row is signalled (`currentRowChanged`);
// when it comes to rest, `settled` follows.
#include <functional>

#include <QColor>
#include <QStringList>
#include <QWidget>

namespace norvak {

class WheelView : public QWidget {
    Q_OBJECT
public:
    explicit WheelView(QWidget* parent = nullptr);

    void setRows(const QStringList& rows);  // keeps the current row, moved inside the new list
    const QStringList& rows() const { return rows_; }
    int rowCount() const { return int(rows_.size()); }
    int currentRow() const { return current_; }
    QString currentText() const { return rows_.value(current_); }
    // Places the wheel without signalling (the owner already knows).
    void setCurrentRow(int row);

    void setRowHeight(int px);
    int rowHeight() const { return rowHeight_; }
    // Text size in pixels of the ordinary rows; `sizeOfRow`, when set, chooses it per row instead.
    void setTextPixelSize(double px) { textPx_ = px; update(); }
    void setRowTextSize(std::function<double(const QString&)> sizeOfRow) { sizeOfRow_ = std::move(sizeOfRow); update(); }
    void setTextColor(const QColor& c) { textColor_ = c; update(); }
    void setLineColor(const QColor& c) { lineColor_ = c; update(); }
    void setMagnification(double m) { magnification_ = m; update(); }

    // Turns the wheel by `rows` as a user would (signals as the centre row passes each row, then rest).
    void turnBy(int rows);
    void turnTo(int row);

    QSize sizeHint() const override;

signals:
    void currentRowChanged(int row);
    void settled(int row);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void moveTo(double position);  // in rows, clamped; signals the centre row when it changes
    void settle();

    QStringList rows_;
    int current_ = 0;
    double position_ = 0;  // fractional row under the centre line while dragging
    int rowHeight_ = 36;
    double textPx_ = 16;
    double magnification_ = 1.15;
    std::function<double(const QString&)> sizeOfRow_;
    QColor textColor_{0x22, 0x22, 0x22};
    QColor lineColor_{0xE0, 0xE0, 0xE0};
    bool dragging_ = false;
    double dragStartY_ = 0, dragStartPos_ = 0;
    int wheelAccum_ = 0;
};

}  // namespace norvak
