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

}  // namespace norvak::liuren::classics
