#pragma once
// The 64 hexagrams in the eight-palace order, each with its palace, generation, najia stems and branches,
// six kin, self and response lines, hidden spirits and lunar mansions. Every six-item list runs top line
// first: index 0 is 上爻, index 5 is 初爻.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvak::liuyao {

using LineTexts = std::array<std::string, 6>;
using LineInts = std::array<int, 6>;

// The one-character blank of every per-line text list.
inline constexpr std::string_view kBlank = "\u3000";
// The two-character blank that keeps the width of a two-character kin name.
inline constexpr std::string_view kWideBlank = "\u3000\u3000";

// One hexagram as the table gives it, then as the chart builder and the column fill extend it. The field
// names are the keys the screens read; a key that is absent from a row is an empty optional.
struct HexagramRow {
    // --- the table's keys, in their order
    std::string guaMing;      // "乾为天"
    LineInts guaXinXi{};      // line values, 1 yang
    std::string gongWei;      // palace trigram, one character
    std::string leiShu;       // "六冲", "六合" or ""
    std::string jieShiGua;    // "本宫" "一世" … "五世" "游魂" "归魂"
    bool shiYouFuShen = false;
    LineInts fuColors{};      // 1 = a hidden spirit lies under this line
    LineTexts fuLiuQin;       // kin of the hidden-spirit hexagram (one character in the table)
    std::optional<LineTexts> fuLiuQinJf;   // 游魂 rows only: the second hidden-spirit hexagram
    LineTexts fuTianGan;
    std::optional<LineTexts> fuTianGanJf;  // 游魂 rows only
    LineTexts fuQianGan;      // second-half-year stem of the hidden line on marked lines, blank elsewhere
    LineTexts fuDiZhi;
    std::optional<LineTexts> fuDiZhiJf;    // 游魂 rows only
    LineTexts guaLiuQin;      // kin of the lines (one character in the table)
    LineTexts guaTianGan;
    LineTexts shiQianGan;     // the lines' stems under the second-half-year assignment
    LineTexts guaDiZhi;
    LineTexts xingXiuj;       // mansions running on through the 64 rows
    LineTexts xingXiul;       // mansions starting again in each palace
    LineTexts shiYingYao;     // "世", "应" or blank

    // --- keys the chart builder writes (main row: all of them; changed row: the last three)
    std::optional<LineTexts> bianGuaArrTag;    // "○" moving yang, "×" moving yin, " " still
    std::optional<LineTexts> liuShenSimple;    // 玄 虎 蛇 勾 雀 龙
    std::optional<LineTexts> guaLiuQinSimple;  // one-character kin
    std::optional<LineTexts> fuLiuQinSimple;   // one-character kin of the hidden-spirit hexagram
    std::optional<LineTexts> liuShen;          // 玄武 白虎 腾蛇 勾陈 朱雀 青龙
    std::optional<LineTexts> diZhiWuXing;      // element of each line's branch
    std::optional<LineTexts> fuDiZhiWuXing;    // element of the hidden branch on marked lines, blank elsewhere

    // --- key the column fill writes into the main row
    std::optional<LineTexts> fuLiuQinV2;       // hidden kin on marked lines, wide blank elsewhere

    // The keys present in this row, in the order a map of it would hold them.
    std::vector<std::string_view> keys() const;

    friend bool operator==(const HexagramRow&, const HexagramRow&) = default;
};

// The comma-joined key of a six-line list: "1,1,1,1,1,0".
std::string hexagramTableKey(std::span<const int> lines);

// Lookup of the 64 rows. Built once on first use; every lookup hands out a fresh copy that the caller
// may change freely.
class HexagramTable {
public:
    // The row of six line values (top line first, each 0 or 1); nothing for any other list.
    static std::optional<HexagramRow> lookup(std::span<const int> lines);
    // The row of a comma-joined key ("1,1,1,1,1,0"); nothing for any other text.
    static std::optional<HexagramRow> lookup(std::string_view key);
    // The row with running number n (0 乾为天 … 63 雷泽归妹, palace by palace); nothing outside 0..63.
    static std::optional<HexagramRow> byNumber(int n);
    // Running number of a six-line list, or nothing.
    static std::optional<int> numberOf(std::span<const int> lines);
    // Name of a six-line list without copying the whole row, or nothing.
    static std::optional<std::string_view> nameOf(std::span<const int> lines);
    // Read-only view of a row, for callers that only read (no copy); nothing for a bad list.
    static const HexagramRow* find(std::span<const int> lines);
};

}  // namespace norvak::liuyao
