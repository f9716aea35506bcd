#include "bazi/chart.h"

#include <algorithm>

#include "bazi/shensha.h"

namespace norvak::bazi {

namespace {

using cal::Pillar;

std::string stemText(int s) { return std::string(cal::heavenlyStems()[s]); }
std::string branchText(int b) { return std::string(cal::earthlyBranches()[b]); }

Pillar moved(Pillar p, int steps) { return cal::pillarAt(cal::sexagenaryIndex(p) + steps); }

std::string ageText(int age) { return std::to_string(age) + "岁"; }

// The minutes between two moments as the luck count takes them: whole calendar days, then the clock
// difference in hours and minutes; seconds do not count.
int64_t luckMinutes(const cal::DateTime& from, const cal::DateTime& to) {
    return cal::daysBetween(from, to) * 1440 + (to.hour - from.hour) * 60 + (to.minute - from.minute);
}

YearEntry fillerYear() {
    YearEntry e;
    e.isFiller = true;
    e.age = e.gan = e.zhi = e.xy = std::string(kBlankCell);
    return e;
}

void blankColumn(BaZiChart& c, int k) {
    const std::string blank(kBlankColumn);
    c.baZiInfo[k] = c.zhuXing[k] = c.kongWang[k] = c.xingYun[k] = c.ziZuo[k] = c.naYin[k] = blank;
    c.cangGan[k] = {fillerRow()};
    c.shenSha[k] = {fillerRow()};
}

// Columns without their 神煞, which read the natal columns and so come last.
void fillColumnValues(BaZiChart& c, int k, Pillar p, int dayStem) {
    c.baZiInfo[k] = cal::pillarText(p);
    c.zhuXing[k] = std::string(tenGodName(dayStem, p.stem));
    c.cangGan[k] = hiddenStemsWithTenGods(dayStem, p.branch);
    c.kongWang[k] = cal::voidPairText(p);
    c.naYin[k] = std::string(cal::naYin(p));
    c.xingYun[k] = std::string(twelveStageOf(dayStem, p.branch));
    c.ziZuo[k] = std::string(twelveStageOf(p.stem, p.branch));
}

void fillShenSha(BaZiChart& c, int k, const ShenShaIndex& index) {
    c.shenSha[k] = baZiShenShaForColumn(k, c.baZiInfo, c.kongWang, c.naYin, index);
}

// Days after the 节 at which a new hidden stem takes over, and the stems in order, by month branch.
struct SiMingRow {
    std::vector<int> thresholds;
    std::vector<int> stems;
};
const SiMingRow& siMingRow(int monthBranch) {
    // 甲0 乙1 丙2 丁3 戊4 己5 庚6 辛7 壬8 癸9
    static const std::array<SiMingRow, 12> rows{{
        {{10}, {8, 9}},         // 子 壬 癸
        {{9, 12}, {9, 7, 5}},   // 丑 癸 辛 己
        {{7, 14}, {4, 2, 0}},   // 寅 戊 丙 甲
        {{10}, {0, 1}},         // 卯 甲 乙
        {{9, 12}, {1, 9, 4}},   // 辰 乙 癸 戊
        {{5, 14}, {4, 6, 2}},   // 巳 戊 庚 丙
        {{10, 19}, {2, 5, 3}},  // 午 丙 己 丁
        {{9, 12}, {3, 1, 5}},   // 未 丁 乙 己
        {{10, 13}, {4, 8, 6}},  // 申 戊 壬 庚
        {{10}, {6, 7}},         // 酉 庚 辛
        {{9, 12}, {7, 3, 4}},   // 戌 辛 丁 戊
        {{7, 12}, {4, 0, 8}},   // 亥 戊 甲 壬
    }};
    return rows[cal::mod(monthBranch, 12)];
}

}  // namespace

std::string YearEntry::yearText() const { return isFiller ? std::string(kBlankCell) : std::to_string(year); }

int dayStemOf(const BaZiChart& chart) { return chart.pillars.day.stem; }

void fillBaZiColumn(BaZiChart& chart, int column, Pillar pillar) {
    if (column < 0 || column >= kBaZiColumnCount || !cal::isValidPillar(pillar)) return;
    fillColumnValues(chart, column, pillar, dayStemOf(chart));
    fillShenSha(chart, column, lookupBaZiShenSha(chart.baZiInfo));
}

YearEntry placeholderYearCell() {
    YearEntry e = fillerYear();
    e.xy = std::string(kBlankColumn);
    return e;
}

std::vector<YearListPtr> buildLiuNianGrid(const BaZiChart& chart) {
    std::vector<YearListPtr> grid;
    grid.reserve(chart.daYunList.size());
    for (const auto& e : chart.daYunList) {
        if (e.isSlear) {
            // Having no years, it shows the first year of the period the chart selected, unmarked: the
            // mark belongs to that period's own column.
            auto column = std::make_shared<YearList>();
            if (chart.liuNianList && !chart.liuNianList->empty()) {
                column->push_back(chart.liuNianList->front());
                column->back().isSelected = false;
            }
            for (int i = 0; i < 9; ++i) column->push_back(placeholderYearCell());
            grid.push_back(std::move(column));
            continue;
        }
        auto it = chart.map.find(e.year);
        grid.push_back(it != chart.map.end() ? it->second : std::make_shared<YearList>());
    }
    return grid;
}

std::optional<cal::Pillar> yearEntryPillar(const YearEntry& entry) {
    if (entry.isFiller) return std::nullopt;
    return cal::parsePillar(entry.gan + entry.zhi);
}

std::optional<cal::Pillar> yearEntryXiaoYun(const YearEntry& entry) {
    if (entry.isFiller) return std::nullopt;
    return cal::parsePillar(entry.xy);
}

cal::DateTime addYearsClamped(const cal::DateTime& t, int years) {
    cal::DateTime r = t;
    r.year += years;
    r.day = std::min(r.day, cal::daysInMonth(r.year, r.month));
    return r;
}

cal::DateTime addMonthsClamped(const cal::DateTime& t, int months) {
    cal::DateTime r = t;
    const int index = t.year * 12 + (t.month - 1) + months;
    r.year = index / 12;  // dates before year 0 never reach here
    r.month = index % 12 + 1;
    r.day = std::min(r.day, cal::daysInMonth(r.year, r.month));
    return r;
}

int dateIntervalIndex(const cal::DateTime& moment, std::vector<cal::DateTime>& boundaries) {
    if (boundaries.size() < 2) return 0;
    std::sort(boundaries.begin(), boundaries.end());
    if (moment < boundaries.front()) return 0;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i)
        if (boundaries[i] <= moment && moment < boundaries[i + 1]) return static_cast<int>(i) + 1;
    return static_cast<int>(boundaries.size());
}

SiMing baZiSiMing(int monthBranch, const cal::DateTime& birth) {
    auto prev = cal::termAtOrBefore(birth, cal::TermKind::Jie);
    auto next = cal::termAfter(birth, cal::TermKind::Jie);
    if (!prev || !next) return {};
    const SiMingRow& row = siMingRow(monthBranch);
    std::vector<cal::DateTime> bounds{prev->time};
    for (int days : row.thresholds) bounds.push_back(cal::addDays(prev->time, days));
    bounds.push_back(next->time);
    SiMing out;
    out.interval = dateIntervalIndex(birth, bounds);
    if (out.interval >= 1 && out.interval <= static_cast<int>(row.stems.size()))
        out.stem = stemText(row.stems[out.interval - 1]);
    return out;
}

std::array<std::string, 4> baZiAttachedPillars(const cal::FourPillars& p) {
    using cal::mod;
    // Palace order numbers the branches from 寅 = 1 to 丑 = 12.
    auto palace = [](int branch) { return mod(branch - 2, 12) + 1; };
    // A palace takes the stem that its branch has as a month of the birth year (五虎遁).
    auto palacePillar = [&](int n) { return cal::monthPillarOf(p.year.stem, mod(n + 1, 12)); };

    const Pillar taiYuan{mod(p.month.stem + 1, 10), mod(p.month.branch + 3, 12)};
    const Pillar taiXi{mod(p.day.stem + 5, 10), mod(1 - p.day.branch, 12)};
    const int m = palace(p.month.branch);
    int ming = 14 - (m + palace(p.hour.branch));
    if (ming <= 0) ming += 12;
    int shen = m + p.hour.branch + 1;
    while (shen >= 13) shen -= 12;
    return {cal::pillarText(taiYuan), cal::pillarText(taiXi),
            cal::pillarText(palacePillar(ming)), cal::pillarText(palacePillar(shen))};
}

std::optional<LuckStart> baZiLuckStart(const cal::DateTime& birth, int yearStem, int gender) {
    LuckStart out;
    const bool yang = yearStem % 2 == 0;
    out.forward = (yang && gender == 1) || (!yang && gender != 1);
    int64_t minutes = 0;
    if (out.forward) {
        auto next = cal::termAfter(birth, cal::TermKind::Jie);
        if (!next) return std::nullopt;
        minutes = luckMinutes(birth, next->time);
    } else {
        auto prev = cal::termAtOrBefore(birth, cal::TermKind::Jie);
        if (!prev) return std::nullopt;
        minutes = luckMinutes(prev->time, birth);
    }
    // Three days of the way to the 节 count one year, one day four months, two hours ten days.
    out.years = static_cast<int>(minutes / 4320);
    int64_t rest = minutes - 4320 * out.years;
    out.months = static_cast<int>(rest / 360);
    rest -= 360 * out.months;
    out.days = static_cast<int>(rest / 12);
    out.hours = static_cast<int>((rest - 12 * out.days) * 2);
    cal::DateTime start = addMonthsClamped(addYearsClamped(birth, out.years), out.months);
    start = cal::addDays(start, out.days);
    out.start = cal::addSeconds(start, int64_t{3600} * out.hours);
    return out;
}

cal::Result<BaZiChart> computeBaZiChart(const BaZiChartRequest& request) {
    const cal::DateTime& birth = request.birth;
    if (auto bad = cal::checkDateTime(birth)) return cal::Result<BaZiChart>::failure(*bad);
    auto four = cal::fourPillars(birth, request.isZiShi ? 2 : 1);
    if (!four) return cal::Result<BaZiChart>::failure(four.error());
    auto luck = baZiLuckStart(birth, four->year.stem, request.gender);
    if (!luck) return cal::Result<BaZiChart>::failure("出生时间超出节气表范围");

    BaZiChart c;
    c.pillars = *four;
    c.luckStart = *luck;
    const int dayStem = four->day.stem;
    const Pillar natal[4] = {four->year, four->month, four->day, four->hour};
    for (int k = 0; k < 4; ++k) fillColumnValues(c, k, natal[k], dayStem);
    for (int k = 4; k < kBaZiColumnCount; ++k) blankColumn(c, k);
    c.baZiAttachInfo = baZiAttachedPillars(*four);

    c.qiYunText = "起运 出生" + std::to_string(luck->years) + "年" + std::to_string(luck->months) + "个月" +
                  std::to_string(luck->days) + "天 时间 " + cal::formatDate(luck->start, "yyyy-MM-dd");
    const SiMing siMing = baZiSiMing(four->month.branch, birth);
    c.siMingText = siMing.stem;
    c.siMingInterval = siMing.interval;

    const int dir = luck->forward ? 1 : -1;
    const int birthYear = birth.year;
    auto xiaoYun = [&](int age) { return moved(four->hour, dir * age); };
    auto annotatedLuck = [&](LuckEntry& e, Pillar p) {
        e.gan = stemText(p.stem);
        e.ganshen = std::string(shortTenGodOfStem(dayStem, p.stem));
        e.zhi = branchText(p.branch);
        e.zhishen = std::string(shortTenGodOfBranch(dayStem, p.branch));
        e.xk = cal::voidPairText(p);
    };

    // Period 0 runs from the birth year to the year before luck starts: none, or up to eleven years.
    const int period0Years = std::max(0, luck->start.year - birthYear);
    const int currentYear = request.today.year;
    int selected = 0;
    std::vector<Pillar> luckPillars(10);
    std::vector<YearListPtr> periodYears(10);
    c.daYunList.resize(10);
    for (int k = 0; k < 10; ++k) {
        LuckEntry& e = c.daYunList[k];
        int startYear, startAge, count;
        if (k == 0) {
            startYear = birthYear;
            startAge = 1;
            count = period0Years;
        } else {
            startYear = luck->start.year + 10 * (k - 1);
            startAge = startYear - birthYear + 1;
            count = 10;
        }
        e.year = startYear;
        e.age = ageText(startAge);
        if (k >= 1) {
            luckPillars[k] = moved(four->month, dir * k);
        } else if (count > 0) {
            luckPillars[k] = xiaoYun(1);
        } else {
            // No pre-luck years: the entry shows the first 小运 of period 1.
            luckPillars[k] = xiaoYun(luck->start.year - birthYear + 1);
            e.isSlear = true;
        }
        annotatedLuck(e, luckPillars[k]);

        auto years = std::make_shared<YearList>();
        years->reserve(std::max(count, 10));
        for (int j = 0; j < count; ++j) {
            YearEntry y;
            y.year = startYear + j;
            const int age = startAge + j;
            y.age = ageText(age);
            // A flowing year is the pillar of its Gregorian year, whatever side of 立春 the birth fell.
            const Pillar yp = cal::yearPillarOf(y.year);
            y.gan = stemText(yp.stem);
            y.ganshen = std::string(shortTenGodOfStem(dayStem, yp.stem));
            y.zhi = branchText(yp.branch);
            y.zhishen = std::string(shortTenGodOfBranch(dayStem, yp.branch));
            y.xy = cal::pillarText(xiaoYun(age));
            y.xk = cal::voidPairText(yp);
            y.isShowXy = k == 0;
            if (y.year == currentYear) selected = k;
            years->push_back(std::move(y));
        }
        while (years->size() < 10) years->push_back(fillerYear());
        periodYears[k] = years;
        c.map[startYear] = years;  // an empty period 0 gives way to period 1 under the same year
    }
    if (selected == 0 && period0Years == 0) selected = 1;
    for (int k = 0; k < 10; ++k) c.daYunList[k].isSelected = k == selected;
    c.selectedPeriod = selected;

    c.liuNianList = c.map[c.daYunList[selected].year];
    int j = 0;
    for (std::size_t i = 0; i < c.liuNianList->size(); ++i) {
        YearEntry& y = (*c.liuNianList)[i];
        y.isSelected = !y.isFiller && y.year == currentYear;
        if (y.isSelected) j = static_cast<int>(i);
    }
    c.selectedYearIndex = j;

    if (selected >= 1) {
        fillColumnValues(c, kLuckColumn, luckPillars[selected], dayStem);
        c.daYunViewText = "大运";
    } else {
        fillColumnValues(c, kLuckColumn, xiaoYun(1), dayStem);
        c.daYunViewText = "小运";
    }
    const YearEntry& chosenYear = (*c.liuNianList)[j];
    fillColumnValues(c, kLiuNianColumn, cal::yearPillarOf(chosenYear.year), dayStem);
    // The natal columns alone decide the index, so one serves all six columns.
    const ShenShaIndex natalIndex = lookupBaZiShenSha(c.baZiInfo);
    for (int k = 0; k <= kLiuNianColumn; ++k) fillShenSha(c, k, natalIndex);

    c.liuYueList = buildBaZiMonthList(chosenYear.year, dayStem);
    if (!c.liuYueList.empty()) {
        const MonthEntry& m = c.liuYueList.front();
        c.liuRiList = buildBaZiDayList(m.y, m.m, m.d, dayStem);
    }
    if (!c.liuRiList.empty()) {
        const DayEntry& d = c.liuRiList.front();
        c.liuShiList = buildBaZiHourList(d.y, d.m, d.d, dayStem);
    }
    return c;
}

}  // namespace norvak::bazi
