#pragma once
// Ten gods (十神), hidden stems (藏干), twelve stages (十二长生) and na-yin: the relations by which every
// column of a Ba Zi chart is read against the natal day stem.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "calendar/ganzhi.h"

namespace norvak::bazi {

// One ideographic space: an empty cell of a selector or a row.
inline constexpr std::string_view kBlankCell = "\u3000";
// Two ideographic spaces: the filler of an empty two-character column.
inline constexpr std::string_view kBlankColumn = "\u3000\u3000";

// An item with its annotation: a hidden stem with its ten god, or a 神煞 name twice.
struct Row {
    std::string t;
    std::string v;
    friend bool operator==(const Row&, const Row&) = default;
};
Row fillerRow();  // {"　", "　"}

// Full ten-god name of `other` seen from `dayStem` (stem indexes 0..9): "比肩" … "正印".
std::string_view tenGodName(int dayStem, int other);
// The 100-entry table keyed by the two stem characters, day stem first ("甲庚" → "七杀").
const std::unordered_map<std::string, std::string>& tenGodTable();
// Full name → one character, in the order 正印 偏印 比肩 劫财 食神 伤官 正财 偏财 正官 七杀.
const std::vector<std::pair<std::string_view, std::string_view>>& tenGodShortNames();
// The one-character name of a full name, or "" for a text that is no ten god.
std::string_view shortTenGodName(std::string_view fullName);

// Hidden stems of a branch (index 0..11), main stem first.
std::span<const int> hiddenStemsOf(int branch);

// Stage of a stem over a branch (stage names of the calendar, 长生 … 养): yang stems run forward from
// their 长生 branch, yin stems backward. "" outside the ten stems and twelve branches.
std::string_view twelveStageOf(int stem, int branch);
// Text form; "" when either text is not one stem / one branch.
std::string_view twelveStageOf(std::string_view stem, std::string_view branch);

// Exactly three rows {hidden stem, its full ten god}; filler rows after the branch's last stem.
std::vector<Row> hiddenStemsWithTenGods(int dayStem, int branch);
// Short ten god of the branch's main hidden stem ("" for a text that is not a branch).
std::string_view shortTenGodOfBranch(int dayStem, int branch);
std::string_view shortTenGodOfBranch(std::string_view dayStem, std::string_view branch);
// Short ten god of a stem ("" for a text that is not a stem).
std::string_view shortTenGodOfStem(int dayStem, int stem);
std::string_view shortTenGodOfStem(std::string_view dayStem, std::string_view stem);

// Na-yin of a pillar and its element, the name's third character (金 木 水 火 土).
std::string_view naYinOf(cal::Pillar p);
std::string_view naYinElement(std::string_view naYinName);

}  // namespace norvak::bazi
