#pragma once
// The chart body of the Da Liu Ren page: the heaven-and-earth square with its generals and hidden stems,
// the four lessons and the three transmissions, as one grid of one-character cells. A pure view of the
// lesson it is given: no state, no controls.
#include <QWidget>
#include "liuren/lesson.h"

namespace norvak {
class AppContext;
struct AppTheme;
}  // namespace norvak

namespace norvak::liurenui {

class LiuRenChartBody : public QWidget {
    Q_OBJECT
public:
    LiuRenChartBody(AppContext& ctx, const AppTheme& theme, const liuren::LiuRenLesson& lesson,
                    QWidget* parent = nullptr);
    void setLesson(const AppTheme& theme, const liuren::LiuRenLesson& lesson);

    // One drawn cell, for the tests: its text, colour, weight and top inset.
    struct Cell {
        QString text;
        QColor color;
        bool bold = false;
        int topInset = 0;
    };
    // Block 0 the square (8 × 8), 1 the four lessons (8 × 4), 2 the transmissions (8 × 5); row and column from 0.
    Cell cell(int block, int row, int column) const;
    int cellSize() const { return cell_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    AppContext& ctx_;
    const AppTheme* theme_;
    liuren::LiuRenLesson lesson_;
    std::vector<std::vector<Cell>> blocks_[3];
    int cell_ = 32;
    int gap_ = 36;
    int fontPx_ = 22;
};

}  // namespace norvak::liurenui
