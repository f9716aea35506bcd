#pragma once
// Fixed knowledge of the eight trigrams and the five elements shared by the table and the builder.
#include <array>
#include <optional>
#include <string_view>

namespace norvak::liuyao::detail {

// Elements in generating order, so that e generates (e + 1) % 5 and overcomes (e + 2) % 5.
enum Element { kWood = 0, kFire = 1, kEarth = 2, kMetal = 3, kWater = 4 };
inline constexpr std::array<std::string_view, 5> kElementNames{"木", "火", "土", "金", "水"};

// Element of each branch, 子 = 0.
inline constexpr std::array<int, 12> kBranchElement{kWater, kEarth, kWood,  kWood,  kEarth, kFire,
                                                    kFire,  kEarth, kMetal, kMetal, kEarth, kWater};

struct Trigram {
    std::string_view name;
    std::string_view image;
    std::array<int, 3> lines;  // top line first
    int element;
    int opposite;              // trigram number of the trigram with every line flipped
    int innerStem;             // najia when the trigram is the lower one
    std::array<int, 3> innerBranches;  // top line first
    int outerStem;             // najia when the trigram is the upper one
    std::array<int, 3> outerBranches;
    int innerStemLate;         // the second-half-year assignment (乾 and 坤 exchange their stems)
    int outerStemLate;
};

// Indexed by trigram number − 1 (1 乾 2 兑 3 离 4 震 5 巽 6 坎 7 艮 8 坤). Stems 甲 = 0, branches 子 = 0.
inline constexpr std::array<Trigram, 8> kTrigrams{{
    {"乾", "天", {1, 1, 1}, kMetal, 8, 0, {4, 2, 0}, 8, {10, 8, 6}, 8, 0},
    {"兑", "泽", {0, 1, 1}, kMetal, 7, 3, {1, 3, 5}, 3, {7, 9, 11}, 3, 3},
    {"离", "火", {1, 0, 1}, kFire, 6, 5, {11, 1, 3}, 5, {5, 7, 9}, 5, 5},
    {"震", "雷", {0, 0, 1}, kWood, 5, 6, {4, 2, 0}, 6, {10, 8, 6}, 6, 6},
    {"巽", "风", {1, 1, 0}, kWood, 4, 7, {9, 11, 1}, 7, {3, 5, 7}, 7, 7},
    {"坎", "水", {0, 1, 0}, kWater, 3, 4, {6, 4, 2}, 4, {0, 10, 8}, 4, 4},
    {"艮", "山", {1, 0, 0}, kEarth, 2, 2, {8, 6, 4}, 2, {2, 0, 10}, 2, 2},
    {"坤", "地", {0, 0, 0}, kEarth, 1, 1, {3, 5, 7}, 9, {9, 11, 1}, 9, 1},
}};

inline int trigramNumberOfLines(int top, int middle, int bottom) {
    for (int i = 0; i < 8; ++i) {
        const auto& l = kTrigrams[i].lines;
        if (l[0] == top && l[1] == middle && l[2] == bottom) return i + 1;
    }
    return 0;
}

inline std::optional<int> trigramNumberOfName(std::string_view name) {
    for (int i = 0; i < 8; ++i)
        if (kTrigrams[i].name == name) return i + 1;
    return std::nullopt;
}

inline const Trigram& trigram(int number) { return kTrigrams[number - 1]; }

// Kin of a branch element against a palace element, one character.
inline std::string_view kinOf(int palace, int branch) {
    if (branch == palace) return "兄";
    if (branch == (palace + 1) % 5) return "孙";
    if (palace == (branch + 1) % 5) return "父";
    if (branch == (palace + 2) % 5) return "财";
    return "官";  // the branch's element overcomes the palace's
}

}  // namespace norvak::liuyao::detail
