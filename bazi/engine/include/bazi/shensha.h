#pragma once
// The Ba Zi 神煞: constant tables by the natal year stem, year branch, month branch, day stem and day
// branch, the sets of whole pillars, and the list of names that fall on one column of a chart.
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "bazi/tengods.h"

namespace norvak::bazi {

// One 神煞 of a table: for each stem index (10 texts) or branch index (12 texts) the characters on
// which it falls, one or more, or "" for none.
struct ShenShaEntry {
    std::string name;
    std::vector<std::string> values;
};
// Ordered: the order of the names is the order in which they reach a column.
using ShenShaTable = std::vector<ShenShaEntry>;
// Character (a stem or a branch) → the names that fall on it, in the order they were added; a name
// may be listed more than once.
using ShenShaIndex = std::unordered_map<std::string, std::vector<std::string>>;

// Adds the names of `table` at position `i` to `index` and returns it. Also used by the Da Liu Ren and
// Jin Kou Jue 神煞 code over their own tables of this shape. A name whose list has no position i adds
// nothing.
ShenShaIndex& indexShenShaByBranch(const ShenShaTable& table, ShenShaIndex& index, int i);

const ShenShaTable& baZiYearStemTable();
const ShenShaTable& baZiYearBranchTable();
const ShenShaTable& baZiMonthBranchTable();
const ShenShaTable& baZiDayStemTable();
const ShenShaTable& baZiDayBranchTable();

// Sets of whole pillars: 十恶大败 阴差阳错 孤鸾煞 魁罡 十灵日 六秀日 八专 金神, in this order.
struct PillarSet {
    std::string name;
    std::vector<std::string> pillars;
};
const std::vector<PillarSet>& baZiDayPillarSets();
// By the month branch index: 天赦 (one pillar), 四废日 (pillars), 童子煞 season branches.
const std::vector<std::string>& tianSheTable();
const std::vector<std::vector<std::string>>& siFeiTable();
const std::vector<std::vector<std::string>>& tongZiSeasonTable();
// By the element of the year na-yin (金 木 水 火 土): 童子煞 branches and the 学堂 pillar.
const std::vector<std::string>* tongZiElementBranches(std::string_view element);
std::string_view xueTangPillar(std::string_view element);

// The index of the natal chart: year stem, year branch, month branch, day stem, day branch tables in
// this order, from pillars[0], pillars[1] and pillars[2]. Empty when those are not real pillars.
ShenShaIndex lookupBaZiShenSha(std::span<const std::string> pillars);

// Stable sort, longer names (in characters) first.
void sortShenShaNames(std::vector<std::string>& names);

// The 神煞 rows {name, name} of column c (0 年 1 月 2 日 3 时 4 运 5 流年 6 流月 7 流日 8 流时) of a chart
// given its pillar, void and na-yin lists ("baZiInfo", "kongWang", "naYin"). Only entry c is read for the
// column itself; the natal entries 0-2 supply the rest. A filler column gets an empty list.
std::vector<Row> baZiShenShaForColumn(int c, std::span<const std::string> pillars, std::span<const std::string> voids,
                                      std::span<const std::string> naYins);
// The same with the natal index built once by the caller (`lookupBaZiShenSha` of the same pillars), for
// filling several columns of one chart.
std::vector<Row> baZiShenShaForColumn(int c, std::span<const std::string> pillars, std::span<const std::string> voids,
                                      std::span<const std::string> naYins, const ShenShaIndex& index);

}  // namespace norvak::bazi
