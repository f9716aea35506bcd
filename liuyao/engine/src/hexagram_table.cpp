#include "liuyao/hexagram_table.h"

#include <calendar/ganzhi.h>

#include "trigrams.h"

namespace norvak::liuyao {
namespace {

using namespace detail;

constexpr int kPalaceOrder[8] = {1, 4, 6, 7, 8, 5, 3, 2};  // 乾 震 坎 艮 坤 巽 离 兑

constexpr std::string_view kGenerationNames[8] = {"本宫", "一世", "二世", "三世", "四世", "五世", "游魂", "归魂"};
// Lines (counted from the bottom, 1..6) flipped from the palace's pure hexagram, per generation.
constexpr std::array<std::array<bool, 7>, 8> kFlippedLines{{
    {false, false, false, false, false, false, false},
    {false, true, false, false, false, false, false},
    {false, true, true, false, false, false, false},
    {false, true, true, true, false, false, false},
    {false, true, true, true, true, false, false},
    {false, true, true, true, true, true, false},
    {false, true, true, true, false, true, false},  // 游魂: the 五世 hexagram with line 4 restored
    {false, false, false, false, false, true, false},  // 归魂: the 游魂 hexagram with the lower trigram restored
}};
constexpr int kSelfLine[8] = {6, 1, 2, 3, 4, 5, 4, 3};

// The hexagram's own name, in table order; the pure hexagrams are named by the trigram instead.
constexpr std::string_view kOwnNames[64] = {
    "", "姤", "遁", "否", "观", "剥", "晋", "大有",      // 乾
    "", "豫", "解", "恒", "升", "井", "大过", "随",      // 震
    "", "节", "屯", "既济", "革", "丰", "明夷", "师",    // 坎
    "", "贲", "大畜", "损", "睽", "履", "中孚", "渐",    // 艮
    "", "复", "临", "泰", "大壮", "夬", "需", "比",      // 坤
    "", "小畜", "家人", "益", "无妄", "噬嗑", "颐", "蛊",  // 巽
    "", "旅", "鼎", "未济", "蒙", "涣", "讼", "同人",    // 离
    "", "困", "萃", "咸", "蹇", "谦", "小过", "归妹",    // 兑
};

constexpr std::array<std::string_view, 28> kMansions{"角", "亢", "氐", "房", "心", "尾", "箕", "斗", "牛", "女",
                                                      "虚", "危", "室", "壁", "奎", "娄", "胃", "昴", "毕", "觜",
                                                      "参", "井", "鬼", "柳", "星", "张", "翼", "轸"};
// Mansion offsets of lines 6..1 (top first) from the self line's mansion, by self line 1..6.
constexpr std::array<std::array<int, 6>, 7> kMansionOffsets{{
    {0, 0, 0, 0, 0, 0},
    {3, 5, 1, 4, 2, 0},
    {3, 1, 5, 4, 0, 2},
    {1, 3, 5, 0, 4, 2},
    {2, 4, 0, 5, 3, 1},
    {2, 0, 4, 5, 1, 3},
    {0, 2, 4, 1, 5, 3},
}};
// Start mansion of each palace's second sequence, by trigram number.
constexpr int kPalaceMansionStart[9] = {0, 0, 21, 7, 21, 0, 7, 14, 14};

constexpr int kKeyLength = 11;  // "1,1,1,1,1,1"

std::string_view stem(int i) { return cal::heavenlyStems()[i]; }
std::string_view branch(int i) { return cal::earthlyBranches()[i]; }

struct Najia {
    std::array<int, 6> stems, stemsLate, branches;
};
// Stems and branches of `upper` over `lower`, top line first.
Najia najia(int upper, int lower) {
    const Trigram& u = trigram(upper);
    const Trigram& l = trigram(lower);
    Najia n{};
    for (int i = 0; i < 3; ++i) {
        n.stems[i] = u.outerStem;
        n.stemsLate[i] = u.outerStemLate;
        n.branches[i] = u.outerBranches[i];
        n.stems[i + 3] = l.innerStem;
        n.stemsLate[i + 3] = l.innerStemLate;
        n.branches[i + 3] = l.innerBranches[i];
    }
    return n;
}

LineTexts kinTexts(int palaceElement, const std::array<int, 6>& branches) {
    LineTexts t;
    for (int i = 0; i < 6; ++i) t[i] = kinOf(palaceElement, kBranchElement[branches[i]]);
    return t;
}

template <class F>
LineTexts texts(const std::array<int, 6>& values, F f) {
    LineTexts t;
    for (int i = 0; i < 6; ++i) t[i] = f(values[i]);
    return t;
}

int upperOf(const LineInts& l) { return trigramNumberOfLines(l[0], l[1], l[2]); }
int lowerOf(const LineInts& l) { return trigramNumberOfLines(l[3], l[4], l[5]); }

LineInts palaceLines(int palace, int generation) {
    const Trigram& p = trigram(palace);
    LineInts l{p.lines[0], p.lines[1], p.lines[2], p.lines[0], p.lines[1], p.lines[2]};
    for (int line = 1; line <= 6; ++line)
        if (kFlippedLines[generation][line]) l[6 - line] ^= 1;
    return l;
}

std::string nameOf(const LineInts& lines, int n) {
    const Trigram& u = trigram(upperOf(lines));
    const Trigram& l = trigram(lowerOf(lines));
    if (u.name == l.name) return std::string(u.name) + "为" + std::string(u.image);
    return std::string(u.image) + std::string(l.image) + std::string(kOwnNames[n]);
}

LineTexts mansions(int selfLine, int start) {
    LineTexts t;
    for (int i = 0; i < 6; ++i) t[i] = kMansions[(start + kMansionOffsets[selfLine][i]) % 28];
    return t;
}

std::string classOf(const std::array<int, 6>& b) {
    bool clash = true, combine = true;
    for (int i = 0; i < 3; ++i) {  // pairs (6, 3), (5, 2), (4, 1) in list positions
        int d = cal::mod(b[i] - b[i + 3], 12);
        clash = clash && d == 6;
        combine = combine && cal::mod(b[i] + b[i + 3], 12) == 1;
    }
    return clash ? "六冲" : combine ? "六合" : "";
}

HexagramRow deriveRow(int palaceIndex, int generation) {
    const int n = palaceIndex * 8 + generation;
    const int palace = kPalaceOrder[palaceIndex];
    const Trigram& pt = trigram(palace);
    const int element = pt.element;

    HexagramRow row;
    row.guaXinXi = palaceLines(palace, generation);
    const int upper = upperOf(row.guaXinXi), lower = lowerOf(row.guaXinXi);
    row.guaMing = nameOf(row.guaXinXi, n);
    row.gongWei = pt.name;
    row.jieShiGua = kGenerationNames[generation];

    const Najia own = najia(upper, lower);
    row.guaTianGan = texts(own.stems, stem);
    row.shiQianGan = texts(own.stemsLate, stem);
    row.guaDiZhi = texts(own.branches, branch);
    row.guaLiuQin = kinTexts(element, own.branches);
    row.leiShu = classOf(own.branches);

    const int self = kSelfLine[generation];
    const int response = self > 3 ? self - 3 : self + 3;
    for (int i = 0; i < 6; ++i) row.shiYingYao[i] = kBlank;
    row.shiYingYao[6 - self] = "世";
    row.shiYingYao[6 - response] = "应";

    // The hidden-spirit hexagram takes the palace trigram in each place, except where the row itself shows
    // the palace trigram; there it takes the opposite one.
    const int hiddenUpper = upper == palace ? pt.opposite : palace;
    const int hiddenLower = lower == palace ? pt.opposite : palace;
    const Najia hidden = najia(hiddenUpper, hiddenLower);
    row.fuTianGan = texts(hidden.stems, stem);
    row.fuDiZhi = texts(hidden.branches, branch);
    row.fuLiuQin = kinTexts(element, hidden.branches);

    // A line is marked when the kin that the pure hexagram shows on it is missing from this row.
    const LineTexts pureKin = kinTexts(element, najia(palace, palace).branches);
    for (int i = 0; i < 6; ++i) {
        bool present = false;
        for (const auto& k : row.guaLiuQin) present = present || k == pureKin[i];
        row.fuColors[i] = present ? 0 : 1;
        row.shiYouFuShen = row.shiYouFuShen || !present;
        row.fuQianGan[i] = present ? std::string(kBlank) : std::string(stem(hidden.stemsLate[i]));
    }

    if (generation == 6) {
        const int fifthUpper = upperOf(palaceLines(palace, 5));
        const Najia second = najia(fifthUpper, palace);
        row.fuTianGanJf = texts(second.stems, stem);
        row.fuDiZhiJf = texts(second.branches, branch);
        row.fuLiuQinJf = kinTexts(element, second.branches);
    }

    const int generationNumber = generation;  // 本宫 0 … 五世 5, 游魂 6, 归魂 7
    row.xingXiuj = mansions(self, (20 + n) % 28);
    row.xingXiul = mansions(self, kPalaceMansionStart[palace] + generationNumber);
    if (row.guaMing == "雷地豫") std::swap(row.xingXiul[1], row.xingXiul[3]);  // the received table differs here
    return row;
}

struct Table {
    std::array<HexagramRow, 64> rows;
    std::array<int, 64> numberByBits{};  // bits: line values top line first, most significant first
};

const Table& table() {
    static const Table t = [] {
        Table t;
        for (int p = 0; p < 8; ++p)
            for (int g = 0; g < 8; ++g) {
                HexagramRow r = deriveRow(p, g);
                int bits = 0;
                for (int v : r.guaXinXi) bits = bits * 2 + v;
                t.numberByBits[bits] = p * 8 + g;
                t.rows[p * 8 + g] = std::move(r);
            }
        return t;
    }();
    return t;
}

std::optional<int> bitsOf(std::span<const int> lines) {
    if (lines.size() != 6) return std::nullopt;
    int bits = 0;
    for (int v : lines) {
        if (v != 0 && v != 1) return std::nullopt;
        bits = bits * 2 + v;
    }
    return bits;
}

}  // namespace

std::vector<std::string_view> HexagramRow::keys() const {
    std::vector<std::string_view> k{"guaMing", "guaXinXi", "gongWei", "leiShu", "jieShiGua", "shiYouFuShen",
                                    "fuColors", "fuLiuQin"};
    if (fuLiuQinJf) k.push_back("fuLiuQinJf");
    k.push_back("fuTianGan");
    if (fuTianGanJf) k.push_back("fuTianGanJf");
    k.push_back("fuQianGan");
    k.push_back("fuDiZhi");
    if (fuDiZhiJf) k.push_back("fuDiZhiJf");
    for (auto key : {"guaLiuQin", "guaTianGan", "shiQianGan", "guaDiZhi", "xingXiuj", "xingXiul", "shiYingYao"})
        k.push_back(key);
    const std::pair<const std::optional<LineTexts>*, std::string_view> added[] = {
        {&bianGuaArrTag, "bianGuaArrTag"}, {&liuShenSimple, "liuShenSimple"},
        {&guaLiuQinSimple, "guaLiuQinSimple"}, {&fuLiuQinSimple, "fuLiuQinSimple"},
        {&liuShen, "liuShen"}, {&diZhiWuXing, "diZhiWuXing"},
        {&fuDiZhiWuXing, "fuDiZhiWuXing"}, {&fuLiuQinV2, "fuLiuQinV2"}};
    for (const auto& [field, key] : added)
        if (field->has_value()) k.push_back(key);
    return k;
}

std::string hexagramTableKey(std::span<const int> lines) {
    std::string key;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) key += ',';
        key += std::to_string(lines[i]);
    }
    return key;
}

const HexagramRow* HexagramTable::find(std::span<const int> lines) {
    auto bits = bitsOf(lines);
    if (!bits) return nullptr;
    const Table& t = table();
    return &t.rows[t.numberByBits[*bits]];
}

std::optional<HexagramRow> HexagramTable::lookup(std::span<const int> lines) {
    if (const HexagramRow* r = find(lines)) return *r;
    return std::nullopt;
}

std::optional<HexagramRow> HexagramTable::lookup(std::string_view key) {
    if (key.size() != kKeyLength) return std::nullopt;
    std::array<int, 6> lines{};
    for (int i = 0; i < kKeyLength; ++i) {
        char c = key[i];
        if (i % 2 == 1) {
            if (c != ',') return std::nullopt;
        } else if (c == '0' || c == '1') {
            lines[i / 2] = c - '0';
        } else {
            return std::nullopt;
        }
    }
    return lookup(std::span<const int>(lines));
}

std::optional<HexagramRow> HexagramTable::byNumber(int n) {
    if (n < 0 || n >= 64) return std::nullopt;
    return table().rows[n];
}

std::optional<int> HexagramTable::numberOf(std::span<const int> lines) {
    auto bits = bitsOf(lines);
    if (!bits) return std::nullopt;
    return table().numberByBits[*bits];
}

std::optional<std::string_view> HexagramTable::nameOf(std::span<const int> lines) {
    if (const HexagramRow* r = find(lines)) return std::string_view(r->guaMing);
    return std::nullopt;
}

}  // namespace norvak::liuyao
