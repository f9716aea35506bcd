#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <tuple>

#include <string>
#include <vector>

#include "qimen/palace_json.h"
#include "qimen/plates.h"

using namespace norvak::qimen;
using norvak::cal::parsePillar;

namespace {

Pillar gz(const char* text) { return *parsePillar(text); }

const QiMenPalace& at(const QiMenPlate& plate, int luoshu) {
    for (const auto& p : plate.palaces)
        if (p.luoshu == luoshu) return p;
    throw std::out_of_range("no palace");
}

QiMenPlateInput input(int ju, const char* day, const char* hour, int attachType = 0, int termIndex = 0) {
    QiMenPlateInput in;
    in.ju = ju;
    in.day = gz(day);
    in.hour = gz(hour);
    in.attachType = attachType;
    in.termIndex = termIndex;
    return in;
}

std::string row(const std::vector<std::string_view>& cells) {
    std::string out;
    for (auto c : cells) out += c == " " ? std::string("·") : std::string(c);
    return out;
}

}  // namespace

TEST(QiMenRotating, JuOneJiaZiHourEverythingAtHome) {
    auto plate = qiMenRotatingPlate(input(1, "甲子", "甲子"));
    EXPECT_EQ(plate.kind, QiMenPlateKind::Rotating);
    EXPECT_EQ(plate.zhiFuText, "天蓬");
    EXPECT_EQ(plate.zhiShiText, "休门");
    EXPECT_EQ(plate.xunText, "甲子戊");
    EXPECT_EQ(plate.juText, "阳遁一局");
    EXPECT_EQ(plate.hourGan, "戊");
    const int grid[] = {4, 9, 2, 3, 5, 7, 8, 1, 6};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(plate.palaces[i].luoshu, grid[i]);
    struct Row { int p; const char* deity; const char* dark; };
    for (const Row& r : {Row{1, "值符", "癸"}, {8, "螣蛇", "辛"}, {3, "太阴", "丙"}, {4, "六合", "乙"},
                         {9, "白虎", "壬"}, {2, "玄武", "丁"}, {7, "九地", "庚"}, {6, "九天", "己"}}) {
        const auto& p = at(plate, r.p);
        EXPECT_EQ(p.roofDeity, r.deity) << r.p;
        EXPECT_EQ(p.darkDry, r.dark) << r.p;
        EXPECT_EQ(p.roofStar, p.earthStar) << r.p;
        EXPECT_EQ(p.roofGan, p.earthGan) << r.p;
        EXPECT_EQ(p.roofDoor, p.earthDoor) << r.p;
        EXPECT_EQ(p.attachRoofGan, p.attachEarthGan) << r.p;
    }
    const auto& centre = at(plate, 5);
    EXPECT_EQ(centre.earthGan, "壬");
    EXPECT_EQ(centre.earthStar, "天禽");
    EXPECT_EQ(centre.darkDry, "戊");
    EXPECT_TRUE(centre.roofStar.empty());
    EXPECT_TRUE(centre.roofDoor.empty());
    EXPECT_TRUE(centre.roofDeity.empty());
    // 坤 (attach palace 2 by 寄坤宫法) carries the centre's stem and 天禽 on both plates.
    EXPECT_EQ(at(plate, 2).attachEarthGan, "壬");
    EXPECT_EQ(at(plate, 2).attachEarthStar, "天禽");
    EXPECT_EQ(at(plate, 2).attachRoofStar, "天禽");
    // Horse of a 子 hour is 寅 in 艮; the 甲子 day's void 戌亥 lies wholly in 乾.
    for (const auto& p : plate.palaces) {
        EXPECT_EQ(p.isHorse, p.luoshu == 8) << p.luoshu;
        EXPECT_EQ(p.isEmpty, p.luoshu == 6) << p.luoshu;
        EXPECT_FALSE(p.isDayEmpty);
    }
}

TEST(QiMenRotating, YinDeitiesRunAgainstTheRing) {
    auto plate = qiMenRotatingPlate(input(-1, "甲子", "甲子"));
    const char* order[] = {"值符", "螣蛇", "太阴", "六合", "白虎", "玄武", "九地", "九天"};
    const int palaces[] = {1, 6, 7, 2, 9, 4, 3, 8};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(at(plate, palaces[i]).roofDeity, order[i]) << palaces[i];
}

TEST(QiMenRotating, HeadPalaceFiveBorrowsTheAttachPalace) {
    // Ju 5 in the 甲子 xun puts 戊 in the centre; 己 hours… use 甲子 itself, 值符 stays put.
    auto plate = qiMenRotatingPlate(input(5, "甲子", "丙寅", 0, 0));
    EXPECT_EQ(plate.zhiFuText, "天禽");
    EXPECT_EQ(plate.zhiShiText, "死门");
    // The 值符 lands where the hour stem 丙 lies; that palace shows 天芮 and the carried 天禽.
    int landed = 0;
    for (const auto& p : plate.palaces)
        if (p.roofDeity == "值符") landed = p.luoshu;
    ASSERT_NE(landed, 0);
    const auto& p = at(plate, landed);
    EXPECT_EQ(p.earthGan == "丙" || p.attachEarthGan == "丙", true);
    EXPECT_EQ(p.roofStar, "天芮");
    EXPECT_EQ(p.attachRoofStar, "天禽");
    EXPECT_EQ(p.attachRoofGan, "戊");
}

TEST(QiMenRotating, ZhiShiOnTheCentreLandsOnTheAttachPalace) {
    // Ju 4, 甲子 xun: head palace 4, one hour later the 值使 steps into 5 and so onto the attach palace.
    for (auto [attachType, termIndex, palace] : {std::tuple{0, 0, 2}, {1, 3, 8}, {1, 14, 2}, {3, 22, 6}}) {
        auto plate = qiMenRotatingPlate(input(4, "甲子", "乙丑", attachType, termIndex));
        EXPECT_EQ(plate.zhiShiText, "杜门");
        EXPECT_EQ(at(plate, palace).roofDoor, "杜门") << attachType << " " << termIndex;
    }
}

TEST(QiMenRotating, DarkStemsStartAtTheZhiShiPalace) {
    auto plate = qiMenRotatingPlate(input(1, "甲子", "乙丑"));
    const char* dark[] = {"丙", "乙", "戊", "己", "庚", "辛", "壬", "癸", "丁"};
    for (int p = 1; p <= 9; ++p) {
        EXPECT_EQ(at(plate, p).darkDry, dark[p - 1]) << p;
        EXPECT_TRUE(at(plate, p).attachDarkDry.empty());
    }
    EXPECT_EQ(at(plate, 2).roofDoor, "休门");
}

TEST(QiMenRotating, YinPanDarkStems) {
    // 阴盘 (juType 4): with everything at home the dark stems start at 5; the carried 天禽 takes the
    // centre's dark stem.
    auto in = input(1, "甲子", "甲子");
    in.juType = 4;
    auto plate = qiMenRotatingPlate(in);
    EXPECT_EQ(at(plate, 5).darkDry, "戊");
    EXPECT_EQ(at(plate, 1).darkDry, "癸");
    EXPECT_EQ(at(plate, 2).attachDarkDry, "戊");
    EXPECT_TRUE(at(plate, 1).attachDarkDry.empty());
    // Otherwise each palace takes the earth stem that lands with the hour stem on the 值使 palace.
    in.hour = gz("乙丑");
    plate = qiMenRotatingPlate(in);
    // S = ring of 乙 (palace 9, ring 4); W = palace 2 (ring 5): ring i takes earth[i + 4 − 5].
    EXPECT_EQ(at(plate, 2).darkDry, "乙");   // earth of palace 9
    EXPECT_EQ(at(plate, 1).darkDry, "癸");   // ring 0 takes ring 7, palace 6's 癸
    EXPECT_EQ(at(plate, 5).darkDry, "");     // the centre keeps none
}

TEST(QiMenRotating, PlaceStems) {
    auto up = qiMenPlaceStems(5, "戊", true);
    EXPECT_EQ(up[5], "戊");
    EXPECT_EQ(up[4], "乙");
    auto down = qiMenPlaceStems(2, "乙", false);
    EXPECT_EQ(down[2], "乙");
    EXPECT_EQ(down[1], "戊");
    EXPECT_EQ(down[9], "己");
    EXPECT_TRUE(qiMenPlaceStems(0, "戊", true).empty());
    EXPECT_TRUE(qiMenPlaceStems(3, "甲", true).empty());
}

TEST(QiMenFlying, JuOneJiaZiHour) {
    auto plate = qiMenFlyingPlate(input(1, "甲子", "甲子"));
    EXPECT_EQ(plate.kind, QiMenPlateKind::Flying);
    const char* deities[] = {"值符", "螣蛇", "太阴", "六合", "勾陈", "太常", "朱雀", "九地", "九天"};
    const char* dark[] = {"癸酉", "乙丑", "丙寅", "丁卯", "戊辰", "己巳", "庚午", "辛未", "壬申"};
    for (int p = 1; p <= 9; ++p) {
        const auto& m = at(plate, p);
        EXPECT_EQ(m.roofStar, qiMenHomeStars9[p - 1]) << p;
        EXPECT_EQ(m.roofGan, m.earthGan) << p;
        EXPECT_EQ(m.roofDoor, p == 5 ? std::string("　") : std::string(qiMenHomeDoors9[p - 1])) << p;
        EXPECT_EQ(m.earthDeity, deities[p - 1]) << p;
        EXPECT_EQ(m.roofDeity, deities[p - 1]) << p;
        EXPECT_EQ(m.darkGz, dark[p - 1]) << p;
        EXPECT_TRUE(m.attachRoofStar.empty());
        EXPECT_TRUE(m.earthStar.empty());
        EXPECT_TRUE(m.darkDry.empty());
    }
}

TEST(QiMenFlying, YinDeities) {
    auto plate = qiMenFlyingPlate(input(-1, "甲子", "甲子"));
    const char* deities[] = {"值符", "九天", "九地", "玄武", "太常", "白虎", "六合", "太阴", "螣蛇"};
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(at(plate, p).roofDeity, deities[p - 1]) << p;
}

TEST(QiMenFlying, StarsRunForwardInYinDun) {
    auto plate = qiMenFlyingPlate(input(-1, "甲子", "乙丑"));
    const char* stars[] = {"天英", "天蓬", "天芮", "天冲", "天辅", "天禽", "天心", "天柱", "天任"};
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(at(plate, p).roofStar, stars[p - 1]) << p;
    EXPECT_EQ(at(plate, 2).roofGan, "戊");   // 天蓬 brings palace 1's stem
}

TEST(QiMenFlying, ZhiShiDoorSteps) {
    auto plate = qiMenFlyingPlate(input(1, "甲子", "乙丑"));
    const char* doors[] = {"景门", "休门", "死门", "伤门", "　", "杜门", "开门", "惊门", "生门"};
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(at(plate, p).roofDoor, doors[p - 1]) << p;
}

TEST(QiMenFlying, ZhiShiIntoTheCentreShiftsTheDarkBase) {
    // Ju 4, 乙丑: head 4, the 值使 flies into 5, so the base moves 4 → 7 and 癸 lands on 7.
    auto plate = qiMenFlyingPlate(input(4, "甲子", "乙丑"));
    EXPECT_EQ(at(plate, 7).darkGz, "癸酉");
    EXPECT_EQ(at(plate, 8).darkGz, "乙丑");
    auto yin = qiMenFlyingPlate(input(-4, "甲子", "乙丑"));  // head 4, 4 − 1 = 3… not 5
    EXPECT_EQ(at(yin, 4).darkGz, "癸酉");
    auto yin6 = qiMenFlyingPlate(input(-6, "甲子", "乙丑"));  // head 6, 6 − 1 = 5 → base 3
    EXPECT_EQ(at(yin6, 3).darkGz, "癸酉");
    EXPECT_EQ(at(yin6, 2).darkGz, "乙丑");
}

TEST(QiMenFlying, DayAndHourVoidsApart) {
    // Day 甲子 (戌亥 → 6), hour 丙寅 (甲子 xun too) then 甲戌 day (申酉 → 2, 7) with a 甲午 hour (辰巳 → 4).
    auto plate = qiMenFlyingPlate(input(1, "甲戌", "甲午"));
    for (const auto& p : plate.palaces) {
        EXPECT_EQ(p.isDayEmpty, p.luoshu == 2 || p.luoshu == 7) << p.luoshu;
        EXPECT_EQ(p.isEmpty, p.luoshu == 4) << p.luoshu;
    }
    auto both = qiMenFlyingPlate(input(1, "甲子", "乙丑"));
    EXPECT_TRUE(at(both, 6).isEmpty);
    EXPECT_TRUE(at(both, 6).isDayEmpty);
}

TEST(QiMenJianZong, DoorRowsFollowTheRule) {
    struct Row { int variant; const char* door; int palace; const char* row; };
    for (const Row& r : {Row{1, "休门", 1, "休死伤杜·开惊生景"}, {1, "休门", 9, "景生惊开·杜伤死休"},
                         {1, "伤门", 9, "惊杜休生·死景开伤"}, {0, "休门", 1, "休杜惊死·生伤开景"},
                         {0, "伤门", 9, "惊生景杜·开休死伤"}, {0, "惊门", 1, "惊生景杜·开休死伤"}}) {
        EXPECT_EQ(row(qiMenJianZongDoorTable(r.variant, r.door, r.palace - 1)), r.row) << r.door << r.palace;
    }
    // All 128 rows: the key door on the hour palace, the eight doors once each, the 阴遁 rows never all
    // at home, and the neighbour of the key door on the ring is the next door of the sequence.
    const std::string_view seq[] = {"休", "生", "伤", "杜", "景", "死", "惊", "开"};
    int rows = 0;
    for (int variant : {0, 1})
        for (int k = 0; k < 8; ++k)
            for (int h = 0; h < 8; ++h) {
                const int palace = qiMenPalaceRing[h];
                std::string door = std::string(seq[k]) + "门";
                auto cells = qiMenJianZongDoorTable(variant, door, palace - 1);
                ASSERT_EQ(cells.size(), 9u);
                ++rows;
                EXPECT_EQ(cells[4], " ");
                EXPECT_EQ(cells[palace - 1], seq[k]);
                std::set<std::string_view> seen(cells.begin(), cells.end());
                EXPECT_EQ(seen.size(), 9u);
                int next = qiMenPalaceRing[variant == 1 ? (h + 1) % 8 : (h + 7) % 8];
                EXPECT_EQ(cells[next - 1], seq[(k + 1) % 8]);
                if (variant == 0) {
                    bool home = true;
                    for (int p = 1; p <= 9; ++p)
                        if (p != 5 && std::string(cells[p - 1]) + "门" != qiMenHomeDoors9[p - 1]) home = false;
                    EXPECT_FALSE(home);
                }
            }
    EXPECT_EQ(rows, 128);
    EXPECT_TRUE(qiMenJianZongDoorTable(1, "休门", 4).empty());
    EXPECT_TRUE(qiMenJianZongDoorTable(2, "休门", 0).empty());
    EXPECT_TRUE(qiMenJianZongDoorTable(1, "中门", 0).empty());
}

TEST(QiMenJianZong, JuNumber) {
    EXPECT_EQ(qiMenJianZongJuNumber(2, 6), 8);     // 寅 month, 午 hour
    EXPECT_EQ(qiMenJianZongJuNumber(2, 0), -8);    // 子 hour
    for (int month : {1, 4, 7, 10}) {
        EXPECT_EQ(qiMenJianZongJuNumber(month, 3), 5);
        EXPECT_EQ(qiMenJianZongJuNumber(month, 9), -5);
    }
    const int palaceByMonth[] = {1, 5, 8, 3, 5, 4, 9, 5, 2, 7, 5, 6};
    for (int month = 0; month < 12; ++month)
        for (int hour = 0; hour < 12; ++hour) {
            int ju = qiMenJianZongJuNumber(month, hour);
            EXPECT_EQ(std::abs(ju), palaceByMonth[month]);
            EXPECT_EQ(ju > 0, hour >= 3 && hour <= 8) << month << " " << hour;
        }
}

TEST(QiMenJianZong, WorkedYangExample) {
    auto in = input(8, "丁卯", "丙午");
    auto plate = qiMenJianZongPlate(in);
    EXPECT_EQ(plate.kind, QiMenPlateKind::JianZong);
    EXPECT_EQ(plate.juText, "阳遁八局");
    EXPECT_EQ(plate.xunText, "甲辰壬");
    EXPECT_EQ(plate.zhiFuText, "天冲");
    EXPECT_EQ(plate.zhiShiText, "伤门");
    EXPECT_EQ(plate.dayGan, "丁");
    EXPECT_EQ(plate.hourGan, "丙");
    struct Row {
        int luoshu; const char *earthGan, *darkGz, *earthDeity, *roofDoor, *roofStar, *roofGan, *roofDeity;
        bool horse, dayEmpty, empty;
    };
    const Row table[] = {
        {1, "庚", "戊申", "九地", "惊门", "天柱", "乙", "勾陈", false, false, false},
        {2, "辛", "己酉", "九天", "杜门", "天任", "戊", "太常", true, false, false},
        {3, "壬", "庚戌", "值符", "休门", "天英", "己", "朱雀", false, false, true},
        {4, "癸", "辛亥", "螣蛇", "生门", "天蓬", "庚", "九地", false, false, false},
        {5, "丁", "壬子", "太阴", "　", "天芮", "辛", "九天", false, false, false},
        {6, "丙", "癸丑", "六合", "死门", "天冲", "壬", "值符", false, true, false},
        {7, "乙", "乙巳", "勾陈", "景门", "天辅", "癸", "螣蛇", false, false, false},
        {8, "戊", "丙午", "太常", "开门", "天禽", "丁", "太阴", false, false, true},
        {9, "己", "丁未", "朱雀", "伤门", "天心", "丙", "六合", false, false, false},
    };
    const int grid[] = {4, 9, 2, 3, 5, 7, 8, 1, 6};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(plate.palaces[i].luoshu, grid[i]);
    for (const Row& r : table) {
        const auto& p = at(plate, r.luoshu);
        EXPECT_EQ(p.earthGan, r.earthGan) << r.luoshu;
        EXPECT_EQ(p.darkGz, r.darkGz) << r.luoshu;
        EXPECT_EQ(p.earthDeity, r.earthDeity) << r.luoshu;
        EXPECT_EQ(p.roofDoor, r.roofDoor) << r.luoshu;
        EXPECT_EQ(p.roofStar, r.roofStar) << r.luoshu;
        EXPECT_EQ(p.roofGan, r.roofGan) << r.luoshu;
        EXPECT_EQ(p.roofDeity, r.roofDeity) << r.luoshu;
        EXPECT_EQ(p.isHorse, r.horse) << r.luoshu;
        EXPECT_EQ(p.isDayEmpty, r.dayEmpty) << r.luoshu;
        EXPECT_EQ(p.isEmpty, r.empty) << r.luoshu;
        EXPECT_TRUE(p.attachRoofStar.empty());
        EXPECT_TRUE(p.earthStar.empty());
        EXPECT_TRUE(p.darkDry.empty());
    }
}

TEST(QiMenJianZong, WorkedYinExample) {
    auto plate = qiMenJianZongPlate(input(-8, "丁卯", "丙子"));
    EXPECT_EQ(plate.zhiFuText, "天柱");
    EXPECT_EQ(plate.zhiShiText, "惊门");
    const char* doors[] = {"惊门", "生门", "景门", "杜门", "　", "开门", "休门", "死门", "伤门"};
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(at(plate, p).roofDoor, doors[p - 1]) << p;
    EXPECT_EQ(at(plate, 2).roofStar, "天心");
    EXPECT_EQ(at(plate, 2).roofGan, "戊");
    EXPECT_EQ(at(plate, 1).roofDeity, "值符");   // hour-stem palace 1
    EXPECT_EQ(at(plate, 7).earthDeity, "值符");  // head palace 7
    // The 值使 index is 4, so the dark anchor moves from 7 back to 4: 癸 on 4, 乙 on the palace before it.
    EXPECT_EQ(at(plate, 4).darkGz, "癸未");
    EXPECT_EQ(at(plate, 3).darkGz, "乙亥");
}

TEST(QiMenJianZong, HeadPalaceFive) {
    auto plate = qiMenJianZongPlate(input(5, "甲子", "丙寅"));
    EXPECT_EQ(plate.zhiFuText, "天禽");
    EXPECT_EQ(plate.zhiShiText, "死门");
    // 寅 hour → palace 8: the row of 死门 under hour palace 8 (阳遁).
    EXPECT_EQ(at(plate, 8).roofDoor, "死门");
}

TEST(QiMenJianZong, JiaHourKeepsStemsAtHome) {
    auto yang = qiMenJianZongPlate(input(3, "甲子", "甲戌"));
    for (const auto& p : yang.palaces) {
        EXPECT_EQ(p.roofGan, p.earthGan) << p.luoshu;
        EXPECT_EQ(p.roofStar, qiMenHomeStars9[p.luoshu - 1]) << p.luoshu;
    }
    auto yin = qiMenJianZongPlate(input(-3, "甲子", "甲戌"));
    const int b = qiMenHeadPalace(-3, gz("甲戌"));
    for (const auto& p : yin.palaces) {
        EXPECT_EQ(p.roofGan, p.earthGan) << p.luoshu;
        EXPECT_EQ(p.roofStar, qiMenHomeStars9[norvak::cal::mod(2 * b - p.luoshu - 1, 9)]) << p.luoshu;
    }
}

TEST(QiMenJianZong, CentreAndHorse) {
    auto in = input(8, "丁卯", "丙午");
    in.horseType = 2;
    auto plate = qiMenJianZongPlate(in);
    const auto& c = at(plate, 5);
    EXPECT_FALSE(c.earthGan.empty());
    EXPECT_FALSE(c.darkGz.empty());
    EXPECT_FALSE(c.earthDeity.empty());
    EXPECT_FALSE(c.roofDeity.empty());
    EXPECT_FALSE(c.roofStar.empty());
    EXPECT_FALSE(c.roofGan.empty());
    EXPECT_EQ(c.roofDoor, "　");
    for (const auto& p : plate.palaces) EXPECT_EQ(p.isHorse, p.luoshu == 8) << p.luoshu;
    in.horseType = 1;  // day 卯 → 巳 → 巽 4
    plate = qiMenJianZongPlate(in);
    for (const auto& p : plate.palaces) EXPECT_EQ(p.isHorse, p.luoshu == 4) << p.luoshu;
}

TEST(QiMenJianZong, VoidPairsMarkTogether) {
    // Day 甲子 (戌亥, both in 乾) and hour 丙寅 of the same xun: 乾 carries both marks, once each.
    auto plate = qiMenJianZongPlate(input(8, "甲子", "丙寅"));
    for (const auto& p : plate.palaces) {
        EXPECT_EQ(p.isDayEmpty, p.luoshu == 6) << p.luoshu;
        EXPECT_EQ(p.isEmpty, p.luoshu == 6) << p.luoshu;
    }
    // Day 甲戌 (申酉 → 坤, 兑) with an hour of the 甲午 xun (辰巳 → 巽).
    plate = qiMenJianZongPlate(input(8, "甲戌", "乙未"));
    for (const auto& p : plate.palaces) {
        EXPECT_EQ(p.isDayEmpty, p.luoshu == 2 || p.luoshu == 7) << p.luoshu;
        EXPECT_EQ(p.isEmpty, p.luoshu == 4) << p.luoshu;
    }
}

TEST(QiMenPalaceJson, KeysFollowThePlate) {
    auto keys = [](const nlohmann::ordered_json& j) {
        std::string out;
        for (auto it = j.begin(); it != j.end(); ++it) out += it.key() + " ";
        return out;
    };
    auto rotating = qiMenRotatingPlate(input(1, "甲子", "甲子"));
    EXPECT_EQ(keys(qiMenPalaceJson(at(rotating, 6), rotating.kind, false)),
              "luoshu earthGan earthStar earthDoor attachEarthGan attachEarthStar roofStar roofGan roofDoor roofDeity "
              "attachRoofStar attachRoofGan darkDry attachDarkDry isEmpty ");
    EXPECT_EQ(keys(qiMenPalaceJson(at(rotating, 5), rotating.kind, false)),
              "luoshu earthGan earthStar earthDoor attachRoofStar darkDry attachDarkDry ");
    auto jz = qiMenJianZongPlate(input(8, "丁卯", "丙午"));
    EXPECT_EQ(keys(qiMenPalaceJson(at(jz, 2), jz.kind, false)),
              "luoshu earthGan darkGz earthDeity roofDoor roofStar roofGan roofDeity attachRoofStar isHorse ");
    auto j = qiMenPalaceJson(at(jz, 5), jz.kind, true);
    EXPECT_EQ(j["roofDoor"], "　");
    EXPECT_TRUE(j.contains("jx2"));
    EXPECT_FALSE(j.contains("isEmpty"));
}
