#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "liuyao/hexagram_table.h"

using namespace norvak::liuyao;

namespace {

// Splits "a b c d e f" into six texts, with "·" standing for the blank.
LineTexts six(const std::string& s) {
    std::istringstream in(s);
    LineTexts t;
    for (auto& x : t) {
        in >> x;
        if (x == "·") x = "\u3000";
    }
    return t;
}

// Splits "壬戌 壬申 …" into six stems and six branches.
std::pair<LineTexts, LineTexts> pillars(const std::string& s) {
    std::istringstream in(s);
    LineTexts stems, branches;
    for (int i = 0; i < 6; ++i) {
        std::string p;
        in >> p;
        stems[i] = p.substr(0, 3);
        branches[i] = p.substr(3, 3);
    }
    return {stems, branches};
}

std::vector<int> linesOf(const std::string& key) {
    std::vector<int> v;
    for (char c : key)
        if (c != ',') v.push_back(c - '0');
    return v;
}

struct ListedRow {
    int n;
    const char* code;
    const char* name;
    const char* palace;
    const char* generation;
    int self, response;
    const char* cls;
};

// The row list of the 64 hexagrams, palace by palace.
const ListedRow kRows[64] = {
    {0, "1,1,1,1,1,1", "乾为天", "乾", "本宫", 6, 3, "六冲"},
    {1, "1,1,1,1,1,0", "天风姤", "乾", "一世", 1, 4, ""},
    {2, "1,1,1,1,0,0", "天山遁", "乾", "二世", 2, 5, ""},
    {3, "1,1,1,0,0,0", "天地否", "乾", "三世", 3, 6, "六合"},
    {4, "1,1,0,0,0,0", "风地观", "乾", "四世", 4, 1, ""},
    {5, "1,0,0,0,0,0", "山地剥", "乾", "五世", 5, 2, ""},
    {6, "1,0,1,0,0,0", "火地晋", "乾", "游魂", 4, 1, ""},
    {7, "1,0,1,1,1,1", "火天大有", "乾", "归魂", 3, 6, ""},
    {8, "0,0,1,0,0,1", "震为雷", "震", "本宫", 6, 3, "六冲"},
    {9, "0,0,1,0,0,0", "雷地豫", "震", "一世", 1, 4, "六合"},
    {10, "0,0,1,0,1,0", "雷水解", "震", "二世", 2, 5, ""},
    {11, "0,0,1,1,1,0", "雷风恒", "震", "三世", 3, 6, ""},
    {12, "0,0,0,1,1,0", "地风升", "震", "四世", 4, 1, ""},
    {13, "0,1,0,1,1,0", "水风井", "震", "五世", 5, 2, ""},
    {14, "0,1,1,1,1,0", "泽风大过", "震", "游魂", 4, 1, ""},
    {15, "0,1,1,0,0,1", "泽雷随", "震", "归魂", 3, 6, ""},
    {16, "0,1,0,0,1,0", "坎为水", "坎", "本宫", 6, 3, "六冲"},
    {17, "0,1,0,0,1,1", "水泽节", "坎", "一世", 1, 4, "六合"},
    {18, "0,1,0,0,0,1", "水雷屯", "坎", "二世", 2, 5, ""},
    {19, "0,1,0,1,0,1", "水火既济", "坎", "三世", 3, 6, ""},
    {20, "0,1,1,1,0,1", "泽火革", "坎", "四世", 4, 1, ""},
    {21, "0,0,1,1,0,1", "雷火丰", "坎", "五世", 5, 2, ""},
    {22, "0,0,0,1,0,1", "地火明夷", "坎", "游魂", 4, 1, ""},
    {23, "0,0,0,0,1,0", "地水师", "坎", "归魂", 3, 6, ""},
    {24, "1,0,0,1,0,0", "艮为山", "艮", "本宫", 6, 3, "六冲"},
    {25, "1,0,0,1,0,1", "山火贲", "艮", "一世", 1, 4, "六合"},
    {26, "1,0,0,1,1,1", "山天大畜", "艮", "二世", 2, 5, ""},
    {27, "1,0,0,0,1,1", "山泽损", "艮", "三世", 3, 6, ""},
    {28, "1,0,1,0,1,1", "火泽睽", "艮", "四世", 4, 1, ""},
    {29, "1,1,1,0,1,1", "天泽履", "艮", "五世", 5, 2, ""},
    {30, "1,1,0,0,1,1", "风泽中孚", "艮", "游魂", 4, 1, ""},
    {31, "1,1,0,1,0,0", "风山渐", "艮", "归魂", 3, 6, ""},
    {32, "0,0,0,0,0,0", "坤为地", "坤", "本宫", 6, 3, "六冲"},
    {33, "0,0,0,0,0,1", "地雷复", "坤", "一世", 1, 4, "六合"},
    {34, "0,0,0,0,1,1", "地泽临", "坤", "二世", 2, 5, ""},
    {35, "0,0,0,1,1,1", "地天泰", "坤", "三世", 3, 6, "六合"},
    {36, "0,0,1,1,1,1", "雷天大壮", "坤", "四世", 4, 1, "六冲"},
    {37, "0,1,1,1,1,1", "泽天夬", "坤", "五世", 5, 2, ""},
    {38, "0,1,0,1,1,1", "水天需", "坤", "游魂", 4, 1, ""},
    {39, "0,1,0,0,0,0", "水地比", "坤", "归魂", 3, 6, ""},
    {40, "1,1,0,1,1,0", "巽为风", "巽", "本宫", 6, 3, "六冲"},
    {41, "1,1,0,1,1,1", "风天小畜", "巽", "一世", 1, 4, ""},
    {42, "1,1,0,1,0,1", "风火家人", "巽", "二世", 2, 5, ""},
    {43, "1,1,0,0,0,1", "风雷益", "巽", "三世", 3, 6, ""},
    {44, "1,1,1,0,0,1", "天雷无妄", "巽", "四世", 4, 1, "六冲"},
    {45, "1,0,1,0,0,1", "火雷噬嗑", "巽", "五世", 5, 2, ""},
    {46, "1,0,0,0,0,1", "山雷颐", "巽", "游魂", 4, 1, ""},
    {47, "1,0,0,1,1,0", "山风蛊", "巽", "归魂", 3, 6, ""},
    {48, "1,0,1,1,0,1", "离为火", "离", "本宫", 6, 3, "六冲"},
    {49, "1,0,1,1,0,0", "火山旅", "离", "一世", 1, 4, "六合"},
    {50, "1,0,1,1,1,0", "火风鼎", "离", "二世", 2, 5, ""},
    {51, "1,0,1,0,1,0", "火水未济", "离", "三世", 3, 6, ""},
    {52, "1,0,0,0,1,0", "山水蒙", "离", "四世", 4, 1, ""},
    {53, "1,1,0,0,1,0", "风水涣", "离", "五世", 5, 2, ""},
    {54, "1,1,1,0,1,0", "天水讼", "离", "游魂", 4, 1, ""},
    {55, "1,1,1,1,0,1", "天火同人", "离", "归魂", 3, 6, ""},
    {56, "0,1,1,0,1,1", "兑为泽", "兑", "本宫", 6, 3, "六冲"},
    {57, "0,1,1,0,1,0", "泽水困", "兑", "一世", 1, 4, "六合"},
    {58, "0,1,1,0,0,0", "泽地萃", "兑", "二世", 2, 5, ""},
    {59, "0,1,1,1,0,0", "泽山咸", "兑", "三世", 3, 6, ""},
    {60, "0,1,0,1,0,0", "水山蹇", "兑", "四世", 4, 1, ""},
    {61, "0,0,0,1,0,0", "地山谦", "兑", "五世", 5, 2, ""},
    {62, "0,0,1,1,0,0", "雷山小过", "兑", "游魂", 4, 1, ""},
    {63, "0,0,1,0,1,1", "雷泽归妹", "兑", "归魂", 3, 6, ""},
};

HexagramRow row(const char* key) {
    auto r = HexagramTable::lookup(std::string_view(key));
    EXPECT_TRUE(r) << key;
    return r.value_or(HexagramRow{});
}

}  // namespace

TEST(HexagramTable, EveryListedRow) {
    std::set<std::string> names;
    for (const auto& e : kRows) {
        SCOPED_TRACE(e.code);
        const auto lines = linesOf(e.code);
        auto r = HexagramTable::lookup(lines);
        ASSERT_TRUE(r);
        EXPECT_EQ(hexagramTableKey(lines), e.code);
        EXPECT_EQ(*HexagramTable::numberOf(lines), e.n);
        EXPECT_EQ(HexagramTable::byNumber(e.n)->guaMing, e.name);
        EXPECT_EQ(r->guaMing, e.name);
        EXPECT_EQ(std::vector<int>(r->guaXinXi.begin(), r->guaXinXi.end()), lines);
        EXPECT_EQ(r->gongWei, e.palace);
        EXPECT_EQ(r->jieShiGua, e.generation);
        EXPECT_EQ(r->leiShu, e.cls);
        for (int line = 1; line <= 6; ++line) {
            const char* expected = line == e.self ? "世" : line == e.response ? "应" : "\u3000";
            EXPECT_EQ(r->shiYingYao[6 - line], expected) << "line " << line;
        }
        // The eight 游魂 rows carry the second hidden-spirit hexagram, all others only the 18 keys.
        const bool wandering = std::string(e.generation) == "游魂";
        EXPECT_EQ(r->keys().size(), wandering ? 21u : 18u);
        EXPECT_EQ(r->fuLiuQinJf.has_value(), wandering);
        names.insert(r->guaMing);
    }
    EXPECT_EQ(names.size(), 64u);
}

TEST(HexagramTable, HiddenSpiritCounts) {
    // 32 rows mark one line, 12 mark two, 20 mark none; the none-rows are listed by name.
    const std::set<std::string> unmarked{"乾为天", "震为雷", "坎为水", "艮为山", "坤为地", "巽为风", "离为火",
                                         "兑为泽", "火天大有", "水泽节", "雷火丰", "地水师", "地泽临", "雷天大壮",
                                         "水地比", "天雷无妄", "火雷噬嗑", "天火同人", "泽水困", "泽地萃"};
    int counts[7] = {};
    for (int n = 0; n < 64; ++n) {
        auto r = *HexagramTable::byNumber(n);
        int marked = 0;
        for (int i = 0; i < 6; ++i) {
            marked += r.fuColors[i];
            // A marked line shows the pure hexagram's line and its second-half-year stem; others stay blank.
            EXPECT_EQ(r.fuQianGan[i] == "\u3000", r.fuColors[i] == 0) << r.guaMing;
        }
        counts[marked]++;
        EXPECT_EQ(r.shiYouFuShen, marked > 0) << r.guaMing;
        EXPECT_EQ(unmarked.count(r.guaMing) == 1, marked == 0) << r.guaMing;
    }
    EXPECT_EQ(counts[0], 20);
    EXPECT_EQ(counts[1], 32);
    EXPECT_EQ(counts[2], 12);
}

struct FullLine {
    const char* own;  // guaTianGan + guaDiZhi
    const char* kin;
    const char* late;
    const char* shiYing;
    int fuColor;
    const char* hidden;  // fuTianGan + fuDiZhi
    const char* hiddenKin;
    const char* hiddenLate;
    const char* j;
    const char* l;
};

void expectFullRow(const char* key, const FullLine (&lines)[6]) {
    SCOPED_TRACE(key);
    HexagramRow r = row(key);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto& e = lines[i];
        EXPECT_EQ(r.guaTianGan[i] + r.guaDiZhi[i], e.own);
        EXPECT_EQ(r.guaLiuQin[i], e.kin);
        EXPECT_EQ(r.shiQianGan[i], e.late);
        EXPECT_EQ(r.shiYingYao[i], std::string(e.shiYing) == "·" ? "\u3000" : e.shiYing);
        EXPECT_EQ(r.fuColors[i], e.fuColor);
        EXPECT_EQ(r.fuTianGan[i] + r.fuDiZhi[i], e.hidden);
        EXPECT_EQ(r.fuLiuQin[i], e.hiddenKin);
        EXPECT_EQ(r.fuQianGan[i], std::string(e.hiddenLate) == "·" ? "\u3000" : e.hiddenLate);
        EXPECT_EQ(r.xingXiuj[i], e.j);
        EXPECT_EQ(r.xingXiul[i], e.l);
    }
}

TEST(HexagramTable, ThreeFullRows) {
    expectFullRow("1,1,1,1,1,1", {{"壬戌", "父", "甲", "世", 0, "癸酉", "兄", "·", "参", "角"},
                                  {"壬申", "兄", "甲", "·", 0, "癸亥", "孙", "·", "鬼", "氐"},
                                  {"壬午", "官", "甲", "·", 0, "癸丑", "父", "·", "星", "心"},
                                  {"甲辰", "父", "壬", "应", 0, "乙卯", "财", "·", "井", "亢"},
                                  {"甲寅", "财", "壬", "·", 0, "乙巳", "官", "·", "张", "尾"},
                                  {"甲子", "孙", "壬", "·", 0, "乙未", "父", "·", "柳", "房"}});
    expectFullRow("1,1,1,1,0,0", {{"壬戌", "父", "甲", "·", 0, "癸酉", "兄", "·", "张", "尾"},
                                  {"壬申", "兄", "甲", "应", 0, "癸亥", "孙", "·", "柳", "房"},
                                  {"壬午", "官", "甲", "·", 0, "癸丑", "父", "·", "轸", "斗"},
                                  {"丙申", "兄", "丙", "·", 0, "甲辰", "父", "·", "翼", "箕"},
                                  {"丙午", "官", "丙", "世", 1, "甲寅", "财", "壬", "鬼", "氐"},
                                  {"丙辰", "父", "丙", "·", 1, "甲子", "孙", "壬", "星", "心"}});
    expectFullRow("1,0,1,0,0,0", {{"己巳", "官", "己", "·", 0, "壬戌", "父", "·", "角", "牛"},
                                  {"己未", "父", "己", "·", 0, "壬申", "兄", "·", "氐", "虚"},
                                  {"己酉", "兄", "己", "世", 0, "壬午", "官", "·", "翼", "箕"},
                                  {"乙卯", "财", "癸", "·", 0, "甲辰", "父", "·", "房", "危"},
                                  {"乙巳", "官", "癸", "·", 0, "甲寅", "财", "·", "亢", "女"},
                                  {"乙未", "父", "癸", "应", 1, "甲子", "孙", "壬", "轸", "斗"}});
    HexagramRow jin = row("1,0,1,0,0,0");
    auto [s, b] = pillars("丙寅 丙子 丙戌 甲辰 甲寅 甲子");
    EXPECT_EQ(*jin.fuTianGanJf, s);
    EXPECT_EQ(*jin.fuDiZhiJf, b);
    EXPECT_EQ(*jin.fuLiuQinJf, six("财 孙 父 父 财 孙"));
    EXPECT_FALSE(row("1,1,1,1,1,1").shiYouFuShen);
    EXPECT_TRUE(row("1,1,1,1,0,0").shiYouFuShen);
}

TEST(HexagramTable, SecondHiddenHexagramOfTheWanderingRows) {
    // Upper trigram of the palace's 五世 hexagram over the palace trigram.
    const std::pair<const char*, const char*> rows[] = {
        {"1,0,1,0,0,0", "丙寅 丙子 丙戌 甲辰 甲寅 甲子"},  // 艮 over 乾
        {"0,1,1,1,1,0", "戊子 戊戌 戊申 庚辰 庚寅 庚子"},  // 坎 over 震
        {"0,0,0,1,0,1", "庚戌 庚申 庚午 戊午 戊辰 戊寅"},  // 震 over 坎
        {"1,1,0,0,1,1", "壬戌 壬申 壬午 丙申 丙午 丙辰"},  // 乾 over 艮
        {"0,1,0,1,1,1", "丁未 丁酉 丁亥 乙卯 乙巳 乙未"},  // 兑 over 坤
        {"1,0,0,0,0,1", "己巳 己未 己酉 辛酉 辛亥 辛丑"},  // 离 over 巽
        {"1,1,1,0,1,0", "辛卯 辛巳 辛未 己亥 己丑 己卯"},  // 巽 over 离
        {"0,0,1,1,0,0", "癸酉 癸亥 癸丑 丁丑 丁卯 丁巳"},  // 坤 over 兑
    };
    for (const auto& [key, expected] : rows) {
        HexagramRow r = row(key);
        auto [s, b] = pillars(expected);
        EXPECT_EQ(*r.fuTianGanJf, s) << key;
        EXPECT_EQ(*r.fuDiZhiJf, b) << key;
    }
}

TEST(HexagramTable, EdgeRows) {
    HexagramRow kun = row("0,0,0,0,0,0");
    EXPECT_EQ(kun.guaMing, "坤为地");
    EXPECT_EQ(kun.fuColors, (LineInts{0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(kun.shiYouFuShen);
    auto [s, b] = pillars("壬戌 壬申 壬午 甲辰 甲寅 甲子");
    EXPECT_EQ(kun.fuTianGan, s);
    EXPECT_EQ(kun.fuDiZhi, b);
    EXPECT_EQ(kun.fuLiuQin, six("兄 孙 父 兄 官 财"));
    EXPECT_EQ(kun.shiQianGan, six("乙 乙 乙 癸 癸 癸"));

    HexagramRow tongRen = row("1,1,1,1,0,1");
    EXPECT_FALSE(tongRen.shiYouFuShen);
    EXPECT_EQ(tongRen.fuQianGan, six("· · · · · ·"));
    std::tie(s, b) = pillars("己巳 己未 己酉 戊午 戊辰 戊寅");
    EXPECT_EQ(tongRen.fuTianGan, s);
    EXPECT_EQ(tongRen.fuDiZhi, b);

    HexagramRow guan = row("1,1,0,0,0,0");
    EXPECT_EQ(guan.fuColors, (LineInts{0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(guan.fuTianGan[1] + guan.fuDiZhi[1], "壬申");
    EXPECT_EQ(guan.fuTianGan[5] + guan.fuDiZhi[5], "甲子");
    EXPECT_EQ(guan.fuQianGan, six("· 甲 · · · 壬"));

    // The first mansion sequence runs from 轸 back to 角 at 雷天大壮.
    HexagramRow daZhuang = row("0,0,1,1,1,1");
    EXPECT_EQ(daZhuang.xingXiuj[2], "角");  // self line 4
    EXPECT_EQ(row("0,0,1,0,1,1").xingXiuj[3], "轸");  // 雷泽归妹, n = 63, self line 3
    EXPECT_EQ(row("1,0,1,1,1,1").xingXiuj[3], "轸");  // 火天大有, n = 7
    EXPECT_EQ(row("0,0,1,0,0,1").xingXiuj[0], "角");  // 震为雷, n = 8
    EXPECT_EQ(row("1,1,1,1,1,0").xingXiuj[5], "井");  // 天风姤, n = 1
    // The one row of the second sequence that the offsets do not give.
    EXPECT_EQ(row("0,0,1,0,0,0").xingXiul, six("张 翼 柳 轸 星 鬼"));
}

TEST(HexagramTable, LookupHandsOutIndependentCopies) {
    HexagramRow first = row("1,1,1,1,1,1");
    first.guaMing = "changed";
    first.guaDiZhi[0] = "x";
    first.liuShen = six("a b c d e f");
    HexagramRow again = row("1,1,1,1,1,1");
    EXPECT_EQ(again.guaMing, "乾为天");
    EXPECT_EQ(again.guaDiZhi[0], "戌");
    EXPECT_FALSE(again.liuShen);
}

TEST(HexagramTable, RefusesCodesOutsideTheTable) {
    EXPECT_FALSE(HexagramTable::lookup(std::vector<int>{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(HexagramTable::lookup(std::vector<int>{1, 1, 1, 1, 1, 2}));
    EXPECT_FALSE(HexagramTable::lookup(std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_FALSE(HexagramTable::lookup(std::vector<int>{}));
    EXPECT_FALSE(HexagramTable::lookup(std::string_view("111111")));
    EXPECT_FALSE(HexagramTable::lookup(std::string_view("1,1,1,1,1,2")));
    EXPECT_FALSE(HexagramTable::lookup(std::string_view("1,1,1,1,1,1,")));
    EXPECT_FALSE(HexagramTable::byNumber(64));
    EXPECT_FALSE(HexagramTable::byNumber(-1));
}
