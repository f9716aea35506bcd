/*
 * Keeps the state behind a date picker with Gregorian or lunar columns, and maintains the stored
 * history of picked dates. A setter turns a column index into a date, holds it within minTime and
 * maxTime, and calls rebuild(), which derives the month and day texts and the positions from that
 * date. Columns at a bound are cut short, so an index counts from the first value shown, not from
 * 1. Hour and minute are kept apart from currentTime, and pickerFinalTime() joins them to the
 * date.
 */
#include "calendarui/PickerModels.h"

#include <algorithm>

namespace norvak::cal {

namespace {

std::optional<std::string> at(const std::vector<std::string>& v, int i) {
    if (i < 0 || i >= int(v.size())) return std::nullopt;
    return v[size_t(i)];
}

// Works for 0 to 99 only, as it writes exactly two digits: 7 gives "07".
std::string twoDigits(int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); }

DateTime midnight(int y, int m, int d) { return DateTime{y, m, d, 0, 0, 0}; }

}  // namespace

std::optional<std::string> DatePickerModelBase::yearTextAt(int i) const { return at(yearTexts, i); }
std::optional<std::string> DatePickerModelBase::monthTextAt(int i) const { return at(monthTexts, i); }
std::optional<std::string> DatePickerModelBase::dayTextAt(int i) const { return at(dayTexts, i); }

std::optional<std::string> DatePickerModelBase::hourTextAt(int i) {
    if (i < 0 || i > 23) return std::nullopt;
    return twoDigits(i) + "点";
}

std::optional<std::string> DatePickerModelBase::minuteTextAt(int i) {
    if (i < 0 || i > 59) return std::nullopt;
    return twoDigits(i) + "分";
}

// Takes the hour and minute from their own fields, because the date setters put currentTime at
// midnight or at a bound. Seconds are always 0.
DateTime DatePickerModelBase::pickerFinalTime() const {
    return DateTime{currentTime.year, currentTime.month, currentTime.day, hour, minute, 0};
}

// If the pillars can't be computed, the result is eight empty strings, so callers can index it
// either way.
std::array<std::string, 8> DatePickerModelBase::pickerGanzhiTexts(bool isZiShi) const {
    auto r = pillarTexts8(pickerFinalTime(), isZiShi ? 2 : 1);
    return r ? r.value() : std::array<std::string, 8>{};
}

// Relies on minTime not being later than maxTime, which both constructors ensure.
DateTime DatePickerModelBase::clamp(const DateTime& t) const {
    if (t > maxTime) return maxTime;
    if (t < minTime) return minTime;
    return t;
}

// ---------------------------------------------------------------------------------------------------------
// Gregorian

SolarDatePickerModel::SolarDatePickerModel(const DateTime& current, const DateTime& maximum,
                                           const DateTime& minimum) {
    maxTime = maximum;
    // A minimum later than the maximum collapses to the maximum. The range then holds a single
    // moment, and the year loop below still yields one row.
    minTime = minimum < maximum ? minimum : maximum;
    currentTime = clamp(current);
    hour = hourPosition = currentTime.hour;
    minute = minutePosition = currentTime.minute;
    for (int y = minTime.year; y <= maxTime.year; ++y) yearTexts.push_back(std::to_string(y) + "年");
    rebuild();
}

// Derives the lists and positions from currentTime, so it must run after each change of date. With
// a minimum of 2020-03-10 and a current date of 2020-03-15, months start at 3 and days at 10,
// which gives monthPosition 0 and dayPosition 5.
void SolarDatePickerModel::rebuild() {
    const DateTime& c = currentTime;
    firstMonth_ = c.year == minTime.year ? minTime.month : 1;
    int lastMonth = c.year == maxTime.year ? maxTime.month : 12;
    firstDay_ = (c.year == minTime.year && c.month == minTime.month) ? minTime.day : 1;
    int lastDay = (c.year == maxTime.year && c.month == maxTime.month) ? maxTime.day : daysInMonth(c.year, c.month);
    monthTexts.clear();
    for (int m = firstMonth_; m <= lastMonth; ++m) monthTexts.push_back(std::to_string(m) + "月");
    dayTexts.clear();
    for (int d = firstDay_; d <= lastDay; ++d) dayTexts.push_back(std::to_string(d) + "日");
    yearPosition = c.year - minTime.year;
    monthPosition = c.month - firstMonth_;
    dayPosition = c.day - firstDay_;
}

void SolarDatePickerModel::setYearIndex(int i) {
    i = std::clamp(i, 0, int(yearTexts.size()) - 1);
    int year = minTime.year + i;
    int day = currentTime.day;
    // 29 February is the one date that may not exist in another year: moving from 2024 to 2023
    // gives the 28th.
    if (currentTime.month == 2 && currentTime.day == 29) day = daysInMonth(year, 2);
    // The new year may put the old month and day outside the range. With a maximum of 2030-06-15,
    // going from 2029-09-10 to 2030 lands on 2030-06-15.
    currentTime = clamp(midnight(year, currentTime.month, day));
    rebuild();
}

void SolarDatePickerModel::setMonthIndex(int i) {
    i = std::clamp(i, 0, int(monthTexts.size()) - 1);
    int month = firstMonth_ + i;
    // Shortens the day to the new month, so 31 January moved to April becomes 30 April.
    int day = std::min(currentTime.day, daysInMonth(currentTime.year, month));
    currentTime = clamp(midnight(currentTime.year, month, day));
    rebuild();
}

void SolarDatePickerModel::setDayIndex(int i) {
    i = std::clamp(i, 0, int(dayTexts.size()) - 1);
    // No clamp is needed, since dayTexts already stops at the bounds and the index has been held
    // within it.
    currentTime = midnight(currentTime.year, currentTime.month, firstDay_ + i);
    rebuild();
}

// ---------------------------------------------------------------------------------------------------------
// Lunar

LunarDatePickerModel::LunarDatePickerModel(const DateTime& current, const DateTime& maximum,
                                           const DateTime& minimum) {
    maxTime = maximum;
    minTime = minimum < maximum ? minimum : maximum;
    maxLunar = solarToLunar(maxTime).optional().value_or(LunarDate{maxTime.year, 12, 1});
    minLunar = solarToLunar(minTime).optional().value_or(LunarDate{minTime.year, 1, 1});
    currentTime = clamp(current);
    // At a bound, the bound's own lunar date is reused, so currentLunar agrees with maxLunar or
    // minLunar even when those came from the fallback above.
    if (currentTime == maxTime) currentLunar = maxLunar;
    else if (currentTime == minTime) currentLunar = minLunar;
    else currentLunar = solarToLunar(currentTime).optional().value_or(minLunar);
    hour = hourPosition = currentTime.hour;
    minute = minutePosition = currentTime.minute;
    for (int y = minLunar.year; y <= maxLunar.year; ++y) yearTexts.push_back(std::to_string(y) + "年");
    rebuild();
}

// Works from currentLunar, not currentTime, so the two must be set together before the call, as
// select() does.
void LunarDatePickerModel::rebuild() {
    const LunarDate& c = currentLunar;
    months_.clear();
    bool started = c.year != minLunar.year;
    for (const LunarMonth& m : monthsOfLunarYear(c.year)) {
        // In the first year, months before the minimum's month are skipped. The check for the last
        // month comes after the push, so the maximum's own month is still listed.
        if (!started && m.month == minLunar.month) started = true;
        if (started) months_.push_back(m);
        if (c.year == maxLunar.year && m.month == maxLunar.month) break;
    }
    monthTexts.clear();
    monthPosition = 0;
    // A length of 30 stays in force only if the current month is not found among the listed ones;
    // position 0 is then selected.
    int length = 30;
    for (size_t i = 0; i < months_.size(); ++i) {
        monthTexts.push_back(lunarMonthName(months_[i].month) + "月");
        if (months_[i].month == c.month) {
            monthPosition = int(i);
            length = months_[i].length;
        }
    }
    firstDay_ = (c.year == minLunar.year && c.month == minLunar.month) ? minLunar.day : 1;
    lastDay_ = (c.year == maxLunar.year && c.month == maxLunar.month) ? maxLunar.day : length;
    dayTexts.clear();
    for (int d = firstDay_; d <= lastDay_; ++d) dayTexts.emplace_back(lunarDayName(d));
    yearPosition = c.year - minLunar.year;
    dayPosition = c.day - firstDay_;
}

// Moves the selection to a lunar date that exists (the callers shorten the day to the month first).
void LunarDatePickerModel::select(LunarDate d, bool clampToBounds) {
    auto solar = lunarToSolar(d);
    if (!solar) return;  // the callers never ask for a missing month or day
    DateTime t = solar.value();
    // Past a bound, both the solar and the lunar value are taken from that bound, which keeps the
    // pair consistent.
    if (clampToBounds && t > maxTime) {
        currentTime = maxTime;
        currentLunar = maxLunar;
    } else if (clampToBounds && t < minTime) {
        currentTime = minTime;
        currentLunar = minLunar;
    } else {
        currentTime = t;
        currentLunar = d;
    }
    rebuild();
}

// Keeps the month number and the day where it can. If the length of the target month can't be
// found, the selection stays as it was. Otherwise the day is shortened, so day 30 in a month of 29
// days becomes 29, and select() applies the bounds.
void LunarDatePickerModel::setYearIndex(int i) {
    i = std::clamp(i, 0, int(yearTexts.size()) - 1);
    LunarDate d{minLunar.year + i, currentLunar.monthNumber(), currentLunar.day};
    auto len = lunarMonthLength(d.year, d.month);
    if (!len) return;
    d.day = std::min(d.day, len.value());
    select(d, true);
}

void LunarDatePickerModel::setMonthIndex(int i) {
    if (months_.empty()) return;
    i = std::clamp(i, 0, int(months_.size()) - 1);
    const LunarMonth& m = months_[size_t(i)];
    select(LunarDate{m.year, m.month, std::min(currentLunar.day, m.length)}, true);
}

void LunarDatePickerModel::setDayIndex(int i) {
    i = std::max(i, 0);
    // firstDay_ and lastDay_ already respect the bounds, so select() is told not to clamp. With
    // days 1 to 29, index 40 gives day 29.
    int day = std::min(firstDay_ + i, lastDay_);
    select(LunarDate{currentLunar.year, currentLunar.month, day}, false);
}

std::unique_ptr<DatePickerModelBase> makeDatePickerModel(int mode, const DateTime& current,
                                                         const DateTime& maximum, const DateTime& minimum) {
    // Mode 1 is lunar; every other value gives the Gregorian model.
    if (mode == 1) return std::make_unique<LunarDatePickerModel>(current, maximum, minimum);
    return std::make_unique<SolarDatePickerModel>(current, maximum, minimum);
}

// ---------------------------------------------------------------------------------------------------------
// History

nlohmann::ordered_json sanitizeHistory(const nlohmann::ordered_json& stored) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (!stored.is_object()) return out;
    for (const auto& [key, value] : stored.items()) {
        if (value.is_number_integer() && !key.empty()) out[key] = value.get<int64_t>();
    }
    return out;
}

// Puts the new entry first and the stored ones after it in their old order, so cutting the list at
// kHistoryLimit drops entries from the end. The stored history is sanitized first, which is why
// the values can be read as integers here.
nlohmann::ordered_json addHistoryEntry(const nlohmann::ordered_json& history, const std::string& dateLine,
                                       int64_t epochMs) {
    std::vector<std::pair<std::string, int64_t>> entries;
    entries.emplace_back(dateLine, epochMs);
    nlohmann::ordered_json clean = sanitizeHistory(history);
    for (const auto& [key, value] : clean.items()) entries.emplace_back(key, value.get<int64_t>());
    if (entries.size() > kHistoryLimit) entries.resize(kHistoryLimit);
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : entries) out[key] = value;  // a repeat keeps its place, takes the value
    return out;
}

}  // namespace norvak::cal
