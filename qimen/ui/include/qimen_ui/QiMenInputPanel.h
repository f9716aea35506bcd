#pragma once
// The Qi Men casting form of the module page: one page of four cards (the moment and its true-solar
// correction, two 年命, plate and ju rule, void, horse and 寄宫 rules) over "重置" and "排盘". Each radio
// choice is stored at once and read back when a new form starts. "排盘" hands a cast request to the tab
// host, which opens the chart page on its route or shows it in place.
//
// The request (the tab host passes it on unchanged as the chart page's "result"):
//   {"dateTime": "yyyy-MM-dd HH:mm:ss", "canShu": {"isFp", "dateStr", "juType" (0 茅山, 1 置润, 2 拆补,
//    3 选局, 4 阴盘), "selectJu", "emptyType", "horseType", "attachType", "guazhu1", "guazhu2",
//    "isSelectedNm1", "isSelectedNm2"}, "flag": 1}
// A 年命 is [gender 1 男 / 2 女, year stem 0 甲 … 9 癸, year branch 0 子 … 11 亥], or [] when not ticked.
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "calendar/calendar.h"
#include "chartkit/CastFormRows.h"
#include "chartkit/ChartTime.h"
#include "records/json_read.h"

class QLabel;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class RadioRow;
}
namespace norvak::settings {
struct IntKey;
}

namespace norvak::qimenui {

// The clock moment, true-solar moment and time source (CastTimeFields) and the two 年命 (NianMingFields),
// with the form's own choices.
struct QiMenInputFields : chartkit::CastTimeFields, chartkit::NianMingFields {
    int patternType = 0;  // 0 转盘, 1 飞盘
    int wayType = 0;      // 0 茅山, 1 置润, 2 拆补, 3 选局, 4 阴盘
    int emptyType = 0;    // 0 时空, 1 日空
    int horseType = 0;    // 0 时马, 1 日马
    int attachType = 1;   // 0 寄坤宫法, 1 阳艮阴坤, 2 寄四维法, 3 寄八节法
    int chosenJu = 1;     // the ju picked in the ju sheet, −9 … 9
    std::string chosenJuLabel = "阳遁一局";
    int chosenJuIndex = 0;  // where the ju sheet opens
    int lastSelectJu = 0;   // the "selectJu" of the previous request
};

class QiMenInputPanel : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(const records::Json& request)>;
    QiMenInputPanel(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now = chartkit::chinaNow,
                    QWidget* parent = nullptr);

    const QiMenInputFields& fields() const { return f_; }

    // "排盘": the sign-in prompt when no one is signed in, else the request to the callback.
    void submitQiMenInputPanel();
    // "重置": the moment becomes now; every choice stays.
    void resetQiMenInputPanel();

    // Handlers of the controls (a value already chosen changes nothing and writes nothing).
    void pickQiMenPanelDate() { time_->pickDate(); }
    void confirmQiMenPanelDate(const cal::DateTime& date, int mode) { time_->confirmDate(date, mode); }
    void pickQiMenPanelPlace() { time_->pickPlace(); }
    void setSunTimeRadio(int value) { time_->setSunTimeRadio(value); }
    void pickQiMenNianMing(int which) { nianMing_->pick(which); }
    void confirmQiMenNianMing(int which, int genderRow, int yearRow) { nianMing_->confirm(which, genderRow, yearRow); }
    void setNianMingSelected(int which, bool value) { nianMing_->setSelected(which, value); }
    void setPatternType(int value);
    void setWayType(int value);  // 3 opens the ju sheet
    void setEmptyType(int value);
    void setHorseType(int value);
    void setAttachType(int value);
    // The 选局 label: opens the ju sheet while 选局 is chosen, nothing otherwise.
    void tapChosenJuLabel();
    void pickQiMenChosenJu();
    void confirmQiMenChosenJu(int index);  // 0 … 18

    // What the screen shows, for tests and screenshots.
    QString rowText(const QString& label) const;
    QString chosenJuText() const;
    ui::RadioRow* radio(const QString& row, int value) const;

private:
    // A radio's choice: stored in `field` and under `key`; false for a value already chosen or not offered.
    bool choose(int& field, const settings::IntKey& key, int lastValue, int value);
    void initQiMenInputPanel();
    void refresh();
    records::Json buildRequest(int selectJu) const;

    AppContext& ctx_;
    Submit onSubmit_;
    std::function<cal::DateTime()> now_;
    QiMenInputFields f_;
    chartkit::CastTimeRows* time_ = nullptr;
    chartkit::NianMingRows* nianMing_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* chosenJuLabel_ = nullptr;
    struct RadioGroup {
        QString row;
        int* field;
        std::vector<ui::RadioRow*> radios;
    };
    std::vector<RadioGroup> groups_;
};

}  // namespace norvak::qimenui
