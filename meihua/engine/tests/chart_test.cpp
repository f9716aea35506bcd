/*
 * Exercises the path from a cast request to a filled chart page, and from a stored case record
 * back to the same page. Most tests build a request with cast(), run castMeiHuaChart on a page and
 * compare names, line codes, flags, caption and record. A page keeps state between casts, so
 * several tests cast twice on one page to show what carries over, while the refusal tests compare
 * it with a copy taken before. The closing tests check the hexagram builders and name tables
 * directly. Line arrays run from the top line down, whereas moving line numbers count from the
 * bottom.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <liuyao/hexagram_codes.h>
#include <liuyao/hexagram_texts.h>

#include "meihua/chart.h"

using namespace norvak::meihua;
using norvak::cal::DateTime;
using norvak::records::MeiHuaCaseRecord;

namespace {

const DateTime kDate{2024, 6, 25, 10, 30, 0};

// Writes the lines as digits with the top line first, the same order as the hexagram codes in the
// tables.
std::string code(const Lines& l) {
    std::string s;
    for (int v : l) s += static_cast<char>('0' + v);
    return s;
}

// Every request gets kDate, so a test that needs another moment sets dateTime afterwards. The
// moving number counts from the bottom, so 5 marks index 1 of the flags on the page; the flags
// argument matters for the self-select type 4.
MeiHuaCastRequest cast(int type, int upper, int lower, int moving, std::vector<int> flags = {},
                       std::int64_t n1 = 0, std::int64_t n2 = 0, std::int64_t n3 = 0, int sc = 0) {
    MeiHuaCastRequest r;
    r.type = type;
    r.dateTime = kDate;
    r.sgVal = upper;
    r.xgVal = lower;
    r.bVal = moving;
    r.dlVal = std::move(flags);
    r.n1 = n1;
    r.n2 = n2;
    r.n3 = n3;
    r.sc = sc;
    return r;
}

// The seven hexagrams of a cast: name and code of 主 互 变 错 综 参Ⅰ 参Ⅱ.
struct Seven {
    const char* names[7];
    const char* codes[7];
};

void expectSeven(const MeiHuaChartState& p, const Seven& s, const char* why) {
    // The names, the lines and kRoles must keep the same order as Seven, because the loop pairs
    // them by index alone.
    const std::string names[7] = {p.mainName, p.mutualName, p.changedName, p.inverseName,
                                  p.reverseName, p.canGuaName1, p.canGuaName2};
    const Lines* lines[7] = {&p.mainLines, &p.mutualLines, &p.changedLines, &p.inverseLines,
                             &p.reverseLines, &p.canGuaLines1, &p.canGuaLines2};
    static const char* kRoles[7] = {"主", "互", "变", "错", "综", "参Ⅰ", "参Ⅱ"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(names[i], s.names[i]) << why << " " << kRoles[i];
        EXPECT_EQ(code(*lines[i]), s.codes[i]) << why << " " << kRoles[i];
    }
}

TEST(MeiHuaChart, DerivationTable) {
    struct Case {
        const char* why;
        MeiHuaCastRequest cast;
        bool isQkhqb;
        Seven seven;
        Lines flags;
        CeGuiEntry ceGui;
    };
    const Case cases[] = {
        {"two numbers 3 and 8, moving 5", cast(3, 3, 8, 5, {}, 3, 8), false,
         {{"火地晋", "水山蹇", "天地否", "水天需", "地火明夷", "火天大有", "天火同人"},
          {"101000", "010100", "111000", "010111", "000101", "101111", "111101"}},
         {0, 1, 0, 0, 0, 0}, {9088, 42256}},
        {"乾为天, bottom line moving", cast(2, 1, 1, 1), false,
         {{"乾为天", "乾为天", "天风姤", "坤为地", "乾为天", "天风姤", "风天小畜"},
          {"111111", "111111", "111110", "000000", "111111", "111110", "110111"}},
         {0, 0, 0, 0, 0, 1}, {2595, 47629}},
        {"乾为天, line 3 moving, 乾坤 rule off", cast(2, 1, 1, 3), false,
         {{"乾为天", "乾为天", "天泽履", "坤为地", "乾为天", "天泽履", "泽天夬"},
          {"111111", "111111", "111011", "000000", "111111", "111011", "011111"}},
         {0, 0, 0, 1, 0, 0}, {3029, 49167}},
        {"乾为天, line 3 moving, 乾坤 rule on: mutual of 天泽履", cast(2, 1, 1, 3), true,
         {{"乾为天", "风火家人", "天泽履", "坤为地", "乾为天", "天泽履", "泽天夬"},
          {"111111", "110101", "111011", "000000", "111111", "111011", "011111"}},
         {0, 0, 0, 1, 0, 0}, {3029, 49167}},
        {"坤为地, top line moving", cast(3, 8, 8, 6, {}, 8, 8), false,
         {{"坤为地", "坤为地", "山地剥", "乾为天", "坤为地", "地山谦", "山地剥"},
          {"000000", "000000", "100000", "111111", "000000", "000100", "100000"}},
         {1, 0, 0, 0, 0, 0}, {9958, 42346}},
        {"坤为地, top line moving, 乾坤 rule on changes nothing", cast(3, 8, 8, 6, {}, 8, 8), true,
         {{"坤为地", "坤为地", "山地剥", "乾为天", "坤为地", "地山谦", "山地剥"},
          {"000000", "000000", "100000", "111111", "000000", "000100", "100000"}},
         {1, 0, 0, 0, 0, 0}, {9958, 42346}},
        {"乾坤 rule only touches 乾为天 and 坤为地", cast(3, 3, 8, 5, {}, 3, 8), true,
         {{"火地晋", "水山蹇", "天地否", "水天需", "地火明夷", "火天大有", "天火同人"},
          {"101000", "010100", "111000", "010111", "000101", "101111", "111101"}},
         {0, 1, 0, 0, 0, 0}, {9088, 42256}},
        {"self-select 巽 over 坎, lines 2 and 3 moving: lowest is index 1", cast(4, 5, 6, 0, {0, 0, 0, 1, 1, 0}),
         false,
         {{"风水涣", "山雷颐", "风山渐", "雷火丰", "水泽节", "水山蹇", "山水蒙"},
          {"110010", "100001", "110100", "001101", "010011", "010100", "100010"}},
         {0, 0, 0, 1, 1, 0}, {11353, 9367}},
    };
    for (const Case& c : cases) {
        // A fresh page for each case keeps values carried over from an earlier cast out of the
        // comparison.
        MeiHuaChartState page;
        MeiHuaCastOptions options;
        options.isQkhqb = c.isQkhqb;
        ASSERT_TRUE(castMeiHuaChart(page, c.cast, options).ok()) << c.why;
        expectSeven(page, c.seven, c.why);
        EXPECT_EQ(page.movingLines, c.flags) << c.why;
        EXPECT_EQ(page.infoMovingLines, c.flags) << c.why;
        // The info fields must describe the main hexagram, not the changed one.
        EXPECT_EQ(page.infoHexagramCode, c.seven.codes[0]) << c.why;
        ASSERT_TRUE(page.ceGuiEntry) << c.why;
        EXPECT_EQ(*page.ceGuiEntry, c.ceGui) << c.why;
        ASSERT_TRUE(page.liuYaoChart) << c.why;
        EXPECT_EQ(page.liuYaoChart->zhuGuaArrText.guaMing, c.seven.names[0]) << c.why;
        // The embedded 六爻 chart is built from the same cast, so its two names must agree with the
        // main and changed hexagrams of the page.
        EXPECT_EQ(page.liuYaoChart->bianYaoArrText.guaMing, c.seven.names[2]) << c.why;
        EXPECT_TRUE(page.liuYaoChart->isBianGua) << c.why;
    }
}

TEST(MeiHuaChart, TwoNumbersRecordAndCaption) {
    MeiHuaChartState page;
    // The id in the record comes from the page, so it has to be set before the cast.
    page.caseId = 77;
    ASSERT_TRUE(castMeiHuaChart(page, cast(3, 3, 8, 5, {}, 3, 8, 0, 6)).ok());
    EXPECT_EQ(page.castDate, kDate);
    EXPECT_EQ(page.castType, 3);
    // The hour number 6 is recorded below but stays out of the caption, because type 3 does not
    // count the hour.
    EXPECT_EQ(page.numbersCaption, "(3,8)");
    MeiHuaCaseRecord expected;
    expected.dy = 5;
    expected.id = 77;
    expected.n1 = 3;
    expected.n2 = 8;
    expected.sc = 6;
    expected.sg = "3";
    expected.xg = "8";
    expected.dyl = {0, 1, 0, 0, 0, 0};
    expected.shi = "";
    // The moment is stored as epoch milliseconds in text form, which reopening parses again.
    expected.time = std::to_string(norvak::cal::toEpochMs(kDate));
    expected.type = 3;
    EXPECT_EQ(page.caseRecord, expected);
    // Comparing the dumped text also pins the key order and shows that the unused third number is
    // written as 0 rather than left out.
    EXPECT_EQ(page.caseRecord.toJson().dump(),
              R"({"dy":5,"id":77,"n1":3,"n2":8,"n3":0,"sc":6,"sg":"3","xg":"8","dyl":[0,1,0,0,0,0],"shi":"",)"
              R"("time":")" + expected.time + R"(","type":3})");
}

TEST(MeiHuaChart, TimeCastTakesItsNumbersFromTheMoment) {
    MeiHuaChartState page;
    // The year branch 卯 gives 4, lunar month 2 and day 11 bring it to 17, and 午 adds 7 to make 24.
    MeiHuaCastRequest r = cast(1, 5, 5, 4);  // the passed numbers are placeholders
    r.dateTime = {2023, 4, 1, 12, 0, 0};      // numbers 1, 8, 6
    ASSERT_TRUE(castMeiHuaChart(page, r).ok());
    EXPECT_EQ(page.mainName, "天地否");
    EXPECT_EQ(page.movingLines, (Lines{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(page.caseRecord.sg, "1");
    EXPECT_EQ(page.caseRecord.xg, "8");
    EXPECT_EQ(page.caseRecord.dy, 6);
    EXPECT_EQ(page.caseRecord.type, 1);
    EXPECT_EQ(page.caseRecord.time, std::to_string(norvak::cal::toEpochMs(r.dateTime)));
    EXPECT_EQ(page.numbersCaption, "");

    // The menu's arrows recast two hours away.
    ASSERT_TRUE(recastMeiHuaByTime(page, {2023, 4, 1, 14, 0, 0}).ok());
    // The recast moves the date of the page along with its numbers, so a further step would start
    // from 14:00.
    EXPECT_EQ(page.castDate, (DateTime{2023, 4, 1, 14, 0, 0}));
    EXPECT_EQ(page.caseRecord.type, 1);
    EXPECT_EQ(page.caseRecord.xg, "1");  // 17 + 未 8 = 25
}

TEST(MeiHuaChart, BothTrigramsMovingTurnsCanGuaOff) {
    MeiHuaChartState page;
    page.showCanGua = true;
    std::vector<bool> stored;
    MeiHuaCastOptions options;
    // Catches each write of the setting, so the test can tell a stored change from one made only
    // on the page.
    options.writeIsCanGua = [&](bool v) { stored.push_back(v); };
    // The top and bottom flags touch both trigrams, turning 111111 into 011110. With no still
    // trigram left, both 参 hexagrams fall back to 乾为天 and their display is switched off.
    ASSERT_TRUE(castMeiHuaChart(page, cast(4, 1, 1, 0, {1, 0, 0, 0, 0, 1}), options).ok());
    EXPECT_EQ(page.changedName, "泽风大过");
    EXPECT_EQ(code(page.changedLines), "011110");
    EXPECT_EQ(page.canGuaName1, "乾为天");
    EXPECT_EQ(page.canGuaName2, "乾为天");
    EXPECT_EQ(page.canGuaLines1, kAllYang);
    EXPECT_EQ(page.canGuaLines2, kAllYang);
    EXPECT_FALSE(page.showCanGua);
    // The change is written exactly once, with the new value.
    EXPECT_EQ(stored, std::vector<bool>{false});
    EXPECT_EQ(*page.ceGuiEntry, (CeGuiEntry{2595, 47629}));  // the bottom line is the lowest moving one
    // A self-select record keeps its single line number at 0; the flags alone say which lines
    // move.
    EXPECT_EQ(page.caseRecord.dy, 0);
    EXPECT_EQ(page.caseRecord.dyl, (std::vector{1, 0, 0, 0, 0, 1}));

    // One trigram moving leaves the switch as it is, whichever way it stands.
    page.showCanGua = true;
    ASSERT_TRUE(castMeiHuaChart(page, cast(3, 3, 8, 5), options).ok());
    EXPECT_TRUE(page.showCanGua);
    // Still one entry: the second cast neither changed the switch nor wrote it.
    EXPECT_EQ(stored.size(), 1u);
}

TEST(MeiHuaChart, NothingMovingKeepsCanGuaAndCeGuiOfThePreviousCast) {
    MeiHuaChartState page;
    // The first cast of a page without a moving line: no 策轨数 yet.
    ASSERT_TRUE(castMeiHuaChart(page, cast(4, 3, 8, 0, {0, 0, 0, 0, 0, 0})).ok());
    EXPECT_FALSE(page.ceGuiEntry);
    // This is the starting value of the page, as no cast has set it yet.
    EXPECT_EQ(page.canGuaName1, "乾为天");
    EXPECT_EQ(page.changedName, "火地晋");
    // Without a moving line the changed hexagram equals the main one, and the 六爻 chart reports no
    // change.
    EXPECT_FALSE(page.liuYaoChart->isBianGua);

    // This cast fills the 参 hexagrams and the 策轨数, so the next one, with nothing moving, has
    // earlier values to keep.
    ASSERT_TRUE(castMeiHuaChart(page, cast(3, 3, 8, 5)).ok());
    ASSERT_TRUE(castMeiHuaChart(page, cast(4, 1, 1, 0, {0, 0, 0, 0, 0, 0})).ok());
    EXPECT_EQ(page.mainName, "乾为天");
    EXPECT_EQ(page.changedName, "乾为天");
    EXPECT_EQ(page.changedLines, page.mainLines);
    EXPECT_FALSE(page.liuYaoChart->isBianGua);
    EXPECT_EQ(page.canGuaName1, "火天大有");
    EXPECT_EQ(page.canGuaName2, "天火同人");
    // The pair is kept from the earlier cast too, while the main and changed hexagrams and the
    // flags are replaced.
    EXPECT_EQ(*page.ceGuiEntry, (CeGuiEntry{9088, 42256}));
    EXPECT_EQ(page.movingLines, (Lines{}));
}

TEST(MeiHuaChart, MovingZeroOnANumbersCastKeepsThePreviousFlags) {
    MeiHuaChartState page;
    ASSERT_TRUE(castMeiHuaChart(page, cast(3, 3, 8, 5)).ok());
    // Line number 0 is accepted here and leaves the flags alone. The flag at index 1 from the
    // first cast then acts on 111111 and gives 101111, 火天大有.
    ASSERT_TRUE(castMeiHuaChart(page, cast(3, 1, 1, 0)).ok());
    EXPECT_EQ(page.movingLines, (Lines{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(page.changedName, "火天大有");
    // The record takes the 0 of the request, even though the flags on the page still mark a line.
    EXPECT_EQ(page.caseRecord.dy, 0);
}

TEST(MeiHuaChart, Captions) {
    struct Case {
        int type;
        std::int64_t n1, n2, n3;
        int sc;
        const char* caption;
    };
    // Types 3 and 7 show their numbers alone, while 5 and 9 add the hour name for hour numbers 1
    // to 12. An hour outside that range empties the whole caption instead of dropping just the
    // hour. The other types have no caption even when numbers are passed. The last row needs more
    // than 32 bits.
    const Case cases[] = {
        {3, 3, 8, 0, 0, "(3,8)"},        {5, 3, 8, 0, 1, "(3,8,子时)"},   {5, 3, 8, 0, 13, ""},
        {5, 3, 8, 0, 0, ""},             {7, 1, 2, 3, 5, "(1,2,3)"},      {9, 1, 2, 3, 12, "(1,2,3,亥时)"},
        {9, 1, 2, 3, -1, ""},            {2, 4, 5, 6, 7, ""},             {1, 4, 5, 6, 7, ""},
        {4, 4, 5, 6, 7, ""},             {8, 4, 5, 6, 7, ""},             {3, 9999999999LL, 1, 0, 0, "(9999999999,1)"},
    };
    for (const Case& c : cases) {
        MeiHuaChartState page;
        // The six zero flags are there for type 4, which is refused without them.
        ASSERT_TRUE(castMeiHuaChart(page, cast(c.type, 3, 8, 5, {0, 0, 0, 0, 0, 0}, c.n1, c.n2, c.n3, c.sc)).ok());
        EXPECT_EQ(page.numbersCaption, c.caption) << c.type << " sc " << c.sc;
        EXPECT_EQ(page.castType, c.type);
    }
}

TEST(MeiHuaChart, RandomCastKeepsItsZeroNumbers) {
    MeiHuaChartState page;
    ASSERT_TRUE(castMeiHuaChart(page, cast(2, 6, 2, 4)).ok());
    EXPECT_EQ(page.numbersCaption, "");
    // Numbers that were never reported stay 0, so nothing is invented from the drawn trigrams.
    EXPECT_EQ((std::array{page.caseRecord.n1, page.caseRecord.n2, page.caseRecord.n3}),
              (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_EQ(page.caseRecord.sc, 0);
    EXPECT_EQ(page.mainName, "水泽节");
}

TEST(MeiHuaChart, UnknownTypeCastsQianWithTheBottomLineMoving) {
    for (int type : {0, 6, 10, -3}) {
        MeiHuaChartState page;
        ASSERT_TRUE(castMeiHuaChart(page, cast(type, 42, -7, 99, {5})).ok()) << type;
        EXPECT_EQ(page.mainName, "乾为天");
        EXPECT_EQ(page.changedName, "天风姤");
        EXPECT_EQ(page.movingLines, (Lines{0, 0, 0, 0, 0, 1}));
        EXPECT_EQ(page.caseRecord.type, type);
        EXPECT_EQ(page.caseRecord.dy, 1);
        EXPECT_EQ(page.caseRecord.sg, "1");
        EXPECT_EQ(page.castType, type);
    }
}

// Everything the cast writes, to prove that a refusal leaves the page as it was.
void expectSamePage(const MeiHuaChartState& a, const MeiHuaChartState& b, const std::string& why) {
    EXPECT_EQ(a.caseRecord, b.caseRecord) << why;
    EXPECT_EQ(a.castDate, b.castDate) << why;
    EXPECT_EQ(a.movingLines, b.movingLines) << why;
    EXPECT_EQ(a.mainLines, b.mainLines) << why;
    EXPECT_EQ(a.changedLines, b.changedLines) << why;
    EXPECT_EQ(a.canGuaLines1, b.canGuaLines1) << why;
    EXPECT_EQ(a.mainName, b.mainName) << why;
    EXPECT_EQ(a.numbersCaption, b.numbersCaption) << why;
    EXPECT_EQ(a.castType, b.castType) << why;
    EXPECT_EQ(a.ceGuiEntry, b.ceGuiEntry) << why;
    EXPECT_EQ(a.showCanGua, b.showCanGua) << why;
    EXPECT_EQ(a.firstCastDate, b.firstCastDate) << why;
    // Presence is compared first, because the texts can be read only when both charts exist.
    EXPECT_EQ(a.liuYaoChart.has_value(), b.liuYaoChart.has_value()) << why;
    if (a.liuYaoChart && b.liuYaoChart) {
        EXPECT_EQ(a.liuYaoChart->zhuGuaArrText, b.liuYaoChart->zhuGuaArrText) << why;
    }
}

TEST(MeiHuaChart, BadCastsAreRefusedAndChangeNothing) {
    struct Case {
        const char* why;
        MeiHuaCastRequest cast;
    };
    MeiHuaCastRequest early = cast(3, 3, 8, 5);
    // The day lies just before 1600, where the supported dates begin.
    early.dateTime = {1599, 12, 31, 12, 0, 0};
    MeiHuaCastRequest impossible = cast(1, 1, 1, 1);
    // 2023 is not a leap year, so 29 February does not exist. The type is a time cast, which shows
    // that its date is checked as well.
    impossible.dateTime = {2023, 2, 29, 12, 0, 0};
    // Each row spoils one thing and leaves the rest valid, so a refusal points at that one rule.
    // The numbers rows use different types to show that the ranges hold for each of them.
    const Case cases[] = {
        {"upper 0", cast(3, 0, 8, 5)},
        {"upper 9", cast(2, 9, 8, 5)},
        {"lower -1", cast(7, 3, -1, 5)},
        {"moving 7", cast(8, 3, 8, 7)},
        {"moving -1", cast(5, 3, 8, -1)},
        {"self-select without flags", cast(4, 1, 1, 0)},
        {"self-select with five flags", cast(4, 1, 1, 0, {0, 0, 0, 0, 1})},
        {"self-select with a flag 2", cast(4, 1, 1, 0, {0, 0, 2, 0, 0, 0})},
        {"self-select with seven flags", cast(4, 1, 1, 0, {0, 0, 0, 0, 0, 0, 1})},
        {"a moment before the calendar", early},
        {"a date that does not exist", impossible},
    };
    MeiHuaChartState page;
    page.showCanGua = true;
    // A good cast fills the page first; on an empty page, a refusal that wiped the fields could
    // pass unnoticed.
    ASSERT_TRUE(castMeiHuaChart(page, cast(3, 3, 8, 5)).ok());
    for (const Case& c : cases) {
        // The copy is taken inside the loop, so each case is measured against the page just before
        // it.
        MeiHuaChartState before = page;
        Status s = castMeiHuaChart(page, c.cast);
        EXPECT_FALSE(s.ok()) << c.why;
        EXPECT_FALSE(s.error.empty()) << c.why;
        expectSamePage(page, before, c.why);
    }
}

// Every trigram pair with every single moving line, and every flag set on one hexagram: each name is found,
// the changed hexagram agrees with the shared code builder and a moving line always brings its 策轨数.
TEST(MeiHuaChart, EveryCastResolves) {
    MeiHuaChartState page;
    // Runs 8 x 8 x 6 = 384 casts on one page, so each result must also replace the one before it.
    for (int upper = 1; upper <= 8; ++upper)
        for (int lower = 1; lower <= 8; ++lower)
            for (int moving = 1; moving <= 6; ++moving) {
                ASSERT_TRUE(castMeiHuaChart(page, cast(2, upper, lower, moving)).ok());
                const Lines flags = page.movingLines;
                // The flags of the page go in with a line number of 0, so the shared builder gets
                // the moving line from the flags alone.
                EXPECT_EQ(code(page.changedLines), *norvak::liuyao::changedHexagramCode(upper, lower, 0, flags));
                EXPECT_EQ(*page.ceGuiEntry, *ceGuiEntry(page.mainName, moving - 1));
                for (const std::string* n : {&page.mainName, &page.mutualName, &page.changedName, &page.inverseName,
                                             &page.reverseName, &page.canGuaName1, &page.canGuaName2})
                    EXPECT_FALSE(n->empty());
            }
    for (int bits = 0; bits < 64; ++bits) {
        std::vector<int> flags(6);
        // The highest of the six bits becomes the top line, so bits 1 marks only the bottom line
        // at index 5.
        for (int i = 0; i < 6; ++i) flags[i] = (bits >> (5 - i)) & 1;
        ASSERT_TRUE(castMeiHuaChart(page, cast(4, 5, 2, 0, flags)).ok()) << bits;
        EXPECT_EQ(page.caseRecord.dyl, flags);
        // Zero is the one pattern without a moving line, and therefore the only one without a
        // changed hexagram.
        EXPECT_EQ(page.liuYaoChart->isBianGua, bits != 0);
    }
}

// --- reopening stored cases

MeiHuaCaseRecord stored(int type, const char* sg, const char* xg, int dy, std::vector<int> dyl = {}) {
    // Leaves id, the reported numbers and the hour at their defaults and sets a valid time, so a
    // test spoils or fills only what it is about.
    MeiHuaCaseRecord r;
    r.type = type;
    r.sg = sg;
    r.xg = xg;
    r.dy = dy;
    r.dyl = std::move(dyl);
    r.time = std::to_string(norvak::cal::toEpochMs(kDate));
    return r;
}

TEST(MeiHuaReopen, TwoNumbersCaseShowsItsStoredNumbers) {
    MeiHuaCaseRecord r = stored(3, "3", "8", 5, {0, 1, 0, 0, 0, 0});
    r.n1 = 3;
    r.n2 = 8;
    r.id = 12;
    MeiHuaChartState page;
    // The page brings its own case id; the recast writes that one into the new record.
    page.caseId = 12;
    ASSERT_TRUE(reopenMeiHuaCase(page, r).ok());
    // Reopening also sets the first cast date, so the original moment stays known when the page is
    // later recast to another time.
    EXPECT_EQ(page.firstCastDate, kDate);
    EXPECT_EQ(page.castDate, kDate);
    EXPECT_EQ(page.mainName, "火地晋");
    EXPECT_EQ(page.castType, 3);
    EXPECT_EQ(meiHuaModeName(page.castType), "报数排盘");
    // The caption comes from the stored record, not from the recast.
    EXPECT_EQ(page.numbersCaption, "(3,8)");
    // The recast itself passes no numbers: the page's record holds them as 0.
    EXPECT_EQ(page.caseRecord.n1, 0);
    EXPECT_EQ(page.caseRecord.id, 12);
}

TEST(MeiHuaReopen, TimeCaseIsRecastFromItsTime) {
    // Both trigram texts would be refused for a numbers type. Type 1 gets past them because its
    // numbers are worked out again from the stored time.
    MeiHuaCaseRecord r = stored(1, "0", "abc", 0);  // a time cast reads neither
    r.time = std::to_string(norvak::cal::toEpochMs({2023, 4, 1, 12, 0, 0}));
    MeiHuaChartState page;
    ASSERT_TRUE(reopenMeiHuaCase(page, r).ok());
    // Noon on this date again gives 1 over 8, as in the direct time cast.
    EXPECT_EQ(page.mainName, "天地否");
    EXPECT_EQ(page.castType, 1);
    EXPECT_EQ(page.numbersCaption, "");
}

TEST(MeiHuaReopen, SavedJsonRoundTripsToTheSameChart) {
    // Covers a numbers cast with the hour, a self-select with both trigrams moving, an hour-minute
    // cast and a random one. In the first, 11 would reduce to trigram 3 but the request says 2, so
    // the same chart returns only if the stored trigrams are used and not worked out again.
    const MeiHuaCastRequest casts[] = {
        cast(9, 2, 7, 4, {}, 11, 22, 33, 10), cast(4, 6, 3, 0, {1, 1, 0, 0, 0, 1}), cast(8, 4, 5, 6), cast(2, 7, 7, 2),
    };
    for (const auto& c : casts) {
        MeiHuaChartState first;
        ASSERT_TRUE(castMeiHuaChart(first, c).ok());
        // Goes through the dumped text and the parser, so a field lost or altered in writing shows
        // up as a different chart.
        auto read = MeiHuaCaseRecord::fromJson(norvak::records::Json::parse(first.caseRecord.toJson().dump()));
        ASSERT_TRUE(read);
        // A new page ensures that whatever matches came from the record and not from the first
        // cast.
        MeiHuaChartState again;
        ASSERT_TRUE(reopenMeiHuaCase(again, *read).ok()) << c.type;
        EXPECT_EQ(again.mainLines, first.mainLines) << c.type;
        EXPECT_EQ(again.changedLines, first.changedLines) << c.type;
        EXPECT_EQ(again.movingLines, first.movingLines) << c.type;
        EXPECT_EQ(again.numbersCaption, first.numbersCaption) << c.type;
        EXPECT_EQ(again.castDate, first.castDate) << c.type;
    }
}

TEST(MeiHuaReopen, BadStoredCasesAreReportedAndChangeNothing) {
    // The rest of the record is valid, so only the time text can cause the refusal.
    auto withTime = [](const char* time) {
        MeiHuaCaseRecord r = stored(3, "3", "8", 5);
        r.time = time;
        return r;
    };
    // The last second before 1600 tests the edge itself rather than some distant date.
    const std::string before1600 = std::to_string(norvak::cal::toEpochMs({1599, 12, 31, 23, 59, 59}));
    struct Case {
        const char* why;
        MeiHuaCaseRecord record;
    };
    // 4294967299 is 2^32 + 3 and would pass as trigram 3 if it were cut to 32 bits. The
    // twenty-digit time does not fit 64 bits, while 9000000000000000 fits but lies some 285,000
    // years ahead. Line number 0 is refused for a stored numbers case, although a direct cast
    // accepts it.
    const Case cases[] = {
        {"type 0 (an empty record)", MeiHuaCaseRecord{}},
        {"type 6", stored(6, "1", "1", 1)},
        {"type 10", stored(10, "1", "1", 1)},
        {"upper 0", stored(3, "0", "8", 5)},
        {"upper 9", stored(2, "9", "8", 5)},
        {"lower -2", stored(3, "3", "-2", 5)},
        {"upper not a number", stored(3, "x", "8", 5)},
        {"lower with a fraction", stored(3, "3", "3.5", 5)},
        {"upper with a space", stored(3, " 3", "8", 5)},
        {"upper beyond int", stored(3, "4294967299", "8", 5)},
        {"moving 7", stored(3, "3", "8", 7)},
        {"moving 0 on a numbers case", stored(3, "3", "8", 0)},
        {"moving -1", stored(4, "3", "8", -1, {0, 0, 0, 0, 0, 0})},
        {"self-select without flags", stored(4, "3", "8", 0)},
        {"self-select with a flag 2", stored(4, "3", "8", 0, {0, 2, 0, 0, 0, 0})},
        {"self-select with three flags", stored(4, "3", "8", 0, {0, 0, 1})},
        {"time not a number", withTime("abc")},
        {"time empty", withTime("")},
        {"time beyond 64 bits", withTime("99999999999999999999")},
        {"time far in the future", withTime("9000000000000000")},
        {"time before 1600", withTime(before1600.c_str())},
    };
    MeiHuaChartState page;
    // Fills the page with a valid cast, so that a field changed or cleared by a refused reopening
    // stands out.
    ASSERT_TRUE(castMeiHuaChart(page, cast(3, 3, 8, 5, {}, 3, 8)).ok());
    for (const Case& c : cases) {
        MeiHuaChartState before = page;
        Status s = reopenMeiHuaCase(page, c.record);
        EXPECT_FALSE(s.ok()) << c.why;
        EXPECT_FALSE(s.error.empty()) << c.why;
        // The conversion from record to request must refuse the case on its own, so a caller that
        // uses it without a page gets the same answer.
        EXPECT_FALSE(meiHuaRequestOfCase(c.record).ok()) << c.why;
        expectSamePage(page, before, c.why);
    }
}

// --- the pieces

TEST(MeiHuaBuilders, MutualInverseReverse) {
    // 3 over 8 is 101000: the mutual joins 010 and 100, the inverse flips every digit, and the
    // reverse turns the code upside down.
    EXPECT_EQ(mutualHexagram(3, 8), "010100");
    EXPECT_EQ(inverseHexagram(3, 8), "010111");
    EXPECT_EQ(reverseHexagram(3, 8), "000101");
    EXPECT_EQ(mutualHexagram(1, 2), "110101");  // 天泽履 → 风火家人
    EXPECT_EQ(reverseHexagram(6, 4), "100010");  // 水雷屯 → 山水蒙
    // A bad number on either side must give an empty result, be it 0, 9 or negative.
    for (auto bad : {std::pair{0, 1}, std::pair{1, 9}, std::pair{-1, 4}}) {
        EXPECT_FALSE(mutualHexagram(bad.first, bad.second));
        EXPECT_FALSE(inverseHexagram(bad.first, bad.second));
        EXPECT_FALSE(reverseHexagram(bad.first, bad.second));
    }
}

TEST(MeiHuaBuilders, LowestMovingLine) {
    // The flags run from the top but the result counts from the bottom, starting at 0. In the
    // third check the lowest mark is at array index 2, so the answer is 5 - 2 = 3.
    EXPECT_EQ(lowestMovingLineIndex({1, 0, 0, 0, 0, 1}), 0);
    EXPECT_EQ(lowestMovingLineIndex({1, 0, 0, 0, 0, 0}), 5);
    EXPECT_EQ(lowestMovingLineIndex({0, 1, 1, 0, 0, 0}), 3);
    // With no flag set there is no lowest line, so the result is empty rather than some index.
    EXPECT_FALSE(lowestMovingLineIndex({0, 0, 0, 0, 0, 0}));
}

TEST(MeiHuaTables, AllSixtyFourNamesResolve) {
    std::set<std::string> seen;
    // Walks every six-digit code from 000000 to 111111, with the highest bit as the top line.
    for (int bits = 0; bits < 64; ++bits) {
        std::string c(6, '0');
        for (int i = 0; i < 6; ++i) c[i] = static_cast<char>('0' + ((bits >> (5 - i)) & 1));
        const auto name = meiHuaHexagramName(c);
        ASSERT_TRUE(name) << c;
        const auto* text = norvak::liuyao::findHexagramText(c);
        ASSERT_NE(text, nullptr) << c;
        // The name must match the 六爻 text table exactly, since the number and palace lookups below
        // use it as their key.
        EXPECT_EQ(*name, text->gua.m) << c;
        EXPECT_TRUE(ceGuiRow(*name)) << *name;
        EXPECT_TRUE(guaPalace(*name)) << *name;
        seen.insert(std::string(*name));
    }
    // The set drops duplicates, so 64 entries prove that no two codes share a name.
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(meiHuaHexagramName("101000"), "火地晋");
    // Only six bare digits are accepted: neither the comma-separated form nor a shorter code finds
    // a name.
    EXPECT_FALSE(meiHuaHexagramName("1,1,1,1,1,1"));
    EXPECT_FALSE(meiHuaHexagramName("11111"));
}

TEST(MeiHuaTables, PalaceOfEveryHexagram) {
    const std::pair<const char*, std::array<const char*, 8>> palaces[] = {
        {"乾", {"乾为天", "天风姤", "天山遁", "天地否", "风地观", "山地剥", "火地晋", "火天大有"}},
        {"兑", {"兑为泽", "泽水困", "泽地萃", "泽山咸", "水山蹇", "地山谦", "雷山小过", "雷泽归妹"}},
        {"离", {"离为火", "火山旅", "火风鼎", "火水未济", "山水蒙", "风水涣", "天水讼", "天火同人"}},
        {"震", {"震为雷", "雷地豫", "雷水解", "雷风恒", "地风升", "水风井", "泽风大过", "泽雷随"}},
        {"巽", {"巽为风", "风天小畜", "风火家人", "风雷益", "天雷无妄", "火雷噬嗑", "山雷颐", "山风蛊"}},
        {"坎", {"坎为水", "水泽节", "水雷屯", "水火既济", "泽火革", "雷火丰", "地火明夷", "地水师"}},
        {"艮", {"艮为山", "山火贲", "山天大畜", "山泽损", "火泽睽", "天泽履", "风泽中孚", "风山渐"}},
        {"坤", {"坤为地", "地雷复", "地泽临", "地天泰", "雷天大壮", "泽天夬", "水天需", "水地比"}},
    };
    for (const auto& [palace, members] : palaces)
        for (const char* name : members) EXPECT_EQ(guaPalace(name), palace) << name;
    // An unknown or empty name has no palace and gives an empty result instead of a default.
    EXPECT_FALSE(guaPalace("天天"));
    EXPECT_FALSE(guaPalace(""));
}

}  // namespace
