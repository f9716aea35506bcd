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
        {"丙寅寅", "遥克", "蒿矢"},
        {"己卯酉", "遥克", "弹射"},
        {"戊辰午", "别责", ""},
        {"戊寅酉", "昴星", "虎视"},
        {"乙未寅", "昴星", "掩目"},
        {"甲子寅", "伏吟", "自任"},
        {"壬午亥", "伏吟", "杜传"},  // 亥 punishes itself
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

TEST(KetiRules, NamesStayWithinTheForm) {
    for (const auto& k : keysInLessonOrder()) {
        const auto names = derivedNames(factsOf(k));
        EXPECT_GE(names.size(), 1u) << k.text();
        EXPECT_LE(names.size(), 8u) << k.text();
    }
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
