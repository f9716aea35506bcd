// The day's 宜 and 忌 as the almanac derives them. The rules themselves are data (calendar/data/almanac_*;
// almanac_tables.cpp reads them): here a calendar day is placed — its 节 month, whether it lies in 土王用事,
// its pillar, the solar terms about it (the morrow's, its own, the 节 it is counted from, the span it lies
// in) and its lunar date — and the grade rules are applied to the gods that stand on it.
#include "calendar/almanac.h"

#include <algorithm>

#include "almanac_tables.h"
#include "astro_data.h"
#include "calendar/calendar.h"

namespace norvak::cal {

using almanac::Bits;
using almanac::Side;

const std::array<std::string_view, 12>& dayOfficerNames() {
    static const std::array<std::string_view, 12> n{"建", "除", "满", "平", "定", "执",
                                                    "破", "危", "成", "收", "开", "闭"};
    return n;
}

int dayOfficerIndex(int monthBranch, int dayBranch) { return mod(dayBranch - monthBranch, 12); }

namespace {

// The civil days (by the calendar's own clock) that hold an instant of a moon table, as one bit a day: a
// day is looked up with one memory access where a search of the table would miss the cache at every step.
class MoonDays {
public:
    explicit MoonDays(const std::vector<int64_t>& instants) {
        if (instants.empty()) return;
        first_ = detail::civilDayOf(instants.front());
        bits_.assign(size_t(detail::civilDayOf(instants.back()) - first_) / 64 + 1, 0);
        for (int64_t s : instants) {
            const auto i = uint64_t(detail::civilDayOf(s) - first_);
            bits_[i / 64] |= uint64_t{1} << (i % 64);
        }
    }
    bool holds(int64_t day) const {
        const auto i = uint64_t(day - first_);
        return day >= first_ && i / 64 < bits_.size() && ((bits_[i / 64] >> (i % 64)) & 1);
    }

private:
    int64_t first_ = 0;
    std::vector<uint64_t> bits_;
};

const MoonDays& fullMoonDays() {
    static const MoonDays days(detail::fullMoonTable());
    return days;
}

const MoonDays& quarterMoonDays() {
    static const MoonDays days(detail::quarterMoonTable());
    return days;
}

void finish(std::vector<std::string>& words) {
    if (words.empty()) words.emplace_back("无");
}

// Settles the day. Each god's 忌 are firm (犹忌), lifted (all but what it keeps), or open to the day's
// grade; the first grade rule that holds says how the day weighs its 宜 against the open 忌, with its
// virtue or without. A day no rule grades goes by the common rule: what is forbidden is not favoured. A
// few days are settled by their pillar first: gods that count for nothing on them, gods whose 忌 stand in
// full, gods that earn no grade there, and the days on which the 忌 left to the grade are lifted.
DayYiJi settle(const almanac::Tables& t, const Bits& present, int monthBranch) {
    DayYiJi out;
    out.jiShen.reserve(present.count());
    out.xiongShen.reserve(present.count());
    Bits acting = present, held, defeated;
    bool liftAll = false;
    (present & t.settlers).forEach([&](int g) {
        const auto& god = t.gods[g];
        acting &= ~god.voids;
        held |= god.holds;
        defeated |= god.defeats;
        liftAll |= god.liftsAll;
    });
    Bits yi, firm, kept, open, bars, notJi;
    const int month = 1 << monthBranch;
    present.forEach([&](int g) {
        const auto& god = t.gods[g];
        if (god.side == Side::Ji) out.jiShen.push_back(god.name);
        else if (god.side == Side::Xiong) out.xiongShen.push_back(god.name);
        if (!acting.test(g)) return;
        if (!god.needs.any() || (acting & god.needs).any()) yi |= god.yi;
        bars |= god.bars;
        notJi |= god.notJi;
        if (held.test(g)) firm |= god.ji;
        else if ((god.liftMonths & month) && (acting & god.lifters).any()) kept |= god.kept;
        // A 吉神's own 忌 (the virtues spare the hunt) are no 凶神's to grade away.
        else ((god.firmMonths & month) || god.side == Side::Ji ? firm : open) |= god.ji;
    });

    // A god that is 死败 on the day meets no grade row: the rows that weigh it are those on which it is not.
    const Bits graded = acting & ~defeated;
    const almanac::GradeRule* rule = nullptr;
    for (const auto& r : t.grades)
        if (r.holds(graded, monthBranch)) {
            rule = &r;
            break;
        }
    auto effect = almanac::Effect::FollowJi;
    // The virtues' 不忌 keep their words out of the 忌 (not out of the reckoning: a word so spared is still
    // not favoured), except on a day that follows its 忌.
    bool spare = true;
    if (!rule) {
        out.grade = "平";
    } else {
        const bool virtue = !rule->virtues.any() || (acting & rule->virtues).any();
        effect = virtue ? rule->withVirtue : rule->without;
        if (virtue) kept |= rule->stay;
        spare = effect != almanac::Effect::FollowJi;
        out.grade = rule->grade;
    }
    // What a lifted god keeps and the grade's 止忌 come from clauses that name the very meeting of the day's
    // gods: they stand over the general 诸事不忌 as well.
    firm |= kept;
    switch (effect) {
        case almanac::Effect::FollowYi: open = Bits{}; break;
        case almanac::Effect::Cancel: {
            const Bits both = yi & open;
            yi &= ~both;
            open &= ~both;
            break;
        }
        case almanac::Effect::FollowJi: break;
        case almanac::Effect::AllJi:
            out.yi.emplace_back("无");
            out.ji.push_back(t.words[t.allJiWord]);
            return out;
    }
    yi &= ~(firm | open | bars);
    // 诸事不忌 lifts 忌, no more: the grade has decided the 宜, and a word it left contested is not favoured.
    if (liftAll) open = Bits{};
    else if (spare) open &= ~notJi;
    const Bits ji = firm | open;
    out.yi.reserve(std::max(yi.count(), 1));
    out.ji.reserve(std::max(ji.count(), 1));
    yi.forEach([&](int w) { out.yi.push_back(t.words[w]); });
    ji.forEach([&](int w) { out.ji.push_back(t.words[w]); });
    finish(out.yi);
    finish(out.ji);
    return out;
}

}  // namespace

Result<DayYiJi> dayYiJi(int year, int month, int day) {
    const DateTime dayEnd{year, month, day, 23, 59, 59};
    if (auto e = checkDateTime(dayEnd)) return Result<DayYiJi>::failure(*e);
    static const std::string rangeError = "日期超出范围（1600-01-01 至 2200-12-31）";
    // The month is that of the 节 in force at the day's end, so a 节 day already belongs to the new month.
    const auto jie = termAtOrBefore(dayEnd, TermKind::Jie);
    const auto next = termAfter(dayEnd, TermKind::Any);
    const auto lunar = solarToLunar(year, month, day);
    if (!jie || !next || !lunar) return Result<DayYiJi>::failure(rangeError);
    const int monthBranch = mod(2 + jie->index / 2, 12);

    // 土王用事 begins 18° of the sun before the 立 that ends a 辰 未 戌 丑 month, that is 12° past the month's
    // 节 (of the 15° to its 中气); the sun's motion is near enough uniform over one 中气 span to place it
    // by proportion of time.
    bool earthKing = false;
    if (monthBranch % 3 == 1) {
        const auto qi = termAfter(jie->epochSeconds, TermKind::Qi);
        if (!qi) return Result<DayYiJi>::failure(rangeError);
        const int64_t start = jie->epochSeconds + (qi->epochSeconds - jie->epochSeconds) * 12 / 15;
        earthKing = toEpochSeconds(dayEnd) >= start;
    }

    const auto& t = almanac::tables();
    const int pillar = sexagenaryIndex(dayPillarOf(year, month, day));
    Bits present = t.standing[monthBranch][earthKing][pillar];
    const DateTime tomorrow = addDays(DateTime{year, month, day}, 1);
    if (next->time.year == tomorrow.year && next->time.month == tomorrow.month && next->time.day == tomorrow.day)
        present |= t.beforeTerm[next->index];
    present |= t.lunar[lunar->monthNumber()][lunar->day];
    // The gods counted from the 朔 by its branch (反支): the 初一 lies day − 1 days back, and a sexagenary
    // index modulo 12 is its branch.
    if (t.anyByFirstDayBranch) present |= t.byFirstDayBranch[mod(pillar - (lunar->day - 1), 12)][lunar->day];
    // 晦: the day before a 初一. A month has 29 or 30 days, so only a 廿九 needs the morrow looked at.
    if (t.lastLunarDay.any() && lunar->day >= 29) {
        bool last = lunar->day == 30;
        if (!last) {
            const auto next = solarToLunar(tomorrow.year, tomorrow.month, tomorrow.day);
            last = next && next->day == 1;
        }
        if (last) present |= t.lastLunarDay;
    }
    // 望 and 弦: the civil days that hold the true full moon and the quarters, by the clock the calendar
    // places its 朔 by (Beijing mean time before 1929). The full moon falls 13.9 to 15.6 days after the new
    // moon: on a 十四 to 十七, never before 十三 nor after 十八.
    const int64_t today = daysFromCivil(year, month, day);
    if (t.fullMoonDay.any() && lunar->day >= 13 && lunar->day <= 18 && fullMoonDays().holds(today))
        present |= t.fullMoonDay;
    if (t.quarterMoonDay.any() && quarterMoonDays().holds(today)) present |= t.quarterMoonDay;
    // The year's gods (上朔) go by the year of 立春: a 小寒 month still belongs to the year before.
    const int pillarYear = jie->index == 22 ? jie->time.year - 1 : jie->time.year;
    present |= t.byYearStem[yearPillarOf(pillarYear).stem][pillar];
    // The days counted from a 节 (气往亡) may run past the next 节 (小寒后三十日 is 29 days after 小寒's),
    // so early in a month the 节 before is looked at too; a 节 month is never shorter than 29 days.
    const int64_t sinceJie = today - daysFromCivil(jie->time.year, jie->time.month, jie->time.day);
    if (sinceJie > 0 && sinceJie <= t.latestAfterTerm) present |= t.afterTerm[jie->index][sinceJie];
    if (sinceJie + 28 <= t.latestAfterTerm) {
        if (const auto before = termAtOrBefore(jie->epochSeconds - 1, TermKind::Jie)) {
            const int64_t since = today - daysFromCivil(before->time.year, before->time.month, before->time.day);
            if (since > 0 && since <= t.latestAfterTerm) present |= t.afterTerm[before->index][since];
        }
    }
    // A term's own day and the spans of terms: the 节 begins the month; its 中气 comes 14 to 16 days later,
    // and is looked up only where a god depends on it.
    if (sinceJie == 0) present |= t.onTerm[jie->index];
    const int qiIndex = (jie->index + 1) % 24;
    bool pastQi = sinceJie > 18;
    if ((t.onTerm[qiIndex].any() || (t.inTerm[qiIndex] & ~t.inTerm[jie->index]).any() ||
         (t.inTerm[jie->index] & ~t.inTerm[qiIndex]).any()) &&
        sinceJie >= 12 && sinceJie <= 18) {
        if (const auto qi = termAfter(jie->epochSeconds, TermKind::Qi)) {
            const int64_t qiDay = daysFromCivil(qi->time.year, qi->time.month, qi->time.day);
            if (qiDay == today) present |= t.onTerm[qi->index];
            pastQi = qiDay <= today;
        }
    }
    present |= t.inTerm[pastQi ? qiIndex : jie->index];
    return settle(t, present, monthBranch);
}

const std::vector<std::string>& almanacTableProblems() { return almanac::tables().problems; }

const std::vector<std::string>& almanacActivities() { return almanac::tables().words; }

AlmanacGods almanacGodsOn(int monthBranch, Pillar day, bool earthKing) {
    AlmanacGods out;
    if (monthBranch < 0 || monthBranch > 11 || !isValidPillar(day)) return out;
    const auto& t = almanac::tables();
    t.standing[monthBranch][earthKing][sexagenaryIndex(day)].forEach([&](int g) {
        const auto& god = t.gods[g];
        if (god.side == Side::Ji) out.ji.push_back(god.name);
        else if (god.side == Side::Xiong) out.xiong.push_back(god.name);
    });
    return out;
}

std::pair<std::vector<std::string>, std::vector<std::string>> almanacUses(std::string_view name) {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    const auto& t = almanac::tables();
    for (const auto& god : t.gods)
        if (god.name == name) {
            god.yi.forEach([&](int w) { out.first.push_back(t.words[w]); });
            god.ji.forEach([&](int w) { out.second.push_back(t.words[w]); });
        }
    return out;
}

}  // namespace norvak::cal
