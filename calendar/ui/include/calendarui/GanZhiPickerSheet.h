#pragma once
// The seven stem-branch wheel sheets through which forms give pillars, 年命, 本命, branches and the ju by
// hand. Each is the content of a bottom sheet; "确定" hands the member's values to its callback once,
// "取消" closes without a call.
//
// A form opens one with, e.g.
//     showGanZhiSheet(this, new StemBranchSheet(ctx, stem, branch, [this](int stem, int branch) { ... }));
//     showGanZhiSheet(this, new NianMingSheet(ctx, stemRow, branch, gender, [this](int s, int b, int g) { ... }));
#include <functional>
#include <vector>

#include "calendarui/GanZhiSheetModel.h"
#include "calendarui/WheelSheet.h"

namespace norvak {

class GanZhiPickerSheet : public WheelSheetFrame {
    Q_OBJECT
public:
    GanZhiPickerSheet(AppContext& ctx, cal::GanZhiSheetKind kind, std::vector<int> start,
                      std::function<void(const std::vector<int>&)> onConfirm, QWidget* parent = nullptr);
    const cal::GanZhiSheetModel& model() const { return model_; }
    WheelView* wheel(int index) const { return wheels_[size_t(index)]; }
    int wheelCount() const { return int(wheels_.size()); }

private:
    void redraw();
    cal::GanZhiSheetModel model_;
    std::vector<WheelView*> wheels_;
};

// (stem 0-9, branch 0-11): the stem's parity decides the six branches shown.
class StemBranchSheet : public GanZhiPickerSheet {
public:
    StemBranchSheet(AppContext& ctx, int stem, int branch, std::function<void(int stem, int branch)> onConfirm);
};
// (gender row 0-1: 男命/女命, year row 0-199: 1901 + row).
class BirthYearSheet : public GanZhiPickerSheet {
public:
    BirthYearSheet(AppContext& ctx, int genderRow, int yearRow, std::function<void(int genderRow, int yearRow)> onConfirm);
};
// (row 0-18; cal::juOfRow turns it into the ju 0, 1..9, -1..-9).
class JuSheet : public GanZhiPickerSheet {
public:
    JuSheet(AppContext& ctx, int row, std::function<void(int row)> onConfirm);
};
// (branch 0-11).
class BranchSheet : public GanZhiPickerSheet {
public:
    BranchSheet(AppContext& ctx, int branch, std::function<void(int branch)> onConfirm);
};
// (year branch, month branch, day stem, day branch 0-11, hour branch).
class FivePillarSheet : public GanZhiPickerSheet {
public:
    FivePillarSheet(AppContext& ctx, int yearBranch, int monthBranch, int dayStem, int dayBranch, int hourBranch,
                    std::function<void(int yearBranch, int monthBranch, int dayStem, int dayBranch, int hourBranch)> onConfirm);
};
// (stem row 0-10, branch 0-12, gender row 0-2); row 0 of each means "not set", stem row n is the n-th
// stem from 甲 = 1, branch n the n-th branch from 子 = 1, gender 1 男命 and 2 女命.
class NianMingSheet : public GanZhiPickerSheet {
public:
    NianMingSheet(AppContext& ctx, int stemRow, int branch, int genderRow,
                  std::function<void(int stemRow, int branch, int genderRow)> onConfirm);
};
// (gender row 0-2, 本命 row 0-12); row 0 means "not set".
class BenMingSheet : public GanZhiPickerSheet {
public:
    BenMingSheet(AppContext& ctx, int genderRow, int benMingRow, std::function<void(int genderRow, int benMingRow)> onConfirm);
};

// Shows a sheet over `page`'s window (it deletes itself when closed).
void showGanZhiSheet(QWidget* page, GanZhiPickerSheet* sheet);

}  // namespace norvak
