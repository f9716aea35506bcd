#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qimen/decoration.h"

using namespace norvak::qimen;

namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

QiMenPalace palace(int luoshu, const char* roofGan, const char* earthGan) {
    QiMenPalace p;
    p.luoshu = luoshu;
    p.roofGan = roofGan;
    p.earthGan = earthGan;
    p.roofStar = "天蓬";
    p.roofDoor = "休门";
    return p;
}

}  // namespace

TEST(QiMenDecoration, StageTableCellByCell) {
    // Palace, then the pair of each stem of 戊 己 庚 辛 壬 癸 丁 丙 乙 ("-" for a one-branch palace).
    const char* rows[] = {
        "1 胎- 绝- 死- 长- 帝- 临- 绝- 胎- 病-",
        "8 养长 死墓 墓绝 胎养 衰病 沐冠 死墓 养长 帝衰",
        "3 沐- 病- 胎- 绝- 死- 长- 病- 沐- 临-",
        "4 冠临 帝衰 养长 死墓 墓绝 胎养 帝衰 冠临 沐冠",
        "9 帝- 临- 沐- 病- 胎- 绝- 临- 帝- 长-",
        "2 衰病 沐冠 冠临 帝衰 养长 死墓 沐冠 衰病 胎养",
        "7 死- 长- 帝- 临- 沐- 病- 长- 死- 绝-",
        "6 墓绝 胎养 衰病 沐冠 冠临 帝衰 胎养 墓绝 死墓",
    };
    for (const char* line : rows) {
        auto w = words(line);
        ASSERT_EQ(w.size(), 10u);
        int p = std::stoi(w[0]);
        for (int s = 0; s < 9; ++s) {
            auto pair = qiMenStemStages(p, qiMenLiuYiOrder[s]);
            std::string got = std::string(pair[0]) + (pair[1].empty() ? std::string("-") : std::string(pair[1]));
            EXPECT_EQ(got, w[s + 1]) << "palace " << p << " stem " << qiMenLiuYiOrder[s];
        }
    }
    EXPECT_EQ(qiMenStemStages(5, "戊")[0], "");
    EXPECT_EQ(qiMenStemStages(1, "甲")[0], "");
}

TEST(QiMenDecoration, WangTablesByPhase) {
    // Reference phase (a palace of it, a month of it), then the tag of each star group and door group.
    struct Row { int palace; int month; const char* stars; const char* palaceDoors; const char* monthDoors; };
    const Row rows[] = {
        {1, 1, "相休废囚旺", "旺迫相死休", "旺囚相死休"},
        {2, 2, "囚相休旺废", "死旺迫休相", "死旺囚休相"},
        {3, 3, "旺囚相废休", "休死旺相迫", "休死旺相囚"},
        {9, 6, "休废旺相囚", "迫相休旺死", "囚相休旺死"},
        {6, 9, "废旺囚休相", "相休死迫旺", "相休死囚旺"},
    };
    const std::vector<std::vector<const char*>> starGroups{{"天蓬"}, {"天任", "天禽", "天芮"}, {"天冲", "天辅"},
                                                           {"天英"}, {"天柱", "天心"}};
    const std::vector<std::vector<const char*>> doorGroups{{"休门"}, {"死门", "中门", "生门"}, {"伤门", "杜门"},
                                                           {"景门"}, {"开门", "惊门"}};
    auto ch = [](const char* text, int i) { return std::string(text + 3 * i, 3); };
    for (const Row& r : rows)
        for (int g = 0; g < 5; ++g) {
            for (const char* star : starGroups[g]) {
                EXPECT_EQ(qiMenStarPalaceWang(r.palace, star), ch(r.stars, g)) << r.palace << star;
                EXPECT_EQ(qiMenStarMonthWang(r.month, star), ch(r.stars, g)) << r.month << star;
            }
            for (const char* door : doorGroups[g]) {
                EXPECT_EQ(qiMenDoorPalaceWang(r.palace, door), ch(r.palaceDoors, g)) << r.palace << door;
                EXPECT_EQ(qiMenDoorMonthWang(r.month, door), ch(r.monthDoors, g)) << r.month << door;
            }
        }
    // Every palace and month of one phase shares its row.
    EXPECT_EQ(qiMenStarPalaceWang(5, "天英"), "旺");
    EXPECT_EQ(qiMenStarPalaceWang(8, "天英"), "旺");
    EXPECT_EQ(qiMenStarMonthWang(12, "天柱"), "旺");
    EXPECT_EQ(qiMenDoorPalaceWang(4, "开门"), "迫");
    EXPECT_EQ(qiMenDoorPalaceWang(7, "景门"), "迫");
}

TEST(QiMenDecoration, JiXing) {
    struct Row { int luoshu; const char* roof; const char* earth; bool jx; bool jx2; };
    for (const Row& r : {Row{4, "壬", "癸", true, false}, {4, "乙", "癸", false, true}, {8, "乙", "己", false, false},
                         {2, "己", "戊", true, false}, {3, "丙", "戊", false, true}, {8, "庚", "丁", true, false},
                         {9, "丁", "辛", false, true}, {5, "己", "戊", false, false}}) {
        std::array<QiMenPalace, 1> ps{palace(r.luoshu, r.roof, r.earth)};
        markQiMenJiXingMenPo(ps);
        EXPECT_EQ(ps[0].jx, r.jx) << r.luoshu << r.roof;
        EXPECT_EQ(ps[0].jx2, r.jx2) << r.luoshu << r.earth;
        EXPECT_FALSE(ps[0].mp);
    }
}

TEST(QiMenDecoration, PalaceTags) {
    std::array<QiMenPalace, 4> ps{palace(1, "戊", "辛"), palace(8, "戊", "乙"), palace(5, "壬", "壬"), palace(2, "丙", "丙")};
    ps[0].roofStar = "天柱";
    ps[0].roofDoor = "死门";
    ps[1].attachRoofGan = "乙";
    ps[2].roofStar = "天英";
    ps[2].roofDoor = "　";
    ps[3].roofStar = "天英";
    ps[3].roofDoor = "休门";
    decorateQiMenPalaces(ps, 0);  // 子 month
    EXPECT_EQ(ps[0].roofStarWangTag, "旺");
    EXPECT_EQ(ps[0].roofDoorWangTag, "迫");
    EXPECT_EQ(ps[0].roofDoorYueWangTag, "月囚");
    EXPECT_EQ(ps[0].roofGanZs, (std::array<std::string, 2>{"胎", ""}));
    EXPECT_EQ(ps[0].earthGanZs, (std::array<std::string, 2>{"长", ""}));
    EXPECT_EQ(ps[0].attachRoofGanZs, (std::array<std::string, 2>{"", ""}));
    EXPECT_EQ(ps[1].roofGanZs, (std::array<std::string, 2>{"养", "长"}));
    EXPECT_EQ(ps[1].attachRoofGanZs, (std::array<std::string, 2>{"帝", "衰"}));
    // The centre: no stages, a door-less centre reads "　" for both door tags.
    EXPECT_EQ(ps[2].roofGanZs, (std::array<std::string, 2>{"", ""}));
    EXPECT_EQ(ps[2].roofDoorWangTag, "　");
    EXPECT_EQ(ps[2].roofDoorYueWangTag, "　");
    EXPECT_EQ(ps[2].roofStarWangTag, "旺");
    EXPECT_EQ(ps[2].roofStarYueWangTag, "月囚");
    EXPECT_FALSE(ps[2].jx);
    // 丑 month (土): 天英 "月旺", 休门 "月死".
    decorateQiMenPalaces(ps, 1);
    EXPECT_EQ(ps[3].roofStarYueWangTag, "月旺");
    EXPECT_EQ(ps[3].roofDoorYueWangTag, "月死");
    // The centre of a rotating plate has no star or door: its tags stay empty.
    QiMenPalace centre;
    centre.luoshu = 5;
    centre.earthGan = "壬";
    std::array<QiMenPalace, 1> c{centre};
    decorateQiMenPalaces(c, 1);
    EXPECT_EQ(c[0].roofStarWangTag, "");
    EXPECT_EQ(c[0].roofDoorWangTag, "");
    EXPECT_EQ(c[0].roofDoorYueWangTag, "");
}
