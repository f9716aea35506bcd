#pragma once
// The Da Liu Ren casting form of the module page: three tabs (时间 / 干支 / 报数) over the shared rows of
// the month general, two 年命 and the engine's three options (涉害, 贵人, 取法). "排盘" hands a cast
// request to the tab host, which opens the chart page on its route or shows it in place. The 时间, 干支,
// 报数 and 年命 rows are the shared ones of chartkit; this form adds the month general and the options.
//
// The request (the tab host passes it on unchanged as the chart page's "result"):
//   {"dateTime": "yyyy-MM-dd HH:mm:ss", "canShu": {"sc", "dry", "dateStr", "monthWillIdx", "helpmanMode",
//    "helpmanType", "shehai", "guazhu1", "guazhu2", "isSelectedNm1", "isSelectedNm2",
//    "selectedYearTianGanIndex" … "selectedTimeDiZhiIndex"}, "flag": 1, "type": 1 时间 | 2 干支 | 3 报数}
// Stems count 0 甲 … 9 癸, branches 0 子 … 11 亥; a 年命 is [gender 1 男 / 2 女, year stem, year branch].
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

namespace norvak::liurenui {

// The clock moment, true-solar moment, time source and cast moment (CastTimeFields), the eight pillar
// indexes (GanZhiFields), the 月将 (MonthGeneralFields), the reported number (NumberFields) and the two
// 年命 (NianMingFields), with the form's own fields.
struct LiuRenInputFields : chartkit::CastTimeFields, chartkit::GanZhiFields, chartkit::MonthGeneralFields,
                           chartkit::NumberFields, chartkit::NianMingFields {
    int tabIndex = 0;       // 0 时间, 1 干支, 2 报数
    std::vector<int> dry;   // the eight indexes of the last 干支 cast
    int shehai = 1;         // 1 涉害深度法, 2 直取孟仲季
    int helpmanType = 1;    // 1 甲戊庚牛羊, 2 甲羊戊庚牛
    int helpmanMode = 3;    // 3 自动选贵人, 1 昼贵, 2 夜贵
};

class LiuRenInputPanel : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(const records::Json& request)>;
    LiuRenInputPanel(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now = chartkit::chinaNow,
                     QWidget* parent = nullptr);
    ~LiuRenInputPanel() override;

    const LiuRenInputFields& fields() const { return f_; }
    // The die's source of numbers 1 … 12 (a uniform random one unless replaced).
    void setDieSource(std::function<int()> source) { number_->setDieSource(std::move(source)); }

    // "排盘": the sign-in prompt when no one is signed in, else the request to the callback.
    void submitLiuRenInput();
    // "重置": the date, the four pillars and the month general from the present moment; a 月将 picked by
    // hand gives way to the rule's again.
    void resetLiuRenInputPanel();
    records::Json buildLiuRenCastRequest() const;

    // Handlers of the controls.
    void selectLiuRenTab(int tab);
    void pickLiuRenCastDate() { time_->pickDate(); }
    void onLiuRenCastDateConfirmed(const cal::DateTime& date, int mode) { time_->confirmDate(date, mode); }
    void setLiuRenSunTimeRadio(int value) { time_->setSunTimeRadio(value); }
    void pickLiuRenTrueSolarPlace() { time_->pickPlace(); }
    void onLiuRenTrueSolarPlaceConfirmed(const cal::PlaceRecord& place) { time_->confirmPlace(place); }
    void pickLiuRenYearPillar() { ganZhi_->pick(0); }
    void pickLiuRenMonthPillar() { ganZhi_->pick(1); }
    void pickLiuRenDayPillar() { ganZhi_->pick(2); }
    void pickLiuRenHourPillar() { ganZhi_->pick(3); }
    // pillar 0 year … 3 hour; stem 0-9, branch 0-11 of the same parity.
    void onLiuRenPillarConfirmed(int pillar, int stem, int branch) { ganZhi_->confirm(pillar, stem, branch); }
    void pickLiuRenMonthWill() { monthGeneral_->pick(); }
    void onLiuRenMonthWillConfirmed(int branch) { monthGeneral_->confirm(branch); }
    void pickLiuRenNianMing1() { nianMing_->pick(1); }
    void pickLiuRenNianMing2() { nianMing_->pick(2); }
    void onLiuRenNianMingConfirmed(int which, int genderRow, int yearRow) { nianMing_->confirm(which, genderRow, yearRow); }
    void setLiuRenNianMing1Selected(bool value) { nianMing_->setSelected(1, value); }
    void setLiuRenNianMing2Selected(bool value) { nianMing_->setSelected(2, value); }
    void setLiuRenShehai(int value);
    void setLiuRenHelpmanType(int value);
    void setLiuRenHelpmanMode(int value);
    void showLiuRenNumberDialog() { number_->showDialog(); }
    // The dialog's "确认": false (toast "请输入数字", dialog left open) when the field is empty.
    bool confirmLiuRenNumberDialog() { return number_->confirmDialog(); }
    void drawLiuRenNumber() { number_->draw(); }

    // What the screen shows, for tests and screenshots.
    QStackedWidget* pages() const { return tabs_->pages(); }
    QString pillarText(int pillar) const { return ganZhi_->pillarText(pillar); }  // "乙丑" on the 干支 row
    QString rowText(const QString& label) const;  // the content of the row of `label` on the shown tab
    ui::ModalDialog* numberDialog() const { return number_->dialog(); }
    QWidget* numberDialogField() const { return number_->dialogField(); }

private:
    struct PageWidgets;
    void initLiuRenInputPanel();
    int liuRenMonthGeneralRule() const;
    QWidget* buildPage(int tab);
    void refresh();

    AppContext& ctx_;
    Submit onSubmit_;
    std::function<cal::DateTime()> now_;
    LiuRenInputFields f_;
    chartkit::CastTimeRows* time_ = nullptr;
    chartkit::GanZhiRow* ganZhi_ = nullptr;
    chartkit::MonthGeneralRow* monthGeneral_ = nullptr;
    chartkit::NumberEntry* number_ = nullptr;
    chartkit::NianMingRows* nianMing_ = nullptr;
    chartkit::TabbedForm* tabs_ = nullptr;
    std::vector<PageWidgets> pageWidgets_;
};

}  // namespace norvak::liurenui
