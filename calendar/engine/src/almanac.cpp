// The day's 宜 and 忌, after the common almanac rules (通书): the day officer (建除十二神) gives the base
// lists, then the principal 神煞 of the day amend them. The whole rule set is the table below.
//
//   day officer — the day branch counted from the month branch (月建, month of the 节 in force at the day's
//   end, so that the officer of a 节 day repeats that of the day before):
//     建  宜 出行 上任 祈福 求财              忌 动土 开仓 嫁娶 乘船
//     除  宜 祭祀 沐浴 扫舍 求医 解除          忌 嫁娶 上任 远行
//     满  宜 祭祀 祈福 开市 纳财 嫁娶          忌 上任 服药 栽种 诉讼
//     平  宜 修造 平治道涂 涂泥               忌 祈福 嫁娶 开渠 栽种
//     定  宜 祭祀 祈福 嫁娶 交易 纳畜 立券      忌 诉讼 出行 求医
//     执  宜 祭祀 捕捉 立券 纳财              忌 开市 出行 移徙
//     破  宜 求医 破屋 坏垣                  忌 嫁娶 开市 出行 动土 安葬 立券 (月破，大事不宜)
//     危  宜 祭祀 祈福 安床                  忌 登高 乘船 出行
//     成  宜 嫁娶 开市 入学 出行 上任 立券      忌 诉讼
//     收  宜 纳财 纳畜 收割 捕捉              忌 出行 安葬 放债
//     开  宜 开市 入学 上任 求嗣 出行 嫁娶      忌 安葬 动土 破土
//     闭  宜 安葬 筑堤 补垣 塞穴              忌 开市 出行 求医 上任
//   天德 (day stem or branch: 寅月丁 卯月申 辰月壬 巳月辛 午月亥 未月甲 申月癸 酉月寅 戌月丙 亥月乙 子月巳 丑月庚)
//   and 月德 (day stem: 寅午戌月丙 申子辰月壬 亥卯未月甲 巳酉丑月庚): 宜 += 祭祀 祈福 上任 修造; these leave 忌.
//   天赦 (春 戊寅, 夏 甲午, 秋 戊申, 冬 甲子 days, seasons by month branch): 宜 += 祭祀 祈福 解除; 忌 keeps
//   only 动土.
//   四离 (the day before 春分 夏至 秋分 冬至) and 四绝 (the day before 立春 立夏 立秋 立冬): 宜 keeps only
//   祭祀 沐浴 扫舍 求医 破屋 坏垣; 忌 += 出行 嫁娶 开市 上任 移徙.
//   杨公忌日 (lunar 正月十三 二月十一 三月初九 四月初七 五月初五 六月初三 七月初一 七月廿九 八月廿七 九月廿五
//   十月廿三 冬月廿一 腊月十九, leap months included): 宜 is empty; 忌 = 诸事不宜.
// A word in 忌 never stays in 宜. An empty list reads ["无"].
#include <algorithm>

#include "calendar/calendar.h"

namespace norvak::cal {

const std::array<std::string_view, 12>& dayOfficerNames() {
    static const std::array<std::string_view, 12> n{"建", "除", "满", "平", "定", "执",
                                                    "破", "危", "成", "收", "开", "闭"};
    return n;
}

int dayOfficerIndex(int monthBranch, int dayBranch) { return mod(dayBranch - monthBranch, 12); }

namespace {

using Words = std::vector<std::string_view>;

struct OfficerRow {
    Words yi, ji;
};

const std::array<OfficerRow, 12>& officerRows() {
    static const std::array<OfficerRow, 12> rows{{
        {{"出行", "上任", "祈福", "求财"}, {"动土", "开仓", "嫁娶", "乘船"}},
        {{"祭祀", "沐浴", "扫舍", "求医", "解除"}, {"嫁娶", "上任", "远行"}},
        {{"祭祀", "祈福", "开市", "纳财", "嫁娶"}, {"上任", "服药", "栽种", "诉讼"}},
        {{"修造", "平治道涂", "涂泥"}, {"祈福", "嫁娶", "开渠", "栽种"}},
        {{"祭祀", "祈福", "嫁娶", "交易", "纳畜", "立券"}, {"诉讼", "出行", "求医"}},
        {{"祭祀", "捕捉", "立券", "纳财"}, {"开市", "出行", "移徙"}},
        {{"求医", "破屋", "坏垣"}, {"嫁娶", "开市", "出行", "动土", "安葬", "立券"}},
        {{"祭祀", "祈福", "安床"}, {"登高", "乘船", "出行"}},
        {{"嫁娶", "开市", "入学", "出行", "上任", "立券"}, {"诉讼"}},
        {{"纳财", "纳畜", "收割", "捕捉"}, {"出行", "安葬", "放债"}},
        {{"开市", "入学", "上任", "求嗣", "出行", "嫁娶"}, {"安葬", "动土", "破土"}},
        {{"安葬", "筑堤", "补垣", "塞穴"}, {"开市", "出行", "求医", "上任"}},
    }};
    return rows;
}

void addUnique(Words& w, const Words& more) {
    for (auto m : more)
        if (std::find(w.begin(), w.end(), m) == w.end()) w.push_back(m);
}

void removeAll(Words& w, const Words& gone) {
    w.erase(std::remove_if(w.begin(), w.end(),
                           [&](std::string_view x) { return std::find(gone.begin(), gone.end(), x) != gone.end(); }),
            w.end());
}

std::vector<std::string> finish(const Words& w) {
    if (w.empty()) return {"无"};
    return std::vector<std::string>(w.begin(), w.end());
}

}  // namespace

Result<DayYiJi> dayYiJi(int year, int month, int day) {
    const DateTime dayEnd{year, month, day, 23, 59, 59};
    if (auto e = checkDateTime(dayEnd)) return Result<DayYiJi>::failure(*e);
    auto jie = termAtOrBefore(dayEnd, TermKind::Jie);
    auto lunar = solarToLunar(year, month, day);
    auto next = termAfter(dayEnd, TermKind::Any);
    if (!jie || !lunar || !next) return Result<DayYiJi>::failure("日期超出范围（1600-01-01 至 2200-12-31）");
    const int monthBranch = mod(2 + jie->index / 2, 12);
    const Pillar dp = dayPillarOf(year, month, day);

    const OfficerRow& row = officerRows()[dayOfficerIndex(monthBranch, dp.branch)];
    Words yi = row.yi, ji = row.ji;

    // 天德: a stem (index 0..9) or a branch (10 + index), by month branch 子..亥.
    static constexpr int tianDe[12] = {10 + 5, 6, 3, 10 + 8, 8, 7, 10 + 11, 0, 9, 10 + 2, 2, 1};
    // 月德 stem by the month's triad: 申子辰 壬, 亥卯未 甲, 寅午戌 丙, 巳酉丑 庚.
    static constexpr int yueDe[12] = {8, 6, 2, 0, 8, 6, 2, 0, 8, 6, 2, 0};
    const int td = tianDe[monthBranch];
    const bool isTianDe = td >= 10 ? dp.branch == td - 10 : dp.stem == td;
    if (isTianDe || dp.stem == yueDe[monthBranch]) {
        const Words good{"祭祀", "祈福", "上任", "修造"};
        addUnique(yi, good);
        removeAll(ji, good);
    }
    // 天赦: seasons by month branch (寅卯辰 spring …).
    static constexpr int tianShe[4] = {14, 30, 44, 0};  // 戊寅 甲午 戊申 甲子
    const int season = mod(monthBranch - 2, 12) / 3;
    if (sexagenaryIndex(dp) == tianShe[season]) {
        addUnique(yi, {"祭祀", "祈福", "解除"});
        removeAll(ji, {"嫁娶", "开市", "出行", "上任", "移徙", "安葬", "立券", "开仓", "乘船", "远行", "诉讼"});
    }
    // 四离/四绝: the next term, beginning tomorrow, is a solstice, equinox or 四立.
    const DateTime tomorrow = addDays(DateTime{year, month, day}, 1);
    if (next->time.year == tomorrow.year && next->time.month == tomorrow.month && next->time.day == tomorrow.day &&
        next->index % 3 == 0) {  // 立春 春分 立夏 夏至 立秋 秋分 立冬 冬至
        const Words keep{"祭祀", "沐浴", "扫舍", "求医", "破屋", "坏垣"};
        yi.erase(std::remove_if(yi.begin(), yi.end(),
                                [&](std::string_view x) { return std::find(keep.begin(), keep.end(), x) == keep.end(); }),
                 yi.end());
        addUnique(ji, {"出行", "嫁娶", "开市", "上任", "移徙"});
    }
    // 杨公忌日
    static constexpr int yangGong[12] = {13, 11, 9, 7, 5, 3, 1, 27, 25, 23, 21, 19};
    const int lm = lunar->monthNumber();
    if (lunar->day == yangGong[lm - 1] || (lm == 7 && lunar->day == 29)) {
        yi.clear();
        ji = {"诸事不宜"};
    }
    removeAll(yi, ji);
    return DayYiJi{finish(yi), finish(ji)};
}

}  // namespace norvak::cal
