#pragma once
// Stems, branches and the sixty-pillar cycle: the arithmetic every method shares.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace norvak::cal {

// Floor modulo: mod(-1, 12) == 11. All stem and branch arithmetic goes through this one helper.
constexpr int mod(int a, int n) {
    int r = a % n;
    return r < 0 ? r + n : r;
}

const std::array<std::string_view, 10>& heavenlyStems();
const std::array<std::string_view, 12>& earthlyBranches();

// Index of a one-character stem or branch text, or nullopt for anything else.
std::optional<int> stemIndex(std::string_view text);
std::optional<int> branchIndex(std::string_view text);

struct Pillar {
    int stem = 0;    // 0..9, 甲 = 0
    int branch = 0;  // 0..11, 子 = 0
    friend bool operator==(const Pillar&, const Pillar&) = default;
};

// Position 0..59 in the sixty-pillar cycle (甲子 = 0). Only pillars of equal parity exist.
constexpr int sexagenaryIndex(Pillar p) { return mod(6 * p.stem - 5 * p.branch, 60); }
constexpr Pillar pillarAt(int index60) { return {mod(index60, 10), mod(index60, 12)}; }
constexpr bool isValidPillar(Pillar p) {
    return p.stem >= 0 && p.stem < 10 && p.branch >= 0 && p.branch < 12 && (p.stem % 2) == (p.branch % 2);
}

std::string pillarText(Pillar p);                 // "甲子"
std::optional<Pillar> parsePillar(std::string_view text);

// Decade (旬) number 0..5 = ((s - b) mod 12) div 2, selecting 甲子 甲戌 甲申 甲午 甲辰 甲寅.
constexpr int decadeNumber(Pillar p) { return mod(p.stem - p.branch, 12) / 2; }
std::string decadeHeadText(Pillar p);             // "甲子"
std::string voidPairText(Pillar p);               // "戌亥"
std::array<int, 2> voidBranches(Pillar p);        // branch indexes of the void pair
std::string_view naYin(Pillar p);                 // "海中金"

}  // namespace norvak::cal
