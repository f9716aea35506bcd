/*
 * Presents a GanZhiSheetModel as a row of wheels in a sheet and hands the chosen numbers to a
 * callback on confirm. A turned wheel is reported to the model through turn(), which may replace
 * the rows of another wheel, and redraw() then copies the model's state back to the wheels. The
 * model owns the selection and the wheels just display it. The derived sheets pick a kind, pack
 * their start values in the order that kind reads, and unpack the result in the same order.
 */
#include "calendarui/GanZhiPickerSheet.h"

#include "calendarui/WheelView.h"
#include "shell/ui/UiKit.h"

namespace norvak {

GanZhiPickerSheet::GanZhiPickerSheet(AppContext& ctx, cal::GanZhiSheetKind kind, std::vector<int> start,
                                     std::function<void(const std::vector<int>&)> onConfirm, QWidget* parent)
    : WheelSheetFrame(ctx, ui::sizeFactor(ctx), parent), model_(kind, std::move(start)) {
    setObjectName(QStringLiteral("GanZhiPickerSheet"));
    for (int i = 0; i < model_.wheelCount(); ++i) {
        WheelView* w = addWheel(32, 16);
        w->setObjectName(QStringLiteral("wheel%1").arg(i));
        wheels_.push_back(w);
        // The index is captured by value because the handler runs after the loop has ended.
        // redraw() has to follow turn(), since turning a stem wheel can replace the branch rows
        // beside it.
        connect(w, &WheelView::currentRowChanged, this, [this, i](int row) {
            model_.turn(i, row);
            redraw();
        });
    }
    redraw();
    // The result is read at confirm time, not when the sheet is built, so the callback receives
    // the rows as they stand then.
    setOnConfirm([this, onConfirm = std::move(onConfirm)] {
        if (onConfirm) onConfirm(model_.result());
    });
}

// Sends just the differences. It runs from inside a wheel's own change signal, so a wheel that
// already matches the model is left alone. Rows go before the current row, because the row number
// refers to the new list.
void GanZhiPickerSheet::redraw() {
    for (int i = 0; i < model_.wheelCount(); ++i) {
        QStringList rows;
        for (const auto& r : model_.wheelRows(i)) rows << QString::fromStdString(r);
        if (rows != wheels_[size_t(i)]->rows()) wheels_[size_t(i)]->setRows(rows);
        if (wheels_[size_t(i)]->currentRow() != model_.row(i)) wheels_[size_t(i)]->setCurrentRow(model_.row(i));
    }
}

using K = cal::GanZhiSheetKind;

StemBranchSheet::StemBranchSheet(AppContext& ctx, int stem, int branch, std::function<void(int, int)> onConfirm)
    : GanZhiPickerSheet(ctx, K::StemBranch, {stem, branch}, [f = std::move(onConfirm)](const std::vector<int>& v) {
          if (f) f(v[0], v[1]);
      }) {}

BirthYearSheet::BirthYearSheet(AppContext& ctx, int genderRow, int yearRow, std::function<void(int, int)> onConfirm)
    : GanZhiPickerSheet(ctx, K::BirthYear, {genderRow, yearRow}, [f = std::move(onConfirm)](const std::vector<int>& v) {
          if (f) f(v[0], v[1]);
      }) {}

JuSheet::JuSheet(AppContext& ctx, int row, std::function<void(int)> onConfirm)
    : GanZhiPickerSheet(ctx, K::Ju, {row}, [f = std::move(onConfirm)](const std::vector<int>& v) {
          if (f) f(v[0]);
      }) {}

BranchSheet::BranchSheet(AppContext& ctx, int branch, std::function<void(int)> onConfirm)
    : GanZhiPickerSheet(ctx, K::Branch, {branch}, [f = std::move(onConfirm)](const std::vector<int>& v) {
          if (f) f(v[0]);
      }) {}

// For FivePillar the model's result() returns five numbers, so v[0] to v[4] exist. The fourth is a
// branch index from 0 to 11, not a wheel row.
FivePillarSheet::FivePillarSheet(AppContext& ctx, int yearBranch, int monthBranch, int dayStem, int dayBranch,
                                 int hourBranch, std::function<void(int, int, int, int, int)> onConfirm)
    : GanZhiPickerSheet(ctx, K::FivePillar, {yearBranch, monthBranch, dayStem, dayBranch, hourBranch},
                        [f = std::move(onConfirm)](const std::vector<int>& v) {
                            if (f) f(v[0], v[1], v[2], v[3], v[4]);
                        }) {}

NianMingSheet::NianMingSheet(AppContext& ctx, int stemRow, int branch, int genderRow,
                             std::function<void(int, int, int)> onConfirm)
    : GanZhiPickerSheet(ctx, K::NianMing, {stemRow, branch, genderRow}, [f = std::move(onConfirm)](const std::vector<int>& v) {
          if (f) f(v[0], v[1], v[2]);
      }) {}

BenMingSheet::BenMingSheet(AppContext& ctx, int genderRow, int benMingRow, std::function<void(int, int)> onConfirm)
    : GanZhiPickerSheet(ctx, K::BenMing, {genderRow, benMingRow}, [f = std::move(onConfirm)](const std::vector<int>& v) {
          if (f) f(v[0], v[1]);
      }) {}

void showGanZhiSheet(QWidget* page, GanZhiPickerSheet* sheet) { showWheelSheet(page, sheet); }

}  // namespace norvak
