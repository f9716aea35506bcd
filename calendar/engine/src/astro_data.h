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

}  // namespace norvak::cal::detail
