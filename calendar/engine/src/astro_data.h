#pragma once
// The compiled-in ephemeris tables, decoded once on first use.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvak::cal::detail {

struct TermTable {
    int firstIndex = 0;             // solar-term index (立春 = 0) of instants[0]
    std::vector<int64_t> instants;  // UTC Unix seconds, ascending
    int indexAt(size_t i) const { return static_cast<int>((firstIndex + i) % 24); }
};

const TermTable& termTable();
const std::vector<int64_t>& newMoonTable();
const std::vector<int64_t>& fullMoonTable();  // 望: UTC Unix seconds, ascending
// 弦: first and last quarters alternating, UTC Unix seconds, ascending.
const std::vector<int64_t>& quarterMoonTable();

// The civil day (days from 1970-01-01) that holds a UTC instant by the calendar's own clock: Beijing local
// mean time before 1929, China Standard Time from 1929-01-01.
int64_t civilDayOf(int64_t utcSeconds);

}  // namespace norvak::cal::detail
