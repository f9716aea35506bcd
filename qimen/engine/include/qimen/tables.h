#pragma once
// Constant tables of the Qi Men plates and the small steps that the rotating, flying and 建宗 plates
// share. Palaces are Lo Shu numbers (1 坎 2 坤 3 震 4 巽 5 中 6 乾 7 兑 8 艮 9 离); stems and branches are
// indexes into calendar/ganzhi.h's lists (甲 0 … 癸 9, 子 0 … 亥 11).
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "calendar/ganzhi.h"

namespace norvak::qimen {

using cal::Pillar;

// The eight outer palaces walked clockwise from 坎; a palace's index here is its ring position.
inline constexpr std::array<int, 8> qiMenPalaceRing{1, 8, 3, 4, 9, 2, 7, 6};
inline constexpr std::array<int, 8> qiMenRingToPalace = qiMenPalaceRing;
inline constexpr std::array<std::string_view, 8> qiMenRingStars{"天蓬", "天任", "天冲", "天辅",
                                                                "天英", "天芮", "天柱", "天心"};
inline constexpr std::array<std::string_view, 8> qiMenRingDoors{"休门", "生门", "伤门", "杜门",
                                                                "景门", "死门", "惊门", "开门"};
// The 六仪 followed by the 三奇, in the order in which they are laid on the earth plate.
inline constexpr std::array<std::string_view, 9> qiMenLiuYiOrder{"戊", "己", "庚", "辛", "壬",
                                                                 "癸", "丁", "丙", "乙"};
// Branches of the six xun heads in xun order (甲子 甲戌 甲申 甲午 甲辰 甲寅).
inline constexpr std::array<int, 6> qiMenXunHeadBranches{0, 10, 8, 6, 4, 2};
inline constexpr std::array<std::string_view, 10> qiMenNumerals{"零", "一", "二", "三", "四",
                                                                "五", "六", "七", "八", "九"};
inline constexpr std::array<std::string_view, 8> qiMenEightDeities{"值符", "螣蛇", "太阴", "六合",
                                                                   "白虎", "玄武", "九地", "九天"};
// Indexed by palace − 1.
inline constexpr std::array<std::string_view, 9> qiMenHomeStars9{"天蓬", "天芮", "天冲", "天辅", "天禽",
                                                                 "天心", "天柱", "天任", "天英"};
inline constexpr std::array<std::string_view, 9> qiMenHomeDoors9{"休门", "死门", "伤门", "杜门", "中门",
                                                                 "开门", "惊门", "生门", "景门"};
// Home doors of palaces 1 2 3 4 6 7 8 9; a palace's index here is its "outer position".
inline constexpr std::array<std::string_view, 8> qiMenOuterDoors{"休门", "死门", "伤门", "杜门",
                                                                 "开门", "惊门", "生门", "景门"};
inline constexpr std::array<std::string_view, 9> qiMenNineDeitiesYang{
    "值符", "螣蛇", "太阴", "六合", "勾陈", "太常", "朱雀", "九地", "九天"};
inline constexpr std::array<std::string_view, 9> qiMenNineDeitiesYin{
    "值符", "螣蛇", "太阴", "六合", "白虎", "太常", "玄武", "九地", "九天"};
// Indexed by palace (entry 0 unused): three palaces on (阳) or back (阴).
inline constexpr std::array<int, 10> qiMenDarkShiftYang{0, 4, 5, 6, 7, 8, 9, 1, 2, 3};
inline constexpr std::array<int, 10> qiMenDarkShiftYin{0, 7, 8, 9, 1, 2, 3, 4, 5, 6};

struct QiMenStarDoor {
    int index;               // ring position, −1 for the centre
    std::string_view star;   // home star
    std::string_view door;   // home door; empty for the centre, which has none
};
// Indexed by palace (entry 0 unused).
inline constexpr std::array<QiMenStarDoor, 10> qiMenPalaceStarDoorTable{{
    {-1, "", ""},
    {0, "天蓬", "休门"}, {5, "天芮", "死门"}, {2, "天冲", "伤门"}, {3, "天辅", "杜门"}, {-1, "天禽", ""},
    {7, "天心", "开门"}, {6, "天柱", "惊门"}, {1, "天任", "生门"}, {4, "天英", "景门"},
}};

// A group table: comma lists of ints, each mapped to a value, looked up in key order.
using QiMenGroup = std::pair<std::string_view, int>;
inline constexpr std::array<QiMenGroup, 4> qiMenAttachFourCorners{{
    {"1,2,3,4,5,6", 8}, {"7,8,9,10,11,12", 4}, {"13,14,15,16,17,18", 2}, {"19,20,21,22,23,0", 6}}};
inline constexpr std::array<QiMenGroup, 8> qiMenAttachEightNodes{{
    {"0,1,2", 1}, {"3,4,5", 8}, {"6,7,8", 3}, {"9,10,11", 4},
    {"12,13,14", 9}, {"15,16,17", 2}, {"18,19,20", 7}, {"21,22,23", 6}}};

struct QiMenJuLabel {
    int ju;
    std::string_view label;
};
// The chosen-ju wheel: index 0 is 默认, 1…9 阳遁, 10…18 阴遁.
extern const std::array<QiMenJuLabel, 19> qiMenJuLabels;

// The value of the first key whose comma list holds `value` as a whole element; 2 when none does.
int qiMenAttachGroupLookup(const QiMenGroup* groups, std::size_t count, int value);
template <std::size_t N>
int qiMenAttachGroupLookup(const std::array<QiMenGroup, N>& groups, int value) {
    return qiMenAttachGroupLookup(groups.data(), N, value);
}

int qiMenXunHeadIndex(Pillar gz);                     // 0 甲子 … 5 甲寅
std::string_view qiMenXunYi(Pillar gz);               // the 仪 hiding the xun's 甲
std::string_view qiMenJiaYi(Pillar gz);               // 仪 of a 甲 pillar; the stem itself otherwise
std::string qiMenJuText(int ju);                      // 阳遁一局 … 阴遁九局
int qiMenHeadPalace(int ju, Pillar gz);               // palace of the xun's 仪 on the earth plate
int qiMenAttachPalace(int attachType, int termIndex);
std::string_view qiMenEarthStem(int ju, int palace);  // earth stem of any palace, 5 included
std::string_view qiMenCenterStem(int ju);
int qiMenBranchRingPosition(int branch);
int qiMenHorseBranch(int branch);
std::array<int, 2> qiMenVoidRingPositions(Pillar gz);
int qiMenZhiShiRingPosition(int ju, int attach, Pillar gz);
int qiMenFlyingHourStemIndex(int ju, int head, int xun, Pillar gz);   // zero-based palace index
int qiMenFlyingZhiShiIndex(int ju, int head, Pillar gz);              // zero-based palace index
int qiMenFlyingDoorOffset(int doorPalace, std::string_view door);    // 0…7
int qiMenOuterPosition(int palace);                                  // 0…7, −1 for 5
int qiMenLiuYiPosition(std::string_view stem);                       // 0…8, −1 when not a 仪 or 奇
int qiMenHorseSourceBranch(int horseType, Pillar day, Pillar hour);  // hour (0), day (1) or 子 (other)

}  // namespace norvak::qimen
