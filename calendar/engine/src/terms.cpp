#include <algorithm>

#include "astro_data.h"
#include "calendar/calendar.h"

namespace norvak::cal {

const std::array<std::string_view, 24>& solarTermNames() {
    static const std::array<std::string_view, 24> names{
        "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至", "小暑", "大暑",
        "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至", "小寒", "大寒"};
    return names;
}

std::optional<int> solarTermIndex(std::string_view name) {
    const auto& n = solarTermNames();
    for (int i = 0; i < 24; ++i)
        if (n[i] == name) return i;
    return std::nullopt;
}

namespace {

bool matches(int index, TermKind kind) {
    return kind == TermKind::Any || (kind == TermKind::Jie) == isJieIndex(index);
}

SolarTerm makeTerm(const detail::TermTable& tt, size_t i) {
    const int index = tt.indexAt(i);
    return SolarTerm{index, solarTermNames()[index], fromEpochSeconds(tt.instants[i]), tt.instants[i]};
}

}  // namespace

std::optional<SolarTerm> termAtOrBefore(int64_t s, TermKind kind) {
    const auto& tt = detail::termTable();
    auto it = std::upper_bound(tt.instants.begin(), tt.instants.end(), s);
    size_t i = static_cast<size_t>(it - tt.instants.begin());
    while (i > 0) {
        --i;
        if (matches(tt.indexAt(i), kind)) return makeTerm(tt, i);
    }
    return std::nullopt;
}

std::optional<SolarTerm> termAfter(int64_t s, TermKind kind) {
    const auto& tt = detail::termTable();
    auto it = std::upper_bound(tt.instants.begin(), tt.instants.end(), s);
    for (size_t i = static_cast<size_t>(it - tt.instants.begin()); i < tt.instants.size(); ++i)
        if (matches(tt.indexAt(i), kind)) return makeTerm(tt, i);
    return std::nullopt;
}

std::optional<SolarTerm> termAtOrBefore(const DateTime& t, TermKind kind) {
    return termAtOrBefore(toEpochSeconds(t), kind);
}

std::optional<SolarTerm> termAfter(const DateTime& t, TermKind kind) { return termAfter(toEpochSeconds(t), kind); }

std::vector<SolarTerm> termsOfYear(int year) {
    std::vector<SolarTerm> out;
    if (year < kMinYear || year > kMaxYear) return out;
    // 大雪 (index 20) of the previous year, then 30 more terms up to 惊蛰 (index 2) of the next year.
    auto first = termOfYear(year - 1, 20);
    if (!first) return out;
    const auto& tt = detail::termTable();
    auto it = std::lower_bound(tt.instants.begin(), tt.instants.end(), first->epochSeconds);
    size_t i = static_cast<size_t>(it - tt.instants.begin());
    for (size_t k = 0; k < 31 && i + k < tt.instants.size(); ++k) out.push_back(makeTerm(tt, i + k));
    return out;
}

std::optional<SolarTerm> termOfYear(int year, int index) {
    if (index < 0 || index > 23 || year < kMinYear - 1 || year > kMaxYear + 1) return std::nullopt;
    // Search from the start of the year; the first term of that index is in the year.
    const int64_t start = toEpochSeconds(DateTime{year, 1, 1});
    const auto& tt = detail::termTable();
    auto it = std::lower_bound(tt.instants.begin(), tt.instants.end(), start);
    for (size_t i = static_cast<size_t>(it - tt.instants.begin()); i < tt.instants.size(); ++i) {
        if (tt.indexAt(i) != index) continue;
        SolarTerm t = makeTerm(tt, i);
        if (t.time.year != year) return std::nullopt;
        return t;
    }
    return std::nullopt;
}

std::optional<SolarTerm> termOnDay(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    const int64_t start = toEpochSeconds(DateTime{year, month, day});
    const auto& tt = detail::termTable();
    auto it = std::lower_bound(tt.instants.begin(), tt.instants.end(), start);
    if (it == tt.instants.end() || *it >= start + 86400) return std::nullopt;
    return makeTerm(tt, static_cast<size_t>(it - tt.instants.begin()));
}

}  // namespace norvak::cal
