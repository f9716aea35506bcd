/*
 * Builds subject records, converts them to and from JSON, and reads the gender and the moment back
 * out. The record keeps the gender as text and the moment as epoch milliseconds, so both have to
 * be converted and checked before use; a failed check gives nullopt.
 */
#include "bazi/subject_record.h"

#include <charconv>

namespace norvak::bazi {

BaZiSubjectRecord defaultBaZiSubjectRecord() { return {0, "1", "", "", 1720615980000}; }

BaZiSubjectRecord baZiSubjectFor(const cal::DateTime& moment, int gender) {
    return {0, std::to_string(gender), "", "", cal::toEpochMs(moment)};
}

// ordered_json keeps insertion order, so these assignments fix the key order of the output.
nlohmann::ordered_json baZiSubjectToJson(const BaZiSubjectRecord& r) {
    nlohmann::ordered_json j;
    j["id"] = r.id;
    j["xb"] = r.xb;
    j["shi"] = r.shi;
    j["name"] = r.name;
    j["time"] = r.time;
    return j;
}

std::optional<BaZiSubjectRecord> baZiSubjectFromJson(const nlohmann::ordered_json& j) {
    if (!j.is_object()) return std::nullopt;
    // On a const object j[key] needs an existing key, hence contains comes first.
    auto integer = [&](const char* key) { return j.contains(key) && j[key].is_number_integer(); };
    auto text = [&](const char* key) { return j.contains(key) && j[key].is_string(); };
    // All five fields must be there with the right type before one is read; other keys are
    // ignored.
    if (!integer("id") || !text("xb") || !text("shi") || !text("name") || !integer("time")) return std::nullopt;
    BaZiSubjectRecord r;
    // Unsigned JSON integers above the int64 range would wrap; refuse them.
    if (j["id"].is_number_unsigned() && j["id"].get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    if (j["time"].is_number_unsigned() && j["time"].get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        return std::nullopt;
    r.id = j["id"].get<int64_t>();
    r.xb = j["xb"].get<std::string>();
    r.shi = j["shi"].get<std::string>();
    r.name = j["name"].get<std::string>();
    r.time = j["time"].get<int64_t>();
    return r;
}

// "1" gives 1; "1x" or an empty text gives nullopt.
std::optional<int> baZiSubjectGender(const BaZiSubjectRecord& r) {
    int value = 0;
    auto [end, ec] = std::from_chars(r.xb.data(), r.xb.data() + r.xb.size(), value);
    if (ec != std::errc{} || end != r.xb.data() + r.xb.size()) return std::nullopt;
    return value;
}

std::optional<cal::DateTime> baZiSubjectMoment(const BaZiSubjectRecord& r) {
    // Keep the conversion itself in range; the calendar's 1600..2200 lies well inside a thousand years.
    constexpr int64_t kLimitMs = int64_t{1000} * 366 * 86400 * 1000;
    // This has to come before fromEpochMs; the validity test after it then narrows the result to
    // the calendar's own range.
    if (r.time < -kLimitMs || r.time > kLimitMs) return std::nullopt;
    const cal::DateTime t = cal::fromEpochMs(r.time);
    if (!cal::isValidDateTime(t)) return std::nullopt;
    return t;
}

}  // namespace norvak::bazi
