/*
 * Casts a Qi Men chart from a moment and parameters, fills the chart page with it, and checks
 * stored cases by casting them again. The three public builders share one path: check the
 * parameters, make the pillar record, find the ju, lay the plate, then pack header and palaces.
 * computeQiMenChart runs that path, writes the page and its case record, and ends with
 * decorateQiMenChart, which reads the chart and pillars just stored. A stored case goes the other
 * way: parsed, range-checked by qiMenReopenValues, then cast on a throwaway page. Failures come
 * back as Chinese reason texts.
 */
#include "qimen/chart.h"

#include "qimen/decoration.h"

namespace norvak::qimen {

namespace {

using ChartResult = cal::Result<QiMenChart>;

bool guazhuInRange(const std::vector<int>& g) {
    return g.size() == 3 && g[0] >= 1 && g[0] <= 2 && g[1] >= 1 && g[1] <= 10 && g[2] >= 1 && g[2] <= 12;
}

// Empty, or three numbers of which each is 0 (unset) or in range.
bool guazhuAcceptable(const std::vector<int>& g) {
    // Looser than guazhuInRange: a half-chosen list such as [1, 0, 5] passes here, yet yields no
    // 年命 text and is saved as an empty list.
    if (g.empty()) return true;
    if (g.size() != 3) return false;
    return (g[0] == 0 || (g[0] >= 1 && g[0] <= 2)) && (g[1] == 0 || (g[1] >= 1 && g[1] <= 10)) &&
           (g[2] == 0 || (g[2] >= 1 && g[2] <= 12));
}

// Turns two texts of the pillar record back into indexes; nullopt when either text is not in its
// stem or branch list.
std::optional<cal::Pillar> pillarOf(const cal::ChartDateInfo& info, int stemItem, int branchItem) {
    auto s = cal::stemIndex(info[stemItem]);
    auto b = cal::branchIndex(info[branchItem]);
    if (!s || !b) return std::nullopt;
    return cal::Pillar{*s, *b};
}

cal::Result<QiMenJuResult> juByMethod(int juType, const cal::ChartDateInfo& info, const QiMenComputeParams& params,
                                      bool jianZong) {
    switch (juType) {
        case 0: return qiMenJuMaoShan(info, params.dateStr);
        // 置润 works with day boundaries itself, so it must get the same isZiShi that built info.
        case 1: return qiMenJuZhiRun(info, params.dateStr, params.isZiShi, params.log);
        case 2: return qiMenJuChaiBu(info);
        case 3: return qiMenJuChosen(info, params.selectJu);
        // Method 4 means 建宗 or 阴盘 depending on the plate, so the builder has to be known here.
        case 4: return jianZong ? qiMenJuJianZong(info, params.selectJu) : qiMenJuYinPan(info);
        default: return cal::Result<QiMenJuResult>::failure("定局方法无效");
    }
}

enum class Builder { Rotating, Flying, JianZong };

// The order matters: the ju needs the pillar record, the plate needs both, and info is moved into
// the header only after the day and hour pillars have been read from it.
ChartResult build(const QiMenComputeParams& params, Builder builder) {
    if (auto why = checkQiMenComputeParams(params)) return ChartResult::failure(*why);
    auto info = cal::buildChartDateInfo(params.dateStr, params.isZiShi);
    if (!info) return ChartResult::failure(info.error());
    auto ju = juByMethod(params.juType, *info, params, builder == Builder::JianZong);
    if (!ju) return ChartResult::failure(ju.error());
    // A copy, because a chosen ju may replace juNum below while the term and yuan stay those of
    // the method. With method 2 and selectJu −3 the plate is laid as 阴遁三局, but termIndex is still
    // the one 拆补 found.
    QiMenJuResult result = *ju;
    // The rotating and flying frames let a chosen ju override every method; the 建宗 plate only its
    // own and the chosen-ju method (both already took it).
    if (builder != Builder::JianZong && params.selectJu != 0) result.juNum = params.selectJu;

    auto day = pillarOf(*info, cal::kDayStem, cal::kDayBranch);
    auto hour = pillarOf(*info, cal::kHourStem, cal::kHourBranch);
    if (!day || !hour) return ChartResult::failure("日期信息不完整");
    QiMenPlateInput in;
    in.ju = result.juNum;
    in.termIndex = result.termIndex;
    in.attachType = params.attachType;
    in.juType = params.juType;
    in.horseType = params.horseType;
    in.isZhongMen = params.isZhongMen;
    in.day = *day;
    in.hour = *hour;
    QiMenPlate plate = builder == Builder::Rotating ? qiMenRotatingPlate(in)
                       : builder == Builder::Flying ? qiMenFlyingPlate(in)
                                                    : qiMenJianZongPlate(in);
    QiMenChart chart;
    chart.kind = plate.kind;
    chart.ju = result;
    chart.header.dayGan = std::move(plate.dayGan);
    chart.header.hourGan = std::move(plate.hourGan);
    chart.header.baziList = std::move(info.value());
    chart.header.juText = std::move(plate.juText);
    chart.header.xunText = std::move(plate.xunText);
    chart.header.zhiFuText = std::move(plate.zhiFuText);
    chart.header.zhiShiText = std::move(plate.zhiShiText);
    chart.palaces = std::move(plate.palaces);
    return chart;
}

}  // namespace

std::optional<std::string> checkQiMenComputeParams(const QiMenComputeParams& p) {
    if (auto why = cal::checkDateTime(p.dateStr)) return why;
    if (p.juType < 0 || p.juType > 4) return "定局方法无效：" + std::to_string(p.juType);
    if (p.selectJu < -9 || p.selectJu > 9) return "自选局数无效：" + std::to_string(p.selectJu);
    // Zero means "no chosen ju" for the other methods, but method 3 has nothing else to go by.
    if (p.juType == 3 && p.selectJu == 0) return "自选局数无效：0";
    if (p.attachType < 0 || p.attachType > 3) return "寄宫方法无效：" + std::to_string(p.attachType);
    if (!guazhuAcceptable(p.guazhu1) || !guazhuAcceptable(p.guazhu2)) return "年命无效";
    return std::nullopt;
}

ChartResult buildRotatingPlateChart(const QiMenComputeParams& params) { return build(params, Builder::Rotating); }
ChartResult buildFlyingPlateChart(const QiMenComputeParams& params) { return build(params, Builder::Flying); }
ChartResult buildJianZongChart(const QiMenComputeParams& params) { return build(params, Builder::JianZong); }

QiMenCaseRecord defaultQiMenCaseRecord() {
    QiMenCaseRecord r;
    // Epoch milliseconds of the same minute as dateStr in China Standard Time (16:08 UTC on the
    // day before), so the two must change together.
    r.time = 1720454880000;
    r.dateStr = "2024-07-09T00:08";
    r.panType = 1;
    r.selectJu = 1;
    return r;
}

std::array<std::string, 3> qiMenNianMingText(const std::vector<int>& g) {
    // Guards the lookups below, which subtract 1 from one-based numbers: [2, 1, 12] gives 女, 甲, 亥.
    if (!guazhuInRange(g)) return {};
    return {g[0] == 1 ? "男" : "女", std::string(cal::heavenlyStems()[g[1] - 1]),
            std::string(cal::earthlyBranches()[g[2] - 1])};
}

std::optional<std::string> computeQiMenChart(QiMenChartState& page, const cal::DateTime& moment,
                                             QiMenComputeParams params) {
    // The builders check the lists in params; the page's own lists, used for the record and texts
    // below, need this separate check.
    if (!guazhuAcceptable(page.guazhu1) || !guazhuAcceptable(page.guazhu2)) return "年命无效";
    // The page's own method and plate flag choose the builder, whatever the parameters say.
    cal::Result<QiMenChart> chart = [&] {
        // 建宗 wins over the flying flag when both are set. The ju method itself still comes from
        // params.juType.
        if (page.juType == 4 || page.isFp) {
            params.isZhongMen = 0;
            params.isStarGateShun = 1;
            return page.juType == 4 ? buildJianZongChart(params) : buildFlyingPlateChart(params);
        }
        return buildRotatingPlateChart(params);
    }();
    if (!chart) return chart.error();
    // The chart was cast from params.dateStr, whereas the record's time comes from moment, so
    // moment is checked too. This is the last exit before the page is written, which keeps a
    // failed call from changing it.
    if (auto why = cal::checkDateTime(moment)) return why;

    // Copied out of the header first, since the next line moves the chart, and decoration needs
    // the month branch from here.
    page.dateInfo = chart->header.baziList;
    page.chart = std::move(chart.value());
    const auto& d = page.dateInfo;
    page.pillarsText = d[0] + d[1] + "年 " + d[2] + d[3] + "月 " + d[4] + d[5] + "日 " + d[6] + d[7] + "时";

    QiMenCaseRecord record;
    record.time = cal::toEpochMs(moment);
    record.juType = params.juType;
    record.dateStr = cal::formatDate(moment, "yyyy-MM-dd HH:mm");
    record.guazhu1 = guazhuInRange(page.guazhu1) ? page.guazhu1 : std::vector<int>{};
    record.guazhu2 = guazhuInRange(page.guazhu2) ? page.guazhu2 : std::vector<int>{};
    record.panType = page.isFp ? 2 : 1;
    record.selectJu = params.selectJu;
    record.attachType = params.attachType;
    record.horseType = 0;
    record.ext = {0, params.attachType};
    page.caseRecord = std::move(record);

    // An empty list leaves the previous text standing, while [0, 0, 0] blanks it.
    if (!page.guazhu1.empty()) page.nianMingText1 = qiMenNianMingText(page.guazhu1);
    if (!page.guazhu2.empty()) page.nianMingText2 = qiMenNianMingText(page.guazhu2);
    decorateQiMenChart(page);
    return std::nullopt;
}

void decorateQiMenChart(QiMenChartState& page) {
    page.chartHeader = page.chart.header;
    // Marks go on a fresh copy and page.chart stays undecorated, so a redraw starts clean instead
    // of adding to earlier marks.
    page.palaces = page.chart.palaces;
    auto month = cal::branchIndex(page.dateInfo[cal::kMonthBranch]);
    // A month branch that cannot be read counts as 子 (0).
    decorateQiMenPalaces(page.palaces, month.value_or(0));
}

// isZiShi is not part of the stored case and stays false here; the caller sets it from the
// preference.
QiMenComputeParams QiMenReopenValues::params() const {
    QiMenComputeParams p;
    p.isFp = isFp;
    p.dateStr = moment;
    p.juType = juType;
    p.selectJu = selectJu;
    p.emptyType = 0;
    p.horseType = 0;
    p.attachType = attachType;
    p.guazhu1 = guazhu1;
    p.guazhu2 = guazhu2;
    return p;
}

cal::Result<QiMenReopenValues> qiMenReopenValues(const QiMenCaseRecord& r) {
    using R = cal::Result<QiMenReopenValues>;
    if (r.juType < 0 || r.juType > 4) return R::failure("定局无效");
    if (r.panType != 1 && r.panType != 2) return R::failure("排布无效");
    if (r.selectJu < -9 || r.selectJu > 9) return R::failure("自选局无效");
    if (r.juType == 3 && r.selectJu == 0) return R::failure("缺少自选局");
    if (r.attachType < 0 || r.attachType > 3) return R::failure("寄宫无效");
    // [0, 0, 0] is a 年命 left unchosen: none, as on the page that saved it.
    const auto stored = [](const std::vector<int>& g) {
        // Stricter than the page's check: a partly chosen list is refused, which computeQiMenChart
        // never saves because it stores such a list as empty.
        return g.empty() || guazhuInRange(g) || g == std::vector<int>{0, 0, 0};
    };
    if (!stored(r.guazhu1)) return R::failure("卦主一无效");
    if (!stored(r.guazhu2)) return R::failure("卦主二无效");
    // Epoch milliseconds far outside the calendar would overflow the conversion; bound them first.
    constexpr std::int64_t kLimit = 10'000'000'000'000LL;
    // The bound is about 317 years either side of 1970; the exact calendar range is checked after
    // the conversion.
    if (r.time < -kLimit || r.time > kLimit) return R::failure("时间超出范围");
    cal::DateTime moment = cal::fromEpochMs(r.time);
    if (auto why = cal::checkDateTime(moment)) return R::failure("时间无效：" + *why);
    QiMenReopenValues v;
    v.isFp = r.panType == 2;
    v.juType = r.juType;
    v.panType = r.panType;
    v.selectJu = r.selectJu;
    v.attachType = r.attachType;  // the top-level key holds the rule; "ext" only mirrors it
    // [0, 0, 0] is not copied, so an unchosen 年命 reopens as an empty list.
    if (guazhuInRange(r.guazhu1)) v.guazhu1 = r.guazhu1;
    if (guazhuInRange(r.guazhu2)) v.guazhu2 = r.guazhu2;
    v.moment = moment;
    return v;
}

cal::Result<QiMenCaseRecord> readQiMenCase(const records::Json& caseInfo, bool isZiShi) {
    using R = cal::Result<QiMenCaseRecord>;
    // Maps record keys to the page's input names for the refusal text; "ext" shares 寄宫 with
    // "attachType" because it mirrors that rule.
    static constexpr records::CaseFieldName kNames[] = {
        {"time", "时间"},    {"juType", "定局"},    {"selectJu", "自选局"},  {"panType", "排布"},
        {"attachType", "寄宫"}, {"ext", "寄宫"},    {"guazhu1", "卦主一"}, {"guazhu2", "卦主二"},
    };
    if (!caseInfo.is_object()) return R::failure("缺少排盘参数");
    records::ReadError error;
    auto record = QiMenCaseRecord::fromJson(caseInfo, &error);
    if (!record) return R::failure(records::caseReadRefusal(error, kNames, "排盘参数无效"));
    auto values = qiMenReopenValues(*record);
    if (!values) return R::failure(values.error());
    QiMenComputeParams params = values->params();
    params.isZiShi = isZiShi;
    QiMenChartState probe;
    // Range checks cannot tell whether a cast succeeds, so one is run; the probe page is dropped
    // and the parsed record is returned unchanged.
    if (auto why = computeQiMenChart(probe, values->moment, std::move(params))) return R::failure(*why);
    return *record;
}

}  // namespace norvak::qimen
