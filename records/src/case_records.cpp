#include "records/case_records.h"

namespace norvak::records {
namespace {

Json intList(const std::vector<int>& v) {
    Json a = Json::array();
    for (int x : v) a.push_back(x);
    return a;
}

// The querent forms differ between methods ([gender, branch] or [gender, stem, branch], and a page may
// still hold its unchosen [0, 0, 0]); every entry is a small code no larger than a branch number.
bool readQuerent(JsonReader& r, const char* key, std::vector<int>& out) {
    return r.requiredIntList(key, out, {0, 1, 2, 3}, 0, 12);
}

// Given pillars: year branch, month branch, day stem, day branch, hour branch.
bool readGivenPillars(JsonReader& r, const char* key, std::vector<int>& out) {
    if (!r.requiredIntList(key, out, {0, 5}, 0, 11)) return false;
    if (out.size() == 5 && out[2] > 9) return r.failOn(key, std::string("字段超出范围：") + key);
    return true;
}

template <class T>
std::optional<T> finish(JsonReader& r, T&& value) {
    if (!r.ok()) return std::nullopt;
    return std::move(value);
}

bool requireObject(const Json& j, ReadError* error) {
    if (j.is_object()) return true;
    if (error) error->reason = "记录应为 JSON 对象";
    return false;
}

}  // namespace

std::optional<QiMenCaseExt> QiMenCaseExt::fromJson(const Json& j, ReadError* error) {
    if (!requireObject(j, error)) return std::nullopt;
    JsonReader r(j, error);
    QiMenCaseExt e;
    r.requiredInt("emptyType", e.emptyType);
    r.requiredInt("attachType", e.attachType);
    return finish(r, std::move(e));
}

Json QiMenCaseExt::toJson() const {
    Json j = Json::object();
    j["emptyType"] = emptyType;
    j["attachType"] = attachType;
    return j;
}

std::optional<QiMenCaseRecord> QiMenCaseRecord::fromJson(const Json& j, ReadError* error) {
    if (!requireObject(j, error)) return std::nullopt;
    JsonReader r(j, error);
    QiMenCaseRecord c;
    r.requiredInt("id", c.id);
    if (r.ok()) {
        if (const Json* ext = r.find("ext")) {
            ReadError inner;
            auto e = QiMenCaseExt::fromJson(*ext, &inner);
            if (!e) r.failOn("ext", "ext：" + inner.reason);
            else c.ext = *e;
        }
    }
    r.requiredString("shi", c.shi);
    r.requiredInt("time", c.time);
    r.requiredInt("juType", c.juType);
    r.requiredString("dateStr", c.dateStr);
    if (r.ok()) readQuerent(r, "guazhu1", c.guazhu1);
    if (r.ok()) readQuerent(r, "guazhu2", c.guazhu2);
    r.requiredInt("panType", c.panType, 1, 2);
    r.requiredInt("selectJu", c.selectJu);
    r.optionalInt("horseType", c.horseType, 0);
    r.optionalInt("attachType", c.attachType, 0);
    return finish(r, std::move(c));
}

Json QiMenCaseRecord::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["ext"] = ext.toJson();
    j["shi"] = shi;
    j["time"] = time;
    j["juType"] = juType;
    j["dateStr"] = dateStr;
    j["guazhu1"] = intList(guazhu1);
    j["guazhu2"] = intList(guazhu2);
    j["panType"] = panType;
    j["selectJu"] = selectJu;
    j["horseType"] = horseType;
    j["attachType"] = attachType;
    return j;
}

std::optional<LiuRenCaseRecord> LiuRenCaseRecord::fromJson(const Json& j, ReadError* error) {
    if (!requireObject(j, error)) return std::nullopt;
    JsonReader r(j, error);
    LiuRenCaseRecord c;
    r.requiredInt("id", c.id);
    r.requiredInt("sc", c.sc, 0, 11);
    r.requiredInt("yj", c.yj, 0, 11);
    if (r.ok()) readGivenPillars(r, "dry", c.dry);
    r.requiredString("shi", c.shi);
    r.requiredInt("time", c.time);
    r.requiredInt("type", c.type);
    r.optionalInt("guiren", c.guiren, 0);
    r.requiredInt("paiban", c.paiban);
    // Older saves wrote the transmission method as a text of digits.
    if (r.ok()) {
        const Json* v = r.find("shehai");
        if (!v) {
            r.failOn("shehai", "缺少字段 shehai", true);
        } else if (auto n = jsonInteger(*v)) {
            if (*n < INT32_MIN || *n > INT32_MAX) r.failOn("shehai", "字段超出范围：shehai");
            else c.shehai = static_cast<int>(*n);
        } else if (v->is_string()) {
            const auto& s = v->get_ref<const std::string&>();
            bool digits = !s.empty() && s.size() <= 9;
            for (char ch : s) digits = digits && ch >= '0' && ch <= '9';
            if (!digits) r.failOn("shehai", "字段类型错误：shehai 应为整数");
            else c.shehai = std::stoi(s);
        } else {
            r.failOn("shehai", "字段类型错误：shehai 应为整数");
        }
    }
    if (r.ok()) readQuerent(r, "guazhu1", c.guazhu1);
    if (r.ok()) readQuerent(r, "guazhu2", c.guazhu2);
    r.optionalInt("guirenfun", c.guirenfun, 0);
    return finish(r, std::move(c));
}

Json LiuRenCaseRecord::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["sc"] = sc;
    j["yj"] = yj;
    j["dry"] = intList(dry);
    j["shi"] = shi;
    j["time"] = time;
    j["type"] = type;
    j["guiren"] = guiren;
    j["paiban"] = paiban;
    j["shehai"] = shehai;
    j["guazhu1"] = intList(guazhu1);
    j["guazhu2"] = intList(guazhu2);
    j["guirenfun"] = guirenfun;
    return j;
}

std::optional<LiuYaoCaseRecord> LiuYaoCaseRecord::fromJson(const Json& j, ReadError* error) {
    if (!requireObject(j, error)) return std::nullopt;
    JsonReader r(j, error);
    LiuYaoCaseRecord c;
    r.requiredInt("id", c.id);
    if (r.ok()) readGivenPillars(r, "dry", c.dry);
    r.requiredString("shi", c.shi);
    r.requiredInt("time", c.time);
    r.requiredInt("type", c.type);
    r.requiredInt("timet", c.timet);
    r.requiredIntList("yaoarr", c.yaoarr, {6}, 0, 1);
    r.requiredIntList("dyaoarr", c.dyaoarr, {6}, 0, 1);
    if (r.ok()) readQuerent(r, "guazhu1", c.guazhu1);
    if (r.ok()) readQuerent(r, "guazhu2", c.guazhu2);
    return finish(r, std::move(c));
}

Json LiuYaoCaseRecord::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["dry"] = intList(dry);
    j["shi"] = shi;
    j["time"] = time;
    j["type"] = type;
    j["timet"] = timet;
    j["yaoarr"] = intList(yaoarr);
    j["dyaoarr"] = intList(dyaoarr);
    j["guazhu1"] = intList(guazhu1);
    j["guazhu2"] = intList(guazhu2);
    return j;
}

std::optional<MeiHuaCaseRecord> MeiHuaCaseRecord::fromJson(const Json& j, ReadError* error) {
    if (!requireObject(j, error)) return std::nullopt;
    JsonReader r(j, error);
    MeiHuaCaseRecord c;
    r.optionalInt("dy", c.dy, 0, 0, 6);
    r.optionalInt("id", c.id, 0);
    r.optionalInt("n1", c.n1, 0);
    r.optionalInt("n2", c.n2, 0);
    r.optionalInt("n3", c.n3, 0);
    r.optionalInt("sc", c.sc, 0, 0, 12);
    r.optionalDecimalText("sg", c.sg, "0");
    r.optionalDecimalText("xg", c.xg, "0");
    r.optionalIntList("dyl", c.dyl, {0, 6}, 0, 1);
    r.optionalString("shi", c.shi, "");
    r.optionalDecimalText("time", c.time, "0");
    r.optionalInt("type", c.type, 0);
    return finish(r, std::move(c));
}

Json MeiHuaCaseRecord::toJson() const {
    Json j = Json::object();
    j["dy"] = dy;
    j["id"] = id;
    j["n1"] = n1;
    j["n2"] = n2;
    j["n3"] = n3;
    j["sc"] = sc;
    j["sg"] = sg;
    j["xg"] = xg;
    j["dyl"] = intList(dyl);
    j["shi"] = shi;
    j["time"] = time;
    j["type"] = type;
    return j;
}

std::string caseReadRefusal(const ReadError& error, std::span<const CaseFieldName> names, std::string_view whole) {
    for (const CaseFieldName& n : names) {
        if (n.key != error.key) continue;
        return error.missing ? "缺少" + std::string(n.label) : std::string(n.label) + "无效";
    }
    return std::string(whole);
}

}  // namespace norvak::records
