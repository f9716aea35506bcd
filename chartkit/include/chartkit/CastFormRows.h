#pragma once
// The row groups that the casting forms of the methods share, each with its state kept in fields that the
// form owns (derive the form's field struct from the ones it uses, so that its own code and tests read
// them directly) and with the handlers of its controls:
//
//   CastTimeRows     the 时间 row (date picker) and the 真时 row (place sheet, "sunTimeRadioVal" radios)
//   GanZhiRow        the four pillars of the 干支 tab over the stem-branch sheets
//   MonthGeneralRow  the 月将 row over the branch sheet, by a stored month-general rule
//   NumberEntry      the 报数 row: the number dialog ("请输入数字") and the die
//   NianMingRows     the two 年命 rows with their check boxes
//
// A form creates the groups it needs as children of itself, calls `addRows`/`build` on each tab page
// that shows them (a group keeps every copy it built up to date), connects `changed` to its own refresh,
// and adds its own rows (涉害, 地分 …) and `castButtonRow` around them. A form with one page (Qi Men) or
// other tabs (Liu Yao's 自选/摇币/随机) takes only the groups it shows.
//
// The moment rule: `CastTimeRows::castMoment()` is the clock moment, or its true-solar moment when 真时 is
// chosen, computed always from the clock moment with the place's corrections for the clock moment's own
// date (at start too, from the stored place), so corrections never pile up. The radio and a place move
// only that moment. The 干支 pillars and the 月将 are the clock's at the form's start and 重置; a new date
// sets the 月将 by its rule from the date picked, whatever the radio, and leaves the pillars (the 干支 tab
// is a cast of its own). A pillar or 月将 picked by hand thus stays until the next date, 重置 or pick.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "calendar/calendar.h"
#include "calendarui/SolarTime.h"
#include "records/json_read.h"

class QColor;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class ModalDialog;
class RadioRow;
}  // namespace norvak::ui

namespace norvak::chartkit {

class FormRow;
class TickBox;

struct CastTimeFields {
    cal::DateTime selectDateTimeValue;  // the clock moment of the 时间 row
    std::string selectDateTime;         // the date picker's start text
    int datePickerMode = 0;
    cal::DateTime trueSolarDateTime;    // selectDateTimeValue as true solar time at the stored place
    int sunTimeRadioVal = 0;            // 0 clock time, 1 true solar time
    cal::DateTime castDateTime;         // the moment the last request carried
};

struct GanZhiFields {
    // year stem, year branch, month stem, month branch, day stem, day branch, hour stem, hour branch
    std::array<int, 8> pillars{};
};

struct NumberFields {
    int sc = 0;              // branch of the reported number
    std::string numberText;  // the reported number as confirmed or drawn
};

struct NianMingFields {
    int nianMing1GenderIndex = 0, nianMing1YearIndex = 89;
    std::vector<int> guazhu1{1, 6, 6};
    bool isSelectedNm1 = false;
    int nianMing2GenderIndex = 1, nianMing2YearIndex = 90;
    std::vector<int> guazhu2{2, 7, 7};
    bool isSelectedNm2 = false;
};

struct MonthGeneralFields {
    int monthWillIdx = 0;  // branch of the 月将
};

class CastTimeRows : public QObject {
    Q_OBJECT
public:
    // Starts at `clock` with "sunTimeRadioVal" as stored and the true-solar moment of the stored place.
    CastTimeRows(AppContext& ctx, QWidget* form, CastTimeFields& f, const cal::DateTime& clock);

    const CastTimeFields& fields() const { return f_; }
    // The moment a cast carries now.
    cal::DateTime castMoment() const;
    // 排盘: `castDateTime` := the cast moment.
    void takeCastMoment();
    // 重置: the clock moment and `castDateTime` := `clock`; the true-solar moment of it.
    void resetTo(const cal::DateTime& clock);

    // Handlers of the rows.
    void pickDate();
    void confirmDate(const cal::DateTime& date, int mode);
    void setSunTimeRadio(int value);
    void pickPlace();
    void confirmPlace(const cal::PlaceRecord& place);

    // Adds the 时间 row, a divider and the 真时 row to `column` of `page`.
    void addRows(QVBoxLayout* column, QWidget* page);
    // Only the 时间 row, without the time-source radio (a tab that always casts on the clock moment, as
    // Liu Yao's 自选 and 摇币).
    FormRow* addDateRow(QVBoxLayout* column, QWidget* page);
    void refresh();

signals:
    void dateConfirmed();      // a new clock moment
    void castMomentChanged();  // after a date, a place or the time source, when the cast moment moved
    void changed();            // redraw

private:
    void trueSolarFromClock();
    void announceCorrection();

    AppContext& ctx_;
    QPointer<QWidget> form_;
    CastTimeFields& f_;
    cal::DateTime announced_;  // the cast moment last told to the form
    bool applying_ = false;    // inside this group's own store of a place or date
    std::vector<QPointer<QLabel>> dateLabels_, trueLabels_;
    std::vector<QPointer<ui::RadioRow>> radios_;
};

class GanZhiRow : public QObject {
    Q_OBJECT
public:
    // The form calls `startAt` at its start and 重置.
    GanZhiRow(AppContext& ctx, QWidget* form, GanZhiFields& f);

    // The pillars of the form's start or 重置 moment `clock`.
    void startAt(const cal::DateTime& clock);
    void pick(int pillar);  // 0 year … 3 hour
    // stem 0-9 and branch 0-11 of the same parity; a picked year sets its 寅 month, a picked day its 子
    // hour. False (nothing changes) for anything else.
    bool confirm(int pillar, int stem, int branch);

    QString pillarText(int pillar) const;  // "乙丑"
    // The 干支 row (four pillars, each a tap target "pillar0" … "pillar3") added to `column`.
    FormRow* addRow(QVBoxLayout* column, QWidget* page);
    void refresh();

signals:
    void changed();

private:
    AppContext& ctx_;
    QPointer<QWidget> form_;
    GanZhiFields& f_;
    std::vector<std::array<QPointer<QLabel>, 4>> labels_;
};

class MonthGeneralRow : public QObject {
    Q_OBJECT
public:
    // `rule` reads the form's stored month-general rule (0 by the last 节, 1 by the last 中气, 2 by the
    // sun's transit; any other value keeps the 月将 shown). A date confirmed on `time` sets the 月将 of
    // the date picked. The form calls `startAt` at its start and 重置.
    MonthGeneralRow(AppContext& ctx, QWidget* form, MonthGeneralFields& f, CastTimeRows* time,
                    std::function<int()> rule);

    void startAt(const cal::DateTime& clock);
    void pick();
    // A branch 0-11, kept until the next date, 重置 or pick; false (nothing changes) for anything else.
    bool confirm(int branch);

    // The 月将 row added to `column`.
    FormRow* addRow(QVBoxLayout* column, QWidget* page);
    void refresh();

signals:
    void changed();

private:
    void takeRuleOf(const cal::DateTime& moment);

    AppContext& ctx_;
    QPointer<QWidget> form_;
    MonthGeneralFields& f_;
    std::function<int()> rule_;
    std::vector<QPointer<QLabel>> labels_;
};

// A branch in the colour of its element ("午" in fire's), `fallback` for none.
QString branchHtml(int branch, const QColor& fallback);

class NumberEntry : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool showNumber = true;  // the row shows the number and its branch ("7 (午时)")
        bool withDie = true;     // a die draws 1 … 12
    };
    NumberEntry(AppContext& ctx, QWidget* form, NumberFields& f, Options options);
    NumberEntry(AppContext& ctx, QWidget* form, NumberFields& f) : NumberEntry(ctx, form, f, Options{}) {}

    void setDieSource(std::function<int()> source) { die_ = std::move(source); }
    void showDialog();
    // The dialog's "确认": false (toast "请输入数字", dialog left open) when the field holds no number.
    bool confirmDialog();
    void draw();

    ui::ModalDialog* dialog() const;
    QWidget* dialogField() const { return field_; }
    // The 报数 row added to `column`.
    FormRow* addRow(QVBoxLayout* column, QWidget* page);
    void refresh();

signals:
    void numberTaken(qint64 n);  // confirmed or drawn, after `sc` and `numberText` took it
    void changed();

private:
    void take(qint64 n, std::string text);

    AppContext& ctx_;
    QPointer<QWidget> form_;
    NumberFields& f_;
    Options options_;
    std::function<int()> die_;
    std::string draft_;  // typed in the dialog and not yet confirmed
    QPointer<ui::ModalDialog> dialog_;
    QPointer<QWidget> field_;
    std::vector<QPointer<QLabel>> labels_;
};

class NianMingRows : public QObject {
    Q_OBJECT
public:
    NianMingRows(AppContext& ctx, QWidget* form, NianMingFields& f);

    void pick(int which);  // 1 or 2
    // Rows of `NianMingGenderTable` and `NianMingYearTable`; the list becomes [gender, stem, branch] of the
    // pick; the box is not ticked by a pick. False (nothing changes) for rows outside the tables.
    bool confirm(int which, int genderRow, int yearRow);
    void setSelected(int which, bool value);
    // [gender, stem, branch] when ticked, else [] (what a request sends).
    records::Json sentList(int which) const;

    // The two rows ("年命" with keys "年命" and "年命2", boxes "nianMing1Box" and "nianMing2Box") with a
    // divider between them, added to `column`.
    void addRows(QVBoxLayout* column, QWidget* page);
    void refresh();

signals:
    void changed();

private:
    AppContext& ctx_;
    QPointer<QWidget> form_;
    NianMingFields& f_;
    std::vector<std::array<QPointer<QLabel>, 2>> labels_;
    std::vector<std::array<QPointer<TickBox>, 2>> boxes_;
};

}  // namespace norvak::chartkit
