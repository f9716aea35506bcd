/*
 * Lists the 神煞 names that fall on each position of a palace and the movements between its phases.
 * The Jin Kou Jue tables are cut once from Da Liu Ren tables and then shared. For a chart,
 * computeJinKouJueShenSha checks its input, enters the tables into an index keyed by character,
 * looks up the four positions there, and adds a few names fixed by stem or branch. The movements
 * need no table: computeMovements derives them from the phase numbers of the palace.
 */
#include "jinkoujue/shensha.h"

#include <algorithm>
#include <initializer_list>

#include "calendar/ganzhi.h"
#include "liuren/shensha.h"

namespace norvak::jkj {

namespace {

struct Pick {
    std::string_view name;    // name in the Jin Kou Jue table
    std::string_view source;  // row of the Da Liu Ren table it is read from
};

// A Jin Kou Jue table: the named rows of a Da Liu Ren table, each cut to its `width` values (the Da Liu
// Ren rows carry a note after them).
bazi::ShenShaTable pick(const liuren::ShenShaTable& from, std::size_t width, std::initializer_list<Pick> rows) {
    // Entries keep the order of the given list, and value i belongs to index i of the stem, branch
    // or decade. A row that is not found still yields an entry, with no values, so the later
    // entries keep their places.
    bazi::ShenShaTable table;
    for (const auto& [name, source] : rows) {
        const auto* row = from.row(source);
        bazi::ShenShaEntry entry{std::string(name), {}};
        // A missing row would be a fault of the Da Liu Ren tables; the unit tests compare every row.
        if (row) {
            for (std::size_t i = 0; i < width && i < row->texts.size(); ++i)
                entry.values.emplace_back(row->texts[i]);
        }
        table.push_back(std::move(entry));
    }
    return table;
}

// Removes earlier copies before adding, so the name appears once and last while the others keep
// their order.
void appendOnceAtEnd(std::vector<std::string>& list, std::string_view name) {
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
    list.emplace_back(name);
}

std::vector<std::string> namesAt(const bazi::ShenShaIndex& index, std::string_view character) {
    // Uses find, not the subscript operator, which would insert an entry for a character that has
    // no names.
    auto it = index.find(std::string(character));
    return it == index.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace

const bazi::ShenShaTable& JinKouJueYearBranchShaTable() {
    static const bazi::ShenShaTable t = pick(liuren::YearBranchShenshaTable(), 12,
                                             {{"丧门", "丧门"}, {"吊客", "吊客"}, {"病符", "病符"}, {"马倒", "马倒"}});
    return t;
}

const bazi::ShenShaTable& JinKouJueSeasonShaTable() {
    // Twelve values wide although it is a season table, because it is indexed by the month branch.
    // 四丘 is the one entry here read from a row of another name, 三丘.
    static const bazi::ShenShaTable t =
        pick(liuren::SeasonShenshaTable(), 12,
             {{"天喜", "天喜"}, {"孤辰", "孤辰"}, {"丧车", "丧车"}, {"天盗", "天盗"}, {"天赦", "天赦"},
              {"四墓", "四墓"}, {"四丘", "三丘"}});
    return t;
}

const bazi::ShenShaTable& JinKouJueMonthShaTable() {
    static const bazi::ShenShaTable t =
        pick(liuren::MonthShenshaTable(), 12,
             {{"生气", "生气"}, {"死气", "死气"}, {"天马", "天马"}, {"天医", "天医"}, {"地医", "地医"},
              {"月厌", "月厌"}, {"月破", "月破"}, {"飞廉", "飞廉"}, {"天德", "天德"}, {"月德", "月德"},
              {"月合", "月合"}, {"灭门", "灭门"}});
    return t;
}

const bazi::ShenShaTable& JinKouJueDayBranchShaTable() {
    static const bazi::ShenShaTable t =
        pick(liuren::DayBranchShenshaTable(), 12,
             {{"劫煞", "劫煞"}, {"驿马", "驿马"}, {"华盖", "华盖"}, {"破碎", "破碎"}, {"桃花", "桃花"},
              {"地煞", "地煞"}, {"望门", "望门"}});
    return t;
}

const bazi::ShenShaTable& JinKouJueDayStemShaTable() {
    // Ten values, one for each stem, so this table must be indexed with a stem number and not a
    // branch number.
    static const bazi::ShenShaTable t = pick(liuren::DayStemShenshaTable(), 10,
                                             {{"日德", "日德"}, {"日禄", "日禄"}, {"文昌", "文昌"}, {"五鬼", "五鬼"}});
    return t;
}

const bazi::ShenShaTable& JinKouJueYearStemShaTable() {
    static const bazi::ShenShaTable t = pick(liuren::YearStemShenshaTable(), 10, {{"死符", "死符"}, {"禄倒", "禄倒"}});
    return t;
}

const bazi::ShenShaTable& JinKouJueXunDingShaTable() {
    // Six values, one for each decade, matched by the decade index that computeJinKouJueShenSha
    // looks up.
    static const bazi::ShenShaTable t = pick(liuren::JinKouJueXunDingTable(), 6, {{"旬丁", "旬丁"}});
    return t;
}

// Relation is a minus b modulo 5 in the generating cycle: 0 the same phase, 1 b generates a, 2 b
// controls a, 3 a controls b, 4 a generates b. For 水 1 and 火 3, -2 wraps to 3, so 水 controls 火.
bool phaseRelationHolds(int a, int b, int relation) {
    return b >= 1 && b <= 5 && cal::mod(a - b, 5) == relation;
}

std::vector<std::string> computeMovements(const JinKouJuePalace& palace, int kind) {
    const auto ren = cal::stemIndex(palace.renYuan);
    const auto gui = cal::branchIndex(palace.guiShenZhi);
    const auto jiang = cal::branchIndex(palace.jiangShenZhi);
    const auto di = cal::branchIndex(palace.diFenZhi);
    std::vector<std::string> out;
    // A palace with an unreadable position has no movements; the result is an empty list, not an
    // error.
    if (!ren || !gui || !jiang || !di) return out;
    const int R = stemPhaseNumber(*ren), G = branchPhaseNumber(*gui), J = branchPhaseNumber(*jiang),
              D = branchPhaseNumber(*di);
    auto add = [&out](bool holds, const char* text) {
        if (holds) out.emplace_back(text);
    };
    if (kind == 1) {
        // The three tests compare the same pair, 人元 and 地分, with different relations, so at most
        // one name is added. If either controls the other, the list stays empty.
        add(phaseRelationHolds(R, D, 4), "子孙动");
        add(phaseRelationHolds(R, D, 0), "兄弟动");
        add(phaseRelationHolds(R, D, 1), "父母动");
    } else if (kind == 2) {
        add(phaseRelationHolds(R, D, 3), "妻动");
        // 官动 and 鬼动 mean the 人元 is controlled, by the 贵神 or the 地分. 贼动 and 财动 are the two
        // directions between 贵神 and 将神 and cannot both hold, nor can 妻动 and 鬼动.
        add(phaseRelationHolds(G, R, 3), "官动");
        add(phaseRelationHolds(G, J, 3), "贼动");
        add(phaseRelationHolds(J, G, 3), "财动");
        add(phaseRelationHolds(D, R, 3), "鬼动");
    }
    return out;
}

Result<JinKouJueShenSha> computeJinKouJueShenSha(const liuren::PillarList& baziList, int castType,
                                                 const JinKouJuePalace& palace) {
    using R = Result<JinKouJueShenSha>;
    // Nineteen entries are needed because the decade head is read at index 18. The test applies to
    // each cast type, even the one that skips the decade.
    if (baziList.size() < 19) return R::failure("四柱资料不全，无法排神煞");
    if (!cal::stemIndex(palace.renYuan) || !cal::branchIndex(palace.guiShenZhi) ||
        !cal::branchIndex(palace.jiangShenZhi) || !cal::branchIndex(palace.diFenZhi))
        return R::failure("宫位资料不全，无法排神煞");
    const auto yearBranch = cal::branchIndex(baziList[1]);
    const auto monthBranch = cal::branchIndex(baziList[3]);
    const auto dayBranch = cal::branchIndex(baziList[5]);
    if (!yearBranch || !monthBranch || !dayBranch) return R::failure("年支、月支或日支无效，无法排神煞");

    bazi::ShenShaIndex index;
    // Each table is paired with its own pillar: year branch, month branch for both the season and
    // month tables, and day branch. Swapping the index arguments would still run but place names
    // on the wrong characters.
    bazi::indexShenShaByBranch(JinKouJueYearBranchShaTable(), index, *yearBranch);
    bazi::indexShenShaByBranch(JinKouJueSeasonShaTable(), index, *monthBranch);
    bazi::indexShenShaByBranch(JinKouJueMonthShaTable(), index, *monthBranch);
    bazi::indexShenShaByBranch(JinKouJueDayBranchShaTable(), index, *dayBranch);
    // Stems given by hand carry no weight of their own in a 干支 cast, so the stem tables stay out.
    if (castType != 2) {
        const auto yearStem = cal::stemIndex(baziList[0]);
        const auto dayStem = cal::stemIndex(baziList[4]);
        const auto decade = liuren::xunHeadIndexTable().find(baziList[18]);
        if (!yearStem || !dayStem) return R::failure("年干或日干无效，无法排神煞");
        if (!decade) return R::failure("旬首无效，无法排神煞");
        // Despite the function's name, the number passed here is a stem or decade index; it has to
        // fit the ten or six values of the table beside it.
        bazi::indexShenShaByBranch(JinKouJueDayStemShaTable(), index, *dayStem);
        bazi::indexShenShaByBranch(JinKouJueYearStemShaTable(), index, *yearStem);
        bazi::indexShenShaByBranch(JinKouJueXunDingShaTable(), index, *decade);
    }

    JinKouJueShenSha s;
    s.renSha = namesAt(index, palace.renYuan);
    if (palace.renYuan == "甲") appendOnceAtEnd(s.renSha, "六甲");
    if (palace.renYuan == "丁") appendOnceAtEnd(s.renSha, "六丁");

    auto netsAndThief = [](std::vector<std::string>& list, std::string_view branch, bool withThief) {
        // The season table also carries 天盗, so the name may already be in the list; it is then
        // moved to the end rather than repeated. The 地分 goes without this rule, but still gets 天罗
        // or 地网.
        if (withThief && branch == "子") appendOnceAtEnd(list, "天盗");
        if (branch == "辰") appendOnceAtEnd(list, "天罗");
        if (branch == "戌") appendOnceAtEnd(list, "地网");
    };
    s.guiSha = namesAt(index, palace.guiShenZhi);
    netsAndThief(s.guiSha, palace.guiShenZhi, true);
    s.jiangSha = namesAt(index, palace.jiangShenZhi);
    netsAndThief(s.jiangSha, palace.jiangShenZhi, true);
    s.diSha = namesAt(index, palace.diFenZhi);
    netsAndThief(s.diSha, palace.diFenZhi, false);

    s.sanDong = computeMovements(palace, 1);
    s.wuDong = computeMovements(palace, 2);
    return s;
}

}  // namespace norvak::jkj
