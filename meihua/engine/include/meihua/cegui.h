#pragma once
// 策轨数: the 策数 and 轨数 of every line of the 64 hexagrams, looked up by the hexagram's name (spelt as in
// the hexagram text table) and the line index counted from the bottom (0 = 初爻 … 5 = 上爻).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvak::meihua {

struct CeGuiEntry {
    int c = 0;  // 策数
    int g = 0;  // 轨数
    friend bool operator==(const CeGuiEntry&, const CeGuiEntry&) = default;
};

// The entry of a hexagram's line; nothing for a name outside the 64 or an index outside 0..5.
std::optional<CeGuiEntry> ceGuiEntry(std::string_view hexagramName, int lineIndex);

// The six entries of a hexagram, bottom line first; nullptr for a name outside the 64.
const std::array<CeGuiEntry, 6>* ceGuiRow(std::string_view hexagramName);

// Number of hexagrams in the table (64 once the compiled-in data has loaded; 0 if it ever failed, and then
// ceGuiTableError() says why).
std::size_t ceGuiTableSize();
const std::string& ceGuiTableError();

}  // namespace norvak::meihua
