#include "jinkoujue/case_record.h"

#include <limits>

#include "calendar/calendar.h"
#include "records/case_records.h"
#include "records/json_read.h"

namespace norvak::jkj {

namespace {

using Json = nlohmann::ordered_json;

// "dry" holds either eight indexes (four pillars) or five (year, month and hour branch with a day pillar).
std::optional<std::string> checkDry(const std::vector<int>& dry) {
    if (dry.size() == 8) {
        for (int p = 0; p < 4; ++p)
            if (!cal::isValidPillar({dry[2 * p], dry[2 * p + 1]})) return "干支不成对：第" + std::to_string(p + 1) + "柱";
        return std::nullopt;
    }
    if (dry.size() == 5) {
        for (int i : {0, 1, 4})
            if (dry[i] < 0 || dry[i] > 11) return std::string("干支地支超出范围");
        if (!cal::isValidPillar({dry[2], dry[3]})) return std::string("日柱干支不成对");
        return std::nullopt;
    }
    return std::string("干支须为五项或八项");
}

std::optional<std::string> checkQuerent(const std::vector<int>& q, const char* label) {
    if (q.empty()) return std::nullopt;
    const std::string name(label);
    if (q.size() == 2) {
        if (q[1] < 0 || q[1] > 11) return name + "的地支超出范围";
        return std::nullopt;
    }
    if (q.size() == 3) {
        if (q[1] < 0 || q[1] > 9) return name + "的天干超出范围";
        if (q[2] < 0 || q[2] > 11) return name + "的地支超出范围";
        return std::nullopt;
    }
    return std::nullopt;  // shown as a blank row
}

}  // namespace

Json JinKouJueCaseRecord::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["df"] = df;
    j["gr"] = gr;
    j["th"] = th;
    j["sc"] = sc;
    j["yj"] = yj;
    j["dry"] = dry;
    j["shi"] = shi;
    j["time"] = time;
    j["type"] = type;
    j["guiren"] = guiren;
    j["paiban"] = paiban;
    j["shehai"] = shehai;
    j["guazhu1"] = guazhu1;
    j["guazhu2"] = guazhu2;
    j["guirenfun"] = guirenfun;
    if (tianhou) j["tianhou"] = *tianhou;
    return j;
}

Result<JinKouJueCaseRecord> JinKouJueCaseRecord::fromJson(const Json& json) {
    using R = Result<JinKouJueCaseRecord>;
    if (!json.is_object()) return R::failure("金口诀案例资料不是对象");
    records::ReadError error;
    records::JsonReader in(json, &error);
    JinKouJueCaseRecord r;
    in.requiredInt("id", r.id);
    in.requiredInt("df", r.df);
    in.requiredInt("gr", r.gr);
    in.requiredInt("th", r.th);
    in.requiredInt("sc", r.sc, 0, 11);
    in.requiredInt("yj", r.yj, 0, 11);
    in.requiredIntList("dry", r.dry, {0, 5, 8}, 0, 11);
    in.requiredString("shi", r.shi);
    in.requiredInt("time", r.time);
    in.requiredInt("type", r.type, 1, 3);
    in.requiredInt("guiren", r.guiren);
    in.requiredInt("paiban", r.paiban);
    in.requiredInt("shehai", r.shehai, 1, 2);
    in.requiredIntList("guazhu1", r.guazhu1, {}, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    in.requiredIntList("guazhu2", r.guazhu2, {}, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    in.requiredInt("guirenfun", r.guirenfun);
    if (in.has("tianhou")) {
        // Absent is an older record; anything but one of the two rules is not one this program wrote.
        int rule = 0;
        if (in.requiredInt("tianhou", rule, 0, 1)) r.tianhou = rule;
    }
    // The reason names the field as the page does (月将, not "yj").
    static constexpr records::CaseFieldName kNames[] = {
        {"time", "时间"},   {"type", "起课方式"}, {"dry", "干支"},         {"yj", "月将"},
        {"df", "地分"},     {"sc", "报数"},       {"guirenfun", "贵人"},   {"guiren", "贵人"},
        {"shehai", "涉害"}, {"tianhou", "天后"},  {"guazhu1", "年命一"},   {"guazhu2", "年命二"},
    };
    if (!in.ok()) return R::failure(records::caseReadRefusal(error, kNames, "起课参数无效"));

    if (r.time < cal::toEpochMs({cal::kMinYear, 1, 1, 0, 0, 0}) ||
        r.time >= cal::toEpochMs({cal::kMaxYear + 1, 1, 1, 0, 0, 0}))
        return R::failure("起课时间超出范围");
    if (r.type == 2 && r.dry.empty()) return R::failure("干支起课缺少干支");
    if (!r.dry.empty())
        if (auto why = checkDry(r.dry)) return R::failure(*why);
    if (auto why = checkQuerent(r.guazhu1, "年命一")) return R::failure(*why);
    if (auto why = checkQuerent(r.guazhu2, "年命二")) return R::failure(*why);
    return r;
}

JinKouJueCaseRecord defaultJinKouJueCaseRecord() { return JinKouJueCaseRecord{}; }

}  // namespace norvak::jkj
