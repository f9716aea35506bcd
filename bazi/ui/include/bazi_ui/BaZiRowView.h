#pragma once
// The painted rows of the Ba Zi result page. One widget draws a whole row (its label and every cell) from
// a `RowModel`, so a table of nine columns and ten-entry selectors costs a few widgets, not hundreds; taps
// are found by position and reported by cell index.
#include <functional>
#include <vector>

#include <QFont>
#include <QStaticText>
#include <QWidget>

#include "bazi_ui/BaZiRows.h"

namespace norvak {
class AppContext;
}

namespace norvak::baziui {

// A cell's lines laid out once when the model is set, so a repaint only draws.
struct PreparedRun {
    QStaticText text;
    QFont font;
    QColor color;
    double width = 0, ascent = 0;
};
struct PreparedLine {
    std::vector<PreparedRun> runs;
    double ascent = 0, height = 0, width = 0;
};
struct PreparedCell {
    std::vector<PreparedLine> lines;
    double height = 0;
};

class BaZiRowView : public QWidget {
    Q_OBJECT
public:
    explicit BaZiRowView(AppContext& ctx, QWidget* parent = nullptr);

    void setModel(RowModel model);
    const RowModel& model() const { return m_; }
    void setOnCellTap(std::function<void(int)> f) { onCell_ = std::move(f); }
    void setOnLabelTap(std::function<void()> f) { onLabel_ = std::move(f); }

    int labelWidth() const;
    QRect labelRect() const;
    QRect cellRect(int i) const;
    // A tap as the user makes it: a cell that takes no taps (a filler) does nothing.
    void tapCell(int i);
    void tapLabel();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int hitCell(QPoint p) const;
    int contentHeight() const;

    AppContext& ctx_;
    RowModel m_;
    PreparedCell label_;
    std::vector<PreparedCell> cells_;
    std::function<void(int)> onCell_;
    std::function<void()> onLabel_;
    int pressedCell_ = -2;  // -1 the label, -2 nothing
};

// The 流年 grid: a column of years under each luck period, thin lines between the columns.
class BaZiYearGridView : public QWidget {
    Q_OBJECT
public:
    explicit BaZiYearGridView(AppContext& ctx, QWidget* parent = nullptr);

    void setModel(GridModel model);
    const GridModel& model() const { return m_; }
    // (year j, column i)
    void setOnCellTap(std::function<void(int, int)> f) { onCell_ = std::move(f); }
    void setOnLabelTap(std::function<void()> f) { onLabel_ = std::move(f); }

    QRect cellRect(int j, int i) const;
    QRect labelRect() const;
    void tapCell(int j, int i);
    void tapLabel();
    int rowCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int cellHeight() const;

    AppContext& ctx_;
    GridModel m_;
    PreparedCell label_;
    std::vector<std::vector<PreparedCell>> cells_;
    std::function<void(int, int)> onCell_;
    std::function<void()> onLabel_;
};

}  // namespace norvak::baziui
