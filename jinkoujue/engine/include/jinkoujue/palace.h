#pragma once
// The twelve palaces of a Jin Kou Jue chart: for each ground branch (地分) the four positions 人元 (a
// stem), 贵神 (a heavenly general), 将神 (a month general) and 地分, with their five phase, yin-yang sign,
// prosperity (旺衰) among one another, void marks (空) and which position is the 用.
//
// Jin Kou Jue numbers the five phases 水 1, 木 2, 火 3, 土 4, 金 5 wherever it compares them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "liuren/lesson.h"

namespace norvak::jkj {

template <class T>
using Result = liuren::Result<T>;

// One palace. The field names are the keys the screens and the copy text read. Every value is a view of
// a constant table text (a stem, a branch, a name, a phase, a mark), valid for the life of the program,
// so palaces copy without allocating.
struct JinKouJuePalace {
    std::string_view renYuan;              // 人元 stem
    std::string_view renYuanBiaoJi;        // "+" or "-"
    std::string_view renYuanWuXing;        // 木 火 土 金 水
    std::string_view renYuanWangShuai;     // 旺 相 休 囚 死
    std::string_view renYuanKongBiaoJi;    // "空" or "　"
    std::string_view guiShenGan;           // stem of the 贵神's home branch
    std::string_view guiShenZhi;           // the general's home branch
    std::string_view guiShenXing;          // first character of the general's name ("贵")
    std::string_view guiShenMing;          // second character ("人")
    std::string_view guiShenBiaoJi;
    std::string_view guiShenWuXing;
    std::string_view guiShenWangShuai;
    std::string_view guiShenKongBiaoJi;
    std::string_view jiangShenGan;         // stem of the 将神 branch
    std::string_view jiangShenZhi;         // heaven-plate branch over the 地分
    std::string_view jiangShenXing;        // first character of the month-general name ("神")
    std::string_view jiangShenMing;        // second character ("后")
    std::string_view jiangShenBiaoJi;
    std::string_view jiangShenWuXing;
    std::string_view jiangShenWangShuai;
    std::string_view jiangShenKongBiaoJi;
    std::string_view diFenZhi;             // the ground branch
    std::string_view diFenBiaoJi;
    std::string_view diFenWuXing;
    std::string_view diFenWangShuai;
    std::string_view diFenKongBiaoJi;
    std::string_view yong;                 // "3" the 贵神 is the 用, "2" the 将神

    // The 27 keys in their fixed order ("renYuan" … "yong").
    static const std::array<std::string_view, 27>& keys();
    // The value of a key; nullopt for a key that is not one of the 27.
    std::optional<std::string_view> find(std::string_view key) const;
    // The 27 (key, value) pairs in key order.
    std::array<std::pair<std::string_view, std::string_view>, 27> entries() const;

    bool empty() const { return diFenZhi.empty(); }
    friend bool operator==(const JinKouJuePalace&, const JinKouJuePalace&) = default;
};

inline constexpr std::string_view kKongMark = "空";
inline constexpr std::string_view kNoKongMark = "　";  // U+3000

// ---------------------------------------------------------------------------------------------------------
// Tables

// 水 1, 木 2, 火 3, 土 4, 金 5; nullopt for any other text.
std::optional<int> phaseNumber(std::string_view phase);
// The phase text of a phase number 1..5; "" otherwise.
std::string_view phaseOfNumber(int number);
std::string phaseDigitText(int number);

// Phase numbers by stem index (甲乙 2, 丙丁 3, 戊己 4, 庚辛 5, 壬癸 1) and branch index.
int stemPhaseNumber(int stem);
int branchPhaseNumber(int branch);
// Yang stems and branches are those of even index.
constexpr int stemYang(int stem) { return stem % 2 == 0 ? 1 : 0; }
constexpr int branchYang(int branch) { return branch % 2 == 0 ? 1 : 0; }

// 五行 and 标记 of each of the 22 stem and branch characters; nullopt for any other text.
struct PhaseSign {
    std::string_view wuXing;  // 木 火 土 金 水
    std::string_view biaoJi;  // "+" or "-"
};
std::optional<PhaseSign> phaseSignOf(std::string_view stemOrBranch);

// 神后 大吉 功曹 太冲 天罡 太乙 胜光 小吉 传送 从魁 河魁 登明 by branch index.
const std::array<std::string_view, 12>& MonthGeneralNameTable();
// Full name of a general's one-character short form (贵 → 贵人, 蛇 → 螣蛇 …); nullopt for another text.
std::optional<std::string_view> generalFullName(std::string_view shortName);
// Home branch index of a general (by its index in 贵 蛇 雀 合 勾 龙 空 虎 常 玄 阴 后) in table variant 1 or 2.
// The variants differ only in 玄武 and 天后: variant 2 玄武 子 天后 亥, variant 1 玄武 亥 天后 子.
// nullopt for a bad index or variant.
std::optional<int> generalHomeBranch(int generalIndex, int variant);
// Table variant from the "isJkjthValue" setting: 2 when it is 0 (or absent), 1 for any other value.
constexpr int tableVariantFor(int jkjthValue) { return jkjthValue == 0 ? 2 : 1; }

// 四大空亡 phase of a decade: 甲子 and 甲午 "水", 甲申 and 甲寅 "金", 甲戌 and 甲辰 "无". Any of the sixty
// pairs may be given (its decade is used); nullopt for a text that is not a pair.
std::optional<std::string_view> fourGreatVoidPhase(std::string_view pillar);

// Prosperity of each phase 1..5 (index 0 is phase 1), "" for a phase the key does not hold.
using Prosperity = std::array<std::string_view, 5>;
// Four phase numbers ascending, as four digits ("1234"); only the 40 keys whose digits are not three
// distinct numbers are present.
std::optional<Prosperity> prosperityByFourPhases(std::string_view key);
// Three distinct phase numbers ascending ("123"); the ten such keys.
std::optional<Prosperity> prosperityByThreePhases(std::string_view key);
// The prosperity of four positions' phase numbers, in the order given.
std::array<std::string_view, 4> prosperityOf(const std::array<int, 4>& phases);

// ---------------------------------------------------------------------------------------------------------
// Computation

// "空" when a test of the kind holds, else "　". kind 1 the 人元 (the stem's phase is void), 2 the 地分
// (the branch's phase is void, or the branch is a void branch), 3 the 贵神 and 将神 (stem's phase, branch's
// phase, void branch); any other kind, or a text that is not a stem or branch where one is read, "　".
std::string_view palaceKongMark(int kind, std::string_view stem, std::string_view branch,
                                const std::vector<int>& voidPhaseNumbers, std::string_view voidBranches);

// Which position is the 用 from the yang (1) or yin (0) of the four positions: "3" the 贵神, "2" the 将神.
std::string_view yongOf(int renYuanYang, int guiShenYang, int jiangShenYang, int diFenYang);

// The palace of ground branch groundIndex (0 子 … 11 亥) from the lesson's heaven plate (slot 7), earth-
// plate generals (slot 10) and hour stems (slot 11). decadeHead is the day's decade head ("甲子"),
// voidPair its two void branches ("戌亥"). Fails for a ground index outside 0..11, a variant other than
// 1 and 2, a decade head or void pair that is not one, or lesson slots that are not stems, branches and
// generals.
Result<JinKouJuePalace> computePalacePositions(const liuren::LiuRenLesson& lesson, int groundIndex, int variant,
                                               std::string_view decadeHead, std::string_view voidPair);

// All twelve palaces, 子 … 亥, with the same checks.
Result<std::array<JinKouJuePalace, 12>> computePalaces(const liuren::LiuRenLesson& lesson, int variant,
                                                       std::string_view decadeHead, std::string_view voidPair);

// Grid cells 0..15, four to a row; the centre cells 5, 6, 9, 10 hold no palace. The grid reads
// 巳 午 未 申 / 辰 · · 酉 / 卯 · · 戌 / 寅 丑 子 亥.
int palaceIndexOfCell(int cell);            // 0 for a centre cell or a number outside 0..15
int cellOfBranch(int branch);               // 0 (the 巳 cell) for a number outside 0..11

}  // namespace norvak::jkj
