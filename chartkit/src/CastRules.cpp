#include "chartkit/CastRules.h"

#include <algorithm>

#include "calendar/calendar.h"
#include "calendar/ganzhi.h"

namespace norvak::chartkit {

namespace {
constexpr int kZiBranch = 0;
constexpr int kYinBranch = 2;
}  // namespace

std::string nianMingGenderName(int row) { return row == 1 ? "女命" : "男命"; }

std::string nianMingYearName(int row) {
    const int year = 1901 + std::clamp(row, 0, kNianMingYearRows - 1);
    return std::string(cal::heavenlyStems()[std::size_t(cal::mod(year - 4, 10))]) +
           std::string(cal::earthlyBranches()[std::size_t(cal::mod(year - 4, 12))]);
}

std::vector<int> nianMingOf(int genderRow, int yearRow) {
    const int year = 1901 + std::clamp(yearRow, 0, kNianMingYearRows - 1);
    return {genderRow == 1 ? 2 : 1, cal::mod(year - 4, 10), cal::mod(year - 4, 12)};
}

int numberToBranchIndex(std::int64_t n) {
    const int r = int(((n % 12) + 12) % 12);
    return r == 0 ? 11 : r - 1;
}

// The calendar's own rules, so that a picked pillar starts where the calendar would put it.
int yinMonthStemOf(int yearStem) { return cal::monthPillarOf(yearStem, kYinBranch).stem; }
int ziHourStemOf(int dayStem) { return cal::hourPillarOf(dayStem, kZiBranch).stem; }

}  // namespace norvak::chartkit
