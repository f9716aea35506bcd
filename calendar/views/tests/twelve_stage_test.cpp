/*
 * Drives the twelve-stage table page by key and rule presses and compares the twelve result texts
 * it shows. A key index picks a stem or an element, and rule 0 or 1 picks the branch from which
 * earth's stages start. The chosen rule passes from one page to the next through the "isWaterSoil"
 * preference of the shared test environment, while the key is taken anew from the day stem given
 * at construction.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "TestEnv.h"
#include "calendarviews/TwelveStageTablePage.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::calview;

namespace {

// The reference to an array of exactly 12 makes a table of another length fail to compile.
QStringList texts(const char* const (&t)[12]) {
    QStringList out;
    for (const char* s : t) out << QString::fromUtf8(s);
    return out;
}

}  // namespace

TEST(TwelveStageTable, OpensOnTheDayStemAndTheStoredRule) {
    test::ViewEnv env;
    {
        // The inner scope destroys this page before the second one opens, so the rule can reach
        // that one only through the preferences.
        TwelveStageTablePage page(env.app(), "戊");
        EXPECT_EQ(page.selectedKey(), 4);
        EXPECT_TRUE(page.isKeyHighlighted(4));
        EXPECT_TRUE(page.isRuleHighlighted(0));
        EXPECT_FALSE(page.isRuleHighlighted(1));
        const char* const fire[12] = {"长-寅", "沐-卯", "冠-辰", "临-巳", "帝-午", "衰-未",
                                      "病-申", "死-酉", "墓-戌", "绝-亥", "胎-子", "养-丑"};
        EXPECT_EQ(page.resultTexts(), texts(fire));

        page.show();
        QTest::mouseClick(page.ruleButton(1), Qt::LeftButton);
        // Rule 1 moves 长 six branches on, from 寅 to 申, and the count still runs forward: 申, 酉, 戌.
        const char* const water[12] = {"长-申", "沐-酉", "冠-戌", "临-亥", "帝-子", "衰-丑",
                                       "病-寅", "死-卯", "墓-辰", "绝-巳", "胎-午", "养-未"};
        EXPECT_EQ(page.resultTexts(), texts(water));
        EXPECT_TRUE(page.isRuleHighlighted(1));
        EXPECT_EQ(env.app().preferences().prefsGetInt("isWaterSoil"), 1);
    }
    // The next opening remembers the rule, but starts again from the chart's day stem.
    TwelveStageTablePage again(env.app(), "丙");
    EXPECT_EQ(again.earthRule(), 1);
    EXPECT_EQ(again.selectedKey(), 2);
}

TEST(TwelveStageTable, YinStemsCountBackwardUnderBothRules) {
    test::ViewEnv env;
    TwelveStageTablePage page(env.app(), "甲");
    page.pressKey(1);  // 乙
    // 长 falls on 午 and the next stage on 巳, the branch before it; a forward count would give 未.
    const char* const yi[12] = {"长-午", "沐-巳", "冠-辰", "临-卯", "帝-寅", "衰-丑",
                                "病-子", "死-亥", "墓-戌", "绝-酉", "胎-申", "养-未"};
    EXPECT_EQ(page.resultTexts(), texts(yi));
    page.pressRule(1);
    EXPECT_EQ(page.resultTexts(), texts(yi));
}

TEST(TwelveStageTable, TheRuleOnlyMovesEarthButIsAlwaysStored) {
    test::ViewEnv env;
    TwelveStageTablePage page(env.app(), "甲");
    for (int key : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 13, 14}) {
        page.pressKey(key);
        // The previous round left rule 1 chosen, so without this press both readings would be
        // taken under rule 1 and prove nothing.
        page.pressRule(0);
        const QStringList fire = page.resultTexts();
        page.pressRule(1);
        EXPECT_EQ(page.resultTexts(), fire) << key;
        EXPECT_EQ(env.app().preferences().prefsGetInt("isWaterSoil"), 1);
    }
    // The earth keys: stems 戊 (4) and 己 (5), and element key 12, which stays selected for the
    // checks after the loop.
    for (int key : {4, 5, 12}) {
        page.pressKey(key);
        page.pressRule(0);
        const QStringList fire = page.resultTexts();
        page.pressRule(1);
        EXPECT_NE(page.resultTexts(), fire) << key;
    }
    // Pressing the rule already chosen still writes it.
    page.pressRule(1);
    EXPECT_EQ(env.app().preferences().prefsGetInt("isWaterSoil"), 1);
    EXPECT_TRUE(page.isKeyHighlighted(12));
    EXPECT_FALSE(page.isKeyHighlighted(4));  // elements are never preselected with their stems
}

TEST(TwelveStageTable, StagesOneFiveAndNineAreAlwaysRed) {
    test::ViewEnv env;
    TwelveStageTablePage page(env.app(), "癸");
    for (int key = 0; key < 15; ++key) {
        page.pressKey(key);
        for (int stage = 0; stage < 12; ++stage) {
            const bool red = stage == 0 || stage == 4 || stage == 8;
            // Comparing the match with `red` also fails when a stage that should not be red is.
            EXPECT_EQ(page.resultLabel(stage)->property("branchColour").toString() == "#f44336", red)
                << key << " " << stage;
        }
    }
}

TEST(TwelveStageTable, AnUnreadableStoredRuleOrStemFallsBack) {
    test::ViewEnv env;
    // Stored before the page is built, since the page takes its rule when it opens; 7 is neither
    // rule.
    env.app().preferences().prefsSetInt("isWaterSoil", 7);
    TwelveStageTablePage page(env.app(), "某");
    EXPECT_EQ(page.earthRule(), 0);
    EXPECT_EQ(page.selectedKey(), 0);
}
