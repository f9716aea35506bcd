#pragma once
// What the five wheels of the date-time picker list (year, month, day, hour, minute), how turning an
// upper wheel changes the lower ones, and how a selection becomes a moment — on the Gregorian and on
// the lunisolar calendar. No Qt: the sheet reads texts and positions and calls the setters.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar/calendar.h"

namespace norvak::cal {

class DatePickerModelBase {
public:
    virtual ~DatePickerModelBase() = default;

    std::vector<std::string> yearTexts, monthTexts, dayTexts;
    DateTime currentTime;  // the selected date; 00:00 after any year, month or day change
    DateTime maxTime, minTime;
    int yearPosition = 0, monthPosition = 0, dayPosition = 0, hourPosition = 0, minutePosition = 0;
    int hour = 0, minute = 0;  // written directly by the hour and minute wheels

    virtual bool isLunar() const = 0;

    std::optional<std::string> yearTextAt(int index) const;
    std::optional<std::string> monthTextAt(int index) const;
    std::optional<std::string> dayTextAt(int index) const;
    static std::optional<std::string> hourTextAt(int index);    // "00点" … "23点"
    static std::optional<std::string> minuteTextAt(int index);  // "00分" … "59分"

    // An index outside the wheel is taken as its nearest end.
    virtual void setYearIndex(int index) = 0;
    virtual void setMonthIndex(int index) = 0;
    virtual void setDayIndex(int index) = 0;

    // The date of currentTime with hour and minute; seconds 0.
    DateTime pickerFinalTime() const;
    // Stem and branch of year, month, day and hour of pickerFinalTime (rule 2 when isZiShi, else 1).
    std::array<std::string, 8> pickerGanzhiTexts(bool isZiShi) const;
    static std::array<int, 5> wheelProportions() { return {3, 2, 2, 2, 2}; }

protected:
    DateTime clamp(const DateTime& t) const;
};

class SolarDatePickerModel : public DatePickerModelBase {
public:
    SolarDatePickerModel(const DateTime& current, const DateTime& maximum, const DateTime& minimum);
    bool isLunar() const override { return false; }
    void setYearIndex(int index) override;
    void setMonthIndex(int index) override;
    void setDayIndex(int index) override;

private:
    void rebuild();
    int firstMonth_ = 1, firstDay_ = 1;
};

class LunarDatePickerModel : public DatePickerModelBase {
public:
    LunarDatePickerModel(const DateTime& current, const DateTime& maximum, const DateTime& minimum);
    bool isLunar() const override { return true; }
    void setYearIndex(int index) override;
    void setMonthIndex(int index) override;
    void setDayIndex(int index) override;

    LunarDate maxLunar, minLunar, currentLunar;

private:
    void select(LunarDate d, bool clampToBounds);
    void rebuild();
    std::vector<LunarMonth> months_;  // the month wheel's months
    int firstDay_ = 1, lastDay_ = 30;
};

// Mode 1 builds the lunar model; every other mode the Gregorian one.
std::unique_ptr<DatePickerModelBase> makeDatePickerModel(int mode, const DateTime& current,
                                                         const DateTime& maximum, const DateTime& minimum);

// The picker history "historyTimeList": date line → epoch milliseconds, newest first, at most 30.
inline constexpr size_t kHistoryLimit = 30;
// The stored value checked: a JSON object whose values are integers; anything else is dropped.
nlohmann::ordered_json sanitizeHistory(const nlohmann::ordered_json& stored);
// The history after one confirmation: the new entry in front, cut to 30, then merged so that a repeated
// key keeps its first place and takes the later entry's value (an entry already present moves to the
// front with the milliseconds stored before).
nlohmann::ordered_json addHistoryEntry(const nlohmann::ordered_json& history, const std::string& dateLine,
                                       int64_t epochMs);

}  // namespace norvak::cal
