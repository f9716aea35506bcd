#pragma once
// The state of the "日历" page: which month the grid shows, which day is selected, and the details card
// of that day (lunar date, pillars, surrounding terms, 宜 and 忌). Paints nothing, so tests drive it
// without a window. "Now" comes from an injected clock, read in China Standard Time.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QObject>

#include "calendar/calendar.h"

namespace norvak {
class AppPreferences;
struct AppTheme;
}  // namespace norvak

namespace norvak::calview {

using Clock = std::function<cal::DateTime()>;
// The current instant shown in UTC+8, whatever the machine's zone.
cal::DateTime chinaNow();

// The grid pages over these months only; days outside the span are drawn disabled.
inline constexpr cal::DateTime kFirstCalendarDay{1900, 1, 1, 0, 0, 0};
inline constexpr cal::DateTime kLastCalendarDay{2099, 12, 31, 0, 0, 0};
bool isInCalendarRange(const cal::DateTime& day);
bool sameDay(const cal::DateTime& a, const cal::DateTime& b);

enum class DayLook { Ordinary, OutsideMonth, Selected, Today, Disabled };

// One grid cell: the day number over the term that begins that day or else the lunar day name.
struct CalendarDayCell {
    cal::DateTime cellDay;
    DayLook look = DayLook::Ordinary;
    QString number;       // solar day without a leading zero
    QString secondLine;   // the term's name, else the lunar day name
    bool isTerm = false;  // the second line is a term name
    QColor numberColour, lunarColour, termColour;
    QColor fill;          // invalid: no decoration
    QColor border;        // invalid: no border
    double radius = 0;
    bool inSheet = false;
    QColor secondLineColour() const { return isTerm ? termColour : lunarColour; }
};

class CalendarController : public QObject {
    Q_OBJECT
public:
    // `prefs` is read for "isZiShi" at every details computation.
    CalendarController(const AppPreferences& prefs, Clock clock = chinaNow, QObject* parent = nullptr);

    // --- state ---
    const cal::DateTime& focusedDay() const { return focusedDay_; }
    const cal::DateTime& selectedDay() const { return selectedDay_; }
    const std::vector<std::string>& yiList() const { return yiList_; }
    const std::vector<std::string>& jiList() const { return jiList_; }
    const std::string& lunarDateLine() const { return lunarDateLine_; }
    const std::string& pillarLine() const { return pillarLine_; }
    // Keys "prev", "prevTm", "next", "nextTm".
    const std::map<std::string, std::string>& termInfo() const { return termInfo_; }
    int pickerMode() const { return pickerMode_; }
    cal::DateTime now() const { return clock_(); }

    // `calendarDayDetails`: recomputes the card for the date of `day` at the clock time of `clock`.
    // Leaves the selection alone.
    void calendarDayDetails(const cal::DateTime& day, const cal::DateTime& clock);

    // --- events; each emits changed() when something moved ---
    // A tapped day (of this or a neighbouring month). Days outside the range and the selected day are
    // ignored; returns whether the tap was taken.
    bool tapDay(const cal::DateTime& day);
    // The grid shows another month: selects its first day. False (nothing changes) outside 1900-01..2099-12.
    bool showMonth(int year, int month);
    bool showPreviousMonth();
    bool showNextMonth();
    bool canShowPreviousMonth() const;
    bool canShowNextMonth() const;
    // "今天".
    void goToday();
    // Where the date-time picker opens: the focused day, plus the clock's hours and minutes when its
    // time is exactly midnight.
    cal::DateTime pickerStart() const;
    // The picker confirmed `value` in `mode` (0 公历, 1 农历).
    void pickerConfirmed(const cal::DateTime& value, int mode);

    // --- grid ---
    // "yyyy年M月" of the focused month.
    QString monthTitle() const;
    // The days the grid shows: whole weeks from Sunday, covering the focused month.
    std::vector<cal::DateTime> gridDays() const;
    CalendarDayCell cell(const cal::DateTime& day, const AppTheme& theme, bool inSheet) const;
    DayLook lookOf(const cal::DateTime& day) const;

signals:
    void changed();

private:
    void select(const cal::DateTime& day);

    const AppPreferences& prefs_;
    Clock clock_;
    cal::DateTime focusedDay_;
    cal::DateTime selectedDay_;
    std::vector<std::string> yiList_, jiList_;
    std::string lunarDateLine_, pillarLine_;
    std::map<std::string, std::string> termInfo_;
    int pickerMode_ = 0;
};

}  // namespace norvak::calview
