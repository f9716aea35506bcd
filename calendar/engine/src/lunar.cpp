#include <algorithm>
#include <cstdio>

#include "astro_data.h"
#include "calendar/calendar.h"

namespace norvak::cal {
namespace {

using detail::civilDayOf;

struct MonthEntry {
    int year;
    int month;  // negative = leap
};

struct LunarTable {
    std::vector<int64_t> starts;      // civil day of each numbered month's 初一, plus one end sentinel
    std::vector<MonthEntry> entries;  // entries[i] describes [starts[i], starts[i+1])
    int firstYear = 0;                // first lunar year whose 正月 is in the table
    std::vector<size_t> yearStart;    // index of 正月 of firstYear + k; one extra at the end
    std::vector<int> leap;            // leap month of firstYear + k, 0 if none
};

const LunarTable& lunarTable() {
    static const LunarTable table = [] {
        const auto& tt = detail::termTable();
        const auto& moons = detail::newMoonTable();
        std::vector<int64_t> moonDays;
        moonDays.reserve(moons.size());
        for (int64_t s : moons) moonDays.push_back(civilDayOf(s));
        std::vector<int64_t> qiDays;         // civil days of every 中气
        std::vector<std::pair<int64_t, int>> winterSolstices;  // civil day, Gregorian year
        for (size_t i = 0; i < tt.instants.size(); ++i) {
            const int idx = tt.indexAt(i);
            if (isJieIndex(idx)) continue;
            qiDays.push_back(civilDayOf(tt.instants[i]));
            if (idx == 21) winterSolstices.emplace_back(qiDays.back(), fromEpochSeconds(tt.instants[i]).year);
        }
        auto monthHolding = [&](int64_t day) -> size_t {
            return static_cast<size_t>(std::upper_bound(moonDays.begin(), moonDays.end(), day) - moonDays.begin()) - 1;
        };
        auto holdsQi = [&](size_t m) {
            auto it = std::lower_bound(qiDays.begin(), qiDays.end(), moonDays[m]);
            return it != qiDays.end() && *it < moonDays[m + 1];
        };

        LunarTable t;
        for (size_t k = 0; k + 1 < winterSolstices.size(); ++k) {
            if (winterSolstices[k].first < moonDays.front()) continue;
            const size_t a = monthHolding(winterSolstices[k].first);
            const size_t b = monthHolding(winterSolstices[k + 1].first);
            size_t leapAt = SIZE_MAX;
            if (b - a == 13) {
                for (size_t m = a + 1; m < b; ++m)
                    if (!holdsQi(m)) {
                        leapAt = m;
                        break;
                    }
            }
            int year = winterSolstices[k].second;
            int number = 11;
            for (size_t m = a; m < b; ++m) {
                if (m == leapAt) {
                    t.starts.push_back(moonDays[m]);
                    t.entries.push_back({year, -number});
                    continue;
                }
                if (m != a) number = number % 12 + 1;
                if (m != a && number == 1) ++year;
                t.starts.push_back(moonDays[m]);
                t.entries.push_back({year, number});
            }
            if (k + 2 == winterSolstices.size()) t.starts.push_back(moonDays[b]);
        }
        // Index the complete lunar years (正月 to the month before the next 正月).
        for (size_t i = 0; i < t.entries.size(); ++i) {
            if (t.entries[i].month != 1) continue;
            if (t.yearStart.empty()) t.firstYear = t.entries[i].year;
            t.yearStart.push_back(i);
            t.leap.push_back(0);
        }
        for (size_t k = 0; k + 1 < t.yearStart.size(); ++k)
            for (size_t i = t.yearStart[k]; i < t.yearStart[k + 1]; ++i)
                if (t.entries[i].month < 0) t.leap[k] = -t.entries[i].month;
        t.leap.pop_back();  // the last 正月 only closes the year before it
        return t;
    }();
    return table;
}

int64_t solarDayLimitLow() { return daysFromCivil(kMinYear, 1, 1); }
int64_t solarDayLimitHigh() { return daysFromCivil(kMaxYear, 12, 31); }
const char* kRangeError = "日期超出范围（1600-01-01 至 2200-12-31）";

// Index into entries of a lunar year's month, or SIZE_MAX.
size_t monthIndex(int lunarYear, int month) {
    const auto& t = lunarTable();
    const int k = lunarYear - t.firstYear;
    if (k < 0 || k >= static_cast<int>(t.leap.size()) || month == 0 || month > 12 || month < -12) return SIZE_MAX;
    const int leap = t.leap[static_cast<size_t>(k)];
    const int n = month < 0 ? -month : month;
    if (month < 0 && leap != n) return SIZE_MAX;
    size_t i = t.yearStart[static_cast<size_t>(k)] + static_cast<size_t>(n - 1);
    if (month < 0 || (leap != 0 && leap < n)) ++i;
    return i;
}

LunarMonth monthAt(size_t i) {
    const auto& t = lunarTable();
    return LunarMonth{t.entries[i].year, t.entries[i].month, static_cast<int>(t.starts[i + 1] - t.starts[i]),
                      civilFromDays(t.starts[i])};
}

std::string monthError(int lunarYear, int month) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "农历%d年没有%s月", lunarYear, lunarMonthName(month).c_str());
    if (lunarMonthName(month).empty()) std::snprintf(buf, sizeof buf, "农历月份无效：%d", month);
    return buf;
}

bool inRangeLunarYear(int lunarYear) {
    const auto& t = lunarTable();
    // Lunar years that touch the supported Gregorian range.
    return lunarYear >= t.firstYear && lunarYear < t.firstYear + static_cast<int>(t.leap.size()) &&
           lunarYear >= kMinYear - 1 && lunarYear <= kMaxYear;
}

}  // namespace

Result<LunarDate> solarToLunar(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "日期不存在：%d-%02d-%02d", year, month, day);
        return Result<LunarDate>::failure(buf);
    }
    const int64_t d = daysFromCivil(year, month, day);
    if (d < solarDayLimitLow() || d > solarDayLimitHigh()) return Result<LunarDate>::failure(kRangeError);
    const auto& t = lunarTable();
    const size_t i = static_cast<size_t>(std::upper_bound(t.starts.begin(), t.starts.end(), d) - t.starts.begin()) - 1;
    return LunarDate{t.entries[i].year, t.entries[i].month, static_cast<int>(d - t.starts[i] + 1)};
}

Result<LunarDate> solarToLunar(const DateTime& t) {
    if (auto e = checkDateTime(t)) return Result<LunarDate>::failure(*e);
    return solarToLunar(t.year, t.month, t.day);
}

Result<LunarMonth> lunarMonthOf(int lunarYear, int month) {
    if (!inRangeLunarYear(lunarYear)) return Result<LunarMonth>::failure("农历年份超出范围");
    const size_t i = monthIndex(lunarYear, month);
    if (i == SIZE_MAX) return Result<LunarMonth>::failure(monthError(lunarYear, month));
    return monthAt(i);
}

Result<DateTime> lunarToSolar(const LunarDate& d) {
    auto m = lunarMonthOf(d.year, d.month);
    if (!m) return Result<DateTime>::failure(m.error());
    if (d.day < 1 || d.day > m->length) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "农历%d年%s月只有%d天，没有第%d天", d.year, lunarMonthName(d.month).c_str(),
                      m->length, d.day);
        return Result<DateTime>::failure(buf);
    }
    const int64_t day = daysFromCivil(m->firstDay.year, m->firstDay.month, m->firstDay.day) + d.day - 1;
    if (day < solarDayLimitLow() || day > solarDayLimitHigh()) return Result<DateTime>::failure(kRangeError);
    return civilFromDays(day);
}

int leapMonthOfYear(int lunarYear) {
    if (!inRangeLunarYear(lunarYear)) return 0;
    const auto& t = lunarTable();
    return t.leap[static_cast<size_t>(lunarYear - t.firstYear)];
}

std::vector<LunarMonth> monthsOfLunarYear(int lunarYear) {
    std::vector<LunarMonth> out;
    if (!inRangeLunarYear(lunarYear)) return out;
    const auto& t = lunarTable();
    const size_t k = static_cast<size_t>(lunarYear - t.firstYear);
    for (size_t i = t.yearStart[k]; i < t.yearStart[k + 1]; ++i) out.push_back(monthAt(i));
    return out;
}

Result<int> lunarMonthLength(int lunarYear, int month) {
    auto m = lunarMonthOf(lunarYear, month);
    if (!m) return Result<int>::failure(m.error());
    return m->length;
}

Result<LunarMonth> nextLunarMonth(int lunarYear, int month, int n) {
    auto m = lunarMonthOf(lunarYear, month);
    if (!m) return Result<LunarMonth>::failure(m.error());
    const auto& t = lunarTable();
    const int64_t i = static_cast<int64_t>(monthIndex(lunarYear, month)) + n;
    if (i < 0 || i + 1 >= static_cast<int64_t>(t.starts.size()))
        return Result<LunarMonth>::failure("农历月份超出范围");
    LunarMonth r = monthAt(static_cast<size_t>(i));
    if (!inRangeLunarYear(r.year)) return Result<LunarMonth>::failure("农历月份超出范围");
    return r;
}

std::string lunarMonthName(int month) {
    static constexpr std::string_view names[12] = {"正", "二", "三", "四", "五", "六",
                                                   "七", "八", "九", "十", "冬", "腊"};
    if (month < -12 || month > 12 || month == 0) return {};
    const int n = month < 0 ? -month : month;
    std::string out = month < 0 ? "闰" : "";
    out += names[n - 1];
    return out;
}

std::string_view lunarDayName(int day) {
    static constexpr std::string_view names[30] = {
        "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
        "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
        "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
    if (day < 1 || day > 30) return {};
    return names[day - 1];
}

}  // namespace norvak::cal
