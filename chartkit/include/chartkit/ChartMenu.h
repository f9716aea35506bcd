#pragma once
// The menu of a chart page: a bottom sheet with, optionally, the row of time steps (two hours back, "恢复",
// two hours on) and then its entries ("日历", "复制", "分享" …), and the three-dot button that opens it.
//
//   chartkit::openChartMenu(this, ctx_, chartkit::ChartMenuSteps{[this] { back(); }, [this] { restore(); },
//                                                                [this] { forward(); }},
//                           {{"日历", "calendarEntry", [this] { ui::showCalendarSheet(this, ctx_); }},
//                            {"分享", "shareEntry", [this] { share(); }}});
//
// The steps keep the sheet open, so they can be repeated while the chart behind redraws; an entry closes
// the sheet first only when it says so.
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QString>

class QWidget;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class AppButton;
class BottomSheet;
}  // namespace norvak::ui

namespace norvak::chartkit {

// Buttons "shiftBack", "restoreTime", "shiftForward".
struct ChartMenuSteps {
    std::function<void()> back;
    std::function<void()> restore;
    std::function<void()> forward;
};

struct ChartMenuEntry {
    QString label;
    QString objectName;
    std::function<void()> run;
    bool closesMenu = false;
    // False for an entry that works without the page's chart (日历): the one a page that shows no chart
    // keeps (`ChartPageFrame::openMenu`).
    bool needsChart = true;
};

// Opens the menu over `page` and returns it (it deletes itself when closed).
ui::BottomSheet* openChartMenu(QWidget* page, AppContext& ctx, std::optional<ChartMenuSteps> steps,
                               const std::vector<ChartMenuEntry>& entries);

// The three-dot button of a title bar ("menuButton"), drawn in `colour`.
ui::AppButton* chartMenuButton(AppContext& ctx, const QColor& colour, std::function<void()> onPressed,
                               QWidget* parent = nullptr);

}  // namespace norvak::chartkit
