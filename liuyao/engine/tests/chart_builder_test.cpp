#include <gtest/gtest.h>

#include <sstream>

#include "liuyao/chart_builder.h"

using namespace norvak::liuyao;

namespace {

LineTexts six(const std::string& s) {
    std::istringstream in(s);
    LineTexts t;
    for (auto& x : t) {
        in >> x;
        if (x == "·") x = "\u3000";
        if (x == "_") x = " ";
    }
    return t;
}

const std::vector<int> kQian{1, 1, 1, 1, 1, 1};
const std::vector<int> kStill{0, 0, 0, 0, 0, 0};
constexpr int kJia = 0;

LiuYaoChart build(const std::vector<int>& lines, const std::vector<int>& flags, int dayStem = kJia) {
    auto r = buildLiuYaoChartForDayStem(lines, flags, dayStem);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : LiuYaoChart{};
}

}  // namespace

TEST(ChartBuilder, TopLineOfQianMoving) {
    LiuYaoChart c = build(kQian, {1, 0, 0, 0, 0, 0});
    EXPECT_TRUE(c.isBianGua);
    const HexagramRow& m = c.zhuGuaArrText;
    EXPECT_EQ(*m.bianGuaArrTag, six("○ _ _ _ _ _"));
    EXPECT_EQ(*m.liuShen, six("玄武 白虎 腾蛇 勾陈 朱雀 青龙"));
    EXPECT_EQ(*m.liuShenSimple, six("玄 虎 蛇 勾 雀 龙"));
    const HexagramRow& b = c.bianYaoArrText;
    EXPECT_EQ(b.guaMing, "泽天夬");
    // Judged by 乾's metal, not by 泽天夬's own palace 坤.
    EXPECT_EQ(*b.guaLiuQinSimple, six("父 兄 孙 父 财 孙"));
    EXPECT_EQ(b.guaLiuQin, six("父母 兄弟 子孙 父母 妻财 子孙"));
    EXPECT_EQ(b.gongWei, "坤");
}

TEST(ChartBuilder, MainRowOfQianWithoutMovingLine) {
    LiuYaoChart c = build(kQian, kStill);
    EXPECT_FALSE(c.isBianGua);
    const HexagramRow& m = c.zhuGuaArrText;
    EXPECT_EQ(m.guaMing, "乾为天");
    EXPECT_EQ(c.bianYaoArrText.guaMing, "乾为天");
    EXPECT_EQ(*m.bianGuaArrTag, six("_ _ _ _ _ _"));
    EXPECT_EQ(*m.guaLiuQinSimple, six("父 兄 官 父 财 孙"));
    EXPECT_EQ(m.guaLiuQin, six("父母 兄弟 官鬼 父母 妻财 子孙"));
    EXPECT_EQ(c.bianYaoArrText.guaLiuQin, m.guaLiuQin);
    EXPECT_EQ(*m.fuLiuQinSimple, six("兄 孙 父 财 官 父"));
    EXPECT_EQ(m.fuLiuQin, six("兄弟 子孙 父母 妻财 官鬼 父母"));
    EXPECT_EQ(*m.diZhiWuXing, six("土 金 火 土 木 水"));
    EXPECT_EQ(*m.fuDiZhiWuXing, six("· · · · · ·"));
    // Keys: the table's 18, then the builder's in the order it writes them.
    const std::vector<std::string_view> mainKeys{
        "guaMing", "guaXinXi", "gongWei", "leiShu", "jieShiGua", "shiYouFuShen", "fuColors", "fuLiuQin",
        "fuTianGan", "fuQianGan", "fuDiZhi", "guaLiuQin", "guaTianGan", "shiQianGan", "guaDiZhi", "xingXiuj",
        "xingXiul", "shiYingYao", "bianGuaArrTag", "liuShenSimple", "guaLiuQinSimple", "fuLiuQinSimple",
        "liuShen", "diZhiWuXing", "fuDiZhiWuXing"};
    EXPECT_EQ(m.keys(), mainKeys);
    EXPECT_EQ(c.bianYaoArrText.keys().size(), 21u);  // no marks, spirits or fuLiuQinSimple
    EXPECT_FALSE(c.bianYaoArrText.liuShen);
    EXPECT_FALSE(c.bianYaoArrText.bianGuaArrTag);
    EXPECT_FALSE(c.bianYaoArrText.fuLiuQinSimple);
}

TEST(ChartBuilder, HiddenElementOnlyOnMarkedLines) {
    LiuYaoChart c = build({1, 1, 1, 1, 1, 0}, kStill);
    EXPECT_EQ(c.zhuGuaArrText.guaMing, "天风姤");
    EXPECT_EQ(*c.zhuGuaArrText.fuDiZhiWuXing, six("· · · · 木 ·"));
}

TEST(ChartBuilder, MovingMarksAndChangedLines) {
    const struct { std::vector<int> lines, flags; const char* marks; const char* changed; bool isBian; } cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, "_ _ _ _ _ ×", "地雷复", true},
        {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1}, "_ _ _ _ _ ○", "天风姤", true},
        {{0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, "× _ _ _ _ ○", "风地观", true},
        // A flag of 2 moves nothing, yet the flags do not read six zeros.
        {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 2}, "_ _ _ _ _ _", "乾为天", true},
        // A seventh flag only counts for isBianGua.
        {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 1}, "_ _ _ _ _ _", "乾为天", true},
    };
    for (const auto& k : cases) {
        LiuYaoChart c = build(k.lines, k.flags);
        EXPECT_EQ(*c.zhuGuaArrText.bianGuaArrTag, six(k.marks)) << k.changed;
        EXPECT_EQ(c.bianYaoArrText.guaMing, k.changed);
        EXPECT_EQ(c.isBianGua, k.isBian) << k.changed;
    }
}

TEST(ChartBuilder, ChangedRowHiddenColumnsAreBlank) {
    // 乾为天 → 天山遁 (lines 1 and 2 moving), whose table row marks lines 1 and 2.
    LiuYaoChart c = build(kQian, {0, 0, 0, 0, 1, 1});
    const HexagramRow& b = c.bianYaoArrText;
    ASSERT_EQ(b.guaMing, "天山遁");
    for (auto* field : {&b.fuTianGan, &b.fuDiZhi, &b.fuLiuQin}) EXPECT_EQ(*field, six("· · · · · ·"));
    EXPECT_EQ(*b.fuDiZhiWuXing, six("· · · · · ·"));
    EXPECT_EQ(b.fuColors, (LineInts{0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(b.fuQianGan, six("· · · · 壬 壬"));
    EXPECT_EQ(*b.diZhiWuXing, six("土 金 火 金 火 土"));
}

TEST(ChartBuilder, SixSpiritsByDayStem) {
    const char* rows[10] = {
        "玄武 白虎 腾蛇 勾陈 朱雀 青龙", "玄武 白虎 腾蛇 勾陈 朱雀 青龙", "青龙 玄武 白虎 腾蛇 勾陈 朱雀",
        "青龙 玄武 白虎 腾蛇 勾陈 朱雀", "朱雀 青龙 玄武 白虎 腾蛇 勾陈", "勾陈 朱雀 青龙 玄武 白虎 腾蛇",
        "腾蛇 勾陈 朱雀 青龙 玄武 白虎", "腾蛇 勾陈 朱雀 青龙 玄武 白虎", "白虎 腾蛇 勾陈 朱雀 青龙 玄武",
        "白虎 腾蛇 勾陈 朱雀 青龙 玄武"};
    for (int s = 0; s < 10; ++s) {
        EXPECT_EQ(sixSpirits(s), six(rows[s])) << s;
        EXPECT_EQ(*build(kQian, kStill, s).zhuGuaArrText.liuShen, six(rows[s]));
    }
    EXPECT_EQ(sixSpiritsSimple(4), six("雀 龙 玄 虎 蛇 勾"));
    EXPECT_FALSE(sixSpirits(10));
    LiuYaoChart noStem = build(kQian, kStill, 10);
    EXPECT_FALSE(noStem.zhuGuaArrText.liuShen);
}

TEST(ChartBuilder, KinAndElementHelpers) {
    EXPECT_EQ(palaceElement("离"), "火");
    EXPECT_FALSE(palaceElement("x"));
    // One branch of each element against each palace element: rows of the kin table.
    const LineTexts branches = six("申 子 寅 午 辰 酉");
    const struct { const char* palace; const char* kin; } rows[] = {
        {"乾", "兄 孙 财 官 父 兄"}, {"坎", "父 兄 孙 财 官 父"}, {"震", "官 父 兄 孙 财 官"},
        {"离", "财 官 父 兄 孙 财"}, {"坤", "孙 财 官 父 兄 孙"},
    };
    for (const auto& r : rows) EXPECT_EQ(kinByPalaceElement(r.palace, branches), six(r.kin)) << r.palace;
    EXPECT_FALSE(kinByPalaceElement("x", branches));
    EXPECT_FALSE(kinByPalaceElement("乾", six("申 子 寅 午 辰 甲")));
    EXPECT_EQ(expandKinNames(six("父 兄 孙 财 官 ·")), six("父母 兄弟 子孙 妻财 官鬼 ·"));
    EXPECT_EQ(hiddenBranchElements({1, 0, 0, 0, 0, 1}, branches), six("金 · · · · 金"));
}

TEST(ChartBuilder, RefusesBrokenInput) {
    EXPECT_FALSE(buildLiuYaoChartForDayStem(std::vector<int>{1, 1, 1, 1, 1, 2}, kStill, kJia));
    EXPECT_FALSE(buildLiuYaoChartForDayStem(std::vector<int>{}, kStill, kJia));
    auto shortFlags = buildLiuYaoChartForDayStem(kQian, std::vector<int>{0, 0, 0, 0, 0}, kJia);
    EXPECT_FALSE(shortFlags);
    EXPECT_FALSE(shortFlags.error().empty());
}

TEST(ChartBuilder, ResultsAreIndependent) {
    LiuYaoChart a = build(kQian, {1, 0, 0, 0, 0, 0});
    LiuYaoChart b = build(kQian, {1, 0, 0, 0, 0, 0});
    EXPECT_EQ(a.zhuGuaArrText, b.zhuGuaArrText);
    a.zhuGuaArrText.guaLiuQin[0] = "x";
    EXPECT_EQ(b.zhuGuaArrText.guaLiuQin[0], "父母");
    EXPECT_EQ(build(kQian, {1, 0, 0, 0, 0, 0}).zhuGuaArrText.guaLiuQin[0], "父母");
}
