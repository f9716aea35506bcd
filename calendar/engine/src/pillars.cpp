#include <algorithm>
#include <cstdio>

#include "astro_data.h"
#include "calendar/calendar.h"

namespace norvak::cal {

// 4 CE was a 甲子 year. 64-bit so that no year overflows.
Pillar yearPillarOf(int pillarYear) { return pillarAt(static_cast<int>(((int64_t{pillarYear} - 4) % 60 + 60) % 60)); }

Pillar monthPillarOf(int yearStem, int monthBranch) {
    // 寅 month's stem is 丙 for 甲 years, and the stems run on with the months from 寅.
    const int branch = mod(monthBranch, 12);
    const int fromYin = mod(branch - 2, 12);
    return Pillar{mod(2 * mod(yearStem, 10) + 2 + fromYin, 10), branch};
}

Pillar dayPillarOf(int year, int month, int day) {
    // 1970-01-01 was a 辛巳 day (index 17).
    return pillarAt(static_cast<int>(mod(static_cast<int>((daysFromCivil(year, month, day) % 60 + 60) % 60) + 17, 60)));
}

int hourBranchOf(int hour) { return static_cast<int>(((int64_t{hour} + 1) / 2 % 12 + 12) % 12); }

Pillar hourPillarOf(int dayStem, int hourBranch) {
    const int branch = mod(hourBranch, 12);
    return Pillar{mod(2 * mod(dayStem, 5) + branch, 10), branch};
}

void moveHourBranch(std::span<std::string> record, int hourBranch) {
    if (record.size() <= kHourDecadeHead) {
        if (record.size() > kHourBranch) record[kHourBranch] = earthlyBranches()[mod(hourBranch, 12)];
        return;
    }
    const int branch = mod(hourBranch, 12);
    const auto dayStem = stemIndex(record[kDayStem]);
    if (!dayStem || !stemIndex(record[kHourStem]) || !branchIndex(record[kHourBranch])) {
        record[kHourBranch] = earthlyBranches()[branch];
        return;
    }
    if (branchIndex(record[kHourBranch]) == branch) return;
    const Pillar hour = hourPillarOf(*dayStem, branch);
    record[kHourStem] = heavenlyStems()[hour.stem];
    record[kHourBranch] = earthlyBranches()[hour.branch];
    record[kHourVoid] = voidPairText(hour);
    record[kHourNaYin] = naYin(hour);
    record[kHourDecadeHead] = decadeHeadText(hour);
}

namespace detail {

// Pillars from the 节 in force (table position i: the latest 节 at or before the moment).
FourPillars pillarsWithJie(const DateTime& t, int lateZiRule, int jieIndex, int jieYear) {
    // 小寒 (the last 节 of a pillar year) falls in January, after the Gregorian year has turned.
    const int pillarYear = jieIndex == 22 ? jieYear - 1 : jieYear;
    FourPillars p;
    p.year = yearPillarOf(pillarYear);
    p.month = monthPillarOf(p.year.stem, mod(2 + jieIndex / 2, 12));
    const Pillar today = dayPillarOf(t.year, t.month, t.day);
    const Pillar tomorrow = pillarAt(sexagenaryIndex(today) + 1);
    const bool late = t.hour == 23;
    p.day = (late && lateZiRule == 1) ? tomorrow : today;
    p.hour = hourPillarOf(late ? tomorrow.stem : today.stem, hourBranchOf(t.hour));
    return p;
}

}  // namespace detail

Result<FourPillars> fourPillars(const DateTime& t, int lateZiRule) {
    if (auto e = checkDateTime(t)) return Result<FourPillars>::failure(*e);
    if (lateZiRule != 1 && lateZiRule != 2) return Result<FourPillars>::failure("子时规则只能是1或2");
    auto jie = termAtOrBefore(t, TermKind::Jie);
    if (!jie) return Result<FourPillars>::failure("日期超出范围（1600-01-01 至 2200-12-31）");
    return detail::pillarsWithJie(t, lateZiRule, jie->index, jie->time.year);
}

Result<std::array<std::string, 8>> pillarTexts8(const DateTime& t, int lateZiRule) {
    auto p = fourPillars(t, lateZiRule);
    if (!p) return Result<std::array<std::string, 8>>::failure(p.error());
    const auto& s = heavenlyStems();
    const auto& b = earthlyBranches();
    return std::array<std::string, 8>{std::string(s[p->year.stem]),  std::string(b[p->year.branch]),
                                      std::string(s[p->month.stem]), std::string(b[p->month.branch]),
                                      std::string(s[p->day.stem]),   std::string(b[p->day.branch]),
                                      std::string(s[p->hour.stem]),  std::string(b[p->hour.branch])};
}

Result<std::array<std::string, 9>> pillarTexts(int64_t epochMs, bool isZiShi) {
    const DateTime t = fromEpochMs(epochMs);
    auto eight = pillarTexts8(t, isZiShi ? 2 : 1);
    if (!eight) return Result<std::array<std::string, 9>>::failure(eight.error());
    auto line = solarLunarDateLine(t);
    if (!line) return Result<std::array<std::string, 9>>::failure(line.error());
    std::array<std::string, 9> out;
    for (size_t i = 0; i < 8; ++i) out[i] = std::move(eight.value()[i]);
    out[8] = std::move(line.value());
    return out;
}

Result<ChartDateInfo> buildChartDateInfo(const DateTime& t, bool isZiShi) {
    if (auto e = checkDateTime(t)) return Result<ChartDateInfo>::failure(*e);
    const auto& tt = detail::termTable();
    const int64_t s = toEpochSeconds(t);
    // One search serves every term item: terms alternate 节/中气, so the two latest terms at or before the
    // moment are one of each, and so are the two after it.
    const size_t i = static_cast<size_t>(std::upper_bound(tt.instants.begin(), tt.instants.end(), s) - tt.instants.begin());
    if (i < 2 || i + 2 > tt.instants.size()) return Result<ChartDateInfo>::failure("日期超出范围（1600-01-01 至 2200-12-31）");
    auto lunar = solarToLunar(t.year, t.month, t.day);
    if (!lunar) return Result<ChartDateInfo>::failure(lunar.error());

    const size_t prevAny = i - 1, prevOther = i - 2, nextAny = i, nextOther = i + 1;
    const bool prevIsJie = isJieIndex(tt.indexAt(prevAny));
    const size_t prevJie = prevIsJie ? prevAny : prevOther, prevQi = prevIsJie ? prevOther : prevAny;
    const bool nextIsJie = isJieIndex(tt.indexAt(nextAny));
    const size_t nextJie = nextIsJie ? nextAny : nextOther, nextQi = nextIsJie ? nextOther : nextAny;
    const int jieIndex = tt.indexAt(prevJie);
    const FourPillars p =
        detail::pillarsWithJie(t, isZiShi ? 2 : 1, jieIndex, fromEpochSeconds(tt.instants[prevJie]).year);

    const auto& stems = heavenlyStems();
    const auto& branches = earthlyBranches();
    ChartDateInfo info;
    const Pillar ps[4] = {p.year, p.month, p.day, p.hour};
    for (int k = 0; k < 4; ++k) {
        info[2 * k] = stems[ps[k].stem];
        info[2 * k + 1] = branches[ps[k].branch];
        info[8 + k] = voidPairText(ps[k]);
        info[12 + k] = naYin(ps[k]);
        info[16 + k] = decadeHeadText(ps[k]);
    }
    auto fill = [&](int at, size_t idx) {
        info[at] = solarTermNames()[tt.indexAt(idx)];
        info[at + 1] = termTimeText(fromEpochSeconds(tt.instants[idx]));
    };
    fill(kPrevTermName, prevAny);
    fill(kNextTermName, nextAny);
    info[kLunarMonth] = std::to_string(lunar->month);
    info[kLunarDay] = std::to_string(lunar->day);
    fill(kPrevQiName, prevQi);
    fill(kNextQiName, nextQi);
    fill(kPrevJieName, prevJie);
    fill(kNextJieName, nextJie);
    return info;
}

Result<std::string> solarLunarDateLine(const DateTime& t) {
    if (auto e = checkDateTime(t)) return Result<std::string>::failure(*e);
    auto lunar = solarToLunar(t.year, t.month, t.day);
    if (!lunar) return Result<std::string>::failure(lunar.error());
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d年%d月%d日(", t.year, t.month, t.day);
    std::string out = buf;
    out += lunarMonthName(lunar->month);
    out += "月";
    out += lunarDayName(lunar->day);
    out += ")";
    out += formatDate(t, "HH:mm");
    return out;
}

std::vector<DateTime> datesFromPillars(Pillar year, Pillar month, Pillar day, Pillar hour, int lastYear) {
    std::vector<DateTime> out;
    if (!isValidPillar(year) || !isValidPillar(month) || !isValidPillar(day) || !isValidPillar(hour)) return out;
    if (monthPillarOf(year.stem, month.branch) != month) return out;
    if (hourPillarOf(day.stem, hour.branch) != hour) return out;
    lastYear = std::min(lastYear, kMaxYear);
    const int jieIndex = mod(month.branch - 2, 12) * 2;  // 寅 → 立春 (0) … 丑 → 小寒 (22)
    const int clockHour = 2 * hour.branch;
    const int yearIndex = sexagenaryIndex(year);
    // The first Gregorian year ≥ 1600 whose 立春 begins a year with this pillar, then every sixty years.
    int y = kMinYear + mod(yearIndex - sexagenaryIndex(yearPillarOf(kMinYear)), 60);
    // A 子 or 丑 month of pillar year 1599 still reaches into January 1600.
    if (jieIndex == 22 && y - 60 >= kMinYear - 1) y -= 60;
    const int64_t lastSecond = toEpochSeconds(DateTime{lastYear, 12, 31, 23, 59, 59});
    for (; y <= lastYear; y += 60) {
        auto start = termOfYear(jieIndex == 22 ? y + 1 : y, jieIndex);
        if (!start) continue;
        auto end = termAfter(start->epochSeconds, TermKind::Jie);
        if (!end) continue;
        // The month runs from its 节 to the next 节: look at every calendar day it touches.
        const int64_t firstDay = daysFromCivil(start->time.year, start->time.month, start->time.day);
        const int64_t lastDay = daysFromCivil(end->time.year, end->time.month, end->time.day);
        // Jump straight to the first day of the cycle with the wanted day pillar.
        const DateTime d0 = civilFromDays(firstDay);
        int64_t d = firstDay + mod(sexagenaryIndex(day) - sexagenaryIndex(dayPillarOf(d0.year, d0.month, d0.day)), 60);
        for (; d <= lastDay; d += 60) {
            DateTime c = civilFromDays(d);
            c.hour = clockHour;
            if (d == firstDay && clockHour == start->time.hour) {
                c.minute = start->time.minute;
                c.second = start->time.second;
            }
            const int64_t cs = toEpochSeconds(c);
            if (cs < start->epochSeconds || cs >= end->epochSeconds || cs > lastSecond) continue;
            if (c.year < kMinYear) continue;
            out.push_back(c);
        }
    }
    return out;
}

Result<std::vector<std::string>> findDatesByPillars(std::string_view year, std::string_view month,
                                                    std::string_view day, std::string_view hour, int lastYear) {
    const std::string_view texts[4] = {year, month, day, hour};
    Pillar p[4];
    for (int k = 0; k < 4; ++k) {
        auto parsed = parsePillar(texts[k]);
        if (!parsed) return Result<std::vector<std::string>>::failure("不是有效的干支：" + std::string(texts[k]));
        p[k] = *parsed;
    }
    std::vector<std::string> out;
    for (const auto& d : datesFromPillars(p[0], p[1], p[2], p[3], lastYear)) out.push_back(termTimeText(d));
    return out;
}

}  // namespace norvak::cal
