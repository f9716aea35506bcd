/*
 * Shows up to three linked wheels for province, city and district, and offers them in a sheet with
 * a confirm action. A turned wheel sets its level in the RegionPickerModel, redraw() reloads the
 * city and district wheels, and report() sends the resulting record to the callback. The model
 * tracks all three levels even when a column is not shown, so the wheel pointers can be null and
 * are checked before use. In the sheet, reported records are held back until the user confirms.
 */
#include "calendarui/RegionPicker.h"

#include <QEvent>
#include <QHBoxLayout>

#include "calendarui/WheelSheet.h"
#include "calendarui/WheelView.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak {

namespace {
QStringList names(const std::vector<cal::RegionEntry>& list) {
    QStringList out;
    out.reserve(int(list.size()));
    for (const auto& e : list) out << QString::fromStdString(e.name);
    return out;
}
}  // namespace

RegionPicker::RegionPicker(const cal::PlaceRecord& initial, std::function<void(const cal::PlaceRecord&)> onChanged,
                           double scale, const QString& columns, QWidget* parent)
    : QWidget(parent), model_(cal::regionTable(), initial, columns.toStdString()), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("RegionPicker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The picker keeps its own text sizes whatever the user's text scaling.
    auto sizeOfRow = [scale](const QString& name) {
        return cal::RegionPickerModel::rowTextSize(name.toStdString()) * 1.2 * scale;
    };
    // Returns null for a column that was not asked for. Wheels join the layout in the order of the
    // calls below, so that order sets the order on screen.
    auto make = [&](const char* column) -> WheelView* {
        const auto& cs = model_.columns();
        if (std::find(cs.begin(), cs.end(), column) == cs.end()) return nullptr;
        auto* w = new WheelView(this);
        w->setObjectName(QString::fromLatin1(column));
        // Adding 0.5 rounds to the nearest pixel: a scale of 1.25 gives 37.5 and so a height of
        // 38.
        w->setRowHeight(int(30 * scale + 0.5));
        w->setRowTextSize(sizeOfRow);
        row->addWidget(w, 1);
        return w;
    };
    province_ = make("province");
    city_ = make("city");
    district_ = make("district");
    if (province_) {
        // The province list doesn't depend on another wheel, so it is filled once here and left
        // out of redraw(). Setting it before connecting keeps this first selection from being
        // reported as a change.
        province_->setRows(names(model_.provinces()));
        province_->setCurrentRow(model_.provinceIndex());
        connect(province_, &WheelView::currentRowChanged, this, [this](int r) {
            model_.setProvince(r);
            redraw();
            report();
        });
    }
    if (city_) {
        connect(city_, &WheelView::currentRowChanged, this, [this](int r) {
            model_.setCity(r);
            redraw();
            report();
        });
    }
    if (district_) {
        // No wheel depends on the district, so nothing has to be redrawn.
        connect(district_, &WheelView::currentRowChanged, this, [this](int r) {
            model_.setDistrict(r);
            report();
        });
    }
    redraw();
}

// Gives null for an unknown name as well as for a column this picker was built without, so callers
// must check.
WheelView* RegionPicker::wheel(const QString& column) const {
    if (column == QLatin1String("province")) return province_;
    if (column == QLatin1String("city")) return city_;
    if (column == QLatin1String("district")) return district_;
    return nullptr;
}

void RegionPicker::setTextColor(const QColor& c) {
    for (auto* w : {province_, city_, district_})
        if (w) w->setTextColor(c);
}

void RegionPicker::setLineColor(const QColor& c) {
    for (auto* w : {province_, city_, district_})
        if (w) w->setLineColor(c);
}

// Rows are set before the current row, which is an index into the new list. The model has to be up
// to date before this is called.
void RegionPicker::redraw() {
    if (city_) {
        city_->setRows(names(model_.cities()));
        city_->setCurrentRow(model_.cityIndex());
    }
    if (district_) {
        district_->setRows(names(model_.districts()));
        district_->setCurrentRow(model_.districtIndex());
    }
}

void RegionPicker::report() {
    if (onChanged_) onChanged_(model_.record());
}

// A font change reloads the city and district wheels from the model without reporting, as the
// choice itself is not being changed by the user. The event still goes on to QWidget.
void RegionPicker::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::ApplicationFontChange) {
        model_.refresh();
        redraw();
    }
    QWidget::changeEvent(e);
}

WheelSheetFrame* showRegionSheet(QWidget* page, AppContext& ctx, const cal::PlaceRecord& current,
                                 std::function<void(const cal::PlaceRecord&)> onConfirm) {
    double scale = ui::sizeFactor(ctx);
    auto* frame = new WheelSheetFrame(ctx, scale);
    // Shared by the picker's callback, which writes it, and the confirm handler, which reads it,
    // so it lives as long as either needs it. It starts as the current record, so confirming
    // without a reported change returns that record as it was.
    auto chosen = std::make_shared<cal::PlaceRecord>(current);
    auto* picker = new RegionPicker(current, [chosen](const cal::PlaceRecord& p) { *chosen = p; }, scale,
                                    QStringLiteral("province city district"), frame->wheelArea());
    picker->setTextColor(ui::themeTextColor(ctx.theme()));
    picker->setLineColor(ui::themeLineColor(ctx.theme()));
    frame->wheelRow()->addWidget(picker, 1);
    frame->setOnConfirm([chosen, onConfirm = std::move(onConfirm)] {
        if (onConfirm) onConfirm(*chosen);
    });
    showWheelSheet(page, frame);
    return frame;
}

}  // namespace norvak
