#include "liuyao_ui/LiuYaoPageState.h"

#include <algorithm>
#include <vector>

#include "calendar/ganzhi.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageArgs.h"
#include "liuren/shensha.h"
#include "records/json_read.h"

namespace norvak::liuyaoui {

namespace {

std::string branchText(int i) { return std::string(cal::earthlyBranches()[std::size_t(cal::mod(i, 12))]); }
std::string stemText(int i) { return std::string(cal::heavenlyStems()[std::size_t(cal::mod(i, 10))]); }

std::vector<int> bits(const SixFlags& flags) {
    std::vector<int> out;
    out.reserve(6);
    for (bool b : flags) out.push_back(b ? 1 : 0);
    return out;
}

liuyao::LiuYaoCastOptions castOptions(const LiuYaoPageState& s, bool isZiShi) {
    liuyao::LiuYaoCastOptions o;
    o.isZiShi = isZiShi;
    o.log = s.castLog;
    return o;
}

void setPillarFields(LiuYaoPageState& s, const std::array<int, 5>& idx) {
    s.pillarIndexes = idx;
    s.ganZhiText = ganZhiTextOf(idx);
    s.chart.dry.assign(idx.begin(), idx.end());
}

// The five 干支-row indexes of a moment's pillars.
std::optional<std::array<int, 5>> pillarIndexesOf(const cal::DateTime& t, bool isZiShi) {
    auto info = cal::buildChartDateInfo(t, isZiShi);
    if (!info) return std::nullopt;
    auto b = [&](int item) { return cal::branchIndex((*info)[std::size_t(item)]).value_or(0); };
    return std::array<int, 5>{b(cal::kYearBranch), b(cal::kMonthBranch),
                              cal::stemIndex((*info)[cal::kDayStem]).value_or(0), b(cal::kDayBranch),
                              b(cal::kHourBranch)};
}

// 年命 of a querent pick: [男/女, birth branch, 行年 branch] by the year branch, or three empty texts.
std::array<std::string, 3> nianMingOf(int gender, int birth, int yearBranch) {
    if (gender == 0 || birth == 0) return {"", "", ""};
    const bool male = gender == 1;
    return {male ? "男" : "女", branchText(birth - 1), branchText(cal::xingNianBranch(male, birth - 1, yearBranch))};
}

const Json* field(const Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// Six 0/1 integers; an empty list too when `emptyAllowed` (read as six zeros).
std::optional<std::vector<int>> lineList(const Json* v, bool emptyAllowed) {
    if (!v || !v->is_array()) return std::nullopt;
    if (v->empty() && emptyAllowed) return std::vector<int>(6, 0);
    if (v->size() != 6) return std::nullopt;
    std::vector<int> out;
    for (const auto& e : *v) {
        if (!e.is_number_integer()) return std::nullopt;
        const auto n = e.get<std::int64_t>();
        if (n != 0 && n != 1) return std::nullopt;
        out.push_back(int(n));
    }
    return out;
}

std::string item(const std::vector<std::string>& list, std::size_t i) { return i < list.size() ? list[i] : std::string(); }
std::string cell(const std::optional<liuyao::LineTexts>& texts, std::size_t i) { return texts ? (*texts)[i] : std::string(); }

}  // namespace

std::string ganZhiTextOf(const std::array<int, 5>& i) {
    return branchText(i[0]) + "年 " + branchText(i[1]) + "月 " + stemText(i[2]) + branchText(i[3]) + "日 " +
           branchText(i[4]) + "时";
}

std::string querentLabel(int genderIndex, int branchIndex) {
    static const char* genders[3] = {"性别", "男命", "女命"};
    const std::string gender = genders[std::clamp(genderIndex, 0, 2)];
    const int b = std::clamp(branchIndex, 0, 12);
    return gender + " " + (b == 0 ? std::string("本命") : branchText(b - 1) + "岁");
}

void initLiuYaoPage(LiuYaoPageState& s, const LiuYaoPageArgs& args, const cal::DateTime& now, bool isZiShi) {
    s.isNavigated = args.isNavigated;
    s.caseId = args.caseId;
    s.caseListIndex = args.caseListIndex;
    s.timeText = cal::formatDate(now, "yyyy-MM-dd HH:mm");
    s.clockDateTime = now;
    s.correctedDateTime = now;
    s.chart.chartDateTime = now;
    // The default cast: the page always has a chart before its first drawing.
    const std::vector<int> yang(6, 1), still(6, 0);
    (void)liuyao::computeLiuYaoChart(s.chart, 2, now, yang, still, castOptions(s, isZiShi));
    if (auto idx = pillarIndexesOf(now, isZiShi)) {
        s.pillarIndexes = *idx;
        s.ganZhiText = ganZhiTextOf(*idx);
    }
    if (args.castRequest)
        if (auto why = castFromRequest(s, *args.castRequest, isZiShi)) s.problem = "起卦参数无法使用：" + *why;
}

void toggleLineYang(LiuYaoPageState& s, int line) {
    if (line >= 0 && line < 6) s.yaoArr[std::size_t(line)] = !s.yaoArr[std::size_t(line)];
}

void toggleLineMoving(LiuYaoPageState& s, int line) {
    if (line >= 0 && line < 6) s.dyTagArr[std::size_t(line)] = !s.dyTagArr[std::size_t(line)];
}

void resetLiuYaoPage(LiuYaoPageState& s, const cal::DateTime& now, bool isZiShi) {
    s.chartShown = false;
    s.startNewCase();
    s.question.clear();
    s.notes.clear();
    s.problem.clear();
    clearThrownLines(s.coins);
    s.throwLabels.fill(kWideBlankText);
    s.yaoArr.fill(true);
    s.dyTagArr.fill(false);
    s.chart.chartDateTime = now;
    s.clockDateTime = now;
    if (auto idx = pillarIndexesOf(now, isZiShi)) setPillarFields(s, *idx);
    s.chart.querentOne = {0, 0, 0};
    s.chart.querentTwo = {0, 0, 0};
    s.chart.nianMingOne = {"", "", ""};
    s.chart.nianMingTwo = {"", "", ""};
    s.querentOneGenderIndex = s.querentOneBranchIndex = s.querentTwoGenderIndex = s.querentTwoBranchIndex = 0;
}

std::optional<std::string> castFromLiuYaoPage(LiuYaoPageState& s, bool isZiShi) {
    std::vector<int> lines, flags;
    int mode = 2;
    if (s.coinMode) {
        const int n = s.coins.count();
        if (n < kThrowsPerCast) return "还需要摇" + std::to_string(kThrowsPerCast - n) + "次";
        lines = bits(s.coins.coinYaoArr);
        flags = bits(s.coins.coinDyTagArr);
        mode = 1;
    } else {
        lines = bits(s.yaoArr);
        flags = bits(s.dyTagArr);
    }
    auto status = liuyao::computeLiuYaoChart(s.chart, mode, s.chart.chartDateTime, lines, flags, castOptions(s, isZiShi));
    if (!status) return status.error;
    s.problem.clear();
    s.chartShown = true;
    return std::nullopt;
}

void selectCoinMode(LiuYaoPageState& s, bool coins) { s.coinMode = coins; }

void confirmQuerent(LiuYaoPageState& s, int which, int genderIndex, int branchIndex) {
    if (genderIndex < 0 || genderIndex > 2 || branchIndex < 0 || branchIndex > 12) return;
    const int yearBranch = s.chart.timeType == 2 && !s.chart.dry.empty()
                               ? cal::mod(s.chart.dry[0], 12)
                               : cal::branchIndex(item(s.chart.dateInfo, cal::kYearBranch)).value_or(0);
    auto texts = nianMingOf(genderIndex, branchIndex, yearBranch);
    if (which == 2) {
        s.querentTwoGenderIndex = genderIndex;
        s.querentTwoBranchIndex = branchIndex;
        s.chart.querentTwo = {genderIndex, branchIndex};
        s.chart.nianMingTwo = std::move(texts);
    } else {
        s.querentOneGenderIndex = genderIndex;
        s.querentOneBranchIndex = branchIndex;
        s.chart.querentOne = {genderIndex, branchIndex};
        s.chart.nianMingOne = std::move(texts);
    }
}

void tapGanZhiRow(LiuYaoPageState& s) {
    s.chart.timeType = 2;
    s.chart.dry.assign(s.pillarIndexes.begin(), s.pillarIndexes.end());
}

void confirmGanZhi(LiuYaoPageState& s, const std::array<int, 5>& p) {
    // The sheet offers only real pillars; anything else keeps the row as it is.
    for (int i : {0, 1, 3, 4})
        if (p[std::size_t(i)] < 0 || p[std::size_t(i)] > 11) return;
    if (p[2] < 0 || p[2] > 9 || p[2] % 2 != p[3] % 2) return;
    setPillarFields(s, p);
}

void tapDateRow(LiuYaoPageState& s) { s.chart.timeType = 1; }

void confirmDate(LiuYaoPageState& s, const cal::DateTime& picked, int mode, bool isZiShi) {
    if (!cal::isValidDateTime(picked)) return;
    s.timeText = chartkit::pickerTimeTextOf(picked);
    s.chart.chartDateTime = picked;
    s.clockDateTime = picked;
    s.pickerMode = mode;
    if (auto idx = pillarIndexesOf(picked, isZiShi)) setPillarFields(s, *idx);
}

void setCorrectedDateTime(LiuYaoPageState& s, const cal::DateTime& corrected) {
    s.correctedDateTime = corrected;
    s.timeText = chartkit::pickerTimeTextOf(corrected);
    s.chart.chartDateTime = corrected;
}

void recordThrowName(LiuYaoPageState& s, int n) {
    if (n < 1 || n > kThrowsPerCast || n > s.coins.count()) return;
    s.throwLabels[std::size_t(n - 1)] = coinOutcomeName(s.coins.throws[std::size_t(n - 1)]);
}

std::optional<std::string> castFromRequest(LiuYaoPageState& s, const Json& request, bool isZiShi) {
    const Json* typeField = field(request, "type");
    if (!typeField || !typeField->is_number_integer()) return std::string("缺少起卦方式");
    const auto type = typeField->get<std::int64_t>();
    if (type < 1 || type > 4) return std::string("起卦方式无效");
    const auto* when = field(request, "dateTime");
    const auto moment = when ? chartkit::requestMomentOf(*when) : std::nullopt;
    if (!moment) return std::string("起卦时间无效");
    const auto lines = lineList(field(request, "zgVal"), false);
    if (!lines) return std::string("卦爻须为六个0或1");
    const auto flags = lineList(field(request, "dlVal"), true);
    if (!flags) return std::string("动爻标记须为六个0或1");

    const LiuYaoPageState before = s;
    s.chart.timeType = 1;
    s.chart.chartDateTime = *moment;
    s.clockDateTime = *moment;
    s.timeText = chartkit::pickerTimeTextOf(*moment);
    // A coin cast stays a coin cast in the saved record; every other cast is stored as chosen lines, the
    // two kinds a stored case can be recast from.
    const bool coins = type == 1;
    auto status = liuyao::computeLiuYaoChart(s.chart, coins ? 1 : 2, *moment, *lines, *flags, castOptions(s, isZiShi));
    if (!status) {
        s = before;
        return status.error;
    }
    // The locked parameter band describes the chart below it.
    if (auto idx = pillarIndexesOf(*moment, isZiShi)) setPillarFields(s, *idx);
    SixFlags yang{}, moving{};
    for (std::size_t i = 0; i < 6; ++i) {
        yang[i] = (*lines)[i] == 1;
        moving[i] = (*flags)[i] == 1;
    }
    s.coinMode = coins;
    if (coins) {
        setThrownLines(s.coins, yang, moving);
        for (int n = 1; n <= kThrowsPerCast; ++n) recordThrowName(s, n);
    } else {
        s.yaoArr = yang;
        s.dyTagArr = moving;
    }
    s.problem.clear();
    s.chartShown = true;
    return std::nullopt;
}

std::optional<std::string> applyReopenedCase(LiuYaoPageState& s, const records::CaseRecord& c, bool isZiShi) {
    s.question = c.wenShi;
    s.notes = c.duanYu;
    s.openedCase = c;
    s.problem.clear();
    auto fail = [&](const std::string& why) {
        s.problem = "案例无法重新排盘：" + why;
        return std::optional<std::string>(s.problem);
    };
    const auto record = liuyao::readLiuYaoCase(c.caseInfo, isZiShi);
    if (!record) return fail(record.error());
    if (auto status = liuyao::recastLiuYaoCase(s.chart, *record, castOptions(s, isZiShi)); !status)
        return fail(status.error);
    s.clockDateTime = s.chart.chartDateTime;
    return std::nullopt;
}

std::string liuYaoCopyText(const LiuYaoPageState& s) {
    const auto& c = s.chart;
    const auto& d = c.dateInfo;
    auto at = [&](std::size_t i) { return item(d, i); };
    std::string out = "Norvak 六爻排盘\n";
    out += chartkit::formatChartDateTime(c.chartDateTime) + "\n";
    out += at(0) + at(1) + "年 " + at(2) + at(3) + "月 " + at(4) + at(5) + "日 " + at(6) + at(7) + "时\n";
    out += at(cal::kDayDecadeHead) + "旬 " + at(cal::kDayVoid) + "空 " + c.modeLabel + "\n";
    out += "\n";
    if (auto summary = liuren::LiuRenShenShaSummary(d, 1)) out += *summary;
    out += "\n";
    bool wrote = false;
    if (!c.nianMingOne[0].empty()) {
        out += "年命一:" + c.nianMingOne[0] + " 本命:" + c.nianMingOne[1] + " 行年:" + c.nianMingOne[2] + "\n";
        wrote = true;
    }
    if (!c.nianMingTwo[0].empty()) {
        out += "年命二:" + c.nianMingTwo[0] + " 本命:" + c.nianMingTwo[1] + " 行年:" + c.nianMingTwo[2] + "\n";
        wrote = true;
    }
    if (wrote) out += "\n";
    const auto& m = c.mainRow;
    const auto& v = c.changedRow;
    out += "主卦:" + m.guaMing + " " + m.gongWei + "宫 " + m.jieShiGua + m.leiShu + " \n";
    out += "变卦:" + v.guaMing + " " + v.gongWei + "宫 " + v.jieShiGua + v.leiShu + " \n";
    out += "\n";
    auto glyph = [](int yang) { return yang == 1 ? std::string(" ▅▅▅▅▅ ") : std::string(" ▅▅ ▅▅ "); };
    for (std::size_t i = 0; i < 6; ++i) {
        out += cell(m.liuShen, i) + " " + cell(m.fuLiuQinV2, i) + m.fuTianGan[i] + m.fuDiZhi[i] +
               cell(m.fuDiZhiWuXing, i) + " " + m.guaLiuQin[i] + m.guaTianGan[i] + m.guaDiZhi[i] +
               cell(m.diZhiWuXing, i) + glyph(m.guaXinXi[i]) + m.shiYingYao[i] + cell(m.bianGuaArrTag, i) + " " +
               v.guaLiuQin[i] + v.guaTianGan[i] + v.guaDiZhi[i] + cell(v.diZhiWuXing, i) + glyph(v.guaXinXi[i]) +
               v.shiYingYao[i] + "\n";
    }
    out += "\n";
    out += "事项:" + s.question + "\n";
    out += "\n";
    return out;
}

}  // namespace norvak::liuyaoui
