#pragma once
// The frame of the region and stem-branch sheets: a bar 44 high with "取消" at the left and "确定" at the
// right, a wheel area 216 high (at most 640 wide, centred), then 10 of space; 270 in all. It is the
// content of a `ui::BottomSheet`; "取消" closes without a call, "确定" runs the confirm action once, then
// closes.
#include <functional>

#include <QWidget>

class QHBoxLayout;

namespace norvak {

class AppContext;
class WheelView;

class WheelSheetFrame : public QWidget {
    Q_OBJECT
public:
    WheelSheetFrame(AppContext& ctx, double scale, QWidget* parent = nullptr);

    QWidget* wheelArea() const { return area_; }
    QHBoxLayout* wheelRow() const { return row_; }
    // A wheel styled for the sheet (rows `rowHeight` high, text `textPx`), added to the wheel row.
    WheelView* addWheel(int rowHeight, double textPx);
    int sheetHeight() const { return int(270 * scale_ + 0.5); }
    double scale() const { return scale_; }

    void setOnConfirm(std::function<void()> f) { onConfirm_ = std::move(f); }
    void cancel();
    void confirm();

signals:
    void finished();  // asks the hosting sheet to close

private:
    AppContext& ctx_;
    double scale_;
    QWidget* area_;
    QHBoxLayout* row_;
    std::function<void()> onConfirm_;
    bool done_ = false;
};

// Shows `frame` in a bottom sheet over `page`'s window; the sheet closes when the frame finishes.
void showWheelSheet(QWidget* page, WheelSheetFrame* frame);

}  // namespace norvak
