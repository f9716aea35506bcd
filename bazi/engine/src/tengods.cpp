#include "bazi/tengods.h"

#include "calendar/calendar.h"

namespace norvak::bazi {

using cal::earthlyBranches;
using cal::heavenlyStems;
using cal::mod;

Row fillerRow() { return {std::string(kBlankCell), std::string(kBlankCell)}; }

namespace {
// Ten gods in pairs by the relation of the other stem's element to the day stem's along the production
// cycle (same, produced by, controlled by, controls, produces); the first of a pair has the same polarity.
constexpr std::array<std::string_view, 10> kFullNames{"比肩", "劫财", "食神", "伤官", "偏财",
                                                      "正财", "七杀", "正官", "偏印", "正印"};
constexpr std::array<std::string_view, 10> kShortNames{"比", "劫", "食", "伤", "才", "财", "杀", "官", "枭", "印"};

int tenGodSlot(int dayStem, int other) {
    const int relation = mod(other / 2 - dayStem / 2, 5);
    return 2 * relation + (dayStem % 2 == other % 2 ? 0 : 1);
}
}  // namespace

std::string_view tenGodName(int dayStem, int other) {
    if (dayStem < 0 || dayStem > 9 || other < 0 || other > 9) return {};
    return kFullNames[tenGodSlot(dayStem, other)];
}

const std::unordered_map<std::string, std::string>& tenGodTable() {
    static const auto table = [] {
        std::unordered_map<std::string, std::string> t;
        for (int d = 0; d < 10; ++d)
            for (int o = 0; o < 10; ++o)
                t.emplace(std::string(heavenlyStems()[d]) + std::string(heavenlyStems()[o]), tenGodName(d, o));
        return t;
    }();
    return table;
}

const std::vector<std::pair<std::string_view, std::string_view>>& tenGodShortNames() {
    static const std::vector<std::pair<std::string_view, std::string_view>> names{
        {"正印", "印"}, {"偏印", "枭"}, {"比肩", "比"}, {"劫财", "劫"}, {"食神", "食"},
        {"伤官", "伤"}, {"正财", "财"}, {"偏财", "才"}, {"正官", "官"}, {"七杀", "杀"}};
    return names;
}

std::string_view shortTenGodName(std::string_view fullName) {
    for (const auto& [full, brief] : tenGodShortNames())
        if (full == fullName) return brief;
    return {};
}

std::span<const int> hiddenStemsOf(int branch) {
    // 子 癸 | 丑 己癸辛 | 寅 甲丙戊 | 卯 乙 | 辰 戊乙癸 | 巳 丙庚戊 | 午 丁己 | 未 己丁乙 | 申 庚壬戊 | 酉 辛 |
    // 戌 戊辛丁 | 亥 壬甲 — the main stem first.
    static constexpr int stems[] = {9, 5, 9, 7, 0, 2, 4, 1, 4, 1, 9, 2, 6, 4, 3, 5, 5, 3, 1, 6, 8, 4, 7, 4, 7, 3, 8, 0};
    static constexpr int start[] = {0, 1, 4, 7, 8, 11, 14, 16, 19, 22, 23, 26, 28};
    if (branch < 0 || branch > 11) return {};
    return std::span<const int>(stems + start[branch], stems + start[branch + 1]);
}

std::string_view twelveStageOf(int stem, int branch) {
    // A stem's own cycle; 戊 and 己 follow 丙 and 丁 (earth with fire), as Ba Zi reads them.
    if (stem < 0 || stem > 9) return {};
    auto stage = cal::twelveStageIndex(stem, branch, 0);
    return stage ? cal::twelveStageNames()[*stage] : std::string_view{};
}

std::string_view twelveStageOf(std::string_view stem, std::string_view branch) {
    auto s = cal::stemIndex(stem);
    auto b = cal::branchIndex(branch);
    if (!s || !b) return {};
    return twelveStageOf(*s, *b);
}

std::vector<Row> hiddenStemsWithTenGods(int dayStem, int branch) {
    std::vector<Row> rows;
    rows.reserve(3);
    for (int stem : hiddenStemsOf(branch))
        rows.push_back({std::string(heavenlyStems()[stem]), std::string(tenGodName(dayStem, stem))});
    while (rows.size() < 3) rows.push_back(fillerRow());
    return rows;
}

std::string_view shortTenGodOfBranch(int dayStem, int branch) {
    auto hidden = hiddenStemsOf(branch);
    if (hidden.empty() || dayStem < 0 || dayStem > 9) return {};
    return kShortNames[tenGodSlot(dayStem, hidden.front())];
}

std::string_view shortTenGodOfBranch(std::string_view dayStem, std::string_view branch) {
    auto d = cal::stemIndex(dayStem);
    auto b = cal::branchIndex(branch);
    if (!d || !b) return {};
    return shortTenGodOfBranch(*d, *b);
}

std::string_view shortTenGodOfStem(int dayStem, int stem) {
    if (dayStem < 0 || dayStem > 9 || stem < 0 || stem > 9) return {};
    return kShortNames[tenGodSlot(dayStem, stem)];
}

std::string_view shortTenGodOfStem(std::string_view dayStem, std::string_view stem) {
    auto d = cal::stemIndex(dayStem);
    auto s = cal::stemIndex(stem);
    if (!d || !s) return {};
    return shortTenGodOfStem(*d, *s);
}

std::string_view naYinOf(cal::Pillar p) { return cal::naYin(p); }

std::string_view naYinElement(std::string_view naYinName) {
    // Every na-yin name is three characters of three bytes; the last is its element.
    if (naYinName.size() != 9) return {};
    return naYinName.substr(6, 3);
}

}  // namespace norvak::bazi
