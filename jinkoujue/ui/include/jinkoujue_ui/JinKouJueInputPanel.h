#pragma once
// The Jin Kou Jue casting form of the module page: three tabs (时间 / 干支 / 报数) over the shared rows of
// the month general, the 地分 with its die, two 年命 and the 贵人 choice. "排盘" hands a cast request to
// the tab host, which opens the chart page on its route or shows it in place. The 时间, 干支, 报数 and 年命
// rows are the shared ones of chartkit; this form adds 月将, 地分 and 贵人.
//
// The request is the one `readJinKouJueCastRequest` reads (JinKouJuePageState.h): the Da Liu Ren form's
// keys and "dfIndex". A reported number gives both the 报数 branch ("sc") and the 地分.
#include <functional>
#include <vector>

#include <QWidget>

#include "calendar/calendar.h"
#include "calendarui/SolarTime.h"
#include "chartkit/CastFormRows.h"
#include "chartkit/ChartTime.h"
#include "chartkit/TabbedForm.h"
#include "records/json_read.h"

class QLabel;
class QStackedWidget;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class ModalDialog;
class RadioRow;
}  // namespace norvak::ui

namespace norvak::jinkouui {

struct JinKouJueInputFields : chartkit::CastTimeFields, chartkit::GanZhiFields, chartkit::MonthGeneralFields,
                              chartkit::NumberFields, chartkit::NianMingFields {
    int tabIndex = 0;        // 0 时间, 1 干支, 2 报数
    int dfIndex = 0;         // 地分
    int dfPickerIndex = 0;   // where the 地分 sheet opens: the branch last confirmed in it
    std::vector<int> dry;    // the eight indexes of the last 干支 cast
    int helpmanMode = 3;     // 3 自动选贵人, 1 昼贵, 2 夜贵
    int helpmanType = 1;     // the noble table; the form has no control for it
    int shehai = 1;          // the 涉害 rule; the form has no control for it
};

class JinKouJueInputPanel : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(const records::Json& request)>;
    JinKouJueInputPanel(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now = chartkit::chinaNow,
                        QWidget* parent = nullptr);
    ~JinKouJueInputPanel() override;

    const JinKouJueInputFields& fields() const { return f_; }
    // The die of the 地分 row: a branch 0 … 11 (a uniform random one unless replaced).
    void setDieSource(std::function<int()> source) { die_ = std::move(source); }

    // "排盘": the sign-in prompt when no one is signed in, else the request to the callback.
    void submitJinKouJueInput();
    // "重置": the date, the four pillars, the month general and the 地分 from the present moment; a 月将
    // picked by hand gives way to the rule's again.
    void resetJinKouJueInput();
    records::Json buildJinKouJueCastRequest() const;

    // Handlers of the controls.
    void selectJinKouJueTab(int tab);
    chartkit::CastTimeRows* timeRows() const { return time_; }
    chartkit::GanZhiRow* ganZhiRow() const { return ganZhi_; }
    chartkit::NumberEntry* numberEntry() const { return number_; }
    chartkit::NianMingRows* nianMingRows() const { return nianMing_; }
    void pickMonthWill() { monthGeneral_->pick(); }
    void onMonthWillConfirmed(int branch) { monthGeneral_->confirm(branch); }
    void pickDiFen();
    void onDiFenConfirmed(int branch);
    void rollDiFen();
    void setHelpmanMode(int value);

    // What the screen shows, for tests and screenshots.
    QStackedWidget* pages() const { return tabs_->pages(); }
    QString rowText(const QString& label) const;  // the content of the row of `label` on the shown tab

private:
    struct PageWidgets;
    void initJinKouJueInputPanel();
    void takeDiFenOfPillars();
    QWidget* buildPage(int tab);
    void refresh();

    AppContext& ctx_;
    Submit onSubmit_;
    std::function<cal::DateTime()> now_;
    std::function<int()> die_;
    JinKouJueInputFields f_;
    chartkit::CastTimeRows* time_ = nullptr;
    chartkit::GanZhiRow* ganZhi_ = nullptr;
    chartkit::MonthGeneralRow* monthGeneral_ = nullptr;
    chartkit::NumberEntry* number_ = nullptr;
    chartkit::NianMingRows* nianMing_ = nullptr;
    chartkit::TabbedForm* tabs_ = nullptr;
    std::vector<PageWidgets> pageWidgets_;
};

}  // namespace norvak::jinkouui
