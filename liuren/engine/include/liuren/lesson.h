#pragma once
// The Da Liu Ren lesson engine, shared by Da Liu Ren and Jin Kou Jue: heaven plate, noble and the twelve
// generals on both plates, hour stems, the decade's hidden stems and voids, four lessons and three
// transmissions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar.h"
#include "liuren/result.h"

namespace norvak::liuren {

// A pillar list in the item order of the calendar's pillar record (0 year stem, 1 year branch, 2 month
// stem, 3 month branch, 4 day stem, 5 day branch, 6 hour stem, 7 hour branch, … 10 the day's void pair,
// 14 its na-yin, 18 its decade head …), or a shorter list built for given stems and branches.
using PillarList = std::vector<std::string>;

// The key of a lesson: day stem, day branch and the branch over the day stem's lodging (干上神). 720
// values; the lesson pattern and reading tables are keyed by it.
struct LessonKey {
    int stem = 0;    // 0..9
    int branch = 0;  // 0..11, same parity as stem
    int upper = 0;   // 0..11

    static std::optional<LessonKey> make(int stem, int branch, int upper);
    // "甲子寅"; nullopt for anything that is not one of the 720 keys.
    static std::optional<LessonKey> parse(std::string_view text);
    // Dense index 0..719: twelve per day pillar, day pillars in cycle order, uppers in branch order.
    static LessonKey fromIndex(int index);
    int index() const { return cal::sexagenaryIndex({stem, branch}) * 12 + upper; }
    std::string text() const;
    friend bool operator==(const LessonKey&, const LessonKey&) = default;
};

// The method settings of a cast. The engine reads monthWillIdx, helpmanMode, helpmanType and shehai; the
// others travel with the cast for the chart computations.
struct LiuRenCastParams {
    int sc = 0;                 // live-hour (活时) branch index, 0 子 … 11 亥
    std::vector<int> dry;       // given stem/branch indexes (指定干支)
    std::optional<cal::DateTime> dateStr;  // the moment of the cast; no reader
    int monthWillIdx = 0;       // month general (月将), branch index 0..11
    int helpmanMode = 3;        // 1 昼贵, 2 夜贵, anything else: by the hour ("自动选贵人")
    int helpmanType = 1;        // 1 "甲戊庚牛羊", 2 "甲羊戊庚牛", anything else: no noble
    int shehai = 1;             // 1 "涉害深度法", 2 "直取孟仲季"
    std::optional<std::vector<int>> guazhu1;  // 年命 inputs of a reopened case
    std::optional<std::vector<int>> guazhu2;
};

// The engine's result. Every text is one character (stems, branches, generals' short forms, the six
// relations 兄孙财官父, the marks "◎" void and "⊙" over a void earth branch, the blank "　").
struct LiuRenLesson {
    std::array<std::string, 3> sanChuanLiuQin;     // 0: six relation of initial, middle, final
    std::array<std::string, 3> sanChuanTianGan;    // 1: hidden stem of each transmission, "　" when void
    std::array<std::string, 3> sanChuan;           // 2: the three transmission branches
    std::array<std::string, 3> sanChuanTianJiang;  // 3: general riding each transmission
    std::array<std::string, 3> sanChuanKongTag;    // 4: "⊙", "◎" or "　"
    std::array<std::string, 4> siKeTianJiang;      // 5: general riding the upper of lessons 1..4
    std::array<std::string, 8> siKe;               // 6: lower 1, upper 1, lower 2, upper 2, … upper 4
    std::array<std::string, 12> tianPan;           // 7: heaven-plate branch over each earth position
    std::array<std::string, 12> tianGan;           // 8: hidden stem over each earth position, "◎" void
    std::array<std::string, 12> tianJiang;         // 9: general of the heaven plate over each position
    std::array<std::string, 12> diJiang;           // 10: general laid on each earth position
    std::array<std::string, 12> timeGanList;       // 11: stems of the hours 子 … 亥
    PillarList baziList;                           // 12: the pillar list the lesson was cast from
    std::array<std::string, 4> siKeTianGan;        // 13: hidden stem of the upper of lessons 1..4

    LessonKey key;  // day stem, day branch, upper of lesson 1 (siKe items 0, 4, 1)

    // A slot by its position 0..13 as a list of texts, for readers that go by position.
    std::vector<std::string> slot(int position) const;
};

inline constexpr std::string_view kVoidMark = "◎";
inline constexpr std::string_view kOverVoidMark = "⊙";
inline constexpr std::string_view kBlank = "　";

// The twelve generals in their fixed order, short forms: 贵 蛇 雀 合 勾 龙 空 虎 常 玄 阴 后.
const std::array<std::string_view, 12>& generalNames();

// Computes one lesson. Fails, with a reason, when the pillar list has fewer than 8 items, items 4, 5 and 7
// are not a stem and two branches, the day stem and branch form no pillar, monthWillIdx is outside 0..11 or
// shehai is not 1 or 2. helpmanMode and helpmanType take any value.
Result<LiuRenLesson> computeLiuRenLesson(const LiuRenCastParams& params, PillarList pillars);

// The lesson a key stands for: cast at the 子 hour with the month general turned so that the key's upper
// stands over the day stem's lodging, the 涉害 depth method and the first noble rule. helpmanMode 1 lays the
// generals from the day noble, 2 from the night noble. Four lessons, transmissions and plate depend on the
// key alone; this is the lesson the pattern and reading tables speak of.
Result<LiuRenLesson> lessonOfKey(const LessonKey& key, int helpmanMode);

struct XunInfo {
    std::string head;       // "甲子"
    std::string voidPair;   // "戌亥"
    int dingBranch = 0;     // branch index of the decade's 丁 day
};
// The decade of a day pillar; nullopt when stem and branch differ in parity.
std::optional<XunInfo> xunOf(int stemIndex, int branchIndex);

// The stems of the hours 子 … 亥 of a day, as one text of twelve stems. A day stem text that is not a stem
// counts as 甲.
std::string hourStemsOf(std::string_view dayStem);

// The generals laid on the earth plate for a noble branch (one character, or empty for no noble), as one
// text of twelve generals by earth position.
std::string generalsSequence(std::string_view noble);

}  // namespace norvak::liuren

template <>
struct std::hash<norvak::liuren::LessonKey> {
    std::size_t operator()(const norvak::liuren::LessonKey& k) const noexcept {
        return static_cast<std::size_t>(k.index());
    }
};
