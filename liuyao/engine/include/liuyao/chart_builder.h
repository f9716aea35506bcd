#pragma once
// The Liu Yao chart of one cast: the main and the changed hexagram rows, extended with the moving marks,
// the six spirits of the day, the two-character kin and the branch elements. Used by Liu Yao and Mei Hua.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <calendar/calendar.h>

#include "liuyao/hexagram_table.h"
#include "liuyao/result.h"

namespace norvak::liuyao {

struct LiuYaoChart {
    HexagramRow zhuGuaArrText;   // main hexagram
    bool isBianGua = false;      // false exactly when the moving flags are six zeros
    HexagramRow bianYaoArrText;  // changed hexagram (the main one again when nothing moves)
};

// The builder's input, keyed as the callers key it.
struct LiuYaoChartInput {
    cal::DateTime dateStr;         // the chart moment (China Standard Time)
    std::vector<int> zhuGuaArr;    // six line values, top line first, 1 yang
    std::vector<int> bianYaoArr;   // six moving flags, top line first, 1 moving
};

// The chart of a cast, with the six spirits of the moment's day stem (isZiShi: the "isZiShi" preference,
// true keeps the day pillar through the late 子 hour). Refused, with a reason, for a moment outside the
// calendar's range and for the line lists refused below.
Result<LiuYaoChart> buildLiuYaoChart(const LiuYaoChartInput& input, bool isZiShi = false);

// The chart of six line values (top line first, 0/1) and their moving flags (top line first, a flag of
// exactly 1 moves its line; items after the sixth only count for isBianGua), with the six spirits of the
// given day stem (0 甲 … 9 癸; outside that range the spirits are left absent). Refused, with a reason,
// when the lines are not six values 0/1 or there are fewer than six flags.
Result<LiuYaoChart> buildLiuYaoChartForDayStem(std::span<const int> zhuGuaArr, std::span<const int> bianYaoArr,
                                               int dayStem);

// --- the pieces of the builder, each over six items top line first

struct ChangedLines {
    std::array<int, 6> lines;  // main lines with every moving line flipped
    LineTexts marks;           // "○" moving yang, "×" moving yin, " " still
};
// Requires six line values and at least six flags.
ChangedLines changedLinesAndMarks(std::span<const int> lines, std::span<const int> movingFlags);

// One-character kin of six branches judged by a palace's element; nothing for an unknown palace or branch.
std::optional<LineTexts> kinByPalaceElement(std::string_view palace, const LineTexts& branches);
// 父 → 父母, 兄 → 兄弟, 孙 → 子孙, 财 → 妻财, 官 → 官鬼; a blank stays a blank.
LineTexts expandKinNames(const LineTexts& kin);
// 金 水 木 火 土 of each branch (an unknown text yields a blank).
LineTexts branchElements(const LineTexts& branches);
// The element where the mark is not 0, a blank where it is 0.
LineTexts hiddenBranchElements(const LineInts& marks, const LineTexts& branches);
// 五行 of a palace trigram ("乾" → "金"); nothing for another text.
std::optional<std::string_view> palaceElement(std::string_view palace);

// The six spirits of a day stem (0 甲 … 9 癸), top line first; nothing outside 0..9.
std::optional<LineTexts> sixSpirits(int dayStem);        // 玄武 白虎 腾蛇 勾陈 朱雀 青龙 for 甲
std::optional<LineTexts> sixSpiritsSimple(int dayStem);  // 玄 虎 蛇 勾 雀 龙 for 甲

}  // namespace norvak::liuyao
