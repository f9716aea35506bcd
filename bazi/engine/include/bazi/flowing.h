#pragma once
// The flowing months (流月) of a year, days (流日) of a month and hours (流时) of a day, each entry with its
// pillar and the short ten gods of that pillar against the natal day stem.
#include <string>
#include <string_view>
#include <vector>

namespace norvak::bazi {

// Dates travel as texts without leading zeros: "y" "2024", "m" "2", "d" "4"; "dt" is "2.4".
struct MonthEntry {
    std::string jq;  // the 节 that opens the month: 立春 … 小寒
    std::string dt;
    std::string gan, ganshen, zhi, zhishen, xk;
    std::string y, m, d;  // the 节's date
    bool isSelected = false;
};

struct DayEntry {
    std::string gan, ganshen, zhi, zhishen, xk;
    std::string dt, y, m, d;
    bool isSelected = false;
};

struct HourEntry {
    std::string gan, ganshen, zhi, zhishen, xk;
    bool isSelected = false;
};

// The twelve months that begin at 立春 of `year` through 小寒 of the next January. Empty outside the
// calendar's range or for a day stem outside 0..9.
std::vector<MonthEntry> buildBaZiMonthList(int year, int dayStem);
// The days from the given date to the day before the next 节 (a 节 on the given date itself does not end
// the list). Empty when the texts are not a date inside the calendar's range.
std::vector<DayEntry> buildBaZiDayList(std::string_view y, std::string_view m, std::string_view d, int dayStem);
std::vector<DayEntry> buildBaZiDayList(int year, int month, int day, int dayStem);
// The twelve double hours 子 … 亥 of the given date, at 00:00, 02:00 … 22:00, so the 子 hour is always the
// one that opens the date whatever the 子-hour rule. Empty when the texts are not a valid date.
std::vector<HourEntry> buildBaZiHourList(std::string_view y, std::string_view m, std::string_view d, int dayStem);
std::vector<HourEntry> buildBaZiHourList(int year, int month, int day, int dayStem);

}  // namespace norvak::bazi
