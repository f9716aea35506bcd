#pragma once
// The fixed correspondences of stems and branches that Da Liu Ren reasons with, as index arithmetic.
// Elements are numbered along the producing cycle: 木 0, 火 1, 土 2, 金 3, 水 4.
#include <array>

#include "calendar/ganzhi.h"

namespace norvak::liuren::classics {

inline constexpr int kWood = 0, kFire = 1, kEarth = 2, kMetal = 3, kWater = 4;

// 水土木木土火火土金金土水 by branch, 木木火火土土金金水水 by stem.
constexpr int branchElement(int b) {
    constexpr std::array<int, 12> e{kWater, kEarth, kWood, kWood, kEarth, kFire,
                                    kFire,  kEarth, kMetal, kMetal, kEarth, kWater};
    return e[cal::mod(b, 12)];
}
constexpr int stemElement(int s) { return cal::mod(s, 10) / 2; }

// Each element overcomes the one two steps on along the producing cycle (木克土, 土克水 …).
constexpr bool overcomes(int a, int b) { return cal::mod(a + 2, 5) == b; }

// Steps from `from` to `to` along the producing cycle: 0 same, 1 produced by `from`, 2 overcome by it,
// 3 overcoming it, 4 producing it.
constexpr int elementSteps(int from, int to) { return cal::mod(to - from, 5); }

// 寄宫: 甲寅 乙辰 丙戊巳 丁己未 庚申 辛戌 壬亥 癸丑.
constexpr int lodging(int s) {
    constexpr std::array<int, 10> l{2, 4, 5, 7, 5, 7, 8, 10, 11, 1};
    return l[cal::mod(s, 10)];
}

// 刑: 子卯 寅巳申 丑戌未 punish round; 辰午酉亥 punish themselves.
constexpr int punishment(int b) {
    constexpr std::array<int, 12> p{3, 10, 5, 0, 4, 8, 6, 1, 2, 9, 7, 11};
    return p[cal::mod(b, 12)];
}

// 驿马 of a triad: 申子辰 寅, 寅午戌 申, 巳酉丑 亥, 亥卯未 巳.
constexpr int postHorse(int b) {
    constexpr std::array<int, 4> h{2, 11, 8, 5};
    return h[cal::mod(b, 4)];
}

constexpr bool isMeng(int b) { return cal::mod(b, 3) == 2; }   // 寅 巳 申 亥
constexpr bool isZhong(int b) { return cal::mod(b, 3) == 0; }  // 子 卯 午 酉

// The twelve stages of an element (长生 0, 沐浴 1, 冠带 2, 临官 3, 帝旺 4, 衰 5, 病 6, 死 7, 墓 8, 绝 9, 胎 10,
// 养 11), counted from its birth branch: 木 亥, 火 寅, 金 巳, 水 and 土 申 (earth shares water's cycle).
enum Stage { kBirth = 0, kBath = 1, kOffice = 3, kPrime = 4, kDeath = 7, kTomb = 8, kCut = 9, kWomb = 10 };
constexpr int birthBranch(int element) {
    constexpr std::array<int, 5> birth{11, 2, 8, 5, 8};
    return birth[cal::mod(element, 5)];
}
constexpr int stageOf(int element, int branch) { return cal::mod(branch - birthBranch(element), 12); }
constexpr int branchAtStage(int element, int stage) { return cal::mod(birthBranch(element) + stage, 12); }

// 六合 partners: 子丑 寅亥 卯戌 辰酉 巳申 午未. 六害: 子未 丑午 寅巳 卯辰 申亥 酉戌.
constexpr int harmonyPartner(int b) { return cal::mod(1 - b, 12); }
constexpr int harmPartner(int b) { return cal::mod(7 - b, 12); }

// The stem a branch carries in the decade that begins at `decadeHead` (遁干, 0 = 甲 … 9 = 癸), or -1 for
// the two void branches.
constexpr int hiddenStem(int decadeHead, int b) {
    const int k = cal::mod(b - decadeHead, 12);
    return k < 10 ? k : -1;
}
// The 旬奇 of a day's decade: 丑 in 甲子 and 甲戌, 子 in 甲申 and 甲午, 亥 in 甲辰 and 甲寅.
constexpr int decadeQi(cal::Pillar day) {
    constexpr std::array<int, 6> qi{1, 1, 0, 0, 11, 11};
    return qi[cal::decadeNumber(day)];
}

// The element of each of the twelve generals in their fixed order 贵 蛇 雀 合 勾 龙 空 虎 常 玄 阴 后:
// 己丑 土, 丁巳 火, 丙午 火, 乙卯 木, 戊辰 土, 甲寅 木, 戊戌 土, 庚申 金, 己未 土, 癸亥 水, 辛酉 金, 壬子 水.
constexpr int generalElement(int general) {
    constexpr std::array<int, 12> e{kEarth, kFire, kFire, kWood, kEarth, kWood,
                                    kEarth, kMetal, kEarth, kWater, kMetal, kWater};
    return e[cal::mod(general, 12)];
}

}  // namespace norvak::liuren::classics
