#include "jinkoujue/chart.h"

#include <iterator>

#include "palace_internal.h"

namespace norvak::jkj {

namespace {

std::string_view stemText(int s) { return cal::heavenlyStems()[s]; }
std::string_view branchText(int b) { return cal::earthlyBranches()[b]; }

bool isBranch(int b) { return b >= 0 && b < 12; }

void applyShenSha(JinKouJueChart& chart, JinKouJueShenSha&& s) {
    chart.renSha = std::move(s.renSha);
    chart.guiSha = std::move(s.guiSha);
    chart.jiangSha = std::move(s.jiangSha);
    chart.diSha = std::move(s.diSha);
    chart.sanDong = std::move(s.sanDong);
    chart.wuDong = std::move(s.wuDong);
}

// The eight picker indexes in their stored order: year, month, day and hour, stem before branch.
template <class EightInts>
void setSelectedIndexes(JinKouJueInputs& in, const EightInts& s) {
    in.selectedYearTianGanIndex = s[0];
    in.selectedYearDiZhiIndex = s[1];
    in.selectedMonthTianGanIndex = s[2];
    in.selectedMonthDiZhiIndex = s[3];
    in.selectedDayTianGanIndex = s[4];
    in.selectedDayDiZhiIndex = s[5];
    in.selectedTimeTianGanIndex = s[6];
    in.selectedTimeDiZhiIndex = s[7];
}

void selectDefaultPalaceOf(JinKouJueChart& chart, int dfIndex) {
    chart.selectedCell = cellOfBranch(dfIndex);
    chart.selectedPalace = chart.palaces[palaceIndexOfCell(chart.selectedCell)];
}

}  // namespace

LiuRenCastParams JinKouJueInputs::castParams() const {
    LiuRenCastParams p;
    p.sc = sc;
    p.dry = dry;
    p.monthWillIdx = monthWillIdx;
    p.helpmanMode = helpmanMode;
    p.helpmanType = helpmanType;
    p.shehai = shehai;
    p.guazhu1 = guazhu1;
    p.guazhu2 = guazhu2;
    return p;
}

int tianHouRuleOf(const JinKouJueInputs& inputs, const JinKouJueSettings& settings) {
    if (inputs.tianhou) return *inputs.tianhou == 0 ? 0 : 1;
    return settings.isJkjthValue == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------------------
// Pillar lists

Result<PillarList> ganZhiPillarList(const std::vector<int>& dry) {
    using R = Result<PillarList>;
    PillarList list(20);
    auto fillPillar = [&list](int slot, cal::Pillar p) {
        list[2 * slot] = stemText(p.stem);
        list[2 * slot + 1] = branchText(p.branch);
        list[8 + slot] = cal::voidPairText(p);
        list[12 + slot] = cal::naYin(p);
        list[16 + slot] = cal::decadeHeadText(p);
    };
    if (dry.size() == 8) {
        static constexpr std::array<std::string_view, 4> names{"年", "月", "日", "时"};
        for (int slot = 0; slot < 4; ++slot) {
            const cal::Pillar p{dry[2 * slot], dry[2 * slot + 1]};
            if (!cal::isValidPillar(p)) return R::failure(std::string(names[slot]) + "柱干支不成对");
            fillPillar(slot, p);
        }
        return list;
    }
    if (dry.size() == 5) {
        const cal::Pillar day{dry[2], dry[3]};
        if (!isBranch(dry[0]) || !isBranch(dry[1]) || !isBranch(dry[4])) return R::failure("年、月、时支无效");
        if (!cal::isValidPillar(day)) return R::failure("日柱干支不成对");
        fillPillar(2, day);
        list[1] = branchText(dry[0]);
        list[3] = branchText(dry[1]);
        list[7] = branchText(dry[4]);
        for (int i : {0, 2, 6}) list[i] = kPlaceholder1;
        for (int i : {8, 9, 11, 16, 17, 19}) list[i] = kPlaceholder2;
        for (int i : {12, 13, 15}) list[i] = kPlaceholder3;
        return list;
    }
    return R::failure("干支起课须给五项或八项干支");
}

Result<PillarList> timePillarList(const DateTime& moment, bool isZiShi) {
    auto info = cal::buildChartDateInfo(moment, isZiShi);
    if (!info) return Result<PillarList>::failure(info.error());
    return PillarList(std::make_move_iterator(info.value().begin()), std::make_move_iterator(info.value().end()));
}

Result<PillarList> numberPillarList(const DateTime& moment, int sc, bool isZiShi) {
    if (!isBranch(sc)) return Result<PillarList>::failure("报数无效");
    auto list = timePillarList(moment, isZiShi);
    if (list) cal::moveHourBranch(list.value(), sc);
    return list;
}

Result<std::vector<std::string>> nianMingRow(const std::vector<int>& querent, int yearBranch) {
    using R = Result<std::vector<std::string>>;
    if (!isBranch(yearBranch)) return R::failure("年支无效");
    std::vector<std::string> row(4);
    if (querent.size() != 2 && querent.size() != 3) return row;
    const bool male = querent[0] == 1;
    const int branch = querent.back();
    if (!isBranch(branch)) return R::failure("年命地支无效");
    if (querent.size() == 3 && (querent[1] < 0 || querent[1] > 9)) return R::failure("年命天干无效");
    row[0] = male ? "男" : "女";
    row[1] = querent.size() == 3 ? stemText(querent[1]) : kPlaceholder1;
    row[2] = branchText(branch);
    row[3] = branchText(cal::xingNianBranch(male, branch, yearBranch));
    return row;
}

// ---------------------------------------------------------------------------------------------------------
// Computation

std::string_view castTypeLabelOf(int castType) {
    switch (castType) {
        case kCastByTime: return "时间起课";
        case kCastByGanZhi: return "干支起课";
        case kCastByNumber: return "报数起课";
        default: return "";
    }
}

void setJinKouJueCastLabel(JinKouJueChart& chart, const JinKouJueCaseRecord& record) {
    chart.castType = record.type;
    chart.castTypeLabel = castTypeLabelOf(record.type);
}

Status computeJinKouJueChart(JinKouJueState& state, const DateTime& castMoment, const LiuRenCastParams& params,
                             bool resetUnchosen, int castType, const JinKouJueSettings& settings) {
    if (castType < kCastByTime || castType > kCastByNumber) return Status::failure("起课方式无效");
    if (auto why = cal::checkDateTime(castMoment)) return Status::failure(*why);

    JinKouJueInputs inputs = state.inputs;
    JinKouJueChart chart;
    chart.castDate = castMoment;

    // Pillars.
    Result<PillarList> pillars = PillarList{};
    if (castType == kCastByGanZhi) {
        pillars = ganZhiPillarList(inputs.dry);
        if (pillars && inputs.dry.size() == 8) {
            setSelectedIndexes(inputs, inputs.dry);
        }
    } else if (castType == kCastByNumber) {
        pillars = numberPillarList(castMoment, params.sc, settings.isZiShi);
    } else {
        pillars = timePillarList(castMoment, settings.isZiShi);
    }
    if (!pillars) return Status::failure(pillars.error());
    chart.baziList = std::move(pillars.value());

    // The lesson.
    auto lesson = liuren::computeLiuRenLesson(params, chart.baziList);
    if (!lesson) return Status::failure(lesson.error());
    chart.lesson = std::move(lesson.value());

    // 年命 rows. A querent the panel left unchosen is dropped from the inputs too, so that a later time
    // shift (which keeps the querents when either row shows) cannot bring a stale list back.
    const int yearBranch = *cal::branchIndex(chart.baziList[cal::kYearBranch]);
    std::vector<int> querents[2] = {params.guazhu1.value_or(std::vector<int>{}),
                                    params.guazhu2.value_or(std::vector<int>{})};
    const bool selected[2] = {inputs.isSelectedNm1, inputs.isSelectedNm2};
    std::vector<std::string>* rows[2] = {&chart.nianMingRow1, &chart.nianMingRow2};
    const std::vector<std::string>* previousRows[2] = {&state.chart.nianMingRow1, &state.chart.nianMingRow2};
    std::vector<int>* inputLists[2] = {&inputs.guazhu1, &inputs.guazhu2};
    for (int k = 0; k < 2; ++k) {
        if (resetUnchosen && !selected[k]) {
            querents[k].clear();
            inputLists[k]->clear();
            *rows[k] = {"", "", ""};
        } else if (!querents[k].empty()) {
            auto row = nianMingRow(querents[k], yearBranch);
            if (!row) return Status::failure(row.error());
            *rows[k] = std::move(row.value());
        } else {
            *rows[k] = *previousRows[k];
        }
    }

    // The case record.
    JinKouJueCaseRecord& r = chart.caseRecord;
    r.id = 0;
    r.df = inputs.dfIndex;
    r.gr = 1;
    r.th = 2;
    r.sc = castType == kCastByNumber ? params.sc : 0;
    r.yj = params.monthWillIdx;
    r.dry = castType == kCastByGanZhi ? inputs.dry : std::vector<int>{};
    r.shi.clear();
    r.time = cal::toEpochMs(castMoment);
    r.type = castType;
    r.guiren = params.helpmanType;
    r.paiban = 1;
    r.shehai = params.shehai;
    r.guazhu1 = std::move(querents[0]);
    r.guazhu2 = std::move(querents[1]);
    r.guirenfun = params.helpmanMode;
    const int tianhou = tianHouRuleOf(inputs, settings);
    r.tianhou = tianhou;
    setJinKouJueCastLabel(chart, r);

    // The day's decade and the twelve palaces.
    const cal::Pillar day{*cal::stemIndex(chart.baziList[cal::kDayStem]),
                          *cal::branchIndex(chart.baziList[cal::kDayBranch])};
    const int decade = cal::decadeNumber(day);
    chart.fourGreatVoidPhase = detail::fourGreatVoidPhaseOfDecade(decade);
    const auto voids = cal::voidBranches(day);
    const int voidPhase = phaseNumber(chart.fourGreatVoidPhase).value_or(0);
    const int variant = tableVariantFor(tianhou);
    const auto plates = detail::readLessonPlates(chart.lesson);
    if (!plates) return Status::failure("课式资料无效");
    for (int i = 0; i < 12; ++i)
        chart.palaces[i] = detail::buildPalace(*plates, i, variant, voidPhase, voids[0], voids[1]);

    selectDefaultPalaceOf(chart, inputs.dfIndex);
    auto sha = jkj::computeJinKouJueShenSha(chart.baziList, chart.castType, chart.selectedPalace);
    if (!sha) return Status::failure(sha.error());
    applyShenSha(chart, std::move(sha.value()));

    state.inputs = std::move(inputs);
    state.chart = std::move(chart);
    return {};
}

void selectDefaultPalace(JinKouJueState& state) { selectDefaultPalaceOf(state.chart, state.inputs.dfIndex); }

Status computeJinKouJueShenSha(JinKouJueState& state) {
    auto sha = jkj::computeJinKouJueShenSha(state.chart.baziList, state.chart.castType, state.chart.selectedPalace);
    if (!sha) return Status::failure(sha.error());
    applyShenSha(state.chart, std::move(sha.value()));
    return {};
}

Status selectPalaceByCell(JinKouJueState& state, int cell) {
    if (cell < 0 || cell > 15 || cell == 5 || cell == 6 || cell == 9 || cell == 10)
        return Status::failure("该格没有宫位");
    const JinKouJuePalace& palace = state.chart.palaces[palaceIndexOfCell(cell)];
    auto sha = jkj::computeJinKouJueShenSha(state.chart.baziList, state.chart.castType, palace);
    if (!sha) return Status::failure(sha.error());
    state.chart.selectedCell = cell;
    state.chart.selectedPalace = palace;
    applyShenSha(state.chart, std::move(sha.value()));
    return {};
}

// ---------------------------------------------------------------------------------------------------------
// Page flows

Status castJinKouJueRequest(JinKouJueState& state, const JinKouJueCastRequest& request,
                            const JinKouJueSettings& settings) {
    JinKouJueState next = state;
    JinKouJueInputs& in = next.inputs;
    const auto& c = request.canShu;
    in.isSelectedNm1 = request.isSelectedNm1;
    in.isSelectedNm2 = request.isSelectedNm2;
    in.guazhu1 = c.guazhu1.value_or(std::vector<int>{});
    in.guazhu2 = c.guazhu2.value_or(std::vector<int>{});
    in.dry = c.dry;
    in.sc = c.sc;
    in.monthWillIdx = c.monthWillIdx;
    in.helpmanMode = c.helpmanMode;
    in.helpmanType = c.helpmanType;
    in.shehai = c.shehai;
    setSelectedIndexes(in, request.selectedIndexes);
    in.dfIndex = request.dfIndex;
    in.requestedCastDate = request.dateTime;
    in.tianhou.reset();  // a new cast is made on today's setting
    next.chart.castType = request.type;
    Status st = computeJinKouJueChart(next, request.dateTime, c, request.flag != 0, request.type, settings);
    if (st) state = std::move(next);
    return st;
}

Status reopenJinKouJueRecord(JinKouJueState& state, const JinKouJueCaseRecord& record,
                             const JinKouJueSettings& settings) {
    JinKouJueState next = state;
    JinKouJueInputs& in = next.inputs;
    const DateTime moment = cal::fromEpochMs(record.time);
    in.monthWillIdx = record.yj;
    in.helpmanMode = record.guirenfun;
    in.helpmanType = record.guiren;
    in.shehai = record.shehai;
    in.dry = record.dry;
    in.sc = record.sc;
    in.dfIndex = record.df;
    in.guazhu1 = record.guazhu1;
    in.guazhu2 = record.guazhu2;
    in.tianhou = record.tianhou;
    in.requestedCastDate = moment;
    next.chart.castType = record.type;
    LiuRenCastParams params = in.castParams();
    params.dateStr = moment;
    Status st = computeJinKouJueChart(next, moment, params, false, record.type, settings);
    if (!st) return st;
    setJinKouJueCastLabel(next.chart, record);
    state = std::move(next);
    return {};
}

namespace {
Status recastAt(JinKouJueState& state, const DateTime& moment, const JinKouJueSettings& settings) {
    LiuRenCastParams params = state.inputs.castParams();
    params.dateStr = moment;
    auto shown = [](const std::vector<std::string>& row) { return !row.empty() && !row[0].empty(); };
    const bool reset = !shown(state.chart.nianMingRow1) && !shown(state.chart.nianMingRow2);
    return computeJinKouJueChart(state, moment, params, reset, state.chart.castType, settings);
}
}  // namespace

Status shiftJinKouJueTime(JinKouJueState& state, std::int64_t seconds, const JinKouJueSettings& settings) {
    return recastAt(state, cal::addSeconds(state.chart.castDate, seconds), settings);
}

Status restoreJinKouJueTime(JinKouJueState& state, const JinKouJueSettings& settings) {
    return recastAt(state, state.inputs.requestedCastDate, settings);
}

}  // namespace norvak::jkj
