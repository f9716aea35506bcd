// 行年, month generals and the twelve life stages.
#include "calendar/calendar.h"

namespace norvak::cal {

// ---- 行年: men start at 寅 in the year of their birth branch and go forward, women start at 申 and go back.

int xingNianBranch(bool male, int birthBranch, int yearBranch) {
    const int b = mod(birthBranch, 12), c = mod(yearBranch, 12);
    return male ? mod(2 + c - b, 12) : mod(8 + b - c, 12);
}

namespace {
std::array<std::array<int, 12>, 12> buildXingNian(bool male) {
    std::array<std::array<int, 12>, 12> t{};
    for (int b = 0; b < 12; ++b)
        for (int c = 0; c < 12; ++c) t[b][c] = xingNianBranch(male, b, c);
    return t;
}
}  // namespace

const std::array<std::array<int, 12>, 12>& menXingNian() {
    static const auto t = buildXingNian(true);
    return t;
}

const std::array<std::array<int, 12>, 12>& womenXingNian() {
    static const auto t = buildXingNian(false);
    return t;
}

std::optional<std::string_view> xingNian(bool male, std::string_view birthBranch, int yearBranch) {
    auto b = branchIndex(birthBranch);
    if (!b || yearBranch < 0 || yearBranch > 11) return std::nullopt;
    const auto& table = male ? menXingNian() : womenXingNian();
    return earthlyBranches()[table[*b][yearBranch]];
}

// ---- Month generals

const std::array<std::string_view, 3>& monthGeneralRuleNames() {
    static const std::array<std::string_view, 3> n{"节气换将", "中气换将", "日躔换将"};
    return n;
}

int monthGeneralByJie(std::string_view name) {
    for (int k = 0; k < 12; ++k)
        if (solarTermOrder()[22 - 2 * k] == name) return k;
    return 11;
}

int monthGeneralByQi(std::string_view name) {
    for (int k = 0; k < 12; ++k)
        if (solarTermOrder()[23 - 2 * k] == name) return k;
    return 11;
}

std::string_view monthGeneralByDate(const DateTime& t) {
    struct Span {
        int m1, d1, h1, n1, m2, d2, h2, n2, branch;
    };
    // The sun's entry into each palace, as fixed dates of the year (the first span runs into January).
    static constexpr Span spans[12] = {
        {12, 7, 9, 13, 1, 4, 6, 28, 2},   {1, 4, 6, 28, 2, 1, 9, 50, 1},     {2, 1, 9, 50, 3, 3, 4, 50, 0},
        {3, 3, 4, 50, 4, 4, 22, 58, 11},  {4, 4, 22, 58, 5, 6, 23, 55, 10},  {5, 6, 23, 55, 6, 5, 22, 34, 9},
        {6, 5, 22, 34, 7, 4, 21, 6, 8},   {7, 4, 21, 6, 8, 3, 21, 11, 7},    {8, 3, 21, 11, 9, 5, 4, 4, 6},
        {9, 5, 4, 4, 10, 8, 11, 2, 5},    {10, 8, 11, 2, 11, 8, 20, 55, 4},  {11, 8, 20, 55, 12, 7, 9, 13, 3},
    };
    // The bounds fall on whole minutes, but the moment is compared with its seconds: 09:50:01 on 1 February
    // is already past the inclusive end of the 丑 span.
    auto seconds = [](int y, int m, int d, int h, int n, int sec) {
        return ((daysFromCivil(y, m, d) * 24 + h) * 60 + n) * 60 + sec;
    };
    const int64_t at = seconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
    for (const auto& s : spans) {
        const int64_t start = seconds(t.year, s.m1, s.d1, s.h1, s.n1, 0);
        const int endYear = s.m2 < s.m1 ? t.year + 1 : t.year;
        const int64_t end = seconds(endYear, s.m2, s.d2, s.h2, s.n2, 0);
        if (start <= at && at <= end) return earthlyBranches()[s.branch];
    }
    return earthlyBranches()[2];
}

int monthGeneralBySunTransit(const DateTime& t) { return *branchIndex(monthGeneralByDate(t)); }

std::optional<int> monthGeneralForRule(int rule, const DateTime& t, const ChartDateInfo& info) {
    switch (rule) {
        case 0: return monthGeneralByJie(info[kPrevJieName]);
        case 1: return monthGeneralByQi(info[kPrevQiName]);
        case 2: return monthGeneralBySunTransit(t);
        default: return std::nullopt;
    }
}

// ---- 十二长生

const std::array<std::string_view, 15>& twelveStageKeys() {
    static const std::array<std::string_view, 15> k{"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛",
                                                    "壬", "癸", "木", "火", "土", "金", "水"};
    return k;
}

const std::array<std::string_view, 12>& twelveStageNames() {
    static const std::array<std::string_view, 12> n{"长生", "沐浴", "冠带", "临官", "帝旺", "衰",
                                                    "病",   "死",   "墓",   "绝",   "胎", "养"};
    return n;
}

namespace {
// 长生 branch and direction of each key; earth follows fire (rule 0) or water (rule 1).
struct StageKey {
    int birth;
    int step;
};
StageKey stageKey(int key, int earthRule) {
    static constexpr StageKey fireEarth[15] = {{11, 1}, {6, -1}, {2, 1}, {9, -1}, {2, 1},  {9, -1}, {5, 1}, {0, -1},
                                               {8, 1},  {3, -1}, {11, 1}, {2, 1}, {2, 1},  {5, 1},  {8, 1}};
    if (earthRule == 1) {
        if (key == 4 || key == 12) return {8, 1};  // 戊 and 土 with 壬/水
        if (key == 5) return {3, -1};              // 己 with 癸
    }
    return fireEarth[key];
}
}  // namespace

std::optional<std::array<int, 12>> twelveStageBranches(int key, int earthRule) {
    if (key < 0 || key > 14 || (earthRule != 0 && earthRule != 1)) return std::nullopt;
    const StageKey k = stageKey(key, earthRule);
    std::array<int, 12> out{};
    for (int i = 0; i < 12; ++i) out[i] = mod(k.birth + k.step * i, 12);
    return out;
}

std::optional<int> twelveStageIndex(int key, int branch, int earthRule) {
    if (branch < 0 || branch > 11) return std::nullopt;
    auto b = twelveStageBranches(key, earthRule);
    if (!b) return std::nullopt;
    for (int i = 0; i < 12; ++i)
        if ((*b)[i] == branch) return i;
    return std::nullopt;
}

}  // namespace norvak::cal
