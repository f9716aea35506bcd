#include "jinkoujue_ui/JinKouJuePageState.h"

#include <algorithm>

#include "chartkit/PageArgs.h"
#include "records/json_read.h"

namespace norvak::jinkouui {

namespace {

using records::Json;

Json intList(const std::vector<int>& v) {
    Json out = Json::array();
    for (int x : v) out.push_back(x);
    return out;
}

bool requiredBool(records::JsonReader& r, const char* key, bool& out) {
    const Json* v = r.find(key);
    if (!v || !v->is_boolean()) return r.fail(std::string(key) + " 应为真假值");
    out = v->get<bool>();
    return true;
}

}  // namespace

jkj::Result<jkj::JinKouJueCastRequest> readJinKouJueCastRequest(const Json& request) {
    using R = jkj::Result<jkj::JinKouJueCastRequest>;
    auto refuse = [](const std::string& why) { return R::failure("起课参数无效：" + why); };
    if (!request.is_object()) return refuse("不是起课请求");
    jkj::JinKouJueCastRequest out;
    records::ReadError err;
    records::JsonReader top(request, &err);
    const auto* when = top.find("dateTime");
    const auto moment = when ? chartkit::requestMomentOf(*when) : std::nullopt;
    if (!moment) return refuse("时间无效");
    out.dateTime = *moment;
    top.requiredInt("flag", out.flag);
    top.requiredInt("type", out.type, jkj::kCastByTime, jkj::kCastByNumber);
    const Json* canShu = top.find("canShu");
    if (!top.ok()) return refuse(err.reason);
    if (!canShu || !canShu->is_object()) return refuse("缺少起课参数");

    records::JsonReader c(*canShu, &err);
    jkj::LiuRenCastParams& p = out.canShu;
    c.requiredInt("sc", p.sc, 0, 11);
    // The chart checks that given indexes pair into pillars; here only their count and range.
    c.requiredIntList("dry", p.dry, {0, 5, 8}, 0, 11);
    c.requiredInt("monthWillIdx", p.monthWillIdx, 0, 11);
    c.requiredInt("helpmanMode", p.helpmanMode, 1, 3);
    c.requiredInt("helpmanType", p.helpmanType, 1, 2);
    c.requiredInt("shehai", p.shehai, 1, 2);
    std::vector<int> guazhu1, guazhu2;
    c.requiredIntList("guazhu1", guazhu1, {0, 2, 3}, 0, 11);
    c.requiredIntList("guazhu2", guazhu2, {0, 2, 3}, 0, 11);
    requiredBool(c, "isSelectedNm1", out.isSelectedNm1);
    requiredBool(c, "isSelectedNm2", out.isSelectedNm2);
    static constexpr const char* kIndexKeys[8] = {
        "selectedYearTianGanIndex",  "selectedYearDiZhiIndex", "selectedMonthTianGanIndex",
        "selectedMonthDiZhiIndex",   "selectedDayTianGanIndex", "selectedDayDiZhiIndex",
        "selectedTimeTianGanIndex",  "selectedTimeDiZhiIndex"};
    for (int i = 0; i < 8; ++i) c.requiredInt(kIndexKeys[i], out.selectedIndexes[std::size_t(i)], 0, i % 2 == 0 ? 9 : 11);
    c.requiredInt("dfIndex", out.dfIndex, 0, 11);
    if (!c.ok()) return refuse(err.reason);
    p.guazhu1 = std::move(guazhu1);
    p.guazhu2 = std::move(guazhu2);
    p.dateStr = out.dateTime;
    return out;
}

Json jinKouJueCastRequestJson(const jkj::JinKouJueCastRequest& r) {
    const std::string moment = cal::formatDate(r.dateTime, "yyyy-MM-dd HH:mm:ss");
    const auto& p = r.canShu;
    const auto& s = r.selectedIndexes;
    Json canShu = Json::object();
    canShu["sc"] = p.sc;
    canShu["dry"] = intList(p.dry);
    canShu["dateStr"] = moment;
    canShu["monthWillIdx"] = p.monthWillIdx;
    canShu["helpmanMode"] = p.helpmanMode;
    canShu["helpmanType"] = p.helpmanType;
    canShu["shehai"] = p.shehai;
    canShu["guazhu1"] = intList(p.guazhu1.value_or(std::vector<int>{}));
    canShu["guazhu2"] = intList(p.guazhu2.value_or(std::vector<int>{}));
    canShu["isSelectedNm1"] = r.isSelectedNm1;
    canShu["isSelectedNm2"] = r.isSelectedNm2;
    canShu["selectedYearTianGanIndex"] = s[0];
    canShu["selectedYearDiZhiIndex"] = s[1];
    canShu["selectedMonthTianGanIndex"] = s[2];
    canShu["selectedMonthDiZhiIndex"] = s[3];
    canShu["selectedDayTianGanIndex"] = s[4];
    canShu["selectedDayDiZhiIndex"] = s[5];
    canShu["selectedTimeTianGanIndex"] = s[6];
    canShu["selectedTimeDiZhiIndex"] = s[7];
    canShu["dfIndex"] = r.dfIndex;
    Json out = Json::object();
    out["dateTime"] = moment;
    out["canShu"] = std::move(canShu);
    out["flag"] = r.flag;
    out["type"] = r.type;
    return out;
}

void initJinKouJuePage(JinKouJuePageState& s, const JinKouJuePageArgs& args, const cal::DateTime& now,
                       const JinKouJuePageSettings& settings) {
    s.isSingle = settings.isSingle;
    s.isSiZhiRC = settings.isSiZhiRC;
    s.isNavigated = args.isNavigated;
    s.caseId = args.caseId;
    s.caseListIndex = args.caseListIndex;

    // The first chart stands until the request's or the case's replaces it, and is the page's chart when
    // it was given neither: a 时间 cast of the moment on the inputs' first values, 月将 子 and 地分 子.
    jkj::JinKouJueInputs& in = s.chart.inputs;
    in.requestedCastDate = now;
    in.monthWillIdx = 0;
    in.dfIndex = 0;
    jkj::LiuRenCastParams params = in.castParams();
    params.dateStr = now;
    (void)jkj::computeJinKouJueChart(s.chart, now, params, true, jkj::kCastByTime, settings.chart);

    if (s.caseId == 0 && args.castRequest) {
        if (auto why = castJinKouJueFromRequest(s, *args.castRequest, settings.chart)) s.problem = *why;
    }
}

std::optional<std::string> castJinKouJueFromRequest(JinKouJuePageState& s, const Json& request,
                                                    const jkj::JinKouJueSettings& settings) {
    auto r = readJinKouJueCastRequest(request);
    if (!r) return r.error();
    if (auto st = jkj::castJinKouJueRequest(s.chart, *r, settings); !st) return st.error;
    s.problem.clear();
    return std::nullopt;
}

std::optional<std::string> applyReopenedCase(JinKouJuePageState& s, const records::CaseRecord& c,
                                             const jkj::JinKouJueSettings& settings) {
    s.question = c.wenShi;
    s.judgement = c.duanYu;
    s.openedCase = c;
    s.problem.clear();
    auto fail = [&](const std::string& why) {
        s.problem = "案例无法重新排盘：" + why;
        return std::optional<std::string>(s.problem);
    };
    if (!c.caseInfo.is_object()) return fail("缺少起课参数");
    auto record = jkj::JinKouJueCaseRecord::fromJson(c.caseInfo);
    if (!record) return fail(record.error());
    if (auto st = jkj::reopenJinKouJueRecord(s.chart, *record, settings); !st) return fail(st.error);
    return std::nullopt;
}

bool tapPalaceCell(JinKouJuePageState& s, int cell) { return jkj::selectPalaceByCell(s.chart, cell).ok(); }

std::optional<std::string> shiftTime(JinKouJuePageState& s, std::int64_t seconds,
                                     const jkj::JinKouJueSettings& settings) {
    if (auto st = jkj::shiftJinKouJueTime(s.chart, seconds, settings); !st) return st.error;
    return std::nullopt;
}

std::optional<std::string> restoreTime(JinKouJuePageState& s, const jkj::JinKouJueSettings& settings) {
    if (auto st = jkj::restoreJinKouJueTime(s.chart, settings); !st) return st.error;
    return std::nullopt;
}

bool toggleFourPillarStyle(JinKouJuePageState& s) {
    const auto& b = s.chart.chart.baziList;
    if (std::find(b.begin(), b.end(), std::string(jkj::kPlaceholder1)) != b.end()) return false;
    s.isSiZhiRC = !s.isSiZhiRC;
    return true;
}

}  // namespace norvak::jinkouui
