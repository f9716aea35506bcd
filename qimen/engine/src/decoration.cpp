#include "qimen/decoration.h"

namespace norvak::qimen {

using cal::mod;

namespace {

// Five phases: 0 木 1 火 2 土 3 金 4 水; a phase generates (p + 1) and overcomes (p + 2).
constexpr int kWood = 0, kFire = 1, kEarth = 2, kMetal = 3, kWater = 4;

int palacePhase(int palace) {
    static constexpr int phase[10] = {-1, kWater, kEarth, kWood, kWood, kEarth, kMetal, kMetal, kEarth, kFire};
    return palace >= 1 && palace <= 9 ? phase[palace] : -1;
}

int monthPhase(int monthNumber) {
    // 子 丑 寅 卯 辰 巳 午 未 申 酉 戌 亥
    static constexpr int phase[12] = {kWater, kEarth, kWood, kWood, kEarth, kFire,
                                      kFire,  kEarth, kMetal, kMetal, kEarth, kWater};
    return monthNumber >= 1 && monthNumber <= 12 ? phase[monthNumber - 1] : -1;
}

int starPhase(std::string_view star) {
    if (star == "天蓬") return kWater;
    if (star == "天任" || star == "天禽" || star == "天芮") return kEarth;
    if (star == "天冲" || star == "天辅") return kWood;
    if (star == "天英") return kFire;
    if (star == "天柱" || star == "天心") return kMetal;
    return -1;
}

int doorPhase(std::string_view door) {
    if (door == "休门") return kWater;
    if (door == "死门" || door == "中门" || door == "生门") return kEarth;
    if (door == "伤门" || door == "杜门") return kWood;
    if (door == "景门") return kFire;
    if (door == "开门" || door == "惊门") return kMetal;
    return -1;
}

bool generates(int a, int b) { return mod(a + 1, 5) == b; }
bool overcomes(int a, int b) { return mod(a + 2, 5) == b; }

std::string_view starTag(int reference, int star) {
    if (reference < 0 || star < 0) return {};
    if (star == reference) return "相";
    if (generates(star, reference)) return "旺";
    if (overcomes(star, reference)) return "休";
    if (generates(reference, star)) return "废";
    return "囚";
}

std::string_view doorTag(int reference, int door, bool inPalace) {
    if (reference < 0 || door < 0) return {};
    if (door == reference) return "旺";
    if (generates(reference, door)) return "相";
    if (generates(door, reference)) return "休";
    if (overcomes(door, reference)) return inPalace ? "迫" : "囚";
    return "死";
}

std::string monthTag(std::string_view tag) { return tag.empty() ? std::string() : "月" + std::string(tag); }

void setStages(std::array<std::string, 2>& out, int palace, std::string_view stem) {
    auto st = qiMenStemStages(palace, stem);
    out = {std::string(st[0]), std::string(st[1])};
}

}  // namespace

std::string_view qiMenStarPalaceWang(int palace, std::string_view star) {
    return starTag(palacePhase(palace), starPhase(star));
}
std::string_view qiMenStarMonthWang(int monthNumber, std::string_view star) {
    return starTag(monthPhase(monthNumber), starPhase(star));
}
std::string_view qiMenDoorPalaceWang(int palace, std::string_view door) {
    return doorTag(palacePhase(palace), doorPhase(door), true);
}
std::string_view qiMenDoorMonthWang(int monthNumber, std::string_view door) {
    return doorTag(monthPhase(monthNumber), doorPhase(door), false);
}

std::array<std::string_view, 2> qiMenStemStages(int palace, std::string_view stem) {
    static constexpr std::array<std::string_view, 12> stages{"长", "沐", "冠", "临", "帝", "衰",
                                                             "病", "死", "墓", "绝", "胎", "养"};
    // 长生 branch and direction of each stem of qiMenLiuYiOrder (戊 己 庚 辛 壬 癸 丁 丙 乙).
    static constexpr int birth[9] = {2, 9, 5, 0, 8, 3, 9, 2, 6};
    static constexpr bool forward[9] = {true, false, true, false, true, false, false, true, false};
    int s = qiMenLiuYiPosition(stem);
    int ring = -1;
    for (int i = 0; i < 8; ++i)
        if (qiMenPalaceRing[i] == palace) ring = i;
    if (s < 0 || ring < 0) return {};
    // Branches of the ring palace: even ring positions hold one branch, odd ones two.
    int first = (ring / 2) * 3 + (ring % 2);  // 子 丑 卯 辰 午 未 酉 戌
    auto at = [&](int b) {
        return stages[forward[s] ? mod(b - birth[s], 12) : mod(birth[s] - b, 12)];
    };
    if (ring % 2 == 0) return {at(first), std::string_view()};
    if (forward[s]) return {at(first), at(first + 1)};
    return {at(first + 1), at(first)};
}

bool qiMenIsJiXing(int palace, std::string_view stem) {
    return (palace == 2 && stem == "己") || (palace == 3 && stem == "戊") ||
           (palace == 4 && (stem == "壬" || stem == "癸")) || (palace == 8 && stem == "庚") ||
           (palace == 9 && stem == "辛");
}

void tagQiMenPalaceStates(std::span<QiMenPalace> palaces, int monthBranch) {
    const int month = mod(monthBranch, 12) + 1;
    for (auto& p : palaces) {
        p.roofStarWangTag = std::string(qiMenStarPalaceWang(p.luoshu, p.roofStar));
        p.roofStarYueWangTag = monthTag(qiMenStarMonthWang(month, p.roofStar));
        if (p.luoshu == 5) {
            p.roofGanZs = {};
            p.earthGanZs = {};
            p.attachRoofGanZs = {};
            if (p.roofDoor == "　") {
                p.roofDoorWangTag = "　";
                p.roofDoorYueWangTag = "　";
                continue;
            }
        } else {
            setStages(p.roofGanZs, p.luoshu, p.roofGan);
            setStages(p.earthGanZs, p.luoshu, p.earthGan);
            if (p.attachRoofGan.empty())
                p.attachRoofGanZs = {};
            else
                setStages(p.attachRoofGanZs, p.luoshu, p.attachRoofGan);
        }
        p.roofDoorWangTag = std::string(qiMenDoorPalaceWang(p.luoshu, p.roofDoor));
        p.roofDoorYueWangTag = monthTag(qiMenDoorMonthWang(month, p.roofDoor));
    }
}

void markQiMenJiXingMenPo(std::span<QiMenPalace> palaces) {
    for (auto& p : palaces) {
        p.jx = qiMenIsJiXing(p.luoshu, p.roofGan);
        p.jx2 = !p.jx && qiMenIsJiXing(p.luoshu, p.earthGan);
        // Kept off: the page highlights a door only as the 值使 until a 门迫 rule is chosen.
        p.mp = false;
    }
}

void decorateQiMenPalaces(std::span<QiMenPalace> palaces, int monthBranch) {
    tagQiMenPalaceStates(palaces, monthBranch);
    markQiMenJiXingMenPo(palaces);
}

}  // namespace norvak::qimen
