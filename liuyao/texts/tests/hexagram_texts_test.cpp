#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "liuyao/hexagram_texts.h"

using namespace norvak::liuyao;

namespace {

struct Key {
    const char* code;
    const char* name;
};

// The 64 keys and names in the received order of the classic.
constexpr Key kKeys[] = {
    {"111111", "乾为天"},   {"000000", "坤为地"},   {"010001", "水雷屯"},   {"100010", "山水蒙"},
    {"010111", "水天需"},   {"111010", "天水讼"},   {"000010", "地水师"},   {"010000", "水地比"},
    {"110111", "风天小畜"}, {"111011", "天泽履"},   {"000111", "地天泰"},   {"111000", "天地否"},
    {"111101", "天火同人"}, {"101111", "火天大有"}, {"000100", "地山谦"},   {"001000", "雷地豫"},
    {"011001", "泽雷随"},   {"100110", "山风蛊"},   {"000011", "地泽临"},   {"110000", "风地观"},
    {"101001", "火雷噬嗑"}, {"100101", "山火贲"},   {"100000", "山地剥"},   {"000001", "地雷复"},
    {"111001", "天雷无妄"}, {"100111", "山天大畜"}, {"100001", "山雷颐"},   {"011110", "泽风大过"},
    {"010010", "坎为水"},   {"101101", "离为火"},   {"011100", "泽山咸"},   {"001110", "雷风恒"},
    {"111100", "天山遁"},   {"001111", "雷天大壮"}, {"101000", "火地晋"},   {"000101", "地火明夷"},
    {"110101", "风火家人"}, {"101011", "火泽睽"},   {"010100", "水山蹇"},   {"001010", "雷水解"},
    {"100011", "山泽损"},   {"110001", "风雷益"},   {"011111", "泽天夬"},   {"111110", "天风姤"},
    {"011000", "泽地萃"},   {"000110", "地风升"},   {"011010", "泽水困"},   {"010110", "水风井"},
    {"011101", "泽火革"},   {"101110", "火风鼎"},   {"001001", "震为雷"},   {"100100", "艮为山"},
    {"110100", "风山渐"},   {"001011", "雷泽归妹"}, {"001101", "雷火丰"},   {"101100", "火山旅"},
    {"110110", "巽为风"},   {"011011", "兑为泽"},   {"110010", "风水涣"},   {"010011", "水泽节"},
    {"110011", "风泽中孚"}, {"001100", "雷山小过"}, {"010101", "水火既济"}, {"101010", "火水未济"},
};

// Trigram by its three-digit code (top line first): its own name and its image.
struct Trigram {
    const char* code;
    const char* name;
    const char* image;
};
constexpr Trigram kTrigrams[] = {
    {"111", "乾", "天"}, {"011", "兑", "泽"}, {"101", "离", "火"}, {"001", "震", "雷"},
    {"110", "巽", "风"}, {"010", "坎", "水"}, {"100", "艮", "山"}, {"000", "坤", "地"},
};

const Trigram& trigramOf(std::string_view code3) {
    for (const auto& t : kTrigrams)
        if (code3 == t.code) return t;
    ADD_FAILURE() << "no trigram " << code3;
    return kTrigrams[0];
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The hexagram's own name as its judgment writes it: the trigram for a doubled one, otherwise the name
// after the two images; 天山遁's texts write 遯.
std::string ownName(std::string_view code, std::string_view name) {
    if (code == "111100") return "遯";
    const auto& upper = trigramOf(code.substr(0, 3));
    if (code.substr(0, 3) == code.substr(3, 3)) return upper.name;
    return std::string(name.substr(2 * 3));  // two images of three UTF-8 bytes each
}

std::string lineLabel(int position, char digit) {
    static const char* const kPlace[] = {"初", "二", "三", "四", "五", "上"};
    const char* nature = digit == '1' ? "九" : "六";
    if (position == 0 || position == 5) return std::string(kPlace[position]) + nature;
    return std::string(nature) + kPlace[position];
}

constexpr std::string_view kTuan = "《彖》曰：";
constexpr std::string_view kXiang = "《象》曰：";

}  // namespace

TEST(HexagramTexts, EmbeddedDataLoads) {
    EXPECT_EQ(hexagramTextTableError(), "");
    EXPECT_EQ(hexagramTextTable().size(), 64u);
}

TEST(HexagramTexts, KeysNamesAndOrderFollowTheClassic) {
    const auto& table = hexagramTextTable();
    const auto& codes = table.codes();
    ASSERT_EQ(codes.size(), std::size(kKeys));
    for (std::size_t n = 0; n < codes.size(); ++n) {
        EXPECT_EQ(codes[n], kKeys[n].code) << "row " << n + 1;
        const auto* row = table.find(kKeys[n].code);
        ASSERT_NE(row, nullptr) << kKeys[n].code;
        EXPECT_EQ(row->gua.m, kKeys[n].name) << kKeys[n].code;
    }
    // Every six-digit code is a key, and the listed names follow the naming rule (images of the upper
    // and the lower trigram) and are distinct.
    std::set<std::string> names;
    for (int bits = 0; bits < 64; ++bits) {
        std::string code;
        for (int i = 5; i >= 0; --i) code += (bits >> i) & 1 ? '1' : '0';
        EXPECT_NE(table.find(code), nullptr) << code;
    }
    for (const auto& k : kKeys) {
        std::string_view code = k.code;
        const auto& up = trigramOf(code.substr(0, 3));
        const auto& low = trigramOf(code.substr(3, 3));
        std::string expected = code.substr(0, 3) == code.substr(3, 3)
                                   ? std::string(up.name) + "为" + up.image
                                   : std::string(up.image) + low.image;
        EXPECT_TRUE(startsWith(k.name, expected)) << k.code << " " << k.name;
        names.insert(k.name);
    }
    EXPECT_EQ(names.size(), 64u);
}

TEST(HexagramTexts, EveryRowHasTheClassicForm) {
    const auto& table = hexagramTextTable();
    for (const auto& code : table.codes()) {
        const auto* row = table.find(code);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(code + " " + row->gua.m);
        EXPECT_TRUE(startsWith(row->gua.y, ownName(code, row->gua.m) + "：")) << row->gua.y;
        EXPECT_TRUE(startsWith(row->gua.t, kTuan));
        EXPECT_TRUE(startsWith(row->gua.x, kXiang));
        for (int i = 0; i < 6; ++i) {
            const auto& line = row->yao[i];
            EXPECT_EQ(line.index, i);
            // Position i is the bottom-first line, code character 5 - i.
            EXPECT_TRUE(startsWith(line.y, lineLabel(i, code[5 - i]) + "：")) << line.y;
            EXPECT_TRUE(startsWith(line.x, kXiang)) << line.x;
        }
        const bool hasYong = code == "111111" || code == "000000";
        ASSERT_EQ(row->gua.yong.has_value(), hasYong);
        if (hasYong) {
            const std::string& yong = *row->gua.yong;
            EXPECT_TRUE(startsWith(yong, code == "111111" ? "用九：" : "用六：")) << yong;
            auto bar = yong.find("｜");
            ASSERT_NE(bar, std::string::npos);
            EXPECT_EQ(yong.find("｜", bar + 1), std::string::npos);
            EXPECT_TRUE(startsWith(std::string_view(yong).substr(bar + 3), kXiang)) << yong;
        }
    }
}

// Half-width punctuation, stray blanks and traditional forms are the typical slips of hand-set classic
// text; the table is all Simplified Chinese with full-width punctuation.
TEST(HexagramTexts, TextsAreSimplifiedWithFullWidthPunctuation) {
    static const char* const kTraditional[] = {
        "無", "貞", "厲", "來", "為", "爲", "龍", "見", "與", "則", "遠", "歸", "濟", "過", "習", "離",
        "壯", "晉", "損", "蠱", "頤", "漸", "豐", "渙", "節", "觀", "賁", "剝", "訟", "隨", "臨", "恆",
        "謙", "兌", "後", "從", "於", "係", "號", "災", "陰", "陽", "雲", "風", "澤", "變", "說", "禮",
        "義", "國", "萬", "車", "馬", "門", "婦", "貴", "賤", "終", "時", "喪", "復", "險", "難", "積",
        "亂", "動", "剛", "順", "應", "實", "發", "齊", "當", "雖", "專", "悅", "畫", "憂", "飲", "體",
    };
    const auto& table = hexagramTextTable();
    auto check = [&](const std::string& code, const std::string& s) {
        for (unsigned char c : s)
            EXPECT_TRUE(c >= 0x80) << code << ": ASCII character in " << s;
        for (const char* t : kTraditional) EXPECT_EQ(s.find(t), std::string::npos) << code << ": " << t << " in " << s;
        EXPECT_TRUE(s.ends_with("。") || s.ends_with("！") || s.ends_with("？")) << code << ": " << s;
    };
    for (const auto& code : table.codes()) {
        const auto* row = table.find(code);
        for (const auto* s : {&row->gua.y, &row->gua.t, &row->gua.x}) check(code, *s);
        if (row->gua.yong) check(code, *row->gua.yong);
        for (const auto& line : row->yao) {
            check(code, line.y);
            check(code, line.x);
        }
    }
}

TEST(HexagramTexts, GivenTextsExactly) {
    const auto* qian = findHexagramText("111111");
    ASSERT_NE(qian, nullptr);
    EXPECT_EQ(qian->gua.m, "乾为天");
    EXPECT_EQ(qian->gua.y, "乾：元，亨，利，贞。");
    EXPECT_EQ(qian->gua.t,
              "《彖》曰：大哉乾元，万物资始，乃统天。云行雨施，品物流形。大明终始，六位时成。时乘六龙以御天。"
              "乾道变化，各正性命。保合大和，乃利贞。首出庶物，万国咸宁。");
    EXPECT_EQ(qian->gua.x,
              "《象》曰：天行健，君子以自强不息。潜龙勿用，阳在下也。见龙在田，德施普也。终日乾乾，反复道也。"
              "或跃在渊，进无咎也。飞龙在天，大人造也。亢龙有悔，盈不可久也。用九，天德不可为首也。");
    EXPECT_EQ(qian->gua.yong, "用九：见群龙无首，吉。｜《象》曰：用九，天德不可为首也。");
    EXPECT_EQ(qian->yao[0].y, "初九：潜龙勿用。");
    EXPECT_EQ(qian->yao[0].x, "《象》曰：潜龙勿用，阳在下也。");
    EXPECT_EQ(qian->yao[5].y, "上九：亢龙有悔。");
    EXPECT_EQ(qian->yao[5].x, "《象》曰：亢龙有悔，盈不可久也。");
    // 乾's 象 block is its 大象 followed by the lines' own 象 and that of 用九, as the classic prints it.
    std::string block = "《象》曰：天行健，君子以自强不息。";
    for (const auto& line : qian->yao) block += line.x.substr(kXiang.size());
    block += "用九，天德不可为首也。";
    EXPECT_EQ(qian->gua.x, block);

    const auto* zhun = findHexagramText("010001");
    ASSERT_NE(zhun, nullptr);
    EXPECT_EQ(zhun->gua.m, "水雷屯");
    EXPECT_EQ(zhun->gua.y, "屯：元，亨，利，贞，勿用，有攸往，利建侯。");
    EXPECT_EQ(zhun->gua.x, "《象》曰：云雷，屯；君子以经纶。");
    EXPECT_EQ(zhun->yao[0].y, "初九：磐桓，利居贞。利建侯。");
    EXPECT_EQ(zhun->yao[0].x, "《象》曰：虽磐桓，志行正也。以贵下贱，大得民也。");
    EXPECT_FALSE(zhun->gua.yong);

    const auto* kun = findHexagramText("000000");
    ASSERT_NE(kun, nullptr);
    EXPECT_EQ(kun->gua.m, "坤为地");
    EXPECT_EQ(kun->gua.yong, "用六：利永贞。｜《象》曰：用六永贞，以大终也。");

    // 节 九二's 象 keeps the 凶 of the received text.
    const auto* jie = findHexagramText("010011");
    ASSERT_NE(jie, nullptr);
    EXPECT_EQ(jie->yao[1].y, "九二：不出门庭，凶。");
    EXPECT_EQ(jie->yao[1].x, "《象》曰：不出门庭凶，失时极也。");
}

TEST(HexagramTexts, DunAndGou) {
    const auto* dun = findHexagramText("111100");
    ASSERT_NE(dun, nullptr);
    EXPECT_EQ(dun->gua.m, "天山遁");
    EXPECT_EQ(dun->gua.y, "遯：亨，小利贞。");
    // The bottom-first line list meets the top-first code in reverse: only 姤's bottom line is yin.
    const auto* gou = findHexagramText("111110");
    ASSERT_NE(gou, nullptr);
    EXPECT_EQ(gou->yao[0].index, 0);
    EXPECT_TRUE(startsWith(gou->yao[0].y, "初六："));
    EXPECT_TRUE(startsWith(gou->yao[5].y, "上九："));
}

TEST(HexagramTexts, OnlySixDigitCodesAreKeys) {
    for (const char* bad : {"1,1,1,1,1,1", "11111", "", "1111111", "11111a", "211111", "１１１１１１"})
        EXPECT_EQ(findHexagramText(bad), nullptr) << bad;
}

// A minimal well-formed table of all 64 codes, with row 0 (乾) replaceable, so that each bad case
// differs from an accepted file in one place only.
class MalformedData : public ::testing::Test {
protected:
    static std::string lines(int n, int badIndexAt = -1) {
        std::string s = "[";
        for (int i = 0; i < n; ++i) {
            s += std::string(i ? "," : "") + R"({"index":)" + std::to_string(i == badIndexAt ? 9 : i) +
                 R"(,"y":"初九：甲。","x":"《象》曰：乙。"})";
        }
        return s + "]";
    }
    static std::string row(const std::string& code, const std::string& gua = kGua, const std::string& yao = lines(6)) {
        return R"({"code":")" + code + R"(","gua":)" + gua + R"(,"yao":)" + yao + "}";
    }
    static std::string table(const std::string& first, int count = 64, const std::string& extra = "") {
        std::string s = "[" + first;
        for (int n = 1; n < count; ++n) s += "," + row(kKeys[n].code);
        if (!extra.empty()) s += "," + extra;
        return s + "]";
    }
    static inline const std::string kGua = R"({"m":"乾为天","y":"乾：元。","t":"《彖》曰：甲。","x":"《象》曰：乙。"})";
};

TEST_F(MalformedData, IsRefusedWithAReason) {
    const auto good = parseHexagramTextTable(table(row("111111")));
    ASSERT_TRUE(good.table) << good.error;
    EXPECT_EQ(good.table->size(), 64u);
    ASSERT_TRUE(parseHexagramTextTable(table(row("111111", R"({"m":"乾为天","y":"乾：元。","t":"《彖》曰：甲。","x":"《象》曰：乙。","yong":"用九：丙。｜《象》曰：丁。"})"))).table);

    const std::string cases[] = {
        "",
        "{",
        "\xff\xfe[]",
        "[]",
        R"({"code":"111111"})",
        table("1"),                                                  // a row that is no object
        table(row("111111"), 63),                                    // a hexagram missing
        table(row("111111"), 64, row("111111")),                     // a code twice
        table(row("11111")),                                         // short code
        table(row("1111x1")),                                        // not a code
        table(row("1,1,1,1,1,1")),                                   // the other code format
        table(R"({"gua":)" + kGua + R"(,"yao":)" + lines(6) + "}"),  // no code
        table(row("111111", "[]")),                                  // gua not an object
        table(row("111111", R"({"m":"乾为天","y":"乾：元。","t":"《彖》曰：甲。"})")),
        table(row("111111", R"({"m":"乾为天","y":"乾：元。","t":"《彖》曰：甲。","x":7})")),
        table(row("111111", R"({"m":"","y":"乾：元。","t":"《彖》曰：甲。","x":"《象》曰：乙。"})")),
        table(row("111111", R"({"m":"乾为天","y":"乾：元。","t":"《彖》曰：甲。","x":"《象》曰：乙。","yong":null})")),
        table(row("111111", kGua, lines(5))),                        // five lines
        table(row("111111", kGua, lines(7))),                        // seven lines
        table(row("111111", kGua, lines(6, 3))),                     // index out of place
        table(row("111111", kGua, R"({"index":0})")),                // yao not a list
        table(row("111111", kGua, "[1,2,3,4,5,6]")),
        table(row("111111", kGua, R"([{"index":"0","y":"初九：甲。","x":"《象》曰：乙。"}])")),
    };
    for (const auto& bad : cases) {
        auto load = parseHexagramTextTable(bad);
        EXPECT_FALSE(load.table) << bad.substr(0, 200);
        EXPECT_FALSE(load.error.empty()) << bad.substr(0, 200);
    }
}
