/*
 * Holds the logic behind the 六壬 chart page as free functions over one LiuRenPageState, with no
 * widgets involved. Taps and confirmed pickers set the cast type, moment, pillars and options in
 * the state; runCast then passes them to the engine and unpacks the lesson into a display copy. A
 * cast can start from the page, from an input request or from a saved case. Failures come back as
 * text, and an empty optional means success.
 */
#include "liuren_ui/LiuRenPageState.h"

#include <algorithm>
#include <cctype>

#include "calendar/ganzhi.h"
#include "chartkit/CastRules.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageArgs.h"
#include "liuren/shensha.h"

namespace norvak::liurenui {
namespace {

using liuren::LiuRenCastParams;

// The index is wrapped, so 12 reads as 0, 子, and the array access stays within the twelve names.
std::string branchText(int i) { return std::string(cal::earthlyBranches()[std::size_t(cal::mod(i, 12))]); }
std::string stemText(int i) { return std::string(cal::heavenlyStems()[std::size_t(cal::mod(i, 10))]); }

// Gathers the engine's input from two places: the 贵人 settings live on the page state, while
// pillars, 月将 and 涉害 live in the chart. It returns copies, so the engine can rewrite the chart
// without changing its own input.
LiuRenCastParams paramsOf(const LiuRenPageState& s, int sc) {
    LiuRenCastParams p;
    p.sc = sc;
    p.dry = s.chart.pillarIndexes;
    p.dateStr = s.castDate;
    p.monthWillIdx = s.chart.monthGeneralIndex;
    p.helpmanMode = s.helpmanMode;
    p.helpmanType = s.helpmanType;
    p.shehai = s.chart.shehai;
    return p;
}

// Without a lesson the earlier display copy stays as it is. Stems are hidden in the copy only,
// leaving chart.lesson whole, and are filled with kBlank instead of empty text because
// liuRenCopyText relies on each cell taking up its place in the grid.
void unpackLiuRenLesson(LiuRenPageState& s, bool isDunGan) {
    if (!s.chart.lesson) return;
    s.displayCopy = *s.chart.lesson;
    s.lessonPatternText = lessonPatternFor(s.chart.lesson->key);
    if (!isDunGan) {
        s.displayCopy->tianGan.fill(std::string(liuren::kBlank));
        s.displayCopy->siKeTianGan.fill(std::string(liuren::kBlank));
    }
}

std::optional<std::string> runCast(LiuRenPageState& s, int sc, bool isZiShi, bool isDunGan) {
    s.chart.castMoment = s.castDate;
    const int previousSc = s.chart.sc;
    // Only a live-hour cast stores sc in the chart; other types pass it just as a parameter. On
    // failure the former value is put back, and the display copy is not touched, so the last good
    // lesson stays on show.
    if (s.chart.castType == liuren::kCastByLiveHour) s.chart.sc = sc;
    auto failure = liuren::computeLiuRenChart(s.chart, s.castDate, paramsOf(s, sc), s.chart.castType, isZiShi);
    if (failure) {
        s.chart.sc = previousSc;
        return failure;
    }
    unpackLiuRenLesson(s, isDunGan);
    return std::nullopt;
}

// The five shown indexes of a moment's pillars.
std::optional<std::array<int, 5>> shownIndexesOf(const cal::DateTime& t, bool isZiShi) {
    auto info = cal::buildChartDateInfo(t, isZiShi);
    if (!info) return std::nullopt;
    // The order is year branch, month branch, day stem, day branch, hour branch. shownPillars, the
    // pillar picker and chart.pillarIndexes use the same five places, so position 2 is the one
    // that holds a stem.
    auto b = [&](int item) { return cal::branchIndex((*info)[std::size_t(item)]).value_or(0); };
    return std::array<int, 5>{b(cal::kYearBranch), b(cal::kMonthBranch),
                              cal::stemIndex((*info)[cal::kDayStem]).value_or(0), b(cal::kDayBranch),
                              b(cal::kHourBranch)};
}

// The indexes and their text are set together here so that the two cannot drift apart.
void setShownPillars(LiuRenPageState& s, const std::array<int, 5>& idx) {
    s.shownPillars = idx;
    s.givenPillarText = givenPillarTextOf(idx);
}

liuren::NianMingRow rowFor(int gender, int benMing, const liuren::PillarList& pillars) {
    liuren::NianMingRow row{"", "", ""};
    // Gender 0 or 本命 0 means not chosen and gives three empty texts, which liuRenCopyText takes as
    // no querent. pillars[1] is the year branch, hence the need for at least two entries.
    if (gender == 0 || benMing == 0 || pillars.size() < 2) return row;
    auto year = cal::branchIndex(pillars[1]);
    if (!year) return row;
    auto r = liuren::nianMingRowOf({gender, benMing}, *year);
    // The result has two layers, and both must be filled; otherwise the empty row is returned.
    if (r && r->has_value()) return **r;
    return row;
}

// The returned pointer refers into j, so it is valid only as long as j lives unchanged. Null
// covers both a missing key and a j that is not an object.
const records::Json* field(const records::Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::optional<int> intField(const records::Json& j, const char* key) {
    const auto* v = field(j, key);
    // A number written as text or with a decimal point, such as "3" or 3.0, counts as absent.
    if (!v || !v->is_number_integer()) return std::nullopt;
    auto n = v->get<std::int64_t>();
    // The range is checked on the 64-bit value, before it is narrowed to int.
    if (n < -1000000 || n > 1000000) return std::nullopt;
    return int(n);
}

// Takes a list whole or not at all: [1, 4, 13] gives nothing because of the 13. The limit is 12
// and not 11 because a 本命 counts from 1 to 12.
std::optional<std::vector<int>> intListField(const records::Json& j, const char* key) {
    const auto* v = field(j, key);
    if (!v || !v->is_array() || v->size() > 5) return std::nullopt;
    std::vector<int> out;
    for (const auto& e : *v) {
        if (!e.is_number_integer()) return std::nullopt;
        auto n = e.get<std::int64_t>();
        if (n < 0 || n > 12) return std::nullopt;
        out.push_back(int(n));
    }
    return out;
}

}  // namespace

using liuren::NianMingRow;

// Year, month and hour show only their branch; the day shows stem and branch. {0, 2, 0, 4, 6}
// gives 子年 寅月 甲辰日 午时.
std::string givenPillarTextOf(const std::array<int, 5>& i) {
    return branchText(i[0]) + "年 " + branchText(i[1]) + "月 " + stemText(i[2]) + branchText(i[3]) + "日 " +
           branchText(i[4]) + "时";
}

// Derives the 月将 from the name of the qi preceding the moment. If no date information can be
// built, the former value stays.
void setLiuRenPageMonthGeneral(LiuRenPageState& s, const cal::DateTime& moment, bool isZiShi) {
    auto info = cal::buildChartDateInfo(moment, isZiShi);
    if (!info) return;
    s.chart.monthGeneralIndex = cal::monthGeneralByQi((*info)[cal::kPrevQiName]);
}

void initLiuRenPage(LiuRenPageState& s, const LiuRenPageArgs& args, const cal::DateTime& now, bool isZiShi,
                    bool isDunGan) {
    s.isNavigated = args.isNavigated;
    s.caseId = args.caseId;
    s.caseListIndex = args.caseListIndex;
    s.castDate = now;
    s.clockDate = now;
    s.pickerTimeText = cal::formatDate(now, "yyyy-MM-dd HH:mm");
    if (auto info = cal::buildChartDateInfo(now, isZiShi)) {
        s.chart.pillarList.assign(info->begin(), info->end());
    }
    // Has to come before runCast, which passes this index on to the engine.
    setLiuRenPageMonthGeneral(s, now, isZiShi);
    (void)runCast(s, s.chart.sc, isZiShi, isDunGan);  // the start chart always exists before the first build
    if (auto idx = shownIndexesOf(now, isZiShi)) setShownPillars(s, *idx);
    // Goes last so that the request replaces the start chart. If it is refused, castFromRequest
    // restores the state, and the start chart remains.
    if (args.castRequest) (void)castFromRequest(s, *args.castRequest, isZiShi, isDunGan);
}

std::optional<std::string> castLiuRenFromPage(LiuRenPageState& s, bool isZiShi, bool isDunGan) {
    // Stays 1 unless the cast is by live hour, the one type for which runCast stores it.
    int sc = 1;
    if (s.chart.castType == liuren::kCastByLiveHour) {
        if (s.liveHourText.empty()) return std::string("请输入活时");
        // The text holds only digits, and setLiveHourText stops at five of them, so the conversion
        // meets neither stray characters nor overflow.
        sc = chartkit::numberToBranchIndex(std::stoll(s.liveHourText));
    }
    if (auto failure = runCast(s, sc, isZiShi, isDunGan)) return failure;
    s.resultShown = true;
    return std::nullopt;
}

// Clears the inputs and returns to the given moment without casting. Shown pillars and
// chart.pillarIndexes are set from the same five indexes, so a cast by pillars would use what is
// on show. Zero for gender and 本命 is the unset value that rowFor answers with an empty row.
void resetLiuRenPage(LiuRenPageState& s, const cal::DateTime& now, bool isZiShi) {
    s.resultShown = false;
    s.startNewCase();
    s.question.clear();
    s.judgement.clear();
    s.liveHourText.clear();
    s.castDate = now;
    s.clockDate = now;
    setLiuRenPageMonthGeneral(s, s.castDate, isZiShi);
    if (auto idx = shownIndexesOf(s.castDate, isZiShi)) {
        setShownPillars(s, *idx);
        s.chart.pillarIndexes.assign(idx->begin(), idx->end());
    }
    s.chart.nianMing1 = {0, 0, 0};
    s.chart.nianMing2 = {0, 0, 0};
    s.chart.nianMingRow1 = {"", "", ""};
    s.chart.nianMingRow2 = {"", "", ""};
    s.genderIndex1 = s.benMingIndex1 = s.genderIndex2 = s.benMingIndex2 = 0;
}

void tapCastDate(LiuRenPageState& s) { s.chart.castType = liuren::kCastByTime; }

// Choosing a date also derives the 月将 again, so one picked by hand earlier is replaced. If the
// pillars cannot be worked out, the former ones stay.
void confirmCastDate(LiuRenPageState& s, const cal::DateTime& m, int mode, bool isZiShi) {
    s.pickerTimeText = chartkit::pickerTimeTextOf(m);
    s.castDate = m;
    s.clockDate = m;
    s.pickerMode = mode;
    s.chart.castType = liuren::kCastBySolarDate;
    setLiuRenPageMonthGeneral(s, m, isZiShi);
    if (auto idx = shownIndexesOf(m, isZiShi)) {
        setShownPillars(s, *idx);
        s.chart.pillarIndexes.assign(idx->begin(), idx->end());
    }
}

// Switching to a cast by pillars starts from those on show, so it works even if the picker is
// never confirmed.
void tapGivenPillars(LiuRenPageState& s) {
    s.chart.castType = liuren::kCastByPillars;
    s.chart.pillarIndexes.assign(s.shownPillars.begin(), s.shownPillars.end());
}

// Does not set the cast type; tapGivenPillars or castFromRequest has done so before.
void confirmGivenPillars(LiuRenPageState& s, const std::array<int, 5>& picked) {
    setShownPillars(s, picked);
    s.chart.pillarIndexes.assign(picked.begin(), picked.end());
}

void focusLiveHour(LiuRenPageState& s) { s.chart.castType = liuren::kCastByLiveHour; }

// Drops everything but digits and keeps the first five: "12a3" becomes "123" and "1234567" becomes
// "12345".
void setLiveHourText(LiuRenPageState& s, const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9' && digits.size() < 5) digits.push_back(c);
    s.liveHourText = digits;
}

void selectSheHai(LiuRenPageState& s, int value) {
    if (value == 1 || value == 2) s.chart.shehai = value;
}

void confirmMonthGeneral(LiuRenPageState& s, int branch) {
    if (branch >= 0 && branch < 12) s.chart.monthGeneralIndex = branch;
}

// which 2 means the second querent, and any other value the first. Both numbers are clamped, with
// 0 standing for not chosen, so gender 5 becomes 2 and 本命 13 becomes 12.
void confirmQuerent(LiuRenPageState& s, int which, int gender, int benMing) {
    gender = std::clamp(gender, 0, 2);
    benMing = std::clamp(benMing, 0, 12);
    auto& g = which == 2 ? s.genderIndex2 : s.genderIndex1;
    auto& b = which == 2 ? s.benMingIndex2 : s.benMingIndex1;
    auto& list = which == 2 ? s.chart.nianMing2 : s.chart.nianMing1;
    auto& row = which == 2 ? s.chart.nianMingRow2 : s.chart.nianMingRow1;
    g = gender;
    b = benMing;
    list = {gender, benMing};
    row = rowFor(gender, benMing, s.chart.pillarList);
}

// Moves the cast moment but leaves clockDate at the uncorrected reading, so a later correction can
// start again from the clock time.
void shiftCastDate(LiuRenPageState& s, const cal::DateTime& corrected) {
    s.castDate = corrected;
    s.pickerTimeText = chartkit::pickerTimeTextOf(corrected);
}

std::optional<std::string> castFromRequest(LiuRenPageState& s, const records::Json& request, bool isZiShi,
                                           bool isDunGan) {
    const records::Json* canShu = field(request, "canShu");
    const auto type = intField(request, "type");
    if (!canShu || !canShu->is_object() || !type || *type < 1 || *type > 3) return std::string("起课参数无效");
    // Later checks can fail after fields have been overwritten, so the whole state is kept and
    // refuse() puts it back. The check above returns before anything has changed and needs no
    // copy.
    const LiuRenPageState before = s;
    auto refuse = [&](std::string why) {
        s = before;
        return std::optional<std::string>(std::move(why));
    };
    const records::Json* when = field(request, "dateTime");
    // A missing or unreadable dateTime is no failure; the cast then uses the moment the page
    // already has.
    if (auto m = when ? chartkit::requestMomentOf(*when) : std::nullopt) {
        s.castDate = *m;
        s.clockDate = *m;
        s.pickerTimeText = chartkit::pickerTimeTextOf(*m);
    }
    // The 月将 derived from the moment is the default, and a valid monthWillIdx in the request
    // overrides it, so the order of these two steps matters.
    setLiuRenPageMonthGeneral(s, s.castDate, isZiShi);
    if (auto v = intField(*canShu, "monthWillIdx"); v && *v >= 0 && *v < 12) s.chart.monthGeneralIndex = *v;
    if (auto v = intField(*canShu, "shehai")) selectSheHai(s, *v);
    if (auto v = intField(*canShu, "helpmanMode")) s.helpmanMode = *v;
    if (auto v = intField(*canShu, "helpmanType")) s.helpmanType = *v;
    int sc = 1;
    if (*type == 1) {
        s.chart.castType = liuren::kCastByTime;
    } else if (*type == 2) {
        const char* keys[5] = {"selectedYearDiZhiIndex", "selectedMonthDiZhiIndex", "selectedDayTianGanIndex",
                               "selectedDayDiZhiIndex", "selectedTimeDiZhiIndex"};
        std::array<int, 5> picked{};
        for (int i = 0; i < 5; ++i) {
            auto v = intField(*canShu, keys[i]);
            // Position 2 is the day stem, with ten values; the other four are branches, with
            // twelve.
            const int limit = i == 2 ? 10 : 12;
            if (!v || *v < 0 || *v >= limit) return refuse("起课参数无效");
            picked[std::size_t(i)] = *v;
        }
        // Stems and branches advance together through the sixty pairs, so both indexes are even or
        // both odd: 甲子 (0, 0) passes, 甲丑 (0, 1) is refused.
        if (picked[2] % 2 != picked[3] % 2) return refuse("日干支不成对");
        s.chart.castType = liuren::kCastByPillars;
        confirmGivenPillars(s, picked);
    } else {
        auto v = intField(*canShu, "sc");
        if (!v || *v < 0 || *v > 11) return refuse("请输入活时");
        s.chart.castType = liuren::kCastByLiveHour;
        sc = *v;
    }
    for (int which : {1, 2}) {
        // [1, 0, 4] means gender 1 and a 甲辰 year, so the 本命 is 4 + 1 = 5. intListField lets 12
        // through, hence the extra check on the branch. A list of another length leaves that
        // querent as it was.
        auto q = intListField(*canShu, which == 1 ? "guazhu1" : "guazhu2");
        // The input panel sends a 年命 as [gender, year stem, year branch]; the 本命 is that year's
        // branch, counted 1 子 … 12 亥 on this page. A two-entry list is already [gender, 本命].
        if (q && q->size() == 3 && (*q)[2] >= 0 && (*q)[2] < 12) confirmQuerent(s, which, (*q)[0], (*q)[2] + 1);
        else if (q && q->size() == 2) confirmQuerent(s, which, (*q)[0], (*q)[1]);
    }
    if (auto failure = runCast(s, sc, isZiShi, isDunGan)) return refuse(*failure);
    // The locked parameter band must describe the chart below it, not the page's opening moment.
    if (*type != 2) {
        // Type 2 is left out because confirmGivenPillars has already put the picked pillars on
        // show, and those of the moment would overwrite them.
        if (auto idx = shownIndexesOf(s.castDate, isZiShi)) setShownPillars(s, *idx);
    }
    // The text field counts from 1 while sc counts from 0, so sc 4 is shown as 5.
    if (*type == 3) s.liveHourText = std::to_string(sc + 1);
    s.resultShown = true;
    return std::nullopt;
}

std::optional<std::string> applyReopenedCase(LiuRenPageState& s, const records::CaseRecord& c, bool isZiShi,
                                             bool isDunGan) {
    // The notes and the record are taken over before the chart is rebuilt, so a case that cannot
    // be cast again still shows its question and judgement, with the reason in reopenProblem.
    s.question = c.wenShi;
    s.judgement = c.duanYu;
    s.openedCase = c;
    s.reopenProblem.clear();
    auto fail = [&](std::string why) {
        s.reopenProblem = "案例无法重新排盘：" + why;
        return std::optional<std::string>(s.reopenProblem);
    };
    const auto r = liuren::readLiuRenCase(c.caseInfo, isZiShi);
    if (!r) return fail(r.error());
    if (auto why = liuren::reopenLiuRenCase(s.chart, *r, isZiShi)) return fail(*why);
    // The moment comes from the rebuilt chart, so it can be read only after reopenLiuRenCase has
    // succeeded.
    s.castDate = s.chart.castMoment;
    s.clockDate = s.castDate;
    unpackLiuRenLesson(s, isDunGan);
    return std::nullopt;
}

std::optional<std::string> shownLessonKey(const LiuRenPageState& s) {
    if (!s.displayCopy) return std::nullopt;
    const auto& k = s.displayCopy->siKe;
    // Cells 0 and 1 are the lower and upper cell of the first 课, and cell 4 is the lower cell of
    // the third. In the usual scheme the lower cells are day stem and day branch, so 甲, 子 and 戌
    // give the key 甲子戌.
    return k[0] + k[4] + k[1];
}

std::string liuRenCopyText(const LiuRenPageState& s) {
    const auto& p = s.chart.pillarList;
    // A position past the end gives empty text, so a short pillar list still yields a complete
    // header.
    auto item = [&](std::size_t i) { return i < p.size() ? p[i] : std::string(); };
    std::string out = "Norvak 六壬排盘\n";
    const int type = s.chart.castType;
    if (type == 1 || type == 3 || type == 4) {
        out += chartkit::formatChartDateTime(s.castDate);
    } else if (type == 2) {
        // Picked pillars have no moment of their own, so type 2 prints them in place of a date.
        const auto& d = s.chart.pillarIndexes;
        if (d.size() == 5) out += givenPillarTextOf({d[0], d[1], d[2], d[3], d[4]});
    }
    out += "\n";
    out += "旬空" + item(10) + " 旬首" + item(18) + " 月将" + branchText(s.chart.monthGeneralIndex) + " " +
           s.chart.castTypeLabel + "\n\n";
    if (auto summary = liuren::LiuRenShenShaSummary(p, 1)) out += *summary;
    out += "\n";
    // Remembers whether a 年命 line was written, so the separating blank line appears only after at
    // least one.
    bool wrote = false;
    const auto& r1 = s.chart.nianMingRow1;
    const auto& r2 = s.chart.nianMingRow2;
    if (!r1[0].empty()) {
        out += "年命一:" + r1[0] + " 本命:" + r1[1] + " 行年:" + r1[2] + "\n";
        wrote = true;
    }
    if (!r2[0].empty()) {
        out += "年命二:" + r2[0] + " 本命:" + r2[1] + " 行年:" + r2[2] + "\n";
        wrote = true;
    }
    if (wrote) out += "\n";
    if (s.displayCopy) {
        const auto& l = *s.displayCopy;
        const std::string b(liuren::kBlank);
        auto G = [&](int i) { return l.tianJiang[std::size_t(i)]; };
        auto S = [&](int i) { return l.tianGan[std::size_t(i)]; };
        auto P = [&](int i) { return l.tianPan[std::size_t(i)]; };
        auto L = [&](int i) { return l.siKeTianJiang[std::size_t(i)]; };
        auto K = [&](int i) { return l.siKe[std::size_t(i)]; };
        auto T = [&](int i) {
            auto u = std::size_t(i);
            return l.sanChuanLiuQin[u] + l.sanChuanTianGan[u] + l.sanChuan[u] + l.sanChuanTianJiang[u] +
                   l.sanChuanKongTag[u];
        };
        // The twelve places form a ring: 5 to 8 on top, 4 and 3 on the left, 9 and 10 on the
        // right, 2, 1, 0 and 11 below. Each prints 天将, stem and 天盘 from the outside inwards, so
        // the order is reversed on the right and at the bottom. Further right stand the four 课,
        // first one rightmost, with odd siKe cells above even ones, and then the three 传. The
        // blanks hold the columns in line.
        out += b + b + G(5) + G(6) + G(7) + G(8) + "\n";
        out += b + b + S(5) + S(6) + S(7) + S(8) + "\n";
        out += b + b + P(5) + P(6) + P(7) + P(8) + b + b + b + L(3) + L(2) + L(1) + L(0) + b + T(0) + "\n";
        out += G(4) + S(4) + P(4) + b + b + P(9) + S(9) + G(9) + b + K(7) + K(5) + K(3) + K(1) + b + T(1) + "\n";
        out += G(3) + S(3) + P(3) + b + b + P(10) + S(10) + G(10) + b + K(6) + K(4) + K(2) + K(0) + b + T(2) + "\n";
        out += b + b + P(2) + P(1) + P(0) + P(11) + "\n";
        out += b + b + S(2) + S(1) + S(0) + S(11) + "\n";
        out += b + b + G(2) + G(1) + G(0) + G(11) + "\n";
    }
    out += "\n";
    out += "课体:" + s.lessonPatternText + "\n\n事项:" + s.question + "\n";
    out += "\n";
    return out;
}

}  // namespace norvak::liurenui
