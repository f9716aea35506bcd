/*
 * Lists the months of a pillar year, the days from a given date up to the next 节, and the twelve
 * hours of a day, each with its pillar, short ten gods and void pair. The builders check their
 * input first and answer bad input with an empty list, then take each pillar from the calendar and
 * turn it into text through one shared helper. The text overloads parse the date and hand over to
 * the integer ones.
 */
#include "bazi/flowing.h"

#include <charconv>
#include <optional>

#include "bazi/tengods.h"
#include "calendar/calendar.h"

namespace norvak::bazi {

namespace {

struct Annotated {
    std::string gan, ganshen, zhi, zhishen, xk;
};

// dayStem is only the reference the ten gods are counted from; the pillar itself comes from p. The
// initialiser order must match the fields of Annotated.
Annotated annotate(cal::Pillar p, int dayStem) {
    return {std::string(cal::heavenlyStems()[p.stem]), std::string(shortTenGodOfStem(dayStem, p.stem)),
            std::string(cal::earthlyBranches()[p.branch]), std::string(shortTenGodOfBranch(dayStem, p.branch)),
            cal::voidPairText(p)};
}

// The whole text must be a number: "12" gives 12, while "12a", an empty text or an overflowing
// value gives nullopt.
std::optional<int> parseInt(std::string_view text) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

bool validDate(int y, int m, int d) { return cal::isValidDateTime({y, m, d, 0, 0, 0}); }

}  // namespace

std::vector<MonthEntry> buildBaZiMonthList(int year, int dayStem) {
    std::vector<MonthEntry> out;
    if (dayStem < 0 || dayStem > 9) return out;
    // Every month of the list belongs to the pillar year that begins at this year's 立春, 小寒 included.
    const int yearStem = cal::yearPillarOf(year).stem;
    for (const auto& term : cal::termsOfYear(year)) {
        const auto& t = term.time;
        // Drops terms up to 1 February of the year, so a 小寒 that is kept falls in January of the
        // next year and closes the list as the 丑 month: index 22 gives 2 + 11 = 13, and 13 mod 12
        // = 1.
        if (t.year < year || (t.year == year && (t.month < 2 || (t.month == 2 && t.day <= 1)))) continue;
        if (!cal::isJieIndex(term.index)) continue;
        // 立春 (index 0) opens the 寅 month; each later 节 the next branch.
        const cal::Pillar p = cal::monthPillarOf(yearStem, cal::mod(2 + term.index / 2, 12));
        Annotated a = annotate(p, dayStem);
        out.push_back({std::string(term.name), std::to_string(t.month) + "." + std::to_string(t.day),
                       std::move(a.gan), std::move(a.ganshen), std::move(a.zhi), std::move(a.zhishen),
                       std::move(a.xk), std::to_string(t.year), std::to_string(t.month), std::to_string(t.day)});
        if (out.size() == 12) break;
    }
    return out;
}

std::vector<DayEntry> buildBaZiDayList(int year, int month, int day, int dayStem) {
    std::vector<DayEntry> out;
    if (dayStem < 0 || dayStem > 9 || !validDate(year, month, day)) return out;
    const cal::DateTime start{year, month, day, 0, 0, 0};
    // Searching from the next midnight skips a 节 that falls on the start day itself. From 4
    // February 2024 the next one is 惊蛰 on 5 March, so n is 30 and the last day listed is 4 March.
    auto next = cal::termAfter(cal::addDays(start, 1), cal::TermKind::Jie);
    if (!next) return out;
    const int64_t n = cal::daysBetween(start, next->time);
    out.reserve(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const cal::DateTime date = cal::addDays(start, i);
        Annotated a = annotate(cal::dayPillarOf(date.year, date.month, date.day), dayStem);
        out.push_back({std::move(a.gan), std::move(a.ganshen), std::move(a.zhi), std::move(a.zhishen),
                       std::move(a.xk), std::to_string(date.month) + "." + std::to_string(date.day),
                       std::to_string(date.year), std::to_string(date.month), std::to_string(date.day)});
    }
    return out;
}

std::vector<DayEntry> buildBaZiDayList(std::string_view y, std::string_view m, std::string_view d, int dayStem) {
    auto yy = parseInt(y), mm = parseInt(m), dd = parseInt(d);
    if (!yy || !mm || !dd) return {};
    return buildBaZiDayList(*yy, *mm, *dd, dayStem);
}

std::vector<HourEntry> buildBaZiHourList(int year, int month, int day, int dayStem) {
    std::vector<HourEntry> out;
    if (dayStem < 0 || dayStem > 9 || !validDate(year, month, day)) return out;
    // The hour stems follow from this day's own stem, not from dayStem, which only sets the ten
    // gods.
    const int ofDay = cal::dayPillarOf(year, month, day).stem;
    out.reserve(12);
    for (int branch = 0; branch < 12; ++branch) {
        Annotated a = annotate(cal::hourPillarOf(ofDay, branch), dayStem);
        out.push_back({std::move(a.gan), std::move(a.ganshen), std::move(a.zhi), std::move(a.zhishen),
                       std::move(a.xk)});
    }
    return out;
}

std::vector<HourEntry> buildBaZiHourList(std::string_view y, std::string_view m, std::string_view d, int dayStem) {
    auto yy = parseInt(y), mm = parseInt(m), dd = parseInt(d);
    if (!yy || !mm || !dd) return {};
    return buildBaZiHourList(*yy, *mm, *dd, dayStem);
}

}  // namespace norvak::bazi
