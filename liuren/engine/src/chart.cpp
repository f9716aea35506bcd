#include "liuren/chart.h"

namespace norvak::liuren {

namespace {

std::string branchText(int b) { return std::string(cal::earthlyBranches()[b]); }

// The 本命 picker counts from 1 = 子; position 0 is the unchosen "支".
constexpr std::array<std::string_view, 13> kBenMingTexts{"支", "子", "丑", "寅", "卯", "辰", "巳",
                                                         "午", "未", "申", "酉", "戌", "亥"};

// The record keeps a 年命 list only when its gender and 本命 are both chosen.
std::vector<int> recordedNianMing(const std::vector<int>& input) {
    if (input.size() >= 2 && input[0] != 0 && input[1] != 0) return input;
    return {};
}

}  // namespace

LiuRenCaseRecord defaultLiuRenCaseRecord() {
    LiuRenCaseRecord r;
    r.id = 0;
    r.sc = 0;
    r.yj = 0;
    r.dry = {};
    r.shi = "";
    r.time = 1720615980000;
    r.type = 1;
    r.guiren = 1;
    r.paiban = 3;
    r.shehai = 2;
    r.guazhu1 = {};
    r.guazhu2 = {};
    r.guirenfun = 3;
    return r;
}

std::string liuRenCastLabelText(int type, int sc) {
    switch (type) {
        case kCastByTime: return "正时起课";
        case kCastByPillars: return "指定干支";
        case kCastByLiveHour:
            if (sc < 0 || sc > 11) return "";
            return "活时起课 " + branchText(sc) + "时";
        case kCastBySolarDate: return "指定阳历";
        default: return "";
    }
}

void liuRenCastTypeLabel(LiuRenChartState& page, const LiuRenCaseRecord& record) {
    page.castType = record.type;
    page.castTypeLabel = liuRenCastLabelText(record.type, record.sc);
}

Result<PillarList> givenPillarList(const std::vector<int>& idx) {
    using R = Result<PillarList>;
    if (idx.size() != 5) return R::failure("指定干支须有五项");
    auto isBranch = [](int b) { return b >= 0 && b < 12; };
    if (!isBranch(idx[0]) || !isBranch(idx[1]) || !isBranch(idx[3]) || !isBranch(idx[4]) || idx[2] < 0 ||
        idx[2] > 9)
        return R::failure("指定干支超出范围");
    const cal::Pillar day{idx[2], idx[3]};
    if (!cal::isValidPillar(day)) return R::failure("日干与日支阴阳不合，不成干支");
    PillarList p(20);
    p[1] = branchText(idx[0]);
    p[3] = branchText(idx[1]);
    p[4] = cal::heavenlyStems()[idx[2]];
    p[5] = branchText(idx[3]);
    p[7] = branchText(idx[4]);
    p[10] = cal::voidPairText(day);
    p[14] = cal::naYin(day);
    p[18] = cal::decadeHeadText(day);
    return p;
}

Result<std::optional<NianMingRow>> nianMingRowOf(const std::vector<int>& input, int yearBranch) {
    using R = Result<std::optional<NianMingRow>>;
    if (input.empty()) return std::optional<NianMingRow>();
    if (input.size() == 1) {
        if (input[0] != 0) return R::failure("年命资料不全");
        return std::optional<NianMingRow>(NianMingRow{});
    }
    const int gender = input[0], benMing = input[1];
    if (benMing < 0 || benMing > 12) return R::failure("本命超出范围");
    if (gender == 0 || benMing == 0 || input.size() != 2) return std::optional<NianMingRow>(NianMingRow{});
    if (yearBranch < 0 || yearBranch > 11) return R::failure("年支无效，无法定行年");
    const bool male = gender == 1;
    const int xingNian = cal::xingNianBranch(male, benMing - 1, yearBranch);
    return std::optional<NianMingRow>(
        NianMingRow{male ? "男" : "女", std::string(kBenMingTexts[benMing]), branchText(xingNian)});
}

std::optional<std::string> computeLiuRenChart(LiuRenChartState& page, const cal::DateTime& moment,
                                              const LiuRenCastParams& params, int castType, bool isZiShi) {
    // Everything is worked out on the side and committed at the end, so a failure changes nothing.
    auto recordOf = [isZiShi](const cal::DateTime& t) -> Result<PillarList> {
        auto info = cal::buildChartDateInfo(t, isZiShi);
        if (!info) return Result<PillarList>::failure(info.error());
        return PillarList(info->begin(), info->end());
    };

    PillarList cast;
    bool replacesPillarList = true;
    bool setsMonthGeneral = false;
    switch (castType) {
        case kCastByTime: {
            auto r = recordOf(moment);
            if (!r) return r.error();
            cast = std::move(r.value());
            break;
        }
        case kCastByPillars: {
            if (page.pillarIndexes.size() == 5) {
                auto r = givenPillarList(page.pillarIndexes);
                if (!r) return r.error();
                cast = std::move(r.value());
                setsMonthGeneral = true;
            } else {
                auto r = recordOf(moment);
                if (!r) return r.error();
                cast = std::move(r.value());
                replacesPillarList = false;
            }
            break;
        }
        case kCastByLiveHour: {
            if (params.sc < 0 || params.sc > 11) return std::string("活时超出范围");
            auto r = recordOf(page.castMoment);
            if (!r) return r.error();
            cast = std::move(r.value());
            // The hour moves to the live branch within the same day; its stem follows the day's stem, so
            // the hour pillar stays one of the sixty.
            cal::moveHourBranch(cast, params.sc);
            break;
        }
        case kCastBySolarDate: {
            auto r = recordOf(page.castMoment);
            if (!r) return r.error();
            cast = std::move(r.value());
            break;
        }
        default: {
            auto r = recordOf(moment);
            if (!r) return r.error();
            cast = std::move(r.value());
            replacesPillarList = false;
            break;
        }
    }

    // The 行年 is read at the page's year branch once its pillar list has been set for this cast.
    const PillarList& yearSource = replacesPillarList || page.pillarList.size() < 2 ? cast : page.pillarList;
    const int yearBranch = cal::branchIndex(yearSource[cal::kYearBranch]).value_or(-1);
    auto row1 = nianMingRowOf(page.nianMing1, yearBranch);
    if (!row1) return row1.error();
    auto row2 = nianMingRowOf(page.nianMing2, yearBranch);
    if (!row2) return row2.error();

    auto lesson = computeLiuRenLesson(params, cast);
    if (!lesson) return lesson.error();

    LiuRenCaseRecord record;
    record.id = 0;
    record.sc = castType == kCastByLiveHour ? params.sc : 0;
    record.yj = params.monthWillIdx;
    record.dry = page.pillarIndexes;
    record.shi = "";
    record.time = cal::toEpochMs(page.castMoment);
    record.type = page.castType;
    record.guiren = 1;
    record.paiban = 1;
    record.shehai = params.shehai;
    record.guazhu1 = recordedNianMing(page.nianMing1);
    record.guazhu2 = recordedNianMing(page.nianMing2);
    record.guirenfun = params.helpmanMode;

    // Commit.
    if (replacesPillarList) page.pillarList = std::move(cast);
    if (setsMonthGeneral) page.monthGeneralIndex = params.monthWillIdx;
    page.lesson = std::move(lesson.value());
    page.caseRecord = std::move(record);
    liuRenCastTypeLabel(page, page.caseRecord);
    if (row1.value()) page.nianMingRow1 = *row1.value();
    if (row2.value()) page.nianMingRow2 = *row2.value();
    return std::nullopt;
}

std::optional<std::string> checkLiuRenCaseRecord(const LiuRenCaseRecord& r) {
    if (r.sc < 0 || r.sc > 11) return std::string("案例的活时超出范围");
    if (r.yj < 0 || r.yj > 11) return std::string("案例的月将超出范围");
    if (r.shehai != 1 && r.shehai != 2) return std::string("案例的涉害取法无效");
    if (auto bad = cal::checkDateTime(cal::fromEpochMs(r.time))) return "案例的起课时间无效：" + *bad;
    if (!r.dry.empty()) {
        if (r.dry.size() != 5) return std::string("案例的指定干支项数不对");
        if (auto list = givenPillarList(r.dry); !list) return "案例的指定干支无效：" + list.error();
    }
    for (const auto* g : {&r.guazhu1, &r.guazhu2}) {
        if (g->size() > 3) return std::string("案例的卦主资料项数不对");
        if (g->size() == 1 && (*g)[0] != 0) return std::string("案例的卦主资料不全");
        if (!g->empty() && ((*g)[0] < 0 || (*g)[0] > 2)) return std::string("案例的卦主性别无效");
        if (g->size() >= 2 && ((*g)[1] < 0 || (*g)[1] > 12)) return std::string("案例的卦主本命无效");
    }
    return std::nullopt;
}

LiuRenCastParams liuRenCastParamsOf(const LiuRenCaseRecord& r) {
    LiuRenCastParams p;
    p.sc = r.sc;
    p.dry = r.dry;
    p.dateStr = cal::fromEpochMs(r.time);
    p.monthWillIdx = r.yj;
    p.helpmanMode = 3;
    p.helpmanType = 1;
    p.shehai = r.shehai;
    p.guazhu1 = r.guazhu1;
    p.guazhu2 = r.guazhu2;
    return p;
}

std::optional<std::string> reopenLiuRenCase(LiuRenChartState& page, const LiuRenCaseRecord& record,
                                            bool isZiShi) {
    if (auto bad = checkLiuRenCaseRecord(record)) return bad;
    LiuRenChartState next = page;
    next.castType = record.type;
    next.pillarIndexes = record.dry;
    next.castMoment = cal::fromEpochMs(record.time);
    next.monthGeneralIndex = record.yj;
    next.sc = record.sc;
    next.shehai = record.shehai;
    next.nianMing1 = record.guazhu1;
    next.nianMing2 = record.guazhu2;
    if (auto bad = computeLiuRenChart(next, next.castMoment, liuRenCastParamsOf(record), next.castType, isZiShi))
        return bad;
    liuRenCastTypeLabel(next, record);
    page = std::move(next);
    return std::nullopt;
}

cal::Result<LiuRenCaseRecord> readLiuRenCase(const records::Json& caseInfo, bool isZiShi) {
    using R = cal::Result<LiuRenCaseRecord>;
    static constexpr records::CaseFieldName kNames[] = {
        {"time", "时间"},   {"type", "起课方式"}, {"dry", "干支"},      {"sc", "活时"},
        {"yj", "月将"},     {"shehai", "涉害"},   {"guazhu1", "卦主一"}, {"guazhu2", "卦主二"},
    };
    if (!caseInfo.is_object()) return R::failure("缺少起课参数");
    records::ReadError error;
    auto record = LiuRenCaseRecord::fromJson(caseInfo, &error);
    if (!record) return R::failure(records::caseReadRefusal(error, kNames, "起课参数无效"));
    LiuRenChartState probe;
    if (auto why = reopenLiuRenCase(probe, *record, isZiShi)) return R::failure(*why);
    return *record;
}

}  // namespace norvak::liuren
