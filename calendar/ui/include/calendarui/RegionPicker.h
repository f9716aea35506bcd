#pragma once
// The place chooser behind true solar time: three linked wheels (province, city, district) over the
// built-in region table, reporting every change as a PlaceRecord.
//
// A form opens the region sheet with
//     showRegionSheet(this, ctx, BaseController::of(ctx).cityName(),
//                     [this, &ctx](const cal::PlaceRecord& place) {
//                         trueMoment_ = BaseController::of(ctx).applyPlace(place, formMoment_);
//                         redrawTimeRow();
//                     });
// `onConfirm` gets the last reported place (the initial one when no wheel moved) on "确定" only.
#include <functional>

#include <QWidget>

#include "calendarui/RegionTable.h"

namespace norvak {

class AppContext;
class WheelView;
class WheelSheetFrame;

class RegionPicker : public QWidget {
    Q_OBJECT
public:
    RegionPicker(const cal::PlaceRecord& initial, std::function<void(const cal::PlaceRecord&)> onChanged,
                 double scale = 1.0, const QString& columns = QStringLiteral("province city district"),
                 QWidget* parent = nullptr);

    const cal::RegionPickerModel& model() const { return model_; }
    // The wheel of "province", "city" or "district"; nullptr when that column is not shown.
    WheelView* wheel(const QString& column) const;
    void setTextColor(const QColor& c);
    void setLineColor(const QColor& c);

protected:
    void changeEvent(QEvent* e) override;

private:
    void redraw();
    void report();

    cal::RegionPickerModel model_;
    std::function<void(const cal::PlaceRecord&)> onChanged_;
    WheelView* province_ = nullptr;
    WheelView* city_ = nullptr;
    WheelView* district_ = nullptr;
};

// The region sheet. Returns its frame (tests press its buttons); the sheet deletes itself when closed.
WheelSheetFrame* showRegionSheet(QWidget* page, AppContext& ctx, const cal::PlaceRecord& current,
                                 std::function<void(const cal::PlaceRecord&)> onConfirm);

}  // namespace norvak
