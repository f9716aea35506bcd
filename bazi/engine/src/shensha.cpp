/*
 * Works out which 神煞 names belong to a pillar column. The tables say, for a stem or branch of the
 * year, month or day pillar, which characters carry a name; lookupBaZiShenSha turns the values
 * that apply to one chart into an index from character to names. baZiShenShaForColumn then reads
 * that index with a column's own stem and branch, adds the names that depend on whole pillars,
 * void pairs, the month or the na-yin element, and sorts the result. The tables are static, built
 * on first use and then shared read-only.
 */
#include "bazi/shensha.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "bazi/utf8.h"

namespace norvak::bazi {

namespace {

// Rows are written as in the classical tables: one space-separated text per stem or branch.
ShenShaTable makeTable(std::initializer_list<std::pair<const char*, const char*>> rows) {
    ShenShaTable table;
    for (const auto& [name, spaced] : rows) {
        ShenShaEntry e{name, {}};
        // A word's position is its stem or branch index, so words must be parted by exactly one
        // space: a doubled space would add an empty value and shift all that follow.
        std::string_view rest = spaced;
        while (!rest.empty()) {
            auto cut = rest.find(' ');
            e.values.emplace_back(rest.substr(0, cut));
            rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        }
        table.push_back(std::move(e));
    }
    return table;
}

std::vector<std::string> split(std::string_view spaced) {
    std::vector<std::string> out;
    while (!spaced.empty()) {
        auto cut = spaced.find(' ');
        out.emplace_back(spaced.substr(0, cut));
        spaced = cut == std::string_view::npos ? std::string_view{} : spaced.substr(cut + 1);
    }
    return out;
}

bool containsChar(std::string_view text, std::string_view ch) {
    for (auto c : utf8Chars(text))
        if (c == ch) return true;
    return false;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A name can be filed twice under one character: 文昌贵人 stands in both the year-stem and the
// day-stem table, so equal stems push it twice. The first occurrence fixes its place.
std::vector<std::string> withoutRepeats(const ShenShaIndex& index, const std::string& key) {
    std::vector<std::string> out;
    auto it = index.find(key);
    if (it == index.end()) return out;
    for (const auto& name : it->second)
        if (!contains(out, name)) out.push_back(name);
    return out;
}

}  // namespace

// Inverts one table for one position: with i = 0 the 天乙贵人 row yields "丑未", so the name is filed
// under 丑 and under 未. i is a stem or a branch index, whichever the table is laid out by. Rows
// without a value at i are skipped, and new names are added to what index already holds.
ShenShaIndex& indexShenShaByBranch(const ShenShaTable& table, ShenShaIndex& index, int i) {
    for (const auto& entry : table) {
        if (i < 0 || static_cast<std::size_t>(i) >= entry.values.size()) continue;
        for (auto ch : utf8Chars(entry.values[i])) index[std::string(ch)].push_back(entry.name);
    }
    return index;
}

// Ten values per row, 甲 to 癸; a value of several characters matches any one of them.
const ShenShaTable& baZiYearStemTable() {
    static const ShenShaTable t = makeTable({
        {"金舆", "辰 巳 未 申 未 申 戌 亥 丑 寅"},
        {"天厨贵人", "巳 午 申 酉 申 酉 亥 子 寅 卯"},
        {"国印贵人", "戌 亥 丑 寅 丑 寅 辰 巳 未 申"},
        {"天官贵人", "未 辰 巳 酉 戌 卯 丑 申 寅 午"},
        {"福星贵人", "寅子 卯丑 寅子 亥 申 未 午 巳 辰 卯丑"},
        {"文昌贵人", "巳 午 申 酉 申 酉 亥 子 寅 卯"},
        {"天乙贵人", "丑未 子申 亥酉 亥酉 丑未 子申 丑未 午寅 巳卯 巳卯"},
        {"太极贵人", "子午 子午 酉卯 酉卯 辰戌丑未 辰戌丑未 寅卯 寅卯 巳申 巳申"},
    });
    return t;
}

// Twelve values per row, 子 to 亥: a 辰 year (4) puts 年马 on 寅.
const ShenShaTable& baZiYearBranchTable() {
    static const ShenShaTable t = makeTable({
        {"年马", "寅 亥 申 巳 寅 亥 申 巳 寅 亥 申 巳"},
        {"华盖", "辰 丑 戌 未 辰 丑 戌 未 辰 丑 戌 未"},
        {"桃花", "酉 午 卯 子 酉 午 卯 子 酉 午 卯 子"},
        {"劫煞", "巳 寅 亥 申 巳 寅 亥 申 巳 寅 亥 申"},
        {"亡神", "亥 申 巳 寅 亥 申 巳 寅 亥 申 巳 寅"},
        {"将星", "子 酉 午 卯 子 酉 午 卯 子 酉 午 卯"},
        {"灾煞", "午 卯 子 酉 午 卯 子 酉 午 卯 子 酉"},
        {"红鸾", "卯 寅 丑 子 亥 戌 酉 申 未 午 巳 辰"},
        {"天喜", "酉 申 未 午 巳 辰 卯 寅 丑 子 亥 戌"},
        {"孤辰", "寅 寅 巳 巳 巳 申 申 申 亥 亥 亥 寅"},
        {"寡宿", "戌 戌 丑 丑 丑 辰 辰 辰 未 未 未 戌"},
        {"六厄", "卯 子 酉 午 卯 子 酉 午 卯 子 酉 午"},
        {"丧门", "寅 卯 辰 巳 午 未 申 酉 戌 亥 子 丑"},
        {"吊客", "戌 亥 子 丑 寅 卯 辰 巳 午 未 申 酉"},
    });
    return t;
}

// Values here mix stems and branches, so a name can land on either half of a column. 德秀贵人 has 己
// twice in its first value, which withoutRepeats later folds into one. The space that ends its
// first literal keeps the ninth value separate.
const ShenShaTable& baZiMonthBranchTable() {
    static const ShenShaTable t = makeTable({
        {"天德贵人", "巳 庚 丁 申 壬 辛 亥 甲 癸 寅 丙 乙"},
        {"月德贵人", "壬 庚 丙 甲 壬 庚 丙 甲 壬 庚 丙 甲"},
        {"天医", "亥 子 丑 寅 卯 辰 巳 午 未 申 酉 戌"},
        {"阴注阳受", "寅 丑 子 亥 戌 酉 戌 亥 子 丑 寅 卯"},
        {"德秀贵人", "壬癸戊己丙辛甲己 庚辛乙 丙丁戊癸 甲乙丁壬 壬癸戊己丙辛甲己 庚辛乙 丙丁戊癸 甲乙丁壬 "
                     "壬癸戊己丙辛甲己 庚辛乙 丙丁戊癸 甲乙丁壬"},
    });
    return t;
}

const ShenShaTable& baZiDayStemTable() {
    static const ShenShaTable t = makeTable({
        {"流霞", "酉 戌 未 申 巳 午 辰 卯 亥 寅"},
        {"文昌贵人", "巳 午 申 酉 申 酉 亥 子 寅 卯"},
        {"红艳", "午 午 寅 未 辰 辰 戌 酉 子 申"},
        {"金舆", "辰 巳 未 申 未 申 戌 亥 丑 寅"},
        {"天厨贵人", "巳 午 申 酉 申 酉 亥 子 寅 卯"},
        {"禄神", "寅 卯 巳 午 巳 午 申 酉 亥 子"},
        {"国印贵人", "戌 亥 丑 寅 丑 寅 辰 巳 未 申"},
        {"羊刃", "卯 寅 午 巳 午 巳 酉 申 子 亥"},
        {"福星贵人", "寅子 卯丑 寅子 亥 申 未 午 巳 辰 卯丑"},
        {"天乙贵人", "丑未 子申 亥酉 亥酉 丑未 子申 丑未 午寅 巳卯 巳卯"},
        {"太极贵人", "子午 子午 酉卯 酉卯 辰戌丑未 辰戌丑未 寅卯 寅卯 巳申 巳申"},
    });
    return t;
}

const ShenShaTable& baZiDayBranchTable() {
    static const ShenShaTable t = makeTable({
        {"日马", "寅 亥 申 巳 寅 亥 申 巳 寅 亥 申 巳"},
        {"华盖", "辰 丑 戌 未 辰 丑 戌 未 辰 丑 戌 未"},
        {"桃花", "酉 午 卯 子 酉 午 卯 子 酉 午 卯 子"},
        {"劫煞", "巳 寅 亥 申 巳 寅 亥 申 巳 寅 亥 申"},
        {"亡神", "亥 申 巳 寅 亥 申 巳 寅 亥 申 巳 寅"},
        {"将星", "子 酉 午 卯 子 酉 午 卯 子 酉 午 卯"},
    });
    return t;
}

// Order matters: baZiShenShaForColumn reaches 八专 as element 6 and 金神 as element 7, so new sets
// belong at the end.
const std::vector<PillarSet>& baZiDayPillarSets() {
    static const std::vector<PillarSet> sets{
        {"十恶大败", split("甲辰 乙巳 丙申 丁亥 戊戌 己丑 庚辰 辛巳 壬申 癸亥")},
        {"阴差阳错", split("丙子 丁丑 戊寅 辛卯 壬辰 癸巳 丙午 丁未 戊申 辛酉 壬戌 癸亥")},
        {"孤鸾煞", split("乙巳 丁巳 辛亥 戊申 甲寅 丙午 戊午 壬子")},
        {"魁罡", split("庚辰 庚戌 壬辰 戊戌")},
        {"十灵日", split("甲辰 乙亥 丙辰 丁酉 戊午 庚戌 庚寅 辛亥 壬寅 癸未")},
        {"六秀日", split("丙午 丁未 戊子 戊午 己丑 己未")},
        {"八专", split("甲寅 乙卯 丁未 戊戌 己未 庚申 辛酉 癸丑")},
        {"金神", split("乙丑 己巳 癸酉")},
    };
    return sets;
}

// One day pillar per month branch, 子 first: the months 寅, 卯 and 辰 (2 to 4) give 戊寅.
const std::vector<std::string>& tianSheTable() {
    static const auto t = split("甲子 甲子 戊寅 戊寅 戊寅 甲午 甲午 甲午 戊申 戊申 戊申 甲子");
    return t;
}

const std::vector<std::vector<std::string>>& siFeiTable() {
    static const std::vector<std::vector<std::string>> t = [] {
        std::vector<std::vector<std::string>> out;
        for (const char* row : {"丙午 丁巳", "丙午 丁巳", "庚申 辛酉", "庚申 辛酉", "庚申 辛酉", "壬子 癸亥",
                                "壬子 癸亥", "壬子 癸亥", "甲寅 乙卯", "甲寅 乙卯", "甲寅 乙卯", "丙午 丁巳"})
            out.push_back(split(row));
        return out;
    }();
    return t;
}

const std::vector<std::vector<std::string>>& tongZiSeasonTable() {
    static const std::vector<std::vector<std::string>> t = [] {
        std::vector<std::vector<std::string>> out;
        for (const char* row : {"卯 未 辰", "寅 子", "寅 子", "寅 子", "卯 未 辰", "卯 未 辰", "卯 未 辰", "寅 子",
                                "寅 子", "寅 子", "卯 未 辰", "卯 未 辰"})
            out.push_back(split(row));
        return out;
    }();
    return t;
}

namespace {
struct ElementRow {
    std::string_view element;
    std::vector<std::string> tongZi;
    std::string_view xueTang;
};
const std::vector<ElementRow>& elementRows() {
    static const std::vector<ElementRow> rows{
        {"金", split("午 卯"), "辛巳"}, {"木", split("午 卯"), "己亥"}, {"水", split("酉 戌"), "甲申"},
        {"火", split("酉 戌"), "丙寅"}, {"土", split("辰 巳"), "戊申"},
    };
    return rows;
}
}  // namespace

// The result points into a static table, so it stays valid and must not be freed; an unknown
// element gives nullptr, which the caller has to test.
const std::vector<std::string>* tongZiElementBranches(std::string_view element) {
    for (const auto& r : elementRows())
        if (r.element == element) return &r.tongZi;
    return nullptr;
}

std::string_view xueTangPillar(std::string_view element) {
    for (const auto& r : elementRows())
        if (r.element == element) return r.xueTang;
    return {};
}

// Expects year, month and day as the first three pillars; further ones do not feed the index. If
// one of the three does not parse, the index stays empty rather than partial. The call order sets
// the order of names under a character, which survives the later sort among names of equal length.
ShenShaIndex lookupBaZiShenSha(std::span<const std::string> pillars) {
    ShenShaIndex index;
    if (pillars.size() < 3) return index;
    auto year = cal::parsePillar(pillars[0]);
    auto month = cal::parsePillar(pillars[1]);
    auto day = cal::parsePillar(pillars[2]);
    if (!year || !month || !day) return index;
    indexShenShaByBranch(baZiYearStemTable(), index, year->stem);
    indexShenShaByBranch(baZiYearBranchTable(), index, year->branch);
    indexShenShaByBranch(baZiMonthBranchTable(), index, month->branch);
    indexShenShaByBranch(baZiDayStemTable(), index, day->stem);
    indexShenShaByBranch(baZiDayBranchTable(), index, day->branch);
    return index;
}

// Longer names come first, counted in characters, and stability keeps the earlier order between
// equals: 桃花, 天乙贵人, 华盖 becomes 天乙贵人, 桃花, 华盖.
void sortShenShaNames(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return utf8Length(a) > utf8Length(b); });
}

// Rebuilds the index on each call; to fill several columns, build it once and use the overload
// below.
std::vector<Row> baZiShenShaForColumn(int c, std::span<const std::string> pillars, std::span<const std::string> voids,
                                      std::span<const std::string> naYins) {
    return baZiShenShaForColumn(c, pillars, voids, naYins, lookupBaZiShenSha(pillars));
}

// Columns 0 to 3 are year, month, day and hour; later ones get none of the names tied to the day
// or hour column. voids and naYins follow the same numbering, and a missing entry only drops the
// names that rest on it.
std::vector<Row> baZiShenShaForColumn(int c, std::span<const std::string> pillars, std::span<const std::string> voids,
                                      std::span<const std::string> naYins, const ShenShaIndex& index) {
    std::vector<Row> rows;
    if (c < 0 || static_cast<std::size_t>(c) >= pillars.size() || pillars.size() < 3) return rows;
    const std::string& column = pillars[c];
    auto p = cal::parsePillar(column);
    auto month = cal::parsePillar(pillars[1]);
    if (!p || !month) return rows;  // a filler column has no pillar that any table names
    const std::string stem(cal::heavenlyStems()[p->stem]);
    const std::string branch(cal::earthlyBranches()[p->branch]);
    const int mb = month->branch;
    // The element comes from the year's na-yin, whichever column is asked for: 路旁土 gives 土.
    const std::string_view element = naYins.empty() ? std::string_view{} : naYinElement(naYins[0]);

    std::vector<std::string> names = withoutRepeats(index, stem);
    std::vector<std::string> branchNames = withoutRepeats(index, branch);

    if (voids.size() > 0 && containsChar(voids[0], branch)) branchNames.emplace_back("年空");
    if (voids.size() > 2 && containsChar(voids[2], branch)) branchNames.emplace_back("日空");
    if (auto xt = xueTangPillar(element); !xt.empty()) {
        // For 金 the pillar is 辛巳: a 辛巳 column gets 正学堂, a 乙巳 column only 学堂. substr(3) steps over
        // the three-byte stem.
        if (xt == column) branchNames.emplace_back("正学堂");
        else if (xt.substr(3) == branch) branchNames.emplace_back("学堂");
    }
    if (c == 2) {
        for (const auto& set : baZiDayPillarSets()) {
            // 八专 is added further down, after 天赦 and 四废日, and 金神 belongs to the hour column, so
            // neither may be added here.
            if (set.name == "八专" || set.name == "金神") continue;
            if (contains(set.pillars, column)) branchNames.push_back(set.name);
        }
        if (tianSheTable()[mb] == column) branchNames.emplace_back("天赦");
        if (contains(siFeiTable()[mb], column)) branchNames.emplace_back("四废日");
        if (contains(baZiDayPillarSets()[6].pillars, column)) branchNames.emplace_back("八专");
    }
    if (c == 2 || c == 3) {
        const auto* byElement = tongZiElementBranches(element);
        // Month and element are alternatives; testing them together adds the name only once when
        // both match.
        if (contains(tongZiSeasonTable()[mb], branch) || (byElement && contains(*byElement, branch)))
            branchNames.emplace_back("童子煞");
    }
    if (c == 3 && contains(baZiDayPillarSets()[7].pillars, column)) branchNames.emplace_back("金神");

    names.insert(names.end(), branchNames.begin(), branchNames.end());
    sortShenShaNames(names);
    rows.reserve(names.size());
    for (auto& n : names) rows.push_back({n, n});
    return rows;
}

}  // namespace norvak::bazi
