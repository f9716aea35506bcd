#include "astro_data.h"

#include <charconv>
#include <string_view>

#include "calendar/calendar.h"
#include "calendar_full_moons.h"
#include "calendar_new_moons.h"
#include "calendar_quarter_moons.h"
#include "calendar_solar_terms.h"

namespace norvak::cal::detail {
namespace {

// "<index> <first>" then one delta per line; '#' lines are comments (format of tools/astro-tables).
std::vector<int64_t> decode(std::string_view text, int& firstIndex) {
    std::vector<int64_t> out;
    out.reserve(text.size() / 7);
    bool first = true;
    int64_t acc = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (first) {
            const size_t sp = line.find(' ');
            std::from_chars(line.data(), line.data() + sp, firstIndex);
            std::from_chars(line.data() + sp + 1, line.data() + line.size(), acc);
            first = false;
        } else {
            int64_t d = 0;
            std::from_chars(line.data(), line.data() + line.size(), d);
            acc += d;
        }
        out.push_back(acc);
    }
    return out;
}

// Civil days before 1929 are those of Beijing local mean time (116°25' E, UTC+7:45:40), as the published
// tables of that time counted them; China Standard Time (UTC+8) from 1929-01-01.
constexpr int64_t kLocalMeanOffset = 7 * 3600 + 45 * 60 + 40;

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t civilDayOf(int64_t utcSeconds) {
    static const int64_t switchover = toEpochSeconds(DateTime{1929, 1, 1});
    const int64_t offset = utcSeconds < switchover ? kLocalMeanOffset : kChinaStandardOffsetSeconds;
    return floorDiv(utcSeconds + offset, 86400);
}

const TermTable& termTable() {
    static const TermTable table = [] {
        TermTable t;
        t.instants = decode(norvak::data::calendar_solar_terms(), t.firstIndex);
        return t;
    }();
    return table;
}

const std::vector<int64_t>& newMoonTable() {
    static const std::vector<int64_t> table = [] {
        int ignored = 0;
        return decode(norvak::data::calendar_new_moons(), ignored);
    }();
    return table;
}

const std::vector<int64_t>& fullMoonTable() {
    static const std::vector<int64_t> table = [] {
        int ignored = 0;
        return decode(norvak::data::calendar_full_moons(), ignored);
    }();
    return table;
}

const std::vector<int64_t>& quarterMoonTable() {
    static const std::vector<int64_t> table = [] {
        int ignored = 0;
        return decode(norvak::data::calendar_quarter_moons(), ignored);
    }();
    return table;
}

}  // namespace norvak::cal::detail
