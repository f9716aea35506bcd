#pragma once
// The Mei Hua casting form of the module page: six tabs (时间 / 时分 / 两数 / 三数 / 自选 / 随机). 时间 casts
// on the clock moment or its true-solar moment at the stored place; the other tabs always on the clock
// moment; 时分 by hour and minute; 两数 and 三数 by reported numbers, with the hour added on demand; 自选 by
// six lines picked by hand; 随机 by chance at the press. "排盘" hands the request (the JSON form of
// `meiHuaCastRequestJson`) to the tab host, which opens the chart page on its route or shows it in place.
// The 时间 and 真时 rows are the shared ones of chartkit; the place and its corrections are the app's.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "chartkit/CastFormRows.h"
#include "chartkit/ChartTime.h"
#include "chartkit/TabbedForm.h"
#include "meihua/numbers.h"
#include "records/json_read.h"
#include "shell/AppContext.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace norvak::ui {
class RadioRow;
}
namespace norvak::liuyaoui {
class LineToggleRow;
}

namespace norvak::meihuaui {

// The panel's selected tab, which outlives one panel.
class MeiHuaTabState : public chartkit::FormTabState {
    Q_OBJECT
public:
    static MeiHuaTabState& of(AppContext& ctx) { return ctx.findOrPut<MeiHuaTabState>(); }
};

inline constexpr int kTabTime = 0, kTabHourMinute = 1, kTabTwoNumbers = 2, kTabThreeNumbers = 3, kTabSelfSelect = 4,
                     kTabRandom = 5;

// The clock moment, true-solar moment and time source (CastTimeFields), with the form's own fields.
struct MeiHuaInputFields : chartkit::CastTimeFields {
    int tabIndex = 0;
    int hourMinuteMethod = 0;   // "shiFenMethodRadioVal": 0 方法一, 1 方法二
    int threeNumberMethod = 0;  // "threeNumMethodRadioVal"
    bool addHour = false;       // 加时辰, one flag for 两数 and 三数; not stored
    std::string number1, number2, number3;  // 数字一 and 数字二 are the same on 两数 and 三数
    std::array<int, 6> lines{1, 1, 1, 1, 1, 1};  // 自选, top line first, 1 yang
    std::array<int, 6> movingFlags{};            // 自选, top line first, 1 moving
    std::string lineCaption = "乾为天 之 乾为天";
};

class MeiHuaInputPanel : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(const records::Json& request)>;
    MeiHuaInputPanel(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now = chartkit::chinaNow,
                     QWidget* parent = nullptr);
    ~MeiHuaInputPanel() override;

    const MeiHuaInputFields& fields() const { return f_; }
    // The random tab's source (a generator seeded by the system unless replaced).
    void setDrawSource(meihua::UniformDraw draw) { draw_ = std::move(draw); }

    // A tab's "排盘" (no sign-in needed): the request to the callback, or the toast of a missing number.
    void submitMeiHuaInput(int handlerMode);
    // "重置" of the shown tab: the date to now; on 两数 and 三数 also the numbers, on 自选 also the lines.
    void resetMeiHuaInput();

    // Handlers of the controls.
    void selectTab(int tab) { tabs_->select(tab); }
    chartkit::CastTimeRows* timeRows() const { return time_; }
    void setHourMinuteMethod(int value);
    void setThreeNumberMethod(int value);
    void setAddHour(bool value);
    // `which` 1 … 3; only digits are kept, ten at most (as the fields accept them).
    void setNumber(int which, const QString& text);
    void toggleLine(int line);    // 0 上爻 … 5 初爻
    void toggleMoving(int line);

    // What the screen shows, for tests and screenshots.
    QStackedWidget* pages() const { return tabs_->pages(); }
    QString rowText(const QString& label) const;  // the content of the row of `label` on the shown tab
    QLineEdit* numberField(int tab, int which) const;
    liuyaoui::LineToggleRow* lineRow(int line) const;
    QString lineCaptionText() const;

private:
    struct PageWidgets;
    QWidget* buildPage(int tab);
    void refresh();

    AppContext& ctx_;
    Submit onSubmit_;
    std::function<cal::DateTime()> now_;
    meihua::UniformDraw draw_;
    MeiHuaInputFields f_;
    chartkit::CastTimeRows* time_ = nullptr;
    chartkit::TabbedForm* tabs_ = nullptr;
    std::vector<PageWidgets> pageWidgets_;
};

}  // namespace norvak::meihuaui
