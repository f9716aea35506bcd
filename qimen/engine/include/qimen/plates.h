#pragma once
// The three Qi Men plates (转盘, 飞盘, 建宗) over a moment's pillars and a ju number. These builders
// take the pieces of the moment they need; chart.h turns a moment and the page's settings into them.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qimen/tables.h"

namespace norvak::qimen {

// One palace of a chart. A key that a plate does not write stays empty (text) or false (mark): the
// rotating plate writes the earth/attach/dark-stem keys, the flying and 建宗 plates "darkGz" and
// "earthDeity"; see QiMenPlateKind. The display keys at the end are set by decorateQiMenPalaces.
struct QiMenPalace {
    int luoshu = 0;
    std::string earthGan, earthStar, earthDoor, attachEarthGan, attachEarthStar;
    std::string roofStar, roofGan, roofDoor, roofDeity, attachRoofStar, attachRoofGan;
    std::string darkDry, attachDarkDry, darkGz, earthDeity;
    bool isHorse = false, isEmpty = false, isDayEmpty = false;

    bool jx = false, jx2 = false, mp = false;
    std::string roofStarWangTag, roofStarYueWangTag, roofDoorWangTag, roofDoorYueWangTag;
    std::array<std::string, 2> roofGanZs, earthGanZs, attachRoofGanZs;

    bool operator==(const QiMenPalace&) const = default;
};

enum class QiMenPlateKind { Rotating, Flying, JianZong };

// What a plate needs of the moment beyond its ju number.
struct QiMenPlateInput {
    int ju = 1;            // signed: + 阳遁, − 阴遁
    int termIndex = 0;     // governing term, 0 冬至 … 23 大雪
    int attachType = 0;    // 寄宫 rule
    int juType = 0;        // 4 turns on the 阴盘 dark stems of the rotating plate
    int horseType = 0;     // 0 时马, 1 日马, other: the horse of 子
    int isZhongMen = 0;    // 建宗 only: non-zero takes 值符/值使 from the palace-order lists
    Pillar day;
    Pillar hour;
};

// The plate part of a chart: the header texts the plate decides and the nine palaces.
struct QiMenPlate {
    QiMenPlateKind kind = QiMenPlateKind::Rotating;
    std::string dayGan;      // day stem; for a 甲 day the 仪 that hides it
    std::string hourGan;     // hour stem; likewise
    std::string juText;      // 阳遁一局 …
    std::string xunText;     // the hour's xun head followed by its 仪 (甲子戊)
    std::string zhiFuText;   // 值符 star
    std::string zhiShiText;  // 值使 door
    std::array<QiMenPalace, 9> palaces;   // grid order: 4 9 2 / 3 5 7 / 8 1 6
};

// Earth-plate palace maps of the eight outer palaces in ring order.
std::array<QiMenPalace, 8> qiMenEarthPlate(int ju, int attach);
// Palace → dark stem, starting at `start` with `stem`, palaces ascending or descending. Empty when the
// start is not 1…9 or the stem is not one of 丁 丙 乙 戊 己 庚 辛 壬 癸.
std::map<int, std::string_view> qiMenPlaceStems(int start, std::string_view stem, bool ascending);

QiMenPlate qiMenRotatingPlate(const QiMenPlateInput& in);
QiMenPlate qiMenFlyingPlate(const QiMenPlateInput& in);
QiMenPlate qiMenJianZongPlate(const QiMenPlateInput& in);

// 建宗 tables: group keys of branch indexes.
extern const std::array<QiMenGroup, 9> qiMenJianZongMonthPalace;
extern const std::array<QiMenGroup, 2> qiMenJianZongHalfDay;
extern const std::array<QiMenGroup, 8> qiMenJianZongHourPalace;
// Door row under the 值使 door for an hour palace: nine one-character door names by palace, " " at 5.
// variant 1 阳遁, 0 阴遁; an hour palace index of 4 (palace 5), an unknown door or variant → empty.
std::vector<std::string_view> qiMenJianZongDoorTable(int variant, std::string_view door, int hourPalaceIndex);
// The signed 建宗 ju of a month branch and an hour branch.
int qiMenJianZongJuNumber(int monthBranch, int hourBranch);

// Grid order of the nine palaces, by palace number.
inline constexpr std::array<int, 9> qiMenGridPalaces{4, 9, 2, 3, 5, 7, 8, 1, 6};

}  // namespace norvak::qimen
