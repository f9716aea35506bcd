#pragma once
// True solar time at a chosen place: the longitude offset (four minutes per degree from 120°E) and the
// equation of time of the calendar day, applied to a China Standard Time clock moment in whole seconds.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar/calendar.h"

namespace norvak::cal {

// "opt": "+" adds the correction to clock time, "-" subtracts it. "date": "h:m:s" in decimal, parts
// with or without leading zeros ("0:3:09" and "0:6:0" are both valid).
struct TimeOffset {
    std::string opt;
    std::string date;
    friend bool operator==(const TimeOffset&, const TimeOffset&) = default;
};
// Item 0 the longitude offset, item 1 the equation of time.
using TimeCorrections = std::vector<TimeOffset>;
// [province, city, district, longitude text, latitude text].
using PlaceRecord = std::vector<std::string>;

PlaceRecord defaultPlace();              // 北京市 北京城区 东城区 116.4484808 39.89751283
// The place as the chart pages' 地区 row shows it: "province-city-district".
std::string placeText(const PlaceRecord& place);
TimeCorrections defaultTimeCorrections();  // {"-", "0:14:12"}, {"-", "0:7:46"}
inline constexpr std::string_view kDefaultGroupRandomNumber = "1719117172731";

// Degrees east as text → offset from 120°E, rounded to the nearest second (halves up). nullopt for a
// text that is not a decimal number within 0..180.
std::optional<TimeOffset> longitudeCorrection(std::string_view longitudeText);

// Seconds moved by one offset; an opt other than "+"/"-" or a "date" that is not three decimal parts
// leaves the seconds unchanged.
int64_t applyTimeOffset(int64_t seconds, std::string_view opt, std::string_view date);
// Epoch milliseconds (sub-second part dropped toward zero) → epoch seconds after item 0, then item 1.
int64_t applyTimeCorrections(int64_t epochMs, const TimeCorrections& corrections);

// The 366 rows keyed "MMdd" ("0101" … "1231", "0229" included).
const std::map<std::string, TimeOffset>& equationOfTimeTable();
// The row of the moment's calendar date.
const TimeOffset& equationOfTimeFor(const DateTime& date);

// The two corrections of a place for one date: [longitudeCorrection(longitude), equation of time of
// the date]. nullopt when the longitude is not a number.
std::optional<TimeCorrections> correctionsFor(std::string_view longitudeText, const DateTime& date);
// A clock moment corrected to true solar time (whole seconds).
DateTime applyCorrections(const DateTime& clock, const TimeCorrections& corrections);

// Checks of stored values (outside input).
bool isValidTimeOffset(const TimeOffset& offset);
bool isValidPlaceRecord(const PlaceRecord& place);
// The JSON text stored under "cityNameTimes" → the list, or nullopt when it is not two valid entries.
std::optional<TimeCorrections> parseTimeCorrections(const nlohmann::ordered_json& stored);
nlohmann::ordered_json timeCorrectionsToJson(const TimeCorrections& corrections);

}  // namespace norvak::cal
