#include <gtest/gtest.h>

#include <map>

#include "liuren/lesson.h"
#include "liuren/transmissions.h"

using namespace norvak::liuren;

namespace {

std::string cell(const std::string& key, int method) {
    auto k = LessonKey::parse(key);
    EXPECT_TRUE(k) << key;
    auto text = threeTransmissionLookup(key.substr(0, 6), k->upper, method);
    EXPECT_TRUE(text) << key;
    return text.value_or("");
}

TransmissionDerivation derive(const std::string& key, int method) {
    auto k = LessonKey::parse(key).value();
    return deriveThreeTransmissions({k.stem, k.branch}, k.upper, method);
}

}  // namespace

TEST(ThreeTransmissions, JiaZiRowInBothTables) {
    const char* row[12] = {"戌申午", "子亥戌", "寅巳申", "辰巳午", "辰午申", "申亥寅",
                           "辰申子", "子巳戌", "寅申寅", "寅酉辰", "戌午寅", "午卯子"};
    for (int method : {1, 2})
        for (int u = 0; u < 12; ++u) EXPECT_EQ(threeTransmissionLookup("甲子", u, method), row[u]) << u;
}

TEST(ThreeTransmissions, OneLessonPerStep) {
    struct Case {
        const char* key;
        TransmissionRule rule;
        const char* cell;
    };
    using TR = TransmissionRule;
    const Case cases[] = {
        {"甲子寅", TR::FuYin, "寅巳申"},   {"壬午亥", TR::FuYin, "亥午子"},   {"乙丑辰", TR::FuYin, "辰丑戌"},
        {"癸酉丑", TR::FuYin, "丑戌未"},   {"丁酉未", TR::FuYin, "酉未丑"},   {"丁卯未", TR::FuYin, "卯子午"},
        {"丁丑子", TR::ZeiKe, "巳戌卯"},   {"丁丑卯", TR::ZeiKe, "巳丑酉"},   {"己巳子", TR::ZeiKe, "巳戌卯"},
        {"乙丑戌", TR::ZeiKe, "戌辰戌"},   {"戊辰子", TR::ZeiKe, "子未寅"},   {"丁丑丑", TR::FanYin, "亥未丑"},
        {"辛未辰", TR::FanYin, "巳丑辰"},  {"甲寅午", TR::BaZhuan, "申午午"}, {"己未酉", TR::BaZhuan, "酉酉酉"},
        {"庚申亥", TR::BaZhuan, "丑亥亥"}, {"丙寅寅", TR::YaoKe, "亥申巳"},   {"己卯酉", TR::YaoKe, "亥丑卯"},
        {"庚午未", TR::YaoKe, "午巳辰"},   {"戊辰午", TR::BieZe, "寅午午"},   {"辛未丑", TR::BieZe, "亥丑丑"},
        {"戊寅酉", TR::MaoXing, "丑午酉"}, {"乙未寅", TR::MaoXing, "亥寅巳"},
    };
    for (const auto& c : cases) {
        for (int method : {1, 2}) {
            EXPECT_EQ(cell(c.key, method), c.cell) << c.key << " method " << method;
            EXPECT_EQ(derive(c.key, method).rule, c.rule) << c.key;
        }
    }
    // The sub-cases named for step 2 and step 5.
    EXPECT_EQ(derive("丁丑子", 1).zeiKe, ZeiKeChoice::OneZei);
    EXPECT_EQ(derive("丁丑卯", 1).zeiKe, ZeiKeChoice::OneKe);
    EXPECT_EQ(derive("己巳子", 1).zeiKe, ZeiKeChoice::BiYong);
    EXPECT_EQ(derive("戊辰子", 1).sheHai, SheHaiChoice::ByFirstLesson);
    EXPECT_EQ(derive("戊辰子", 2).sheHai, SheHaiChoice::ByFirstLesson);
    EXPECT_EQ(derive("丙寅寅", 1).yaoKe, YaoKeChoice::HaoShi);
    EXPECT_EQ(derive("己卯酉", 1).yaoKe, YaoKeChoice::DanShe);
    EXPECT_TRUE(derive("庚午未", 1).yaoKeByYinYang);
}

TEST(ThreeTransmissions, TheTwentyThreeLessonsWhereTheMethodsDiffer) {
    const std::map<std::string, std::pair<std::string, std::string>> expected{
        {"甲辰子", {"寅子戌", "戌申午"}}, {"甲午子", {"寅子戌", "戌申午"}}, {"甲辰未", {"子巳戌", "寅未子"}},
        {"甲申戌", {"子申辰", "戌午寅"}}, {"甲辰戌", {"子申辰", "戌午寅"}}, {"乙卯寅", {"亥酉未", "丑亥酉"}},
        {"乙卯申", {"亥卯未", "未亥卯"}}, {"丁卯巳", {"亥酉未", "丑亥酉"}}, {"丁卯亥", {"亥卯未", "未亥卯"}},
        {"己卯巳", {"亥酉未", "丑亥酉"}}, {"己卯亥", {"亥卯未", "未亥卯"}}, {"己丑卯", {"卯亥未", "巳丑酉"}},
        {"己酉卯", {"卯亥未", "巳丑酉"}}, {"己亥亥", {"亥卯未", "未亥卯"}}, {"庚午辰", {"子申辰", "戌午寅"}},
        {"庚寅辰", {"子申辰", "戌午寅"}}, {"庚午午", {"寅子戌", "午辰寅"}}, {"庚辰午", {"寅子戌", "午辰寅"}},
        {"辛卯寅", {"亥卯未", "未亥卯"}}, {"辛卯申", {"亥酉未", "丑亥酉"}}, {"癸未酉", {"卯亥未", "巳丑酉"}},
        {"癸卯亥", {"亥酉未", "丑亥酉"}}, {"癸酉申", {"亥午丑", "卯戌巳"}},
    };
    std::map<std::string, std::pair<std::string, std::string>> differing;
    for (int i = 0; i < 720; ++i) {
        const std::string key = LessonKey::fromIndex(i).text();
        auto a = cell(key, 1), b = cell(key, 2);
        if (a != b) differing[key] = {a, b};
    }
    EXPECT_EQ(differing, expected);
    // The worked parting: 丁卯巳.
    EXPECT_EQ(derive("丁卯巳", 1).sheHai, SheHaiChoice::ByCount);
    EXPECT_EQ(derive("丁卯巳", 2).sheHai, SheHaiChoice::ByZhongSeat);
}

TEST(ThreeTransmissions, HowManyLessonsEachStepDecides) {
    std::map<TransmissionRule, int> byRule;
    std::map<ZeiKeChoice, int> zeiKe;
    std::map<SheHaiChoice, int> depth, seat;
    int haoShi = 0, haoShiYinYang = 0, danShe = 0, danSheYinYang = 0;
    std::vector<std::string> lastRule;
    for (int i = 0; i < 720; ++i) {
        const auto k = LessonKey::fromIndex(i);
        const auto d1 = deriveThreeTransmissions({k.stem, k.branch}, k.upper, 1);
        const auto d2 = deriveThreeTransmissions({k.stem, k.branch}, k.upper, 2);
        ASSERT_EQ(d1.rule, d2.rule);
        ++byRule[d1.rule];
        if (d1.rule == TransmissionRule::ZeiKe) ++zeiKe[d1.zeiKe];
        if (d1.zeiKe == ZeiKeChoice::SheHai) {
            ++depth[d1.sheHai];
            ++seat[d2.sheHai];
            if (d1.sheHai == SheHaiChoice::ByFirstLesson) lastRule.push_back(k.text());
            if ((d1.sheHai == SheHaiChoice::ByFirstLesson) != (d2.sheHai == SheHaiChoice::ByFirstLesson))
                ADD_FAILURE() << k.text();
        }
        if (d1.yaoKe == YaoKeChoice::HaoShi) ++haoShi, haoShiYinYang += d1.yaoKeByYinYang;
        if (d1.yaoKe == YaoKeChoice::DanShe) ++danShe, danSheYinYang += d1.yaoKeByYinYang;
    }
    using TR = TransmissionRule;
    EXPECT_EQ(byRule[TR::FuYin], 60);
    EXPECT_EQ(byRule[TR::ZeiKe], 548);
    EXPECT_EQ(byRule[TR::FanYin], 6);
    EXPECT_EQ(byRule[TR::BaZhuan], 16);
    EXPECT_EQ(byRule[TR::YaoKe], 65);
    EXPECT_EQ(byRule[TR::BieZe], 9);
    EXPECT_EQ(byRule[TR::MaoXing], 16);
    EXPECT_EQ(zeiKe[ZeiKeChoice::OneZei], 248);
    EXPECT_EQ(zeiKe[ZeiKeChoice::OneKe], 121);
    EXPECT_EQ(zeiKe[ZeiKeChoice::BiYong], 97);
    EXPECT_EQ(zeiKe[ZeiKeChoice::SheHai], 82);
    EXPECT_EQ(depth[SheHaiChoice::ByCount], 68);
    EXPECT_EQ(depth[SheHaiChoice::ByMengSeat], 9);
    EXPECT_EQ(depth[SheHaiChoice::ByZhongSeat], 2);
    EXPECT_EQ(depth[SheHaiChoice::ByFirstLesson], 3);
    EXPECT_EQ(seat[SheHaiChoice::ByMengSeat], 54);
    EXPECT_EQ(seat[SheHaiChoice::ByZhongSeat], 25);
    EXPECT_EQ(seat[SheHaiChoice::ByFirstLesson], 3);
    EXPECT_EQ(lastRule, (std::vector<std::string>{"戊辰子", "戊辰亥", "戊戌亥"}));
    EXPECT_EQ(haoShi, 40);
    EXPECT_EQ(haoShiYinYang, 8);
    EXPECT_EQ(danShe, 25);
    EXPECT_EQ(danSheYinYang, 3);
}

TEST(ThreeTransmissions, LookupFailures) {
    EXPECT_EQ(threeTransmissionLookup("甲子", 2, 0), "");
    EXPECT_EQ(threeTransmissionLookup("甲子", 2, 3), "");
    EXPECT_EQ(threeTransmissionLookup("甲丑", 2, 0), "");
    EXPECT_EQ(threeTransmissionLookup("", 99, 3), "");
    EXPECT_FALSE(threeTransmissionLookup("甲丑", 2, 1));
    EXPECT_FALSE(threeTransmissionLookup("甲", 2, 2));
    EXPECT_FALSE(threeTransmissionLookup("甲子", 12, 1));
    EXPECT_FALSE(threeTransmissionLookup("甲子", -1, 2));
    EXPECT_EQ(threeTransmissions({0, 0}, 2, 3), nullptr);
    ASSERT_NE(threeTransmissions({0, 0}, 2, 1), nullptr);
}
