#include "calendarviews/CalendarController.h"

#include <QDateTime>

#include "shell/AppPreferences.h"
#include "shell/Theme.h"

namespace norvak::calview {

cal::DateTime chinaNow() { return cal::fromEpochMs(QDateTime::currentMSecsSinceEpoch()); }

namespace {

cal::DateTime dateOnly(const cal::DateTime& t) { return {t.year, t.month, t.day, 0, 0, 0}; }

int monthIndex(int year, int month) { return year * 12 + (month - 1); }

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

bool isInCalendarRange(const cal::DateTime& day) {
    const cal::DateTime d = dateOnly(day);
    return !(d < kFirstCalendarDay) && !(kLastCalendarDay < d);
}

bool sameDay(const cal::DateTime& a, const cal::DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

CalendarController::CalendarController(const AppPreferences& prefs, Clock clock, QObject* parent)
    : QObject(parent), prefs_(prefs), clock_(clock ? std::move(clock) : Clock(chinaNow)) {
    focusedDay_ = clock_();
    selectedDay_ = focusedDay_;
    calendarDayDetails(focusedDay_, focusedDay_);
}

void CalendarController::calendarDayDetails(const cal::DateTime& day, const cal::DateTime& clock) {
    const cal::DateTime moment{day.year, day.month, day.day, clock.hour, clock.minute, clock.second};
    yiList_.clear();
    jiList_.clear();
    lunarDateLine_.clear();
    pillarLine_.clear();
    termInfo_.clear();

    // A moment the calendar cannot place (a clock far outside the tables) leaves the card empty rather
    // than showing stale values of another day.
    if (auto lunar = cal::solarToLunar(moment)) {
        lunarDateLine_ = "农历" + cal::lunarMonthName(lunar->month) + "月" + std::string(cal::lunarDayName(lunar->day));
    }
    if (auto yiji = cal::dayYiJi(moment.year, moment.month, moment.day)) {
        yiList_ = yiji->yi;
        jiList_ = yiji->ji;
    }
    const int rule = prefs_.readZiShiSetting() ? 2 : 1;
    if (auto p = cal::fourPillars(moment, rule)) {
        pillarLine_ = cal::pillarText(p->year) + "年 " + cal::pillarText(p->month) + "月 " + cal::pillarText(p->day) +
                      "日 " + cal::pillarText(p->hour) + "时";
    }
    if (auto prev = cal::termAtOrBefore(moment)) {
        termInfo_["prev"] = std::string(prev->name);
        termInfo_["prevTm"] = cal::termTimeText(prev->time);
    }
    if (auto next = cal::termAfter(moment)) {
        termInfo_["next"] = std::string(next->name);
        termInfo_["nextTm"] = cal::termTimeText(next->time);
    }
}

void CalendarController::select(const cal::DateTime& day) {
    selectedDay_ = day;
    focusedDay_ = day;
    emit changed();
}

bool CalendarController::tapDay(const cal::DateTime& day) {
    if (!isInCalendarRange(day)) return false;
    if (sameDay(day, selectedDay_)) return false;
    const cal::DateTime d = dateOnly(day);
    calendarDayDetails(d, clock_());
    select(d);
    return true;
}

bool CalendarController::showMonth(int year, int month) {
    if (month < 1 || month > 12) return false;
    const int m = monthIndex(year, month);
    if (m < monthIndex(kFirstCalendarDay.year, kFirstCalendarDay.month) ||
        m > monthIndex(kLastCalendarDay.year, kLastCalendarDay.month))
        return false;
    const cal::DateTime first{year, month, 1, 0, 0, 0};
    calendarDayDetails(first, clock_());
    select(first);
    return true;
}

bool CalendarController::canShowPreviousMonth() const {
    return monthIndex(focusedDay_.year, focusedDay_.month) > monthIndex(kFirstCalendarDay.year, kFirstCalendarDay.month);
}

bool CalendarController::canShowNextMonth() const {
    return monthIndex(focusedDay_.year, focusedDay_.month) < monthIndex(kLastCalendarDay.year, kLastCalendarDay.month);
}

bool CalendarController::showPreviousMonth() {
    const int m = monthIndex(focusedDay_.year, focusedDay_.month) - 1;
    return showMonth(m / 12, m % 12 + 1);
}

bool CalendarController::showNextMonth() {
    const int m = monthIndex(focusedDay_.year, focusedDay_.month) + 1;
    return showMonth(m / 12, m % 12 + 1);
}

void CalendarController::goToday() {
    const cal::DateTime n = clock_();
    calendarDayDetails(n, n);
    select(n);
}

cal::DateTime CalendarController::pickerStart() const {
    cal::DateTime start = focusedDay_;
    if (start.hour == 0 && start.minute == 0 && start.second == 0) {
        const cal::DateTime c = clock_();
        start.hour = c.hour;
        start.minute = c.minute;
    }
    return start;
}

void CalendarController::pickerConfirmed(const cal::DateTime& value, int mode) {
    calendarDayDetails(value, clock_());
    pickerMode_ = mode;
    select(value);
}

QString CalendarController::monthTitle() const {
    return QString::fromStdString(cal::formatDate(focusedDay_, "yyyy年M月"));
}

std::vector<cal::DateTime> CalendarController::gridDays() const {
    const cal::DateTime first{focusedDay_.year, focusedDay_.month, 1, 0, 0, 0};
    const cal::DateTime start = cal::addDays(first, -cal::dayOfWeek(first));  // weeks start on Sunday
    const int inMonth = cal::daysInMonth(first.year, first.month);
    const int lead = cal::dayOfWeek(first);
    const int weeks = (lead + inMonth + 6) / 7;
    std::vector<cal::DateTime> days;
    days.reserve(size_t(weeks) * 7);
    for (int i = 0; i < weeks * 7; ++i) days.push_back(cal::addDays(start, i));
    return days;
}

DayLook CalendarController::lookOf(const cal::DateTime& day) const {
    if (!isInCalendarRange(day)) return DayLook::Disabled;
    if (sameDay(day, selectedDay_)) return DayLook::Selected;
    if (sameDay(day, clock_())) return DayLook::Today;
    if (day.year != focusedDay_.year || day.month != focusedDay_.month) return DayLook::OutsideMonth;
    return DayLook::Ordinary;
}

CalendarDayCell CalendarController::cell(const cal::DateTime& day, const AppTheme& theme, bool inSheet) const {
    CalendarDayCell c;
    c.cellDay = dateOnly(day);
    c.look = lookOf(day);
    c.inSheet = inSheet;
    c.number = QString::number(day.day);
    if (auto term = cal::termOnDay(day.year, day.month, day.day)) {
        c.secondLine = qs(term->name);
        c.isTerm = true;
    } else if (auto lunar = cal::solarToLunar(day.year, day.month, day.day)) {
        c.secondLine = qs(cal::lunarDayName(lunar->day));
    }
    const bool dark = theme.dark;
    // The grid's accent is the theme's own green in both themes. Drawn on the dark theme's cell fills (and
    // on the sheet's panel) it is lightened only as far as it takes to be read there.
    const QColor plain = inSheet ? theme.scheme.primaryContainer : theme.scaffoldBackground;
    auto primaryOn = [&](const QColor& background) { return fixedColourOn(theme, theme.primaryColor, background); };
    c.termColour = primaryOn(plain);
    switch (c.look) {
        case DayLook::Ordinary:
            c.numberColour = dark ? QColor(0xFFFFFFFF) : QColor(0xFF333333);
            c.lunarColour = dark ? QColor(0xFFFFFFFF) : QColor(0xFF666666);
            break;
        case DayLook::OutsideMonth:
            c.numberColour = c.lunarColour = dark ? QColor(0xFF333333) : QColor(0xFFCACACA);
            break;
        case DayLook::Selected:
            c.fill = dark ? QColor(0xFF333333) : QColor(0xFFF1F2F3);
            c.numberColour = c.lunarColour = c.termColour = primaryOn(c.fill);
            c.border = theme.primaryColor;
            c.radius = 10;
            break;
        case DayLook::Today:
            c.fill = dark ? QColor(0xFF4A4458) : QColor(0xFFD2D2D2);
            c.numberColour = c.lunarColour = c.termColour = primaryOn(c.fill);
            c.radius = 10;
            break;
        case DayLook::Disabled:
            // The grid's own look for days it will not take: faint, like the neighbouring months'.
            c.numberColour = c.lunarColour = c.termColour = dark ? QColor(0xFF2A2A2A) : QColor(0xFFE4E4E4);
            break;
    }
    return c;
}

}  // namespace norvak::calview
