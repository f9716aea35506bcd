#include "calendarui/SolarTime.h"

#include <array>
#include <charconv>
#include <cmath>

namespace norvak::cal {

namespace {

// Equation of time per day, month by month, as sign and minutes:seconds. The rows are kept exactly as
// the table has always carried them, including the few that stand off the smooth curve.
const std::array<std::vector<std::string_view>, 12> kEquationOfTime = {{
#include "EquationOfTime.inc"
}};

std::optional<int64_t> parseDecimal(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

std::optional<std::array<int64_t, 3>> parseHms(std::string_view date) {
    std::array<int64_t, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        size_t colon = date.find(':');
        std::string_view part = (i < 2) ? date.substr(0, colon) : date;
        if (i < 2 && colon == std::string_view::npos) return std::nullopt;
        auto v = parseDecimal(part);
        if (!v) return std::nullopt;
        parts[i] = *v;
        if (i < 2) date.remove_prefix(colon + 1);
    }
    return parts;
}

std::string hmsText(int64_t t) {
    return std::to_string(t / 3600) + ":" + std::to_string((t / 60) % 60) + ":" + std::to_string(t % 60);
}

}  // namespace

PlaceRecord defaultPlace() { return {"北京市", "北京城区", "东城区", "116.4484808", "39.89751283"}; }

TimeCorrections defaultTimeCorrections() { return {{"-", "0:14:12"}, {"-", "0:7:46"}}; }

std::optional<TimeOffset> longitudeCorrection(std::string_view text) {
    double lng = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), lng);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() || !std::isfinite(lng) ||
        lng < 0 || lng > 180)
        return std::nullopt;
    double x = (lng - 120.0) * 60.0 * 4.0;
    TimeOffset out;
    out.opt = x >= 0 ? "+" : "-";
    if (x < 0) x = -x;
    auto t = static_cast<int64_t>(std::floor(x + 0.5));
    out.date = hmsText(t);
    return out;
}

std::string placeText(const PlaceRecord& place) {
    std::string out;
    for (std::size_t i = 0; i < 3 && i < place.size(); ++i) out += (i ? "-" : "") + place[i];
    return out;
}

int64_t applyTimeOffset(int64_t seconds, std::string_view opt, std::string_view date) {
    if (opt != "+" && opt != "-") return seconds;
    auto hms = parseHms(date);
    if (!hms) return seconds;
    int64_t delta = (*hms)[0] * 3600 + (*hms)[1] * 60 + (*hms)[2];
    return opt == "+" ? seconds + delta : seconds - delta;
}

int64_t applyTimeCorrections(int64_t epochMs, const TimeCorrections& corrections) {
    int64_t seconds = epochMs / 1000;  // C++ division truncates toward zero
    for (size_t i = 0; i < corrections.size() && i < 2; ++i)
        seconds = applyTimeOffset(seconds, corrections[i].opt, corrections[i].date);
    return seconds;
}

const std::map<std::string, TimeOffset>& equationOfTimeTable() {
    static const std::map<std::string, TimeOffset> table = [] {
        std::map<std::string, TimeOffset> t;
        for (int m = 0; m < 12; ++m) {
            for (size_t d = 0; d < kEquationOfTime[m].size(); ++d) {
                std::string_view cell = kEquationOfTime[m][d];
                char key[5] = {char('0' + (m + 1) / 10), char('0' + (m + 1) % 10), char('0' + (d + 1) / 10),
                               char('0' + (d + 1) % 10), 0};
                t[key] = TimeOffset{std::string(cell.substr(0, 1)), "0:" + std::string(cell.substr(1))};
            }
        }
        return t;
    }();
    return table;
}

const TimeOffset& equationOfTimeFor(const DateTime& date) {
    const auto& table = equationOfTimeTable();
    auto it = table.find(formatDate(date, "MMdd"));
    return it != table.end() ? it->second : table.begin()->second;
}

std::optional<TimeCorrections> correctionsFor(std::string_view longitudeText, const DateTime& date) {
    auto lng = longitudeCorrection(longitudeText);
    if (!lng) return std::nullopt;
    return TimeCorrections{*lng, equationOfTimeFor(date)};
}

DateTime applyCorrections(const DateTime& clock, const TimeCorrections& corrections) {
    return fromEpochSeconds(applyTimeCorrections(toEpochMs(clock), corrections));
}

bool isValidTimeOffset(const TimeOffset& o) {
    if (o.opt != "+" && o.opt != "-") return false;
    auto hms = parseHms(o.date);
    // An offset of a place or a day never reaches a day; minutes and seconds stay below 60.
    return hms && (*hms)[0] < 24 && (*hms)[1] < 60 && (*hms)[2] < 60;
}

bool isValidPlaceRecord(const PlaceRecord& place) {
    if (place.size() != 5) return false;
    for (size_t i = 0; i < 3; ++i)
        if (place[i].empty() || place[i].size() > 200) return false;
    return longitudeCorrection(place[3]).has_value();
}

std::optional<TimeCorrections> parseTimeCorrections(const nlohmann::ordered_json& stored) {
    if (!stored.is_array() || stored.size() != 2) return std::nullopt;
    TimeCorrections out;
    for (const auto& e : stored) {
        if (!e.is_object()) return std::nullopt;
        auto opt = e.find("opt");
        auto date = e.find("date");
        if (opt == e.end() || date == e.end() || !opt->is_string() || !date->is_string()) return std::nullopt;
        TimeOffset o{opt->get<std::string>(), date->get<std::string>()};
        if (!isValidTimeOffset(o)) return std::nullopt;
        out.push_back(std::move(o));
    }
    return out;
}

nlohmann::ordered_json timeCorrectionsToJson(const TimeCorrections& corrections) {
    auto arr = nlohmann::ordered_json::array();
    for (const auto& c : corrections) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["opt"] = c.opt;
        o["date"] = c.date;
        arr.push_back(std::move(o));
    }
    return arr;
}

}  // namespace norvak::cal
