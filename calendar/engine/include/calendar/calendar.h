#pragma once
// The lunisolar calendar every method stands on: China Standard Time moments, solar terms, lunar dates,
// the four pillars, the per-moment pillar record and the almanac lookups.
//
// Range: every operation covers 1600-01-01 00:00:00 .. 2200-12-31 23:59:59 (China Standard Time). Solar
// terms and new moons come from tables precomputed with a high-precision ephemeris (tools/astro-tables)
// and compiled in; everything else is computed here. Calls are thread-safe: the tables are built once, on
// first use, and never changed. Nothing here reads the machine's clock or time zone.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calendar/ganzhi.h"

namespace norvak::cal {

// ---------------------------------------------------------------------------------------------------------
// Results

// A value or a short Chinese reason why there is none. Engines never throw across their boundary.
// Test ok() (or the bool) before value()/operator*: reading the value of a failure is a caller's bug.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose, `return value;`
    static Result failure(std::string reason) {
        Result r;
        r.error_ = std::move(reason);
        return r;
    }
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }  // "" when ok()
    const std::optional<T>& optional() const { return value_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

// ---------------------------------------------------------------------------------------------------------
// Moments

constexpr int kMinYear = 1600;
constexpr int kMaxYear = 2200;
constexpr int64_t kChinaStandardOffsetSeconds = 8 * 3600;

// A wall-clock moment of China Standard Time (UTC+8, fixed, whatever the machine's zone).
struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);  // 0 for a month outside 1..12

// nullopt when the moment is a real date-time inside kMinYear..kMaxYear; otherwise the reason, e.g.
// "日期超出范围（1600-01-01 至 2200-12-31）" or "日期不存在：2023-02-29".
std::optional<std::string> checkDateTime(const DateTime& t);
bool isValidDateTime(const DateTime& t);

// Proleptic Gregorian day count: days since 1970-01-01 (negative before). Any y/m/d is normalised.
int64_t daysFromCivil(int year, int month, int day);
DateTime civilFromDays(int64_t days);  // that day at 00:00:00

// UTC+8 conversions, independent of the machine's zone. fromEpoch* floor toward the earlier second.
int64_t toEpochSeconds(const DateTime& t);
DateTime fromEpochSeconds(int64_t seconds);
int64_t toEpochMs(const DateTime& t);
DateTime fromEpochMs(int64_t milliseconds);

int dayOfWeek(const DateTime& t);                       // 0 = Sunday … 6 = Saturday
DateTime addDays(const DateTime& t, int64_t days);      // same clock time, n calendar days later
DateTime addSeconds(const DateTime& t, int64_t seconds);
int64_t daysBetween(const DateTime& from, const DateTime& to);  // calendar-date difference, to − from

// "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm" or "yyyy-MM-dd" (also with 'T'); nullopt for anything else
// or an impossible date. The range is not checked here.
std::optional<DateTime> parseDateTime(std::string_view text);

// Pattern letters y M d H h m s; a run of a letter is zero-padded to its length ("yyyy", "MM"); "yy" is
// the last two digits of the year; every other character is copied. "yyyy-MM-dd HH:mm", "MMdd", "yyyy年M月".
std::string formatDate(const DateTime& t, std::string_view pattern);
// "yyyy-MM-dd HH:mm:ss", the text of every term time.
std::string termTimeText(const DateTime& t);

// ---------------------------------------------------------------------------------------------------------
// Solar terms

// The 24 terms in this index order, from 立春: 立春 雨水 惊蛰 春分 清明 谷雨 立夏 小满 芒种 夏至 小暑 大暑 立秋
// 处暑 白露 秋分 寒露 霜降 立冬 小雪 大雪 冬至 小寒 大寒. Even indexes are the 节, odd ones the 中气; index k is
// the sun's apparent longitude 315° + 15°·k. This is also the month-general rules' `solarTermOrder`.
const std::array<std::string_view, 24>& solarTermNames();
inline const std::array<std::string_view, 24>& solarTermOrder() { return solarTermNames(); }
std::optional<int> solarTermIndex(std::string_view name);
constexpr bool isJieIndex(int index) { return index % 2 == 0; }

enum class TermKind { Any, Jie, Qi };

struct SolarTerm {
    int index = 0;           // into solarTermNames()
    std::string_view name;   // solarTermNames()[index]
    DateTime time;           // China Standard Time, to the second
    int64_t epochSeconds = 0;
};

// The latest term of the kind at or before the moment (a term at exactly that second counts), and the
// earliest strictly after it. nullopt only outside the tables (never for a valid moment).
std::optional<SolarTerm> termAtOrBefore(const DateTime& t, TermKind kind = TermKind::Any);
std::optional<SolarTerm> termAfter(const DateTime& t, TermKind kind = TermKind::Any);
std::optional<SolarTerm> termAtOrBefore(int64_t epochSeconds, TermKind kind = TermKind::Any);
std::optional<SolarTerm> termAfter(int64_t epochSeconds, TermKind kind = TermKind::Any);

// The 31 terms around a Gregorian year, in time order: 大雪 of the previous year .. 惊蛰 of the next.
std::vector<SolarTerm> termsOfYear(int year);
// The term with this index whose China Standard Time date falls in the Gregorian year (each of the 24
// happens once a year). nullopt for a bad index or year.
std::optional<SolarTerm> termOfYear(int year, int index);
// The term that begins on this China Standard Time calendar day, if any.
std::optional<SolarTerm> termOnDay(int year, int month, int day);

// ---------------------------------------------------------------------------------------------------------
// Lunar calendar
//
// Modern rules: a month begins on the civil day of the new moon; civil days are counted in UTC+8 from 1929
// and in Beijing local mean time (UTC+7:45:40) before; the month holding 冬至 is the 11th; in a
// 冬至-to-冬至 span of 13 months the first month holding no 中气 (by civil date) is the leap month and takes
// the number of the month before it. The lunar year begins with 正月.

struct LunarDate {
    int year = 0;   // lunar year, named by the Gregorian year in which its 正月 begins
    int month = 0;  // 1..12; negative for the leap month (-4 = 闰四月)
    int day = 0;    // 1..30
    bool isLeap() const { return month < 0; }
    int monthNumber() const { return month < 0 ? -month : month; }
    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

struct LunarMonth {
    int year = 0;       // its lunar year
    int month = 0;      // negative for a leap month
    int length = 0;     // 29 or 30
    DateTime firstDay;  // Gregorian date of 初一, 00:00
};

// Lunar date of the moment's calendar date (the day changes at midnight; the hour does not matter).
Result<LunarDate> solarToLunar(const DateTime& t);
Result<LunarDate> solarToLunar(int year, int month, int day);
// Gregorian date (00:00) of a lunar date; refuses a month the year lacks and a day past the month's end.
Result<DateTime> lunarToSolar(const LunarDate& d);
// 0 when the lunar year has no leap month (or lies outside the range), else its number 1..12.
int leapMonthOfYear(int lunarYear);
// The months of one lunar year in calendar order (a leap month right after its ordinary month); empty
// outside the range. Only months of that year are listed.
std::vector<LunarMonth> monthsOfLunarYear(int lunarYear);
Result<LunarMonth> lunarMonthOf(int lunarYear, int month);
Result<int> lunarMonthLength(int lunarYear, int month);
// The month n months after (n < 0: before) the given one, counting leap months.
Result<LunarMonth> nextLunarMonth(int lunarYear, int month, int n);
// "正" "二" … "十" "冬" "腊", with "闰" in front for a leap month; "" for a bad number. No "月".
std::string lunarMonthName(int month);
// "初一" … "三十"; "" for a bad day.
std::string_view lunarDayName(int day);

// ---------------------------------------------------------------------------------------------------------
// Pillars

struct FourPillars {
    Pillar year, month, day, hour;
    friend bool operator==(const FourPillars&, const FourPillars&) = default;
};

// Year pillar from the 立春 second, month pillar from each 节 second (stem by the year stem: 甲己 → 丙寅,
// 乙庚 → 戊寅, 丙辛 → 庚寅, 丁壬 → 壬寅, 戊癸 → 甲寅), day pillar of the calendar date — with rule 1 a moment
// from 23:00 takes the next day's, with rule 2 it changes only at 00:00 — and hour pillar by double hours
// (子 23:00-00:59 …), whose stem follows the next day's stem from 23:00 under both rules.
// lateZiRule must be 1 or 2.
Result<FourPillars> fourPillars(const DateTime& t, int lateZiRule);

Pillar dayPillarOf(int year, int month, int day);  // the sixty-day cycle of the calendar date
int hourBranchOf(int hour);                         // 23 and 0 → 子 (0), 1-2 → 丑 (1) …
Pillar hourPillarOf(int dayStem, int hourBranch);   // five-rats rule: 甲己 days start at 甲子
Pillar monthPillarOf(int yearStem, int monthBranch);
Pillar yearPillarOf(int pillarYear);  // the pillar of the year that begins at 立春 of that Gregorian year

// The eight texts (stem, branch of year, month, day, hour) of a moment, e.g. for the picker.
Result<std::array<std::string, 8>> pillarTexts8(const DateTime& t, int lateZiRule);
// The picker's `pillarTexts`: the eight texts of the moment at these epoch milliseconds (rule 2 when
// isZiShi, else 1), then its `solarLunarDateLine`.
Result<std::array<std::string, 9>> pillarTexts(int64_t epochMs, bool isZiShi);

// ---------------------------------------------------------------------------------------------------------
// Per-moment pillar record

// 0-7 stems and branches of year, month, day, hour; 8-11 void pairs; 12-15 na-yin; 16-19 decade heads;
// 20-23 latest term at-or-before and its time, first term after and its time; 24 lunar month ("-4" for a
// leap fourth month); 25 lunar day; 26-29 中气 before/after with times; 30-33 节 before/after with times.
using ChartDateInfo = std::array<std::string, 34>;
enum ChartDateInfoItem : int {
    kYearStem = 0, kYearBranch, kMonthStem, kMonthBranch, kDayStem, kDayBranch, kHourStem, kHourBranch,
    kYearVoid, kMonthVoid, kDayVoid, kHourVoid, kYearNaYin, kMonthNaYin, kDayNaYin, kHourNaYin,
    kYearDecadeHead, kMonthDecadeHead, kDayDecadeHead, kHourDecadeHead,
    kPrevTermName, kPrevTermTime, kNextTermName, kNextTermTime, kLunarMonth, kLunarDay,
    kPrevQiName, kPrevQiTime, kNextQiName, kNextQiTime, kPrevJieName, kPrevJieTime, kNextJieName, kNextJieTime,
};

// isZiShi is the stored "isZiShi" preference: true → late-子 rule 2, false → rule 1.
Result<ChartDateInfo> buildChartDateInfo(const DateTime& t, bool isZiShi);

// Moves a pillar record (a ChartDateInfo or a list of at least its first twenty items) to another double
// hour of the same day. The hour stem is the one the record's day stem gives that branch (`hourPillarOf`),
// so the pair stays one of the sixty, and the hour's void pair, na-yin and decade head follow the new
// pillar. A record already at that branch keeps its pillar: its stem may be the next day's (a late 子
// hour). A record too short, or without a real day stem, hour stem and hour branch, takes the branch alone.
void moveHourBranch(std::span<std::string> record, int hourBranch);

// "2024年2月10日(正月初一)08:05": Gregorian date, lunar month and day of the calendar date, HH:mm.
Result<std::string> solarLunarDateLine(const DateTime& t);

// ---------------------------------------------------------------------------------------------------------
// Dates from four pillars

// Every moment from 1600-01-01 to the end of `lastYear` (the caller's current year) whose pillars under
// rule 1 equal the four given, ascending. A candidate stands at the start of its double hour as 2 × branch
// o'clock (子 00:00, 丑 02:00 … 亥 22:00) with minutes and seconds 0, except on the day of the month's 节
// when the hour equals the 节's hour: then it keeps the 节's minute and second. Impossible combinations
// (month stem not of the year stem, hour stem not of the day stem) give an empty list.
std::vector<DateTime> datesFromPillars(Pillar year, Pillar month, Pillar day, Pillar hour, int lastYear);
// Text form of the four-pillar search: each argument a two-character pillar ("甲子"); results as
// "yyyy-MM-dd HH:mm:ss". A text that is not a pillar is refused.
Result<std::vector<std::string>> findDatesByPillars(std::string_view year, std::string_view month,
                                                    std::string_view day, std::string_view hour, int lastYear);

// ---------------------------------------------------------------------------------------------------------
// Almanac: the day's 宜 and 忌

// The twelve day officers (建除十二神) in order: 建 除 满 平 定 执 破 危 成 收 开 闭.
const std::array<std::string_view, 12>& dayOfficerNames();
// Index 0..11 of the day's officer: the day branch counted from the month branch (节 month) at 建.
int dayOfficerIndex(int monthBranch, int dayBranch);

struct DayYiJi {
    std::vector<std::string> yi;         // ["无"] when nothing is favoured
    std::vector<std::string> ji;         // ["无"] when nothing is to be avoided
    std::vector<std::string> jiShen;     // the day's 吉神, in the almanac's order (may be empty)
    std::vector<std::string> xiongShen;  // the day's 凶神, in the almanac's order (may be empty)
    std::string grade;                   // the book's 上 上次 中 中次 下 下下, or 平 for a day it does not grade
};
// The 宜 and 忌 of a calendar day as the almanac derives them: the 神煞 that stand on the day by its 节
// month and its pillar (and the solar terms and lunar date for a few), what each favours and forbids,
// settled by the day's grade (宜忌等第: how its virtues weigh against its 凶神). The rules are the data files calendar/data/almanac_*.tsv (calendar/almanac.h).
Result<DayYiJi> dayYiJi(int year, int month, int day);

// ---------------------------------------------------------------------------------------------------------
// 行年

// Men: 寅 in the year of the birth branch, one branch forward a year; women: 申, one branch backward.
// Returns the branch index of the 行年 for a birth branch and a year branch (both 0..11).
int xingNianBranch(bool male, int birthBranch, int yearBranch);
// The two constant tables, [birth branch][year branch] → branch index.
const std::array<std::array<int, 12>, 12>& menXingNian();
const std::array<std::array<int, 12>, 12>& womenXingNian();
// Lookup by the birth branch's character; nullopt for a text that is not a branch or a bad year index.
std::optional<std::string_view> xingNian(bool male, std::string_view birthBranch, int yearBranch);

// ---------------------------------------------------------------------------------------------------------
// Month generals (branch indexes)

// Rule values: 0 节气换将, 1 中气换将, 2 日躔换将.
const std::array<std::string_view, 3>& monthGeneralRuleNames();
int monthGeneralByJie(std::string_view termName);  // 小寒 → 0 … 立春 → 11; any other text → 11
int monthGeneralByQi(std::string_view termName);   // 大寒 → 0 … 雨水 → 11; any other text → 11
// The sun-transit rule's fixed table of twelve spans (start ≤ moment ≤ end, to the second, first
// match; 1 Jan .. 4 Jan 06:28 falls in none and gives 寅). Returns the branch character.
std::string_view monthGeneralByDate(const DateTime& t);
int monthGeneralBySunTransit(const DateTime& t);
// Applies a rule value to a moment and its record; nullopt for a rule other than 0, 1, 2 (the caller then
// keeps its month general).
std::optional<int> monthGeneralForRule(int rule, const DateTime& t, const ChartDateInfo& info);

// ---------------------------------------------------------------------------------------------------------
// 十二长生

// The fifteen keys: 甲 乙 丙 丁 戊 己 庚 辛 壬 癸 (0-9) and 木 火 土 金 水 (10-14).
const std::array<std::string_view, 15>& twelveStageKeys();
// 长生 沐浴 冠带 临官 帝旺 衰 病 死 墓 绝 胎 养.
const std::array<std::string_view, 12>& twelveStageNames();
// earthRule 0 = 火土同行 (earth with fire), 1 = 水土同行 (earth with water). Branch indexes in stage order;
// nullopt for a bad key or rule.
std::optional<std::array<int, 12>> twelveStageBranches(int key, int earthRule);
// The stage index 0..11 (长生 = 0) of a key standing on a branch; nullopt for bad input.
std::optional<int> twelveStageIndex(int key, int branch, int earthRule = 0);

}  // namespace norvak::cal
