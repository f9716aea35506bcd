#include <gtest/gtest.h>

#include <sstream>

#include "liuren/lesson.h"

using namespace norvak::liuren;

namespace {

// "甲 乙 丙" → {"甲","乙","丙"}
std::vector<std::string> glyphs(const std::string& spaced) {
    std::vector<std::string> out;
    std::istringstream in(spaced);
    for (std::string g; in >> g;) out.push_back(g == "_" ? "　" : g);
    return out;
}

PillarList pillars(const std::string& dayStem, const std::string& dayBranch, const std::string& hourBranch) {
    PillarList p(34);
    p[1] = "辰";
    p[3] = "午";
    p[4] = dayStem;
    p[5] = dayBranch;
    p[7] = hourBranch;
    return p;
}

LiuRenCastParams params(int month, int mode, int type, int shehai) {
    LiuRenCastParams p;
    p.monthWillIdx = month;
    p.helpmanMode = mode;
    p.helpmanType = type;
    p.shehai = shehai;
    return p;
}

struct WorkedExample {
    const char* name;
    const char* stem;
    const char* branch;
    const char* hour;
    int month, mode, type;
    // Slot contents; "_" is the blank "　", an empty text means "not given for this example".
    std::array<const char*, 14> slots;
    const char* key;
};

const WorkedExample kExamples[] = {
    {"甲子日子时亥将",
     "甲", "子", "子", 11, 3, 1,
     {"父 父 财", "甲 _ _", "子 亥 戌", "虎 常 玄", "_ ◎ ⊙", "空 虎 常 玄", "甲 丑 丑 子 子 亥 亥 戌",
      "亥 子 丑 寅 卯 辰 巳 午 未 申 酉 戌", "◎ 甲 乙 丙 丁 戊 己 庚 辛 壬 癸 ◎",
      "常 虎 空 龙 勾 合 雀 蛇 贵 后 阴 玄", "虎 空 龙 勾 合 雀 蛇 贵 后 阴 玄 常",
      "甲 乙 丙 丁 戊 己 庚 辛 壬 癸 甲 乙", "", "乙 甲 ◎ ◎"},
     "甲子丑"},
    {"乙丑日戌时卯将",
     "乙", "丑", "戌", 3, 3, 1,
     {"兄 财 父", "丙 辛 甲", "寅 未 子", "空 后 勾", "_ _ _", "蛇 空 阴 合", "乙 酉 酉 寅 丑 午 午 亥",
      "巳 午 未 申 酉 戌 亥 子 丑 寅 卯 辰", "", "", "", "", "", "癸 丙 庚 ◎"},
     "乙丑酉"},
    {"伏吟甲子日子时子将昼贵",
     "甲", "子", "子", 0, 1, 1,
     {"兄 孙 官", "丙 己 壬", "寅 巳 申", "蛇 勾 虎", "", "", "", "子 丑 寅 卯 辰 巳 午 未 申 酉 戌 亥", "",
      "后 贵 蛇 雀 合 勾 龙 空 虎 常 玄 阴", "后 贵 蛇 雀 合 勾 龙 空 虎 常 玄 阴", "", "", ""},
     "甲子寅"},
};

}  // namespace

TEST(LessonEngine, WorkedExamplesSlotBySlot) {
    for (const auto& ex : kExamples) {
        SCOPED_TRACE(ex.name);
        for (int shehai : {1, 2}) {
            auto p = pillars(ex.stem, ex.branch, ex.hour);
            auto r = computeLiuRenLesson(params(ex.month, ex.mode, ex.type, shehai), p);
            ASSERT_TRUE(r) << r.error();
            for (int slot = 0; slot < 14; ++slot) {
                if (slot == 12 || std::string(ex.slots[slot]).empty()) continue;
                EXPECT_EQ(r->slot(slot), glyphs(ex.slots[slot])) << "slot " << slot;
            }
            EXPECT_EQ(r->slot(12), p) << "the pillar list comes back as it was passed";
            EXPECT_EQ(r->key.text(), ex.key);
            EXPECT_EQ(r->siKe[0] + r->siKe[4] + r->siKe[1], ex.key);
        }
    }
}

TEST(LessonEngine, DayOrNightByTheHour) {
    struct Case {
        const char* hour;
        int mode;
        const char* noble;  // where 贵 lies on the earth plate
    };
    const Case cases[] = {
        {"卯", 3, "丑"}, {"申", 3, "丑"}, {"酉", 3, "未"}, {"寅", 3, "未"},
        {"酉", 1, "丑"}, {"卯", 2, "未"}, {"子", 1, "丑"}, {"午", 2, "未"},
    };
    for (const auto& c : cases) {
        auto r = computeLiuRenLesson(params(0, c.mode, 1, 1), pillars("甲", "子", c.hour));
        ASSERT_TRUE(r);
        const auto b = norvak::cal::branchIndex(c.noble).value();
        EXPECT_EQ(r->diJiang[b], "贵") << c.hour << " mode " << c.mode;
    }
}

TEST(LessonEngine, NobleRulesByDayStem) {
    // helpmanMode 1 (day) and 2 (night) under both rules: the earth-plate 贵 sits on the noble's branch.
    const char* day1 = "丑子亥亥丑子丑午巳巳";
    const char* night1 = "未申酉酉未申未寅卯卯";
    const char* day2 = "未申酉亥丑子丑午卯巳";
    const char* night2 = "丑子亥酉未申未寅巳卯";
    const char* branches[10] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉"};
    for (int s = 0; s < 10; ++s) {
        const std::string stem(norvak::cal::heavenlyStems()[s]);
        for (auto [mode, type, text] : {std::tuple{1, 1, day1}, {2, 1, night1}, {1, 2, day2}, {2, 2, night2}}) {
            auto r = computeLiuRenLesson(params(4, mode, type, 2), pillars(stem, branches[s], "午"));
            ASSERT_TRUE(r);
            const std::string noble = std::string(text).substr(3 * s, 3);
            EXPECT_EQ(r->diJiang[norvak::cal::branchIndex(noble).value()], "贵") << stem << mode << type;
            // On the heaven plate 贵 rides the noble branch.
            for (int e = 0; e < 12; ++e) {
                if (r->tianPan[e] == noble) {
                    EXPECT_EQ(r->tianJiang[e], "贵");
                }
            }
        }
    }
}

TEST(LessonEngine, DirectionOfTheGeneralsAtTheBorders) {
    // Day stem 甲 by day, rule 1: the noble is 丑. Month general 丑 over the hour puts 丑 over that hour.
    struct Case {
        const char* hour;  // the earth branch under the noble
        bool forward;
    };
    for (auto c : {Case{"亥", true}, Case{"辰", true}, Case{"巳", false}, Case{"戌", false}}) {
        auto r = computeLiuRenLesson(params(1, 1, 1, 1), pillars("甲", "子", c.hour));
        ASSERT_TRUE(r);
        const int p = norvak::cal::branchIndex(c.hour).value();
        EXPECT_EQ(r->tianJiang[p], "贵");
        EXPECT_EQ(r->tianJiang[norvak::cal::mod(p + (c.forward ? 1 : -1), 12)], "蛇") << c.hour;
    }
    // Earth plate: nobles 亥 子 丑 寅 卯 run forward, 巳 午 未 申 酉 backward.
    for (int q = 0; q < 12; ++q) {
        if (q == 4 || q == 10) continue;  // no noble is 辰 or 戌
        const auto seq = generalsSequence(norvak::cal::earthlyBranches()[q]);
        const bool backward = q >= 5 && q <= 9;
        EXPECT_EQ(seq.substr(3 * q, 3), "贵");
        EXPECT_EQ(seq.substr(3 * norvak::cal::mod(q + (backward ? -1 : 1), 12), 3), "蛇") << q;
    }
}

TEST(LessonEngine, UnknownNobleRuleLeavesNoNoble) {
    auto r = computeLiuRenLesson(params(5, 3, 7, 1), pillars("丙", "寅", "卯"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->slot(9), glyphs("贵 蛇 雀 合 勾 龙 空 虎 常 玄 阴 后"));
    EXPECT_EQ(r->slot(10), glyphs("后 阴 玄 常 虎 空 龙 勾 合 雀 蛇 贵"));
    EXPECT_EQ(generalsSequence(""), "后阴玄常虎空龙勾合雀蛇贵");
    // Lessons and transmissions read their generals from those lists.
    for (int i = 0; i < 4; ++i) {
        const int e = norvak::cal::branchIndex(r->siKe[2 * i + 1]).value();
        const int pos = norvak::cal::mod(e - norvak::cal::mod(5 - 3, 12), 12);
        EXPECT_EQ(r->siKeTianJiang[i], r->tianJiang[pos]);
    }
}

TEST(LessonEngine, HourStems) {
    EXPECT_EQ(hourStemsOf("甲"), "甲乙丙丁戊己庚辛壬癸甲乙");
    EXPECT_EQ(hourStemsOf("己"), "甲乙丙丁戊己庚辛壬癸甲乙");
    EXPECT_EQ(hourStemsOf("乙"), "丙丁戊己庚辛壬癸甲乙丙丁");
    EXPECT_EQ(hourStemsOf("辛"), "戊己庚辛壬癸甲乙丙丁戊己");
    EXPECT_EQ(hourStemsOf("壬"), "庚辛壬癸甲乙丙丁戊己庚辛");
    EXPECT_EQ(hourStemsOf("癸"), "壬癸甲乙丙丁戊己庚辛壬癸");
    EXPECT_EQ(hourStemsOf("某"), "甲乙丙丁戊己庚辛壬癸甲乙");
    EXPECT_EQ(hourStemsOf(""), "甲乙丙丁戊己庚辛壬癸甲乙");
}

TEST(LessonEngine, XunOf) {
    struct Case {
        int stem, branch;
        const char* head;
        const char* voids;
        int ding;
    };
    const Case cases[] = {{0, 0, "甲子", "戌亥", 3},  {1, 3, "甲寅", "子丑", 5}, {4, 8, "甲辰", "寅卯", 7},
                          {9, 3, "甲午", "辰巳", 9},  {9, 5, "甲申", "午未", 11}, {9, 7, "甲戌", "申酉", 1}};
    for (const auto& c : cases) {
        auto x = xunOf(c.stem, c.branch);
        ASSERT_TRUE(x);
        EXPECT_EQ(x->head, c.head);
        EXPECT_EQ(x->voidPair, c.voids);
        EXPECT_EQ(x->dingBranch, c.ding);
    }
    EXPECT_FALSE(xunOf(0, 1));
}

TEST(LessonEngine, RefusesInputsOutsideItsLimits) {
    EXPECT_FALSE(computeLiuRenLesson(params(0, 3, 1, 1), PillarList(7, "子")));
    EXPECT_FALSE(computeLiuRenLesson(params(0, 3, 1, 1), pillars("甲", "丑", "子")));  // no such pillar
    EXPECT_FALSE(computeLiuRenLesson(params(0, 3, 1, 1), pillars("某", "子", "子")));
    EXPECT_FALSE(computeLiuRenLesson(params(0, 3, 1, 1), pillars("甲", "子", "")));
    EXPECT_FALSE(computeLiuRenLesson(params(12, 3, 1, 1), pillars("甲", "子", "子")));
    EXPECT_FALSE(computeLiuRenLesson(params(-1, 3, 1, 1), pillars("甲", "子", "子")));
    auto r = computeLiuRenLesson(params(0, 3, 1, 3), pillars("甲", "子", "子"));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    // A short list of 8 items with only the three read items real is enough.
    PillarList shortList{"某", "某", "某", "某", "甲", "子", "某", "子"};
    EXPECT_TRUE(computeLiuRenLesson(params(0, 3, 1, 1), shortList));
}

TEST(LessonEngine, EveryLessonIsWellFormed) {
    // Over all 60 days, 12 hours and 12 generals: slot sizes, key = siKe 0, 4, 1, and marks consistent.
    for (int i = 0; i < 60; ++i) {
        const auto day = norvak::cal::pillarAt(i);
        for (int h = 0; h < 12; ++h)
            for (int m = 0; m < 12; ++m) {
                auto r = computeLiuRenLesson(params(m, 3, 1, 1 + (m % 2)),
                                             pillars(std::string(norvak::cal::heavenlyStems()[day.stem]),
                                                     std::string(norvak::cal::earthlyBranches()[day.branch]),
                                                     std::string(norvak::cal::earthlyBranches()[h])));
                ASSERT_TRUE(r);
                EXPECT_EQ(r->key.text(), r->siKe[0] + r->siKe[4] + r->siKe[1]);
                int voids = 0;
                for (const auto& g : r->tianGan) voids += g == "◎";
                ASSERT_EQ(voids, 2);
                for (int t = 0; t < 3; ++t) {
                    if (r->sanChuanKongTag[t] == "◎") {
                        ASSERT_EQ(r->sanChuanTianGan[t], "　");
                    }
                }
            }
    }
}

TEST(LessonKeyTest, ParseTextAndIndex) {
    auto k = LessonKey::parse("己卯酉");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->text(), "己卯酉");
    EXPECT_FALSE(LessonKey::parse("甲丑寅"));
    EXPECT_FALSE(LessonKey::parse(""));
    EXPECT_FALSE(LessonKey::parse("甲子"));
    EXPECT_FALSE(LessonKey::parse("甲子寅 "));
    std::vector<bool> seen(720);
    for (int i = 0; i < 720; ++i) {
        auto key = LessonKey::fromIndex(i);
        EXPECT_EQ(key.index(), i);
        EXPECT_EQ(LessonKey::parse(key.text())->index(), i);
        seen[i] = true;
    }
    EXPECT_EQ(LessonKey::fromIndex(0).text(), "甲子子");
    EXPECT_EQ(LessonKey::fromIndex(719).text(), "癸亥亥");
}
