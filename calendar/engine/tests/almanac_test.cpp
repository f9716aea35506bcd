#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "../src/astro_data.h"
#include "calendar/almanac.h"
#include "calendar/calendar.h"

using namespace norvak::cal;

namespace {

bool has(const std::vector<std::string>& list, const std::string& w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// Whether a god of the month tables stands on the day with this month branch and pillar (outside 土王).
bool standsOn(const std::string& god, int monthBranch, Pillar p, bool earthKing = false) {
    const auto g = almanacGodsOn(monthBranch, p, earthKing);
    return has(g.ji, god) || has(g.xiong, god);
}

// A day, with the grade and the words the book's rules give it.
struct DayCase {
    const char* date;
    std::vector<std::string> jiShen, xiongShen;  // among the day's
    const char* grade;
    std::vector<std::string> yi, ji;         // among the day's lists
    std::vector<std::string> notYi, notJi;  // in neither list, or not in that one
};

void expectDays(const std::vector<DayCase>& cases) {
    for (const auto& c : cases) {
        const DateTime d = *parseDateTime(c.date);
        const auto r = dayYiJi(d.year, d.month, d.day);
        ASSERT_TRUE(r) << c.date;
        for (const auto& g : c.jiShen) EXPECT_TRUE(has(r->jiShen, g)) << c.date << " 吉神 " << g;
        for (const auto& g : c.xiongShen) EXPECT_TRUE(has(r->xiongShen, g)) << c.date << " 凶神 " << g;
        EXPECT_EQ(r->grade, c.grade) << c.date;
        for (const auto& w : c.yi) EXPECT_TRUE(has(r->yi, w)) << c.date << " 宜 " << w;
        for (const auto& w : c.ji) EXPECT_TRUE(has(r->ji, w)) << c.date << " 忌 " << w;
        for (const auto& w : c.notYi) EXPECT_FALSE(has(r->yi, w)) << c.date << " not 宜 " << w;
        for (const auto& w : c.notJi) EXPECT_FALSE(has(r->ji, w)) << c.date << " not 忌 " << w;
    }
}

// The 凶神 whose 忌 stand beside every virtue (与德合赦愿并犹忌, or 犹忌).
const std::set<std::string> kFirmGods{"月破", "大耗", "土府", "土王用事", "游祸", "天贼", "天狗", "血支", "血忌",
                                      "归忌", "往亡", "气往亡", "九坎", "九焦", "土符", "地囊", "四废",
                                      "四离", "四绝", "上朔", "杨公忌日", "反支"};

// The eight pillars on which the 德合 meet 天赦 or 天愿 (二月甲戌 … 十二月甲子), by month branch.
bool deHeSheYuanDay(int monthBranch, Pillar p) {
    static const std::map<int, std::string> days{{3, "甲戌"}, {5, "丙申"}, {7, "甲子"},  {8, "戊申"},
                                                 {9, "庚辰"}, {10, "辛卯"}, {11, "甲子"}, {1, "甲子"}};
    const auto it = days.find(monthBranch);
    return it != days.end() && pillarText(p) == it->second;
}

}  // namespace

TEST(Almanac, DayOfficers) {
    EXPECT_EQ(dayOfficerNames()[0], "建");
    EXPECT_EQ(dayOfficerIndex(2, 2), 0);   // 寅 day in the 寅 month is 建
    EXPECT_EQ(dayOfficerIndex(2, 8), 6);   // the opposite branch is 破
    EXPECT_EQ(dayOfficerIndex(0, 11), 11); // 亥 day in the 子 month is 闭
}

TEST(AlmanacTables, ReadWithoutFaults) {
    for (const auto& p : almanacTableProblems()) ADD_FAILURE() << p;
    const auto& words = almanacActivities();
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words[words.size() - 2], "余事勿取");
    EXPECT_EQ(words.back(), "诸事不宜");
    // Every officer has its row, and the uses of an unknown name are empty.
    for (auto officer : dayOfficerNames()) {
        const auto [yi, ji] = almanacUses(officer);
        EXPECT_FALSE(yi.empty() && ji.empty()) << officer;
    }
    EXPECT_TRUE(almanacUses("不存在").first.empty());
    EXPECT_TRUE(almanacGodsOn(12, Pillar{0, 0}, false).ji.empty());
    EXPECT_TRUE(almanacGodsOn(2, Pillar{0, 1}, false).ji.empty());  // 甲丑 is no pillar
}

// The month rows are typed by hand; each is checked here against the rule that generates it, over every
// month and every pillar, so that a slipped column shows.
TEST(AlmanacTables, MonthRowsFollowTheirRules) {
    struct BranchRule {
        const char* god;
        int (*branch)(int m);  // month branch → the day branch the god stands on
    };
    const BranchRule byBranch[] = {
        {"月破", [](int m) { return m + 6; }}, {"大耗", [](int m) { return m + 6; }},
        {"小耗", [](int m) { return m + 5; }}, {"天喜", [](int m) { return m + 8; }},
        {"六合", [](int m) { return 1 - m; }}, {"月害", [](int m) { return 7 - m; }},
        {"月厌", [](int m) { return -m; }},    {"地火", [](int m) { return -m; }},
        {"厌对", [](int m) { return 6 - m; }}, {"天马", [](int m) { return 2 * m + 2; }},
        {"天医", [](int m) { return m + 8; }}, {"血支", [](int m) { return m - 1; }},
        {"月建", [](int m) { return m; }},     {"土府", [](int m) { return m; }},
        {"生气", [](int m) { return m - 2; }}, {"死神", [](int m) { return m + 3; }},
        {"死气", [](int m) { return m + 4; }},
        {"天贼", [](int m) { return 3 - m; }},  // the 收 of 月厌 counted backward: 月厌 − 9
        // By the month's triad, whose first branch (the 长生 of its element) is 申 巳 寅 亥 for m mod 4 = 0 1 2 3.
        {"驿马", [](int m) { return 8 - 3 * (m % 4) + 6; }},  // opposite the first branch
        {"劫煞", [](int m) { return 8 - 3 * (m % 4) - 3; }},
        {"灾煞", [](int m) { return 8 - 3 * (m % 4) - 2; }},
        {"月煞", [](int m) { return 8 - 3 * (m % 4) - 1; }},
        {"月虚", [](int m) { return 8 - 3 * (m % 4) - 1; }},
        {"天火", [](int m) { return 8 - 3 * (m % 4) - 2; }},
        {"九空", [](int m) { return 8 - 3 * (m % 4) + 8 + 6; }},  // opposite the tomb, the triad's last
    };
    for (int m = 0; m < 12; ++m)
        for (int i = 0; i < 60; ++i) {
            const Pillar p = pillarAt(i);
            for (const auto& r : byBranch)
                EXPECT_EQ(standsOn(r.god, m, p), p.branch == mod(r.branch(m), 12)) << r.god << " month " << m;
            EXPECT_EQ(standsOn("三合", m, p), p.branch == mod(m + 4, 12) || p.branch == mod(m + 8, 12));
        }
}

TEST(AlmanacTables, CombinedRowsAreTheCombinationsOfTheirVirtues) {
    // 天德合 and 月德合 stand on the stem that combines with the virtue's stem (甲己 乙庚 丙辛 丁壬 戊癸); a
    // 天德 on a branch (the 仲 months' trigram) has no 合.
    const auto combine = [](Pillar p) { return Pillar{mod(p.stem + 5, 10), mod(1 - p.branch, 12)}; };
    for (int m = 0; m < 12; ++m)
        for (auto [virtue, combined] : {std::pair{"天德", "天德合"}, std::pair{"月德", "月德合"}}) {
            std::set<int> stems, branches, combinedStems, combinedBranches;
            for (int i = 0; i < 60; ++i) {
                const Pillar p = pillarAt(i);
                if (standsOn(virtue, m, p)) stems.insert(p.stem), branches.insert(p.branch);
                if (standsOn(combined, m, p)) combinedStems.insert(p.stem), combinedBranches.insert(p.branch);
            }
            // A virtue on a stem holds on all six branches of it, and the reverse.
            if (stems.size() == 1) {
                EXPECT_EQ(combinedStems, std::set<int>{combine({*stems.begin(), 0}).stem}) << combined << m;
            } else {
                ASSERT_EQ(branches.size(), 1u) << virtue << m;
                EXPECT_TRUE(combinedStems.empty() && combinedBranches.empty()) << combined << m;
            }
        }
}

TEST(AlmanacTables, AlternatingMonthGods) {
    // From its 正月 branch, the odd months step one branch forward and each even month takes the branch
    // opposite the month before.
    for (const char* god : {"要安", "玉宇", "金堂", "敬安", "普护", "福生", "圣心", "益后", "续世", "血忌"}) {
        int first = -1;
        for (int b = 0; b < 12; ++b)
            if (standsOn(god, 2, Pillar{b % 10, b})) first = b;
        ASSERT_GE(first, 0) << god;
        for (int n = 0; n < 12; ++n) {  // n = 0 is 正月
            const int b = mod(first + n / 2 + (n % 2) * 6, 12);
            EXPECT_TRUE(standsOn(god, mod(n + 2, 12), pillarAt(mod(6 * (b % 10) - 5 * b, 60)))) << god << n;
        }
    }
}

TEST(AlmanacTables, EarthKingReplacesTheSeasonOfMuCang) {
    const Pillar jiHai = *parsePillar("己亥"), bingWu = *parsePillar("丙午");
    EXPECT_TRUE(standsOn("母仓", 4, jiHai));  // 辰 month, spring: 亥子
    EXPECT_FALSE(standsOn("母仓", 4, bingWu));
    EXPECT_FALSE(standsOn("母仓", 4, jiHai, true));  // 土王用事: 巳午
    EXPECT_TRUE(standsOn("母仓", 4, bingWu, true));
    EXPECT_TRUE(standsOn("四相", 4, bingWu, true));  // the other rows keep their season
}

// Days whose gods the classical rules fix, with the grade and the words the book's rules give them.
TEST(Almanac, DaysFixedByRule) {
    const std::vector<std::string> burial{"破土", "安葬", "启攒"};
    expectDays({
        // 丑月 庚寅, 除日 with 天德 月德 and 劫煞 (上次): the virtue wins all but healing, yet a 寅日 never
        // worships, nor favours 祈福; 天贼 (丑月 寅) forbids the journey and the granary beside the virtue.
        {"2024-01-27", {"天德", "月德"}, {"劫煞", "天贼"}, "上次", {"嫁娶", "订盟"}, {"祭祀", "求医", "出行", "开仓"},
         {"祭祀", "祈福", "出行", "出货财"}, {}},
        // 巳月 辛巳, 建日 with 天德: 月建 is lifted all but felling and the earth (土府), 巳日 forbids the journey.
        {"2024-05-17", {"天德", "王日"}, {"月建", "土府"}, "平", {"订盟", "嫁娶"}, {"出行", "伐木", "修造"}, {"出行"}, {}},
        // 巳月 癸巳, 建日 without a virtue: 建日 忌祈福 and 结婚姻.
        {"2024-05-29", {"王日"}, {"月建"}, "平", {"赴任"}, {"祈福", "订盟", "出行"}, {}, {}},
        // 寅月 丁卯: 大时 on the 除日 (上, 止忌军事); 丁日 forbids shaving that 除日 favours.
        {"2024-03-04", {"天德"}, {"大时"}, "上", {"沐浴", "嫁娶"}, {"剃头"}, {"剃头"}, {"嫁娶"}},
        // 寅月 癸卯: 大时 on the 除日 without a virtue is still 上: it forbids no marriage. The day is a 晦日
        // (腊月三十), which favours only the cleansing and the like: 五合's 订盟 is not noted either way.
        {"2024-02-09", {"五合"}, {"大时"}, "上", {"沐浴", "扫舍"}, {}, {"订盟", "出行"}, {"嫁娶", "订盟"}},
        // 辰月 壬寅, 开日 with 天德 月德 and 鸣吠: burial neither favoured nor forbidden; 寅日 no worship. A 晦日
        // (二月三十): the virtues' building and wedding are not noted.
        {"2024-04-08", {"天德", "月德", "鸣吠"}, {}, "平", {"解除"}, {"祭祀", "伐木"}, {"修造", "嫁娶", "破土", "安葬"},
         burial},
        // 丑月 乙酉 in 土王用事: 天德合 月德合 favour building, 土王用事 forbids the works of the earth.
        {"2024-01-22", {"天德合", "月德合"}, {"土王用事"}, "平", {"嫁娶", "竖柱"}, {"修造", "动土", "破土"}, {"修造"}, {}},
        // 卯月 戊寅, 闭日 with 天赦 and 王日 (中次): 游祸 still forbids beside 天赦; where 天赦 favours what
        // 闭日 forbids, neither is noted, and so for 五富's 开市, which 天赦 only keeps out of the 忌.
        {"2024-03-15", {"天赦", "王日"}, {"游祸"}, "中次", {"裁衣"}, {"祈福", "求嗣", "解除", "求医", "治病"},
         {"嫁娶", "祈福", "开市"}, {"嫁娶", "开市"}},
        // 申月 癸卯, 天吏 on the 危日 with 天德 (中): 止忌军事求医疗病.
        {"2024-08-07", {"天德"}, {"天吏", "土符"}, "中", {"嫁娶", "订盟"}, {"求医", "治病", "修造"}, {}, {}},
        // 立秋 (08-07) 后九日, counted from 立秋's own day: 气往亡 forbids the hunt, which nothing else here does.
        {"2024-08-15", {}, {"气往亡", "游祸"}, "中", {"祭祀"}, {"捕捉", "出行", "嫁娶"}, {}, {}},
        // 巳月 丙戌, 天德合 with 五墓: the 德合 do not lift 五墓 (不取德合者不同行也), nor does 天德合's 不忌 keep
        // its 开市 and 交易 out of the 忌.
        {"2024-05-22", {"天德合"}, {"五墓"}, "平", {"祭祀"}, {"修造", "开市", "交易"}, {"开市", "交易"}, {}},
        // 子月 丁卯, 平日 with 天吏 and 月刑 (下) beside 月德合: the day follows its 忌.
        {"2024-01-04", {"月德合"}, {"月刑", "天吏"}, "下", {"祭祀"}, {"会亲友", "嫁娶"}, {"会亲友"}, {}},
        // 子月 甲子, 月厌 on the 建日 (下) with 天赦: as the common rule.
        {"2024-01-01", {"天赦"}, {"月建", "月厌"}, "下", {"祭祀"}, {"嫁娶", "祈福"}, {"祈福"}, {}},
        // 丑月 壬辰, 月煞 on the 平日 (下) with no virtue: 诸事皆忌.
        {"2024-01-29", {}, {"月煞"}, "下", {"无"}, {"诸事不宜"}, {}, {}},
        // 卯月 丁酉: 月破 with 灾煞 and 月厌 (下下): 诸事皆忌 beside 月恩 and 四相.
        {"2024-04-03", {"月恩", "四相"}, {"月破", "灾煞", "月厌"}, "下下", {"无"}, {"诸事不宜"}, {}, {}},
        // 卯月 乙酉, 阴阳大会 on the 月破: 诸事皆忌.
        {"2024-03-22", {}, {"阴阳大会", "月破"}, "下下", {"无"}, {"诸事不宜"}, {}, {}},
        // 春分: 天恩 and 三合 favour the banquet, the day of an equinox notes it neither way.
        {"2024-03-20", {"天恩", "三合"}, {}, "平", {"祭祀", "纳财"}, {"嫁娶"}, {"会亲友"}, {"会亲友"}},
        // 四月十四, 月忌日: only worship, cleansing and the like are noted; 月德合 and 三合 do not make it a
        // wedding day, nor does it forbid one.
        {"2024-05-21", {"月德合", "三合"}, {}, "平", {"祭祀", "沐浴"}, {"会亲友"}, {"嫁娶", "订盟"}, {"嫁娶"}},
        // 戌月 执日 either side of 霜降 (10-23): 霜降后立春前宜畋猎; 大时 on a 执日 of a 戌 month is 上, yet on the
        // 四废 (乙卯) it is 败 again: its 取鱼 乘船, which 四废 does not forbid, stand.
        {"2024-10-18", {"六合"}, {"大时", "四废"}, "上", {"捕捉"}, {"取鱼", "乘船"}, {"畋猎"}, {}},
        {"2024-10-30", {"六合"}, {"大时"}, "上", {"捕捉", "畋猎", "嫁娶"}, {}, {}, {}},
        // 酉月 壬辰, 月煞 with 六合 (上次) and no virtue: what 六合 favours and 月煞 forbids cancels.
        {"2024-09-25", {"六合"}, {"月煞"}, "上次", {"祭祀"}, {"上表章"}, {"订盟", "会亲友", "嫁娶"},
         {"订盟", "会亲友", "嫁娶"}},
    });
    EXPECT_FALSE(has(dayYiJi(2024, 4, 29)->jiShen, "母仓"));  // 癸亥 in 土王用事
    EXPECT_TRUE(has(dayYiJi(2024, 4, 23)->xiongShen, "土王用事"));
    EXPECT_FALSE(has(dayYiJi(2024, 4, 5)->xiongShen, "土王用事"));
    // 气往亡 holds on its one day only; 小寒后三十日 falls past 立春 (2024-02-04) and is still counted.
    for (int day : {14, 16}) EXPECT_FALSE(has(dayYiJi(2024, 8, day)->xiongShen, "气往亡")) << day;
    EXPECT_TRUE(has(dayYiJi(2024, 2, 4)->xiongShen, "气往亡"));
}

// Days on which a firm rule of the book once gave way to a 宜: the virtues' 不忌 on days that weigh or do not
// grade their 宜 and 忌, 天贼, the 满日's own 忌, 小耗 on 劫煞, 地囊, 上朔, 晦日, the true 望, 十五日 and 弦
// (on the calendar's own clock), 岁薄 and 逐阵, 反支; and 四耗 where its clause lifts it. Then the days the book
// settles by their pillar: 未月己未 and 未月己巳 beside the 德合, 大时 and 天吏 on 四废 岁薄 逐阵 (where the 德 and
// 天愿 count for nothing too), and the meetings of 德合 and 赦愿, on which only the 忌 the grade would weigh are
// lifted: the 犹忌 and a clause's own 止忌 stand, and a 相抵 day favours no contested word.
TEST(Almanac, DaysARuleBars) {
    const std::vector<std::string> trade{"开市", "立券", "交易", "纳财", "开仓", "出货财"};
    const std::vector<std::string> heal{"求医", "治病"};
    // What the day's other gods favour and 月厌 forbids.
    const std::vector<std::string> yanOfSuiBo{"赴任", "临政", "出行", "移徙", "入宅", "解除", "剃头", "整手足甲", "求医", "治病"};
    // Among 大时's 忌, which stand on a 岁薄 (a 除日 of 官日, graded 上: 止忌军事).
    const std::vector<std::string> daShi{"祈福", "嫁娶", "出行", "移徙", "入宅", "开市", "求医", "修造", "取鱼", "乘船"};
    // What the 德合 and 四相 favoured on 未月己未 and 月建 forbids.
    const std::vector<std::string> yangCuo{"祈福", "求嗣", "上表章", "解除", "竖柱", "上梁", "开仓", "出货财"};
    // What the 德合 and the 开日 favoured on 未月己巳 and 月厌 forbids.
    const std::vector<std::string> yinCuo{"祈福", "求嗣", "上表章", "会亲友", "解除", "裁衣", "竖柱",
                                          "上梁", "开市", "纳财", "开仓", "出货财", "牧养", "纳畜"};
    // What 天愿 favoured on 六月戊午 and 天吏 forbids.
    const std::vector<std::string> tianLi{"祈福", "求嗣", "订盟", "纳采", "安床", "解除", "竖柱", "上梁",
                                          "开市", "立券", "交易", "纳财", "开仓", "出货财", "牧养", "纳畜"};
    expectDays({
        // 丑月 甲申 in 土王用事: 四相 keeps 五离's 立券 交易 out of the 忌, and they are not favoured either,
        // whatever 五富 favours; its 会亲友 stays forbidden.
        {"2024-01-21", {"四相", "五富"}, {"五离"}, "平", {"祭祀", "经络"}, {"会亲友", "订盟"}, {"立券", "交易", "会亲友"},
         {"立券", "交易"}},
        // 满日 相日 of a 午 or 子 month with 月恩 and 四相: 满日's own 忌 are lifted (the virtues' 赴任 and healing
        // stand), not those of 五离 and 五虚 beside it.
        {"2024-06-13", {"月恩", "四相", "相日"}, {"五离", "五虚"}, "平", {"赴任", "求医", "开市"},
         {"会亲友", "订盟", "修仓库", "开仓"}, {"会亲友", "立券", "交易", "修仓库", "开仓", "出货财"},
         {"赴任", "求医", "立券", "交易"}},
        {"2025-06-08", {"月恩", "四相", "相日"}, {"五离", "五虚"}, "平", {"赴任", "求医", "开市"},
         {"会亲友", "订盟", "修仓库", "开仓"}, {"会亲友", "立券", "交易", "修仓库", "开仓", "出货财"},
         {"赴任", "求医", "立券", "交易"}},
        {"2024-12-16", {"月恩", "四相", "相日"}, {"五虚", "八专"}, "平", {"赴任", "求医", "开市"},
         {"修仓库", "开仓", "出货财", "订盟"}, {"修仓库", "开仓", "出货财", "订盟"}, {"赴任", "求医"}},
        {"2025-12-11", {"月恩", "四相", "相日"}, {"五虚", "八专"}, "平", {"赴任", "求医", "开市"},
         {"修仓库", "开仓", "出货财", "订盟"}, {"修仓库", "开仓", "出货财", "订盟"}, {"赴任", "求医"}},
        // 小耗 on the 劫煞 of a 子午卯酉 month: 虽与德合并犹忌, while the 中次 of 劫煞 cancels the rest.
        {"2024-06-16", {"天德", "月德合"}, {"小耗", "劫煞"}, "中次", {"祭祀"}, trade, trade, {}},
        {"2024-09-23", {"天德", "月德"}, {"小耗", "劫煞"}, "中次", {"沐浴"}, trade, trade, {}},
        {"2025-09-18", {"天德", "月德"}, {"小耗", "劫煞"}, "中次", {"沐浴"}, trade, trade, {}},
        // The same, on 五月十六, which holds the full moon (2025-06-11 15:44): 望 forbids healing.
        {"2025-06-11", {"天德", "月德合"}, {"小耗", "劫煞"}, "中次", {"祭祀"}, {"开市", "纳财", "求医", "治病"}, trade, {}},
        // 二月十五 2024 is not the 望 (the moon is full on the 16th at 15:00), yet 十五日 forbids healing as the 望
        // does, beside 月恩 and 天医.
        {"2024-03-24", {"月恩", "天医"}, {}, "平", {"祭祀"}, {"求医", "治病"}, {"求医", "治病"}, {}},
        // 丑月 癸酉, 地囊 (and 冬月廿九, a 晦日): the works of the earth are forbidden beside 三合, 塞穴 not favoured.
        {"2024-01-10", {"三合"}, {"地囊", "五离"}, "平", {"沐浴", "扫舍"}, {"修造", "动土", "补垣", "破土"},
         {"修造", "动土", "塞穴", "嫁娶", "进人口"}, {}},
        // 上朔 of a 甲 year (癸亥) and of an 乙 year (己巳): 余事皆忌, on a 上 day as well.
        {"2024-02-29", {"六合"}, {"上朔"}, "上", {"祭祀"}, {"嫁娶", "出行", "祈福", "纳财"}, {"嫁娶", "纳财"}, {"祭祀"}},
        {"2025-03-01", {"相日"}, {"上朔"}, "中次", {"平治道涂"}, {"赴任", "嫁娶", "开市"}, {"赴任"}, {}},
        // 六月十五 2025, the moon full on the 11th of July: 十五日 alone forbids healing beside 天医 and the 德合.
        {"2025-07-09", {"天德合", "月德合", "天医"}, {"复日"}, "平", {"嫁娶", "订盟"}, heal, heal, {}},
        // 弦: the days of the first and the last quarter forbid healing, firm beside 天医, 解神, the 德 and 天赦.
        {"2024-04-16", {"月恩", "解神"}, {"月破", "大耗"}, "平", {"解除", "沐浴"}, heal, heal, {}},
        {"2024-07-14", {"天德合", "月德合", "天医"}, {"复日"}, "平", {"嫁娶", "订盟"}, heal, heal, {}},
        // (七月戊申, where 德合 and 赦愿 meet: 月建's 留 of 伐木 stands, for its clause names 天德合 and 天赦; the 弦
        // and 土府 forbid still.)
        {"2024-08-12", {"天德合", "天赦"}, {"月建", "五离"}, "平", {"嫁娶", "解除"}, {"求医", "治病", "修造", "伐木"},
         {"伐木", "求医", "治病"}, {}},
        {"2024-08-26", {"月德", "月恩"}, {"厌对", "天狗"}, "平", {"会亲友"}, {"求医", "治病", "祭祀"}, heal, {}},
        {"2024-10-11", {"天赦", "驿马"}, {"厌对", "五离"}, "平", {"嫁娶", "出行"}, heal, heal, {}},
        {"2025-03-07", {"天医", "三合"}, {"四穷"}, "平", {"赴任"}, {"求医", "治病", "嫁娶"}, heal, {}},
        {"2025-05-20", {"月恩", "天医"}, {"厌对"}, "平", {"祭祀"}, {"求医", "治病", "嫁娶"}, heal, {}},
        {"2025-08-31", {"月德", "月恩"}, {"月建", "五离"}, "平", {"嫁娶", "解除"}, {"求医", "治病", "修造"}, heal, {}},
        {"2025-10-30", {"四相", "驿马"}, {"厌对", "五离"}, "平", {"出行", "解除"}, heal, heal, {}},
        // 十月 戊子, 岁薄 beside 大时 on the 除日: what 月厌 forbids is struck from the 宜, the cleansing stays.
        // And 大时 on it is 败 again (遇岁薄仍以死败论): its 忌 stand in full, and its 除日 is not graded 上.
        {"2024-11-20", {"官日", "天马"}, {"岁薄", "大时"}, "平", {"沐浴", "扫舍"}, daShi, yanOfSuiBo, {}},
        {"2025-11-15", {"官日", "天马"}, {"岁薄", "大时"}, "平", {"沐浴", "扫舍"}, daShi, yanOfSuiBo, {}},
        {"2026-11-10", {"官日", "天马"}, {"岁薄", "大时"}, "平", {"沐浴", "扫舍"}, daShi, yanOfSuiBo, {}},
        // 腊月 戊子 and 六月 丙午, 逐阵: 六合's 经络 酝酿 and 鸣吠's 安葬 go.
        // Its 天吏 on the 闭日 is 死败 too: no 中次, the common rule.
        {"2024-01-25", {"官日", "六合"}, {"逐阵", "天吏"}, "平", {"祭祀"}, {"嫁娶"}, {"经络", "酝酿", "安葬"}, {}},
        {"2025-01-19", {"官日", "六合"}, {"逐阵", "天吏"}, "平", {"祭祀"}, {"嫁娶"}, {"经络", "酝酿", "安葬"}, {}},
        {"2025-08-05", {"六合", "鸣吠"}, {"逐阵", "天吏"}, "平", {"无"}, {"嫁娶"}, {"经络", "酝酿", "安葬"}, {}},
        // 四耗 lifted: 辰月 壬子 with 天德 月德 (and 三合), 戌月 戊午 with 三合: the trade is favoured, not forbidden.
        {"2024-04-18", {"天德", "月德", "三合"}, {"四耗", "归忌"}, "平", {"开市", "立券", "交易", "纳财"}, {"远回"}, {},
         trade},
        {"2025-04-13", {"天德", "月德", "三合"}, {"四耗", "归忌"}, "平", {"修仓库", "开市", "纳财"}, {"远回"}, {}, trade},
        {"2024-10-21", {"三合", "天仓"}, {"四耗", "复日"}, "平", {"开市", "立券", "交易", "纳财"}, {"修仓库"}, {}, trade},
        {"2025-10-16", {"三合", "天仓"}, {"四耗", "复日"}, "平", {"修仓库", "开市", "纳财"}, {"安葬"}, {}, trade},
        // 反支 (辰朔 初四, 酉朔 初二, 午朔 初三): 上表章 and 词讼 stay forbidden beside 天德, 月德 and 天愿, on a
        // 上次 day as well.
        {"2024-02-13", {"天德", "四相"}, {"反支", "八专"}, "平", {"祭祀", "赴任"}, {"上表章", "词讼"}, {"上表章", "词讼"}, {}},
        // 二月甲戌, also 月德 with 天愿 (诸事不忌): 月煞's clause names that very meeting (卯酉月值六合与月德天愿并止忌…
        // 求医疗病), and its 止忌 stands over the general line; 甲日 (开仓 出货财) and 反支 still forbid.
        {"2024-03-11", {"月德", "天愿"}, {"反支", "月煞"}, "上次", {"嫁娶", "开市"},
         {"上表章", "词讼", "开仓", "出货财", "求医", "治病"}, {"上表章", "词讼", "求医", "治病"}, {}},
        {"2024-09-05", {"月德", "王日"}, {"反支", "月建"}, "平", {"嫁娶", "赴任"}, {"上表章", "词讼"}, {"上表章", "词讼"},
         {}},
        // 十月十六 1912 holds the full moon at 00:11:54 of the 25th in UTC+8, 23:57:34 of the 24th by Beijing mean
        // time, the clock that placed that month's 朔: the 24th forbids healing, the 25th may favour it.
        {"1912-11-24", {"月德", "四相"}, {"小耗", "天贼"}, "平", {"祭祀", "嫁娶"}, heal, heal, {}},
        {"1912-11-25", {"天德", "月恩"}, {"月破"}, "平", {"求医", "治病"}, {}, {}, heal},
        // 未月己未 (阳错不作德合论), 1950 and 2028: 月建 keeps its 忌 beside 天德合 月德合 and 四相, and no 宜 comes
        // from the 德合: not 纳畜, which only they favour and nothing forbids; 四相's 出行 stands. Unlifted, 复日
        // forbids burial.
        {"1950-07-23", {"天德合", "月德合", "四相"}, {"月建", "复日", "八专"}, "平", {"祭祀", "出行", "会亲友"},
         {"祈福", "上表章", "竖柱", "开仓", "伐木", "安葬"}, {"纳畜", "祈福", "上表章", "竖柱", "开仓", "安葬"}, {}},
        {"2028-08-02", {"天德合", "月德合", "四相"}, {"月建", "复日", "八专"}, "平", {"祭祀", "出行", "会亲友"},
         yangCuo, yangCuo, {}},
        // 未月己巳, 月厌 on the 开日 beside the 德合 (亦不从德合所宜): 月厌's 忌 stand, as on a day with no virtue.
        {"1950-08-02", {"天德合", "月德合", "四相"}, {"月厌"}, "中", {"祭祀", "入学"}, yinCuo, yinCuo, {}},
        // 逐阵 六月戊午 with 天愿: 天吏 on the 闭日 would cancel against it; here its 忌 stand in full.
        {"2028-08-01", {"天愿", "六合"}, {"逐阵", "天吏"}, "平", {"祭祀"}, tianLi, tianLi, {}},
        // 四废 三月辛酉 with 大时 on the 执日 (上): 大时's 取鱼 乘船 stand, though the season favours the fishing.
        {"2024-04-27", {"六合", "除神"}, {"大时", "四废"}, "上", {"祭祀", "沐浴", "捕捉"}, {"取鱼", "乘船"}, {"取鱼"}, {}},
        // 德合与赦愿所会之辰诸事不忌 lifts 忌, and only those the grade would weigh: 八月庚辰 (月德 天愿) keeps 月煞's
        // 止忌 of healing (its clause names 月德 and 天愿), 庚日 still forbids 经络. 十二月甲子 (天赦 天愿), 天吏 on
        // the 闭日 (相抵): what 天吏 or 闭日 forbids is lifted, and not favoured either; 归忌 血支 and 土符 forbid.
        {"2024-09-13", {"月德", "天愿"}, {"月煞"}, "上次", {"上表章", "嫁娶"}, {"经络", "求医", "治病"}, heal, {}},
        {"2030-01-29", {"天赦", "天愿"}, {"天吏", "归忌", "血支", "土符"}, "中次", {"祭祀", "裁衣", "经络", "安葬"},
         {"远回", "移徙", "针灸", "修造"}, {"移徙", "祈福", "嫁娶", "开市", "求医", "出行", "会亲友"},
         {"祈福", "嫁娶", "开市", "求医", "出行", "会亲友"}},
        // The last 丑月甲子 of the range: the book's 宜 祭祀 裁衣 经络 酝酿 安葬 and no more.
        {"2100-01-22", {"天赦", "天愿"}, {"天吏"}, "中次", {"祭祀", "裁衣", "经络", "酝酿", "安葬"}, {"远回", "修造"},
         {"祈福", "上表章", "赴任", "会亲友", "订盟", "嫁娶", "进人口", "出行", "解除", "求医", "竖柱", "开市", "纳财",
          "纳畜"},
         {"祈福", "上表章", "赴任", "会亲友", "订盟", "嫁娶", "进人口", "出行", "解除", "竖柱", "开市", "纳财", "纳畜"}},
        // More meetings of 德合 and 赦愿 whose 凶神's clause names them: 二月甲戌 and 八月庚辰 (月煞), 六月甲子 (月害,
        // 丑未月值执日大时与天德月德并止忌…求医疗病): healing stays forbidden.
        {"2025-03-06", {"月德", "天愿", "六合"}, {"月煞"}, "上次", {"嫁娶", "上表章"}, heal, heal, {}},
        {"2055-03-29", {"月德", "天愿", "六合"}, {"月煞"}, "上次", {"嫁娶"}, heal, heal, {}},
        {"2017-08-05", {"天德", "月德", "解神"}, {"月害", "大时"}, "中", {"祭祀", "沐浴"}, heal, heal, {}},
        // 岁薄 and 逐阵 read their 德 as 建 (德作建论不作德论, 亦不从德愿所宜), and 大时 or 天吏 there earn no grade
        // (仍以死败论, 所忌仍从本日): 十月壬子 keeps 复日's 破土 启攒 against 鸣吠对; 四月丙午 keeps 复日's burial,
        // which 天德合 no longer lifts, and no 德's ban on the hunt; 六月戊午 keeps 闭日's 会亲友 against 天愿.
        {"2037-12-06", {"鸣吠对"}, {"岁薄", "大时", "复日"}, "平", {"沐浴"}, {"破土", "安葬", "启攒"}, {"破土", "启攒"},
         {}},
        {"1962-05-08", {"天德合", "鸣吠"}, {"岁薄", "大时", "复日"}, "平", {"沐浴"}, {"破土", "安葬", "启攒", "取鱼"},
         {"安葬"}, {"畋猎"}},
        {"1959-08-04", {"天愿", "六合"}, {"逐阵", "天吏"}, "平", {"祭祀"}, {"会亲友", "订盟", "纳财"}, {"会亲友"}, {}},
    });
    // 上朔 goes by the year of 立春: 2024-12-25 is 癸亥 of the 甲 year, 2025-02-23 癸亥 of the 乙 year.
    EXPECT_TRUE(has(dayYiJi(2024, 12, 25)->xiongShen, "上朔"));
    EXPECT_FALSE(has(dayYiJi(2025, 2, 23)->xiongShen, "上朔"));
}

// Over two years, no 宜 stands against a rule that binds the day: the 犹忌 of a 凶神, 天贼, 地囊, 小耗 on
// 劫煞, the 余事 of 上朔 and 晦日, healing on 十五日 望 and 弦, what 月厌 forbids on 岁薄 and 逐阵, 反支; and on a
// day whose grade does not make it follow its 宜 (平 中次 下 下下), the 忌 of any 凶神 that nothing on the day
// lifts, and of its officer.
TEST(Almanac, NoFavourABindingRuleForbids) {
    // 凶神 that a 吉神 on the day may lift, with those that lift them (checked here for 五离, 五虚 and 四耗; the
    // others, lifted by a single rule each, by the table tests).
    const std::set<std::string> liftable{"月建", "小耗", "厌对", "四忌", "四穷", "五墓", "九空",
                                         "死气", "复日", "重日", "八专"};
    const std::map<std::string, std::vector<std::string>> lifters{
        {"五离", {"天德", "月德", "天德合", "月德合", "天赦", "三合", "六合"}},
        {"五虚", {"天德", "月德", "天德合", "月德合", "六合"}},
        // 四耗's days meet these only in the seven months its clause lifts it in.
        {"四耗", {"天德", "月德", "天德合", "月德合", "三合"}}};
    const std::set<std::string> onlyRest{"祭祀", "解除", "沐浴", "剃头", "整手足甲", "补垣", "塞穴", "扫舍",
                                         "修饰垣墙", "平治道涂", "破屋", "坏垣", "伐木"};
    // 地囊 by month (正月 first), and 上朔 by the year stem (甲 first).
    const char* diNang[12][2] = {{"庚子", "庚午"}, {"乙未", "癸丑"}, {"甲子", "壬午"}, {"己卯", "己酉"},
                                 {"壬戌", "甲辰"}, {"丙辰", "丙戌"}, {"丁巳", "丁亥"}, {"丙寅", "丙申"},
                                 {"辛丑", "辛未"}, {"戊寅", "戊申"}, {"辛卯", "辛酉"}, {"癸酉", "乙卯"}};
    const char* shangShuo[10] = {"癸亥", "己巳", "乙亥", "辛巳", "丁亥", "癸巳", "己亥", "乙巳", "辛亥", "丁巳"};
    // The days (China Standard Time) that hold a full moon or a quarter.
    std::set<int64_t> fullMoonDays, quarterDays;
    for (auto [table, days] :
         {std::pair{&detail::fullMoonTable(), &fullMoonDays}, {&detail::quarterMoonTable(), &quarterDays}})
        for (int64_t s : *table)
            if (s > toEpochSeconds(DateTime{2023, 12, 1}) && s < toEpochSeconds(DateTime{2026, 2, 1}))
                days->insert((s + kChinaStandardOffsetSeconds) / 86400);
    int days = 0, seen[5] = {}, moonDays[3] = {}, yanDays = 0;
    for (int64_t d = daysFromCivil(2024, 1, 1); d <= daysFromCivil(2025, 12, 31); ++d) {
        const DateTime t = civilFromDays(d);
        const std::string date = std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day);
        const auto r = dayYiJi(t.year, t.month, t.day);
        ASSERT_TRUE(r) << date;
        // The 节 month and 立春 year in force at the day's end (rule 2 keeps the day pillar past 23:00).
        const auto pillars = fourPillars(DateTime{t.year, t.month, t.day, 23, 59, 59}, 2);
        const auto morrow = civilFromDays(d + 1);
        ASSERT_TRUE(pillars);
        const Pillar p = pillars->day;
        const int mb = pillars->month.branch;
        const std::set<std::string> yi(r->yi.begin(), r->yi.end());
        const auto never = [&](const std::vector<std::string>& words, const std::string& why) {
            for (const auto& w : words) EXPECT_FALSE(yi.count(w)) << date << " " << why << " 宜 " << w;
        };
        const auto onlyTheRest = [&](const std::string& why) {
            for (const auto& w : r->yi) EXPECT_TRUE(w == "无" || onlyRest.count(w)) << date << " " << why << " 宜 " << w;
        };
        const auto stands = [&](const std::string& god) { return has(r->xiongShen, god) || has(r->jiShen, god); };
        ++days;

        for (const auto& g : r->xiongShen)
            if (kFirmGods.count(g)) never(almanacUses(g).second, g);
        const bool tianZei = p.branch == mod(3 - mb, 12);
        EXPECT_EQ(stands("天贼"), tianZei) << date;
        seen[0] += tianZei;
        const auto& dn = diNang[mod(mb - 2, 12)];
        const bool diNangDay = pillarText(p) == dn[0] || pillarText(p) == dn[1];
        EXPECT_EQ(stands("地囊"), diNangDay) << date;
        seen[1] += diNangDay;
        if (diNangDay) never({"塞穴"}, "地囊");
        const bool shangShuoDay = pillarText(p) == shangShuo[pillars->year.stem];
        EXPECT_EQ(stands("上朔"), shangShuoDay) << date;
        seen[2] += shangShuoDay;
        if (shangShuoDay) onlyTheRest("上朔");
        if (solarToLunar(morrow.year, morrow.month, morrow.day)->day == 1) onlyTheRest("晦日"), ++seen[3];
        if (mb % 3 == 0 && p.branch == mod(mb + 5, 12)) {
            never(almanacUses("小耗").second, "劫煞之小耗");
            ++seen[4];
        }
        // 十五日, 望 and 弦 forbid healing, firm.
        const bool moonDay[3] = {solarToLunar(t.year, t.month, t.day)->day == 15, fullMoonDays.count(d) > 0,
                                 quarterDays.count(d) > 0};
        for (int k = 0; k < 3; ++k)
            if (moonDay[k]) never({"求医", "治病"}, k == 0 ? "十五日" : k == 1 ? "望" : "弦"), ++moonDays[k];
        // 反支 by the branch of the month's 初一: 子丑 初六, 寅卯 初五 … 戌亥 初一.
        const int lunarDay = solarToLunar(t.year, t.month, t.day)->day;
        EXPECT_EQ(stands("反支"), lunarDay == 6 - mod(p.branch - (lunarDay - 1), 12) / 2) << date;
        // 岁薄 (巳 亥 months) and 逐阵 (未 丑 months) on 丙午 戊午 (巳 未) and 壬子 戊子 (亥 丑): nothing 月厌
        // forbids is favoured.
        const std::string pt = pillarText(p);
        const bool wuDays = pt == "丙午" || pt == "戊午", ziDays = pt == "壬子" || pt == "戊子";
        const bool suiBo = (mb == 5 && wuDays) || (mb == 11 && ziDays);
        const bool zhuZhen = (mb == 7 && wuDays) || (mb == 1 && ziDays);
        EXPECT_EQ(stands("岁薄"), suiBo) << date;
        EXPECT_EQ(stands("逐阵"), zhuZhen) << date;
        if (suiBo || zhuZhen) never(almanacUses("月厌").second, suiBo ? "岁薄" : "逐阵"), ++yanDays;

        // The meetings of 德合 and 赦愿 forbid nothing but the 犹忌, whatever their grade.
        if (r->grade == "上" || r->grade == "上次" || r->grade == "中" || deHeSheYuanDay(mb, p)) continue;
        for (const auto& g : r->xiongShen) {
            if (liftable.count(g)) continue;
            if (auto l = lifters.find(g); l != lifters.end() &&
                std::any_of(l->second.begin(), l->second.end(), [&](const std::string& v) { return stands(v); }))
                continue;
            never(almanacUses(g).second, g);
        }
        const auto officer = dayOfficerNames()[dayOfficerIndex(mb, p.branch)];
        if (officer != "满") never(almanacUses(officer).second, std::string(officer));
    }
    EXPECT_EQ(days, 731);
    for (int n : seen) EXPECT_GT(n, 10);
    EXPECT_EQ(moonDays[0], 24);
    EXPECT_GE(moonDays[1], 24);
    EXPECT_GE(moonDays[2], 48);
    EXPECT_GT(yanDays, 3);
}

// Over 1900-2100, the days the book settles by their pillar. On 未月己未 (阳错不作德合论) and 未月己巳 (亦不从德合
// 所宜) 月建's or 月厌's 忌 stand and every 宜 has a god beside the 德合 that favours it; where 大时 or 天吏 meet
// 四废, 岁薄 or 逐阵 (仍以死败论) their 忌 stand in full; on 岁薄 and 逐阵 the 德 and 天愿 give and lift nothing
// and no grade softens: every 凶神's 忌 and the officer's stand, and every 宜 has another god that favours it.
// On the eight meetings of 德合 and 赦愿 (诸事不忌) the 忌 are only those of 犹忌 (the firm 凶神, the rules of
// the day stem and branch, of the moon and of 人神, and a virtue's own, the hunt) and the 止忌 of the clauses
// that name the meeting: 月煞's healing on 二月甲戌 and 八月庚辰, 月害's on 六月甲子, 月建's 伐木 on 七月戊申; and
// on 十二月甲子, 相抵, nothing 天吏 or 闭日 forbids is favoured.
TEST(Almanac, DaysSettledByTheirPillar) {
    const std::map<std::string_view, std::vector<std::string>> stemBranchRules{
        {"甲", {"开仓", "出货财"}}, {"乙", {"栽种"}}, {"丁", {"剃头"}},   {"庚", {"经络"}},   {"辛", {"酝酿"}},
        {"壬", {"开渠"}},           {"丑", {"冠带"}}, {"寅", {"祭祀"}},   {"卯", {"穿井"}},   {"巳", {"出行"}},
        {"午", {"盖屋"}},           {"未", {"求医", "治病"}}, {"申", {"安床"}}, {"酉", {"会亲友"}}, {"亥", {"嫁娶"}}};
    // The civil days that hold a full moon or a quarter, by the calendar's clock (Beijing mean time before 1929).
    std::set<int64_t> moonDays;
    const int64_t switchover = toEpochSeconds(DateTime{1929, 1, 1});
    for (const auto* table : {&detail::fullMoonTable(), &detail::quarterMoonTable()})
        for (int64_t s : *table) {
            const int64_t local = s + (s < switchover ? 7 * 3600 + 45 * 60 + 40 : kChinaStandardOffsetSeconds);
            moonDays.insert(local / 86400 - (local % 86400 < 0));
        }
    const char* siFei[4][2] = {{"庚申", "辛酉"}, {"壬子", "癸亥"}, {"甲寅", "乙卯"}, {"丙午", "丁巳"}};
    int yangCuo = 0, yinCuo = 0, deathAndDefeat = 0, deHeSheYuan = 0, suiBoZhuZhen = 0;
    const std::set<std::string> virtues{"天德", "月德", "天德合", "月德合", "天赦", "天愿"};
    for (int64_t d = daysFromCivil(1900, 1, 1); d <= daysFromCivil(2100, 12, 31); ++d) {
        const DateTime t = civilFromDays(d);
        const std::string date = std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day);
        const auto r = dayYiJi(t.year, t.month, t.day);
        const auto pillars = fourPillars(DateTime{t.year, t.month, t.day, 23, 59, 59}, 2);
        ASSERT_TRUE(r && pillars) << date;
        const Pillar p = pillars->day;
        const int mb = pillars->month.branch;
        const std::string pt = pillarText(p);
        const auto stands = [&](const std::string& god) { return has(r->xiongShen, god) || has(r->jiShen, god); };
        const auto forbidden = [&](const std::string& w) { return has(r->ji, w) || has(r->ji, "诸事不宜"); };

        if (mb == 7 && (pt == "己未" || pt == "己巳")) {
            const std::string held = pt == "己未" ? "月建" : "月厌";
            ASSERT_TRUE(stands(held) && stands("天德合") && stands("月德合")) << date;
            for (const auto& w : almanacUses(held).second)
                EXPECT_TRUE(forbidden(w) && !has(r->yi, w)) << date << " " << held << " 忌 " << w;
            std::set<std::string> others;  // what the day's officer and its gods but the 德合 favour
            for (const auto& w : almanacUses(dayOfficerNames()[dayOfficerIndex(mb, p.branch)]).first) others.insert(w);
            for (const auto& g : r->jiShen)
                if (g != "天德合" && g != "月德合")
                    for (const auto& w : almanacUses(g).first) others.insert(w);
            for (const auto& w : r->yi) EXPECT_TRUE(w == "无" || others.count(w)) << date << " 德合 宜 " << w;
            ++(pt == "己未" ? yangCuo : yinCuo);
        }

        // 大时 stands on the 沐浴 of the month's triad element, 天吏 on its 死: the 长生 (申 巳 寅 亥 for a month
        // branch of 0 1 2 3 modulo 4) + 1 and + 7.
        const int birth = mod(8 - 3 * (mb % 4), 12);
        const bool daShi = p.branch == mod(birth + 1, 12), tianLi = p.branch == mod(birth + 7, 12);
        EXPECT_EQ(stands("大时"), daShi) << date;
        EXPECT_EQ(stands("天吏"), tianLi) << date;
        const auto& fei = siFei[mod(mb - 2, 12) / 3];
        EXPECT_EQ(stands("四废"), pt == fei[0] || pt == fei[1]) << date;
        if ((daShi || tianLi) && (stands("四废") || stands("岁薄") || stands("逐阵"))) {
            for (const auto& w : almanacUses(daShi ? "大时" : "天吏").second)
                EXPECT_TRUE(forbidden(w) && !has(r->yi, w)) << date << (daShi ? " 大时 " : " 天吏 ") << w;
            ++deathAndDefeat;
        }

        if (stands("岁薄") || stands("逐阵")) {
            EXPECT_EQ(r->grade, "平") << date;
            const auto officer = dayOfficerNames()[dayOfficerIndex(mb, p.branch)];
            std::set<std::string> banned, favoured;  // by the 凶神 and the officer; by the other gods
            for (const auto& w : almanacUses(officer).second) banned.insert(w);
            for (const auto& g : r->xiongShen)
                for (const auto& w : almanacUses(g).second) banned.insert(w);
            for (const auto& w : almanacUses(officer).first) favoured.insert(w);
            for (const auto& g : r->jiShen)
                if (!virtues.count(g))
                    for (const auto& w : almanacUses(g).first) favoured.insert(w);
            for (const auto& w : banned) EXPECT_TRUE(forbidden(w) && !has(r->yi, w)) << date << " " << pt << " 忌 " << w;
            for (const auto& w : r->yi) EXPECT_TRUE(w == "无" || favoured.count(w)) << date << " " << pt << " 德 宜 " << w;
            // No virtue's own ban on the hunt (the 德 of 四月丙午) but where a 凶神 forbids it.
            for (const char* w : {"畋猎", "取鱼"}) EXPECT_EQ(has(r->ji, w), banned.count(w) > 0) << date << " " << pt << " " << w;
            ++suiBoZhuZhen;
        }

        if (deHeSheYuanDay(mb, p)) {
            std::set<std::string> firm;
            const auto add = [&](const std::vector<std::string>& words) { firm.insert(words.begin(), words.end()); };
            for (const auto& g : r->xiongShen)
                if (kFirmGods.count(g)) add(almanacUses(g).second);
            for (const auto& g : r->jiShen) add(almanacUses(g).second);
            for (const auto key : {heavenlyStems()[p.stem], earthlyBranches()[p.branch]})
                if (auto it = stemBranchRules.find(key); it != stemBranchRules.end()) add(it->second);
            const int lunarDay = solarToLunar(t.year, t.month, t.day)->day;
            if (lunarDay == 1 || lunarDay == 15 || moonDays.count(d)) add({"求医", "治病"});
            if (lunarDay == 12 || lunarDay == 15) add({"剃头"});
            for (int n : {1, 6, 15, 19, 21, 23})
                if (lunarDay == n) add({"整手足甲"});
            // The clauses that name the meeting keep their 止忌.
            std::vector<std::string> stay;
            if (pt == "甲戌" || pt == "庚辰" || (mb == 7 && pt == "甲子")) stay = {"求医", "治病"};
            if (pt == "戊申") stay = {"伐木"};
            for (const auto& w : stay) EXPECT_TRUE(forbidden(w) && !has(r->yi, w)) << date << " " << pt << " 止忌 " << w;
            add(stay);
            for (const auto& w : r->ji) EXPECT_TRUE(w == "无" || firm.count(w)) << date << " " << pt << " 忌 " << w;
            // 十二月甲子, 天吏 on the 闭日 beside 天赦 and 天愿, weighs them 相抵: neither is favoured.
            if (mb == 1) {
                for (const char* g : {"天吏", "闭"})
                    for (const auto& w : almanacUses(g).second) EXPECT_FALSE(has(r->yi, w)) << date << " " << g << " 宜 " << w;
            }
            ++deHeSheYuan;
        }
    }
    EXPECT_EQ(yangCuo, 107);
    EXPECT_EQ(yinCuo, 105);
    EXPECT_EQ(deathAndDefeat, 1644);
    EXPECT_EQ(deHeSheYuan, 811);
    EXPECT_EQ(suiBoZhuZhen, 825);
}

// The book's rules of the day hold on every day, whatever else stands on it: 寅日不祭祀, 巳日不出行,
// 丁日不剃头, and 开日 favours no 破土 安葬 启攒.
TEST(Almanac, DayRulesHoldEveryDay) {
    struct Rule {
        bool (*applies)(Pillar day, int officer);
        std::vector<std::string> never;
        int days = 0;
    };
    Rule rules[] = {
        {[](Pillar p, int) { return p.branch == 2; }, {"祭祀"}},
        {[](Pillar p, int) { return p.branch == 5; }, {"出行"}},
        {[](Pillar p, int) { return p.stem == 3; }, {"剃头"}},
        {[](Pillar, int officer) { return officer == 10; }, {"破土", "安葬", "启攒"}},
    };
    for (int64_t d = daysFromCivil(2024, 1, 1); d <= daysFromCivil(2025, 12, 31); ++d) {
        const DateTime t = civilFromDays(d);
        const auto r = dayYiJi(t.year, t.month, t.day);
        ASSERT_TRUE(r);
        const Pillar p = dayPillarOf(t.year, t.month, t.day);
        const auto jie = termAtOrBefore(DateTime{t.year, t.month, t.day, 23, 59, 59}, TermKind::Jie);
        ASSERT_TRUE(jie);
        const int officer = dayOfficerIndex(mod(2 + jie->index / 2, 12), p.branch);
        for (auto& rule : rules) {
            if (!rule.applies(p, officer)) continue;
            ++rule.days;
            for (const auto& w : rule.never) EXPECT_FALSE(has(r->yi, w)) << t.year << "-" << t.month << "-" << t.day << " " << w;
        }
    }
    for (const auto& rule : rules) EXPECT_GT(rule.days, 50);
}

TEST(Almanac, ListsUseTheAlmanacWordsInItsOrder) {
    const auto& words = almanacActivities();
    const auto position = [&](const std::string& w) { return std::find(words.begin(), words.end(), w) - words.begin(); };
    for (int64_t d = daysFromCivil(2024, 1, 1); d <= daysFromCivil(2025, 12, 31); ++d) {
        const DateTime t = civilFromDays(d);
        auto r = dayYiJi(t.year, t.month, t.day);
        ASSERT_TRUE(r) << r.error();
        for (const auto* list : {&r->yi, &r->ji}) {
            ASSERT_FALSE(list->empty());
            if (*list == std::vector<std::string>{"无"}) continue;
            for (size_t i = 0; i < list->size(); ++i) {
                ASSERT_LT(position((*list)[i]), std::ptrdiff_t(words.size())) << (*list)[i];
                if (i) {
                    EXPECT_LT(position((*list)[i - 1]), position((*list)[i])) << t.year << t.month << t.day;
                }
            }
        }
        for (const auto& w : r->yi) EXPECT_FALSE(has(r->ji, w)) << w;
        EXPECT_FALSE(has(r->yi, "诸事不宜"));
        EXPECT_TRUE(!has(r->ji, "诸事不宜") || r->ji.size() == 1);
        EXPECT_FALSE(has(r->ji, "余事勿取"));
        EXPECT_FALSE(r->grade.empty());
    }
    EXPECT_FALSE(dayYiJi(2024, 2, 30));
    EXPECT_FALSE(dayYiJi(1599, 1, 1));
    EXPECT_TRUE(dayYiJi(1600, 1, 1));
    EXPECT_TRUE(dayYiJi(2200, 12, 31));
}

TEST(Almanac, OfficerRepeatsOnAJieDay) {
    // The 节 day takes the new month, so its officer is that of the day before.
    auto jie = *termOfYear(2024, 0);  // 立春 2024-02-04
    const Pillar before = dayPillarOf(2024, 2, 3), on = dayPillarOf(2024, 2, 4);
    EXPECT_EQ(dayOfficerIndex(1, before.branch), dayOfficerIndex(2, on.branch));
    EXPECT_EQ(jie.time.day, 4);
}

// 朔, 望 and 弦 go by one clock: the civil day the lunar calendar counts, in Beijing local mean time
// (UTC+7:45:40) before 1929 and China Standard Time from 1929. Every new moon, full moon and quarter of
// 1600-2200 that falls between the two midnights is looked at: the one clock's day holds the 初一, or forbids
// healing; on the other, the mark is not there.
TEST(Almanac, MoonDaysFollowTheCalendarsClock) {
    const int64_t switchover = toEpochSeconds(DateTime{1929, 1, 1});
    const int64_t first = toEpochSeconds(DateTime{1600, 1, 2}), last = toEpochSeconds(DateTime{2200, 12, 30});
    int cases[3][2] = {};  // 朔 望 弦, before and from 1929
    int otherFavours = 0;
    const auto check = [&](const std::vector<int64_t>& instants, int kind) {
        for (int64_t s : instants) {
            if (s < first || s > last) continue;
            const bool early = s < switchover;
            const int64_t offset = early ? 7 * 3600 + 45 * 60 + 40 : 8 * 3600;
            const int64_t other = early ? 8 * 3600 : 7 * 3600 + 45 * 60 + 40;
            const int64_t day = (s + offset) / 86400 - ((s + offset) % 86400 < 0);
            const int64_t otherDay = (s + other) / 86400 - ((s + other) % 86400 < 0);
            if (day == otherDay) continue;
            ++cases[kind][!early];
            const DateTime d = civilFromDays(day), o = civilFromDays(otherDay);
            const std::string date =
                std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
            if (kind == 0) {
                EXPECT_EQ(solarToLunar(d.year, d.month, d.day)->day, 1) << date;
                EXPECT_NE(solarToLunar(o.year, o.month, o.day)->day, 1) << date;
                continue;
            }
            const auto r = dayYiJi(d.year, d.month, d.day);
            ASSERT_TRUE(r) << date;
            // Forbidden by name, or with everything else on a day of 诸事不宜.
            for (const char* w : {"求医", "治病"}) {
                EXPECT_TRUE(has(r->ji, w) || has(r->ji, "诸事不宜")) << date << (kind == 1 ? " 望 " : " 弦 ") << w;
                EXPECT_FALSE(has(r->yi, w)) << date << w;
            }
            otherFavours += has(dayYiJi(o.year, o.month, o.day)->yi, "求医");
        }
    };
    check(detail::newMoonTable(), 0);
    check(detail::fullMoonTable(), 1);
    check(detail::quarterMoonTable(), 2);
    for (const auto& kind : cases)
        for (int n : kind) EXPECT_GT(n, 3);
    // The mark moved, not doubled: a day of the other clock may favour healing.
    EXPECT_GT(otherFavours, 5);
}
