/*
 * Checks the calendar library's branch tables, month-general rules and twelve-stage tables against
 * values spelled out in the tests. A branch is an index from 0 for 子 to 11 for 亥, and
 * earthlyBranches() turns it into text so that whole rows compare as strings. Table lookups are
 * expected to come back empty for an index or rule outside their range, whereas the term-name
 * lookups fall back to 11. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "calendar/calendar.h"

using namespace norvak::cal;

TEST(XingNian, Tables) {
    // The men's result is (2 + year - birth) mod 12 and the women's (8 - year + birth) mod 12. For
    // a man born in 亥 (11) with year 0 that is 2 - 11 = -9, which wraps to 3, 卯.
    struct Row { bool male; const char* birth; int year; const char* xing; };
    const Row rows[] = {
        {true, "子", 0, "寅"}, {true, "子", 1, "卯"}, {true, "子", 11, "丑"},
        {false, "子", 0, "申"}, {false, "子", 1, "未"}, {false, "子", 11, "酉"},
        {true, "亥", 0, "卯"}, {false, "亥", 11, "申"}, {true, "午", 6, "寅"}, {false, "卯", 0, "亥"},
    };
    for (const auto& r : rows) EXPECT_EQ(*xingNian(r.male, r.birth, r.year), r.xing) << r.birth << r.year;
    // The set drops duplicates, so a single repeated branch in a row would bring its size down to
    // 11.
    for (const auto* table : {&menXingNian(), &womenXingNian()})
        for (const auto& row : *table) EXPECT_EQ(std::set<int>(row.begin(), row.end()).size(), 12u);
    // 甲 is a stem, not a branch, and the year index must lie in 0 to 11.
    EXPECT_FALSE(xingNian(true, "甲", 0));
    EXPECT_FALSE(xingNian(true, "子", 12));
    EXPECT_FALSE(xingNian(false, "子", -1));
}

// The published tables, row by birth branch 子 … 亥, columns by year branch 子 … 亥.
TEST(XingNian, FullTables) {
    const char* men[12] = {
        "寅卯辰巳午未申酉戌亥子丑", "丑寅卯辰巳午未申酉戌亥子", "子丑寅卯辰巳午未申酉戌亥", "亥子丑寅卯辰巳午未申酉戌",
        "戌亥子丑寅卯辰巳午未申酉", "酉戌亥子丑寅卯辰巳午未申", "申酉戌亥子丑寅卯辰巳午未", "未申酉戌亥子丑寅卯辰巳午",
        "午未申酉戌亥子丑寅卯辰巳", "巳午未申酉戌亥子丑寅卯辰", "辰巳午未申酉戌亥子丑寅卯", "卯辰巳午未申酉戌亥子丑寅"};
    const char* women[12] = {
        "申未午巳辰卯寅丑子亥戌酉", "酉申未午巳辰卯寅丑子亥戌", "戌酉申未午巳辰卯寅丑子亥", "亥戌酉申未午巳辰卯寅丑子",
        "子亥戌酉申未午巳辰卯寅丑", "丑子亥戌酉申未午巳辰卯寅", "寅丑子亥戌酉申未午巳辰卯", "卯寅丑子亥戌酉申未午巳辰",
        "辰卯寅丑子亥戌酉申未午巳", "巳辰卯寅丑子亥戌酉申未午", "午巳辰卯寅丑子亥戌酉申未", "未午巳辰卯寅丑子亥戌酉申"};
    for (int b = 0; b < 12; ++b) {
        // A branch takes three bytes in UTF-8, so men[b][c] would be a lone byte; the row is
        // joined and compared whole instead.
        std::string m, w;
        for (int c = 0; c < 12; ++c) {
            m += earthlyBranches()[menXingNian()[b][c]];
            w += earthlyBranches()[womenXingNian()[b][c]];
        }
        EXPECT_EQ(m, men[b]) << b;
        EXPECT_EQ(w, women[b]) << b;
    }
}

TEST(MonthGeneral, TermRules) {
    // The position in each list is the expected index. It falls as the year advances: 惊蛰 gives 10,
    // the next 节, 清明, gives 9.
    const char* jie[12] = {"小寒", "大雪", "立冬", "寒露", "白露", "立秋", "小暑", "芒种", "立夏", "清明", "惊蛰", "立春"};
    const char* qi[12] = {"大寒", "冬至", "小雪", "霜降", "秋分", "处暑", "大暑", "夏至", "小满", "谷雨", "春分", "雨水"};
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(monthGeneralByJie(jie[k]), k);
        EXPECT_EQ(monthGeneralByQi(qi[k]), k);
    }
    // A name of the wrong kind, or an empty one, yields 11, which is also the real answer for 立春
    // and 雨水, so the result alone does not reveal a bad name.
    EXPECT_EQ(monthGeneralByJie("雨水"), 11);
    EXPECT_EQ(monthGeneralByQi("立春"), 11);
    EXPECT_EQ(monthGeneralByJie(""), 11);
    // Between 惊蛰 and 清明 by 节, and between 春分 and 谷雨 by 中气: 戌 either way.
    const DateTime t{2024, 3, 25, 12, 0, 0};
    auto info = *buildChartDateInfo(t, false);
    EXPECT_EQ(*monthGeneralForRule(0, t, info), 10);
    EXPECT_EQ(*monthGeneralForRule(1, t, info), 10);
    EXPECT_EQ(*monthGeneralForRule(2, t, info), 11);  // 03-25 lies in the 亥 span
    EXPECT_FALSE(monthGeneralForRule(3, t, info));
    EXPECT_EQ(monthGeneralRuleNames()[2], "日躔换将");
}

TEST(MonthGeneral, SunTransitSpans) {
    struct Row { DateTime t; const char* branch; };
    // Neighbouring rows straddle a change of span: 09:50:00 on 1 February is still 丑 and one
    // second later is 子. The year both opens and closes in 寅.
    const Row rows[] = {
        {{2024, 1, 1}, "寅"},  {{2024, 1, 4, 6, 27, 0}, "寅"}, {{2024, 1, 4, 6, 28, 0}, "丑"},
        {{2024, 2, 1, 9, 50, 0}, "丑"}, {{2024, 2, 1, 9, 50, 1}, "子"}, {{2024, 3, 3, 4, 50, 0}, "子"},
        {{2024, 6, 1}, "酉"}, {{2024, 12, 7, 9, 12, 0}, "卯"}, {{2024, 12, 7, 9, 13, 0}, "寅"},
        {{2024, 12, 7, 9, 14, 0}, "寅"}, {{2024, 12, 31, 23, 59, 0}, "寅"},
    };
    for (const auto& r : rows) EXPECT_EQ(std::string(monthGeneralByDate(r.t)), r.branch) << termTimeText(r.t);
    EXPECT_EQ(monthGeneralBySunTransit({2024, 6, 1}), 9);
}

TEST(TwelveStages, Tables) {
    // Joins the branches in stage order, so the first character is where 长生 falls. It dereferences
    // the result unchecked, so pass only valid keys and rules.
    auto names = [](int key, int rule) {
        std::string s;
        const auto branches = twelveStageBranches(key, rule);
        for (int b : *branches) s += earthlyBranches()[b];
        return s;
    };
    // The fire-earth table in full, keys 甲 … 癸 木 火 土 金 水.
    const char* fireEarth[15] = {
        "亥子丑寅卯辰巳午未申酉戌", "午巳辰卯寅丑子亥戌酉申未", "寅卯辰巳午未申酉戌亥子丑", "酉申未午巳辰卯寅丑子亥戌",
        "寅卯辰巳午未申酉戌亥子丑", "酉申未午巳辰卯寅丑子亥戌", "巳午未申酉戌亥子丑寅卯辰", "子亥戌酉申未午巳辰卯寅丑",
        "申酉戌亥子丑寅卯辰巳午未", "卯寅丑子亥戌酉申未午巳辰", "亥子丑寅卯辰巳午未申酉戌", "寅卯辰巳午未申酉戌亥子丑",
        "寅卯辰巳午未申酉戌亥子丑", "巳午未申酉戌亥子丑寅卯辰", "申酉戌亥子丑寅卯辰巳午未"};
    // Stems with an even key run forward through the branches and those with an odd key backward,
    // while the five elements, keys 10 to 14, all run forward.
    for (int k = 0; k < 15; ++k) EXPECT_EQ(names(k, 0), fireEarth[k]) << twelveStageKeys()[k];
    EXPECT_EQ(names(4, 0), "寅卯辰巳午未申酉戌亥子丑");  // 戊, fire-earth
    EXPECT_EQ(names(4, 1), "申酉戌亥子丑寅卯辰巳午未");  // 戊, water-earth
    EXPECT_EQ(names(1, 0), "午巳辰卯寅丑子亥戌酉申未");  // 乙 under both rules
    EXPECT_EQ(names(1, 1), "午巳辰卯寅丑子亥戌酉申未");
    EXPECT_EQ(names(0, 0), "亥子丑寅卯辰巳午未申酉戌");
    EXPECT_EQ(names(5, 1), "卯寅丑子亥戌酉申未午巳辰");  // 己 with 癸
    EXPECT_EQ(names(12, 1), "申酉戌亥子丑寅卯辰巳午未");
    EXPECT_EQ(names(13, 0), "巳午未申酉戌亥子丑寅卯辰");
    // Only 戊, 己 and 土 depend on the earth rule.
    for (int k = 0; k < 15; ++k) {
        const bool earth = k == 4 || k == 5 || k == 12;
        // Tests both directions at once: the three earth keys must differ between the rules, and
        // the other twelve must not.
        EXPECT_EQ(names(k, 0) == names(k, 1), !earth) << twelveStageKeys()[k];
    }
    EXPECT_EQ(*twelveStageIndex(0, 11), 0);   // 甲 长生 at 亥
    EXPECT_EQ(*twelveStageIndex(0, 3), 4);    // 甲 帝旺 at 卯
    // 癸 starts at 卯 (3) and runs backward, so 未 (7) is reached after (3 - 7) mod 12 = 8 steps.
    EXPECT_EQ(*twelveStageIndex(9, 7, 0), 8); // 癸 墓 at 未
    EXPECT_FALSE(twelveStageBranches(15, 0));
    EXPECT_FALSE(twelveStageBranches(0, 2));
    EXPECT_FALSE(twelveStageIndex(0, 12));
    EXPECT_EQ(twelveStageNames()[8], "墓");
}
