#pragma once
// The caseInfo of a saved Ba Zi case: the moment and gender from which the chart is recomputed.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "calendar/calendar.h"

namespace norvak::bazi {

struct BaZiSubjectRecord {
    int64_t id = 0;
    std::string xb = "1";  // "1" 男, "2" 女
    std::string shi;
    std::string name;
    int64_t time = 0;  // milliseconds since 1970-01-01 00:00 UTC
    friend bool operator==(const BaZiSubjectRecord&, const BaZiSubjectRecord&) = default;
};

// {"id": 0, "xb": "1", "shi": "", "name": "", "time": 1720615980000}
BaZiSubjectRecord defaultBaZiSubjectRecord();
// The record of a chart opened with a moment and a gender.
BaZiSubjectRecord baZiSubjectFor(const cal::DateTime& moment, int gender);

// Keys in the order id, xb, shi, name, time.
nlohmann::ordered_json baZiSubjectToJson(const BaZiSubjectRecord& r);
// Refuses (nullopt) anything but an object holding all five keys with exactly these JSON types.
std::optional<BaZiSubjectRecord> baZiSubjectFromJson(const nlohmann::ordered_json& j);

// The decimal number of "xb" (1 男; any other number reads as 女); nullopt for a text that is not one.
std::optional<int> baZiSubjectGender(const BaZiSubjectRecord& r);
// The China Standard Time moment of "time"; nullopt outside the calendar's range.
std::optional<cal::DateTime> baZiSubjectMoment(const BaZiSubjectRecord& r);

}  // namespace norvak::bazi
