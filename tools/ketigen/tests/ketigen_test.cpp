// The generator's rules on lessons whose patterns are textbook cases, and the shipped data file being
// exactly what the generator writes (so that the rules and the data cannot drift apart).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keti.h"
#include "lesson_patterns_data.h"

namespace norvak::ketigen {
namespace {

std::vector<std::string> namesOf(const char* key) {
    return derivedNames(factsOf(*liuren::LessonKey::parse(key)));
}
bool has(const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
}

TEST(KetiRules, FirstNameFollowsTheRuleThatChoseTheInitial) {
    struct Case {
        const char* key;
        const char* first;
        const char* second;  // "" when none is asserted
    };
    const Case cases[] = {
        {"丁丑子", "重审", ""},     // one 贼
        {"丁丑卯", "元首", ""},     // one 克
        {"己巳子", "知一", ""},     // two 贼, one alike in yin/yang
        {"丁卯巳", "涉害", ""},
        {"戊辰子", "涉害", "缀瑕"},  // level after the seats
        {"丁丑丑", "反吟", "无亲"},  // 反吟 without overcoming
        {"甲寅午", "八专", ""},
        {"丙寅寅", "遥克", "蒿矢"},  // from the second lesson
        {"辛未酉", "蒿矢", "蓦越"},  // from the fourth
        {"己卯酉", "遥克", "弹射"},
        {"戊辰午", "别责", ""},
        {"戊寅酉", "昴星", "虎视"},
        {"乙未寅", "昴星", "掩目"},
        {"甲子寅", "伏吟", "元胎"},  // a yang day without an overcoming: 伏吟 alone names the way
        {"癸卯丑", "伏吟", "自任"},  // 丑 overcomes 癸: the overcoming chose the initial
        {"乙丑辰", "伏吟", "自任"},  // 乙 robs 辰; the overcoming decides though 辰 punishes itself
        {"壬午亥", "伏吟", "杜传"},  // no overcoming, 亥 punishes itself
        {"丁卯未", "伏吟", "自信"},  // yin day, no overcoming: the branch over the day branch
    };
    for (const auto& c : cases) {
        const auto names = namesOf(c.key);
        ASSERT_FALSE(names.empty()) << c.key;
        EXPECT_EQ(names[0], c.first) << c.key;
        if (*c.second) {
            ASSERT_GE(names.size(), 2u) << c.key;
            EXPECT_EQ(names[1], c.second) << c.key;
        }
    }
}

TEST(KetiRules, ShapesOfTheTransmissions) {
    EXPECT_TRUE(has(namesOf("丁丑子"), "铸印"));  // 巳戌卯
    EXPECT_TRUE(has(namesOf("己未酉"), "独足"));  // 酉酉酉
    EXPECT_TRUE(has(namesOf("甲子寅"), "元胎"));  // 寅巳申
    EXPECT_TRUE(has(namesOf("甲子子"), "悖戾"));  // 戌申午
    // The 涉害 lessons are named after the 直取孟仲季 transmissions: 甲申戌 has 戌午寅 there (寅 子 戌 by
    // depth), the fire triad.
    EXPECT_TRUE(has(namesOf("甲申戌"), "炎上"));
    EXPECT_TRUE(has(namesOf("癸未酉"), "从革"));
    const auto n = namesOf("乙丑辰");
    EXPECT_FALSE(has(n, "进茹") || has(n, "退茹"));
}

// Each name of the classical vocabulary on a lesson that shows it, and on one that shows the near miss.
TEST(KetiRules, ClassicalNamesOnTheirLessons) {
    struct Case {
        const char* key;
        const char* name;
        bool holds;
    };
    const Case cases[] = {
        {"庚午寅", "四绝", true},   // 寅, where 庚's metal is cut off, over 庚 and leading
        {"甲子寅", "四绝", false},  // 寅 over 甲 is its own office, not its 绝
        {"辛未酉", "蓦越", true},   // 蒿矢 taken from the fourth lesson
        {"己卯酉", "蓦越", false},  // 弹射 from the second lesson: written 遥克
        {"辛未酉", "遥克", false},
        {"壬申戌", "连茹", true},   // 戌 酉 申 strung on from the branch over 壬 and the one over that
        {"壬申戌", "退茹", false},
        {"辛丑酉", "退茹", true},   // 子 亥 戌 does not start over the day
        {"辛卯未", "回环", true},   // the final comes back to the initial
        {"甲子申", "回环", false},  // 反吟 goes and comes back by its own name
        {"乙亥丑", "游子", true},   // three 季, 丑 carrying the decade's 丁
        {"甲寅酉", "芜淫", true},   // two lessons only; 酉 over 甲 and over 寅 overcomes both
        {"辛酉未", "轩盖", true},   // 午 卯 子, 午 over 辛
        {"甲子亥", "轩盖", false},  // 子 卯 午: the canopy first
        {"甲子亥", "高盖", true},
        {"辛亥亥", "进退", true},   // forward into the void 寅卯 of 甲寅
        {"戊子申", "三交", true},   // 子 day, 卯 over it, 卯 午 酉, 太阴 on 卯
        {"壬辰丑", "六仪", true},   // 申 leads from the fourth lesson
        {"己卯寅", "六仪", false},  // 戌 leads from over the day branch
        {"丁卯午", "三奇", true},
        {"辛丑酉", "三奇", false},  // 子 leads from over the day branch
        {"丙寅亥", "无依", true},
        {"丙寅亥", "比用", true},
        {"甲子申", "无依", false},  // 反吟 decided by depth
        {"癸未酉", "励德", true},   // the day noble 巳 over 酉
        {"丙寅亥", "励德", false},  // only the night noble 酉 stands over 卯
        {"甲申戌", "狡童", true},   // 六合 on 戌, 天后 on 寅
        {"壬寅丑", "泆女", true},   // 天后 on 辰, 六合 on 申
        {"丙辰辰", "斩关", true},   // 辰 over 丙 outside the transmissions, on a 辰 day
        {"壬寅未", "斩关", true},   // 戌 over 寅, the final
        {"甲子戌", "斩关", true},   // 戌 over 甲 leads
        {"丁卯辰", "斩关", false},  // 辰 over 丁 stays outside the transmissions 子 酉 午
        {"壬申辰", "天网", true},   // 辰 over 壬 leads and overcomes it
        {"壬寅未", "天网", false},  // 戌, not 辰, leads
        {"丁卯寅", "泆女", true},   // 天后 on the initial 戌, 六合 over a lesson only
        {"丁未戌", "帷簿", true},   // 八专 with 太阴 only
        {"丁卯辰", "闭口", true},   // 酉 (旬尾) over 子 (旬首), the middle
        {"戊辰午", "不备", false},  // 别责 is itself the class of three lessons
        {"丙子子", "无禄", true},
        {"己未寅", "无禄", false},  // 己 lodges on 未: two lessons written twice
        {"甲寅丑", "绝嗣", false},
        {"辛丑子", "出户", true},   // 卯 巳 未, out of the door
        {"乙酉寅", "回明", true},   // 未 巳 卯, back to the dawn
        {"庚午戌", "乱首", true},   // 申 (庚) over 午, overcome
        {"丙子子", "乱首", true},   // 子 over 丙 (on 巳), overcoming it, and leading
        {"乙丑丑", "赘婿", true},   // 丑 over 乙 (on 辰), overcome by it, and leading
        {"乙丑未", "赘婿", false},  // 辰 (乙) over 丑 stays outside the transmissions
    };
    for (const auto& c : cases) EXPECT_EQ(has(namesOf(c.key), c.name), c.holds) << c.key << " " << c.name << " " << joinNames(namesOf(c.key));
}

TEST(KetiRules, NamesStayWithinTheForm) {
    for (const auto& k : keysInLessonOrder()) {
        const auto names = derivedNames(factsOf(k));
        EXPECT_GE(names.size(), 1u) << k.text();
        EXPECT_LE(names.size(), 8u) << k.text();
    }
}

TEST(KetiReport, CountsNamesOfEveryValue) {
    EXPECT_EQ(splitValue("重审、炎上、斩关。"), (std::vector<std::string>{"重审", "炎上", "斩关"}));
    EXPECT_EQ(splitValue("反吟。"), (std::vector<std::string>{"反吟"}));
    const auto r = vocabularyOf({{"甲子寅", "伏吟，元胎。"}, {"甲子丑", "伏吟，元胎。"}, {"甲子子", "比用，悖戾。"}});
    EXPECT_EQ(r.distinctValues, 2);
    EXPECT_EQ(r.uses, 6);
    EXPECT_EQ(r.nameCounts.at("元胎"), 2);
    EXPECT_EQ(r.firstNames.at("伏吟"), 2);
    EXPECT_EQ(r.valuesByNameCount.at(2), 3);
    int classicalUses = 0;
    for (const auto& [name, count] : classicalNameCounts()) classicalUses += count;
    EXPECT_EQ(classicalUses, 2363);
    EXPECT_EQ(classicalNameCounts().size(), 157u);
    // 伏吟 60, 元胎 114, 比用 19 and 悖戾 3 are each classical: six uses less on these four names.
    EXPECT_EQ(r.distance, classicalUses - 6);
}

// The shipped table against the classical one: every classical name used three times or more occurs, and
// the sum of the differences name by name stays where these rules brought it.
TEST(KetiData, VocabularyCloseToTheClassicalTable) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& k : keysInLessonOrder()) rows.emplace_back(k.text(), patternValue(k));
    const auto r = vocabularyOf(rows);
    EXPECT_TRUE(r.missing.empty()) << r.missing.front();
    EXPECT_LE(r.distance, 292);
}

TEST(KetiData, KeptValuesAreOnlyThoseTheRulesDoNotGive) {
    for (const auto& [key, value] : keptValues()) {
        const auto k = liuren::LessonKey::parse(key);
        ASSERT_TRUE(k) << key;
        EXPECT_NE(joinNames(derivedNames(factsOf(*k))), value) << key << " follows from the rules: drop it";
        EXPECT_EQ(patternValue(*k), value);
    }
}

TEST(KetiData, ShippedFileIsWhatTheGeneratorWrites) {
    EXPECT_EQ(patternFile(), std::string(norvak::data::lesson_patterns_data()))
        << "run ketigen liuren/data/lesson_patterns.txt after changing a rule";
}

}  // namespace
}  // namespace norvak::ketigen
