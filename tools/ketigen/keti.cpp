#include "keti.h"

#include <algorithm>
#include <set>

#include "calendar/ganzhi.h"
#include "liuren/classics.h"

namespace norvak::ketigen {

using cal::mod;
using liuren::SheHaiChoice;
using liuren::TransmissionRule;
using liuren::YaoKeChoice;
using liuren::ZeiKeChoice;
using namespace liuren::classics;

namespace {

enum Branch { Zi, Chou, Yin, Mao, Chen, Si, Wu, Wei, Shen, You, Xu, Hai };

bool yangBranch(int b) { return b % 2 == 0; }
bool isJi(int b) { return mod(b, 3) == 1; }  // 丑 辰 未 戌

std::set<int> transmissionSet(const LessonFacts& f) { return {f.t[0], f.t[1], f.t[2]}; }
bool sameSet(const LessonFacts& f, std::set<int> want) { return transmissionSet(f) == want; }

bool anyNoble(const LessonFacts& f, bool (*test)(const std::array<std::string, 3>&)) {
    return test(f.generals[0]) || test(f.generals[1]);
}

}  // namespace

int LessonFacts::over(int earth) const { return mod(earth + d, 12); }
int LessonFacts::under(int heaven) const { return mod(heaven - d, 12); }
int LessonFacts::step() const { return d; }

LessonFacts factsOf(const liuren::LessonKey& key) {
    LessonFacts f;
    f.key = key;
    f.s = key.stem;
    f.z = key.branch;
    f.lodge = lodging(f.s);
    f.d = mod(key.upper - f.lodge, 12);
    f.yang = f.s % 2 == 0;
    f.upper = {key.upper, f.over(key.upper), f.over(f.z), f.over(f.over(f.z))};
    f.seat = {f.lodge, f.upper[0], f.z, f.upper[2]};
    for (int i = 0; i < 4; ++i) {
        const int lowerElement = i == 0 ? stemElement(f.s) : branchElement(f.seat[i]);
        f.zei[i] = overcomes(lowerElement, branchElement(f.upper[i]));
        f.ke[i] = overcomes(branchElement(f.upper[i]), lowerElement);
    }
    f.how = liuren::deriveThreeTransmissions({f.s, f.z}, key.upper, liuren::kSheHaiSeatClass);
    f.howDepth = liuren::deriveThreeTransmissions({f.s, f.z}, key.upper, liuren::kSheHaiDepth);
    f.t = f.how.branches;
    f.decadeHead = mod(f.z - f.s, 12);
    f.voids = cal::voidBranches({f.s, f.z});

    // The generals come from the engine itself: the hour 子 with the month general d puts the plate at d.
    liuren::PillarList pillars(20, "某");
    pillars[4] = std::string(cal::heavenlyStems()[f.s]);
    pillars[5] = std::string(cal::earthlyBranches()[f.z]);
    pillars[7] = std::string(cal::earthlyBranches()[0]);
    for (int mode = 1; mode <= 2; ++mode) {
        liuren::LiuRenCastParams p;
        p.monthWillIdx = f.d;
        p.helpmanMode = mode;
        p.helpmanType = 1;
        p.shehai = liuren::kSheHaiSeatClass;
        auto lesson = liuren::computeLiuRenLesson(p, pillars);
        if (!lesson) continue;
        f.generals[mode - 1] = lesson->sanChuanTianJiang;
        for (int e = 0; e < 12; ++e)
            if (lesson->tianJiang[e] == "贵") f.noble[mode - 1] = f.over(e);
    }
    return f;
}

// ---------------------------------------------------------------------------------------------------------
// How the initial transmission was chosen.

namespace {

// 伏吟: every branch stands over itself.
bool fuYin(const LessonFacts& f) { return f.how.rule == TransmissionRule::FuYin; }
bool fuYinInitialPunishesItself(const LessonFacts& f) { return punishment(f.t[0]) == f.t[0]; }
// 自任: 伏吟 taking the branch over the day stem (yang day, or 贼克 in lesson 1), whose punishment leads on.
bool ziRen(const LessonFacts& f) {
    return fuYin(f) && f.t[0] == f.upper[0] && f.upper[0] != f.upper[2] && !fuYinInitialPunishesItself(f);
}
// 自信: 伏吟 of a yin day taking the branch over the day branch, whose punishment leads on.
bool ziXin(const LessonFacts& f) {
    return fuYin(f) && f.t[0] == f.upper[2] && f.upper[0] != f.upper[2] && !fuYinInitialPunishesItself(f);
}
// 杜传: 伏吟 whose initial punishes itself, so that the middle is taken from the other side.
bool duChuan(const LessonFacts& f) { return fuYin(f) && fuYinInitialPunishesItself(f); }

// 反吟: every branch stands over its opposite.
bool fanYin(const LessonFacts& f) { return f.d == 6; }
// 无亲: 反吟 with neither 贼 nor 克; the post horse of the day branch leads.
bool wuQin(const LessonFacts& f) { return f.how.rule == TransmissionRule::FanYin; }
// 井栏射: the same lessons, by the picture of the post horse shot between the opposites.
bool jingLanShe(const LessonFacts& f) { return wuQin(f); }
// 无依: 反吟 whose initial had to be picked among several overcoming lessons; the transmission runs out
// to the opposite and straight back, with nothing to lean on.
bool wuYi(const LessonFacts& f) {
    return fanYin(f) && f.how.rule == TransmissionRule::ZeiKe &&
           (f.how.zeiKe == ZeiKeChoice::BiYong || f.how.zeiKe == ZeiKeChoice::SheHai);
}

// 重审: one lesson (or one upper) in which the lower robs the upper. 反吟 names its own lessons.
bool chongShen(const LessonFacts& f) { return !fanYin(f) && f.how.zeiKe == ZeiKeChoice::OneZei; }
// 元首: no 贼, one upper overcoming its lower.
bool yuanShou(const LessonFacts& f) { return !fanYin(f) && f.how.zeiKe == ZeiKeChoice::OneKe; }
bool biYongChoice(const LessonFacts& f) { return f.how.zeiKe == ZeiKeChoice::BiYong; }
bool fromZei(const LessonFacts& f) { return std::any_of(f.zei.begin(), f.zei.end(), [](bool b) { return b; }); }
// 知一: several lessons rob their uppers; the one alike in yin and yang to the day stem leads.
bool zhiYi(const LessonFacts& f) { return !fanYin(f) && biYongChoice(f) && fromZei(f); }
// 比用: several uppers overcome their lowers; the one alike in yin and yang to the day stem leads.
bool biYong(const LessonFacts& f) { return !fanYin(f) && biYongChoice(f) && !fromZei(f); }
// 涉害: several candidates alike (or none alike) in yin and yang, decided by how deep each wades.
bool sheHai(const LessonFacts& f) { return !fanYin(f) && f.how.zeiKe == ZeiKeChoice::SheHai; }
// 见机: the depths are level and the candidate seated on a 孟 branch leads.
bool jianJi(const LessonFacts& f) { return sheHai(f) && f.howDepth.sheHai == SheHaiChoice::ByMengSeat; }
// 察微: the depths are level, none sits on a 孟, the one on a 仲 leads.
bool chaWei(const LessonFacts& f) { return sheHai(f) && f.howDepth.sheHai == SheHaiChoice::ByZhongSeat; }
// 缀瑕: still level after the seats; the branch over the day stem leads.
bool zhuiXia(const LessonFacts& f) { return sheHai(f) && f.howDepth.sheHai == SheHaiChoice::ByFirstLesson; }

// 八专: the day stem lodges on the day branch and no lesson overcomes; two lessons only.
bool baZhuan(const LessonFacts& f) { return f.how.rule == TransmissionRule::BaZhuan; }
// 独足: the 八专 lesson whose three transmissions are one branch.
bool duZu(const LessonFacts& f) { return f.t[0] == f.t[1] && f.t[1] == f.t[2]; }

// 遥克: no lesson overcomes; an upper of lessons 2 to 4 overcomes the day stem from afar (蒿矢) or is
// overcome by it (弹射).
bool yaoKe(const LessonFacts& f) { return f.how.rule == TransmissionRule::YaoKe; }
bool haoShi(const LessonFacts& f) { return yaoKe(f) && f.how.yaoKe == YaoKeChoice::HaoShi; }
bool danShe(const LessonFacts& f) { return yaoKe(f) && f.how.yaoKe == YaoKeChoice::DanShe; }

// 别责: three lessons only and no overcoming; the initial is borrowed from the combining stem or the triad.
bool bieZe(const LessonFacts& f) { return f.how.rule == TransmissionRule::BieZe; }

// 昴星: four full lessons, no overcoming: the initial is looked for under or over 酉 (昴宿).
bool maoXing(const LessonFacts& f) { return f.how.rule == TransmissionRule::MaoXing; }
// 虎视: 昴星 of a yang day, looking up from 酉 like a crouching tiger.
bool huShi(const LessonFacts& f) { return maoXing(f) && f.yang; }
// 掩目: 昴星 of a yin day (冬蛇掩目), looking down under 酉.
bool yanMu(const LessonFacts& f) { return maoXing(f) && !f.yang; }

// ---------------------------------------------------------------------------------------------------------
// The shape of the transmissions.

// 元胎: the three transmissions are all 孟 branches (寅 申 巳 亥), the places of birth.
bool yuanTai(const LessonFacts& f) { return isMeng(f.t[0]) && isMeng(f.t[1]) && isMeng(f.t[2]); }

bool stepsBy(const LessonFacts& f, int k) {
    return mod(f.t[1] - f.t[0], 12) == mod(k, 12) && mod(f.t[2] - f.t[1], 12) == mod(k, 12);
}
// 进茹: the transmissions run forward branch by branch.
bool jinRu(const LessonFacts& f) { return stepsBy(f, 1); }
// 退茹: the transmissions run backward branch by branch.
bool tuiRu(const LessonFacts& f) { return stepsBy(f, -1); }
// 间传: the transmissions skip one branch each time, forward or backward.
bool jianChuan(const LessonFacts& f) { return stepsBy(f, 2) || stepsBy(f, -2); }
bool chainFrom(const LessonFacts& f, int first, int k) { return f.t[0] == first && stepsBy(f, k); }
// The named 间传, each a fixed run of three branches.
bool xiangSanYang(const LessonFacts& f) { return chainFrom(f, Zi, 2); }     // 子寅辰: towards the yang
bool chuSanYang(const LessonFacts& f) { return chainFrom(f, Yin, 2); }      // 寅辰午: out into the yang
bool dengSanTian(const LessonFacts& f) { return chainFrom(f, Chen, 2); }    // 辰午申: climbing the sky
bool bianYing(const LessonFacts& f) { return chainFrom(f, Si, 2); }         // 巳未酉: fire turning to metal
bool sheSanYuan(const LessonFacts& f) { return chainFrom(f, Shen, 2); }     // 申戌子: into the deep
bool chuHu(const LessonFacts& f) { return chainFrom(f, Xu, 2); }            // 戌子寅: out of the door
bool yingYang(const LessonFacts& f) { return chainFrom(f, Chou, 2); }       // 丑卯巳: meeting the sun
bool liMing(const LessonFacts& f) { return chainFrom(f, Mao, 2); }          // 卯巳未: bright
bool ningYin(const LessonFacts& f) { return chainFrom(f, Wei, 2); }         // 未酉亥: yin gathering
bool ruMing(const LessonFacts& f) { return chainFrom(f, You, 2); }          // 酉亥丑: into the dark
bool mingMeng(const LessonFacts& f) { return chainFrom(f, Hai, 2) || chainFrom(f, Chen, -2); }  // 亥丑卯, 辰寅子
bool guZu(const LessonFacts& f) { return chainFrom(f, Wu, -2); }            // 午辰寅: fire looking back to its wood
bool beiLi(const LessonFacts& f) { return chainFrom(f, Xu, -2); }           // 戌申午: against the grain
bool huiMing(const LessonFacts& f) { return chainFrom(f, Shen, -2); }       // 申午辰: back to the light
bool jiYin(const LessonFacts& f) { return chainFrom(f, Chou, -2); }         // 丑亥酉: the depth of yin
bool chongYin(const LessonFacts& f) { return chainFrom(f, Hai, -2); }       // 亥酉未: yin upon yin
bool chuYin(const LessonFacts& f) { return chainFrom(f, Yin, -2) || chainFrom(f, Mao, -2); }   // 寅子戌, 卯丑亥
bool xiangYang(const LessonFacts& f) {                                                          // 酉未巳, 未巳卯, 巳卯丑
    return chainFrom(f, You, -2) || chainFrom(f, Wei, -2) || chainFrom(f, Si, -2);
}

// The five triads: the transmissions are exactly the three branches of one element's frame.
bool jiaSe(const LessonFacts& f) {  // 稼穑: all three are earth (辰 戌 丑 未)
    return isJi(f.t[0]) && isJi(f.t[1]) && isJi(f.t[2]) && transmissionSet(f).size() == 3;
}
bool quZhi(const LessonFacts& f) { return sameSet(f, {Hai, Mao, Wei}); }   // 曲直: wood
bool yanShang(const LessonFacts& f) { return sameSet(f, {Yin, Wu, Xu}); }  // 炎上: fire
bool runXia(const LessonFacts& f) { return sameSet(f, {Shen, Zi, Chen}); } // 润下: water
bool congGe(const LessonFacts& f) { return sameSet(f, {Si, You, Chou}); }  // 从革: metal

// 铸印: 巳 (the furnace), 戌 (the seal) and 卯 (the mould) make the transmissions.
bool zhuYin(const LessonFacts& f) { return sameSet(f, {Si, Xu, Mao}); }
// 斫轮: 卯 (the wheel) leads, standing on 申 or 酉 (the axe of metal).
bool zhuoLun(const LessonFacts& f) { return f.t[0] == Mao && (f.under(Mao) == Shen || f.under(Mao) == You); }
// 高盖: 子 (the canopy), 卯 (the carriage) and 午 (the horse) make the transmissions.
bool gaoGai(const LessonFacts& f) { return sameSet(f, {Zi, Mao, Wu}); }
// 纯阴: a yin day with no overcoming in its lessons, whose four uppers and three transmissions (skipping
// one branch each time) are all yin.
bool chunYin(const LessonFacts& f) {
    const bool noOvercoming = f.how.rule != TransmissionRule::FuYin && f.how.rule != TransmissionRule::ZeiKe;
    return !f.yang && noOvercoming && std::none_of(f.upper.begin(), f.upper.end(), yangBranch) &&
           std::none_of(f.t.begin(), f.t.end(), yangBranch) && jianChuan(f);
}

// ---------------------------------------------------------------------------------------------------------
// The decade and its voids.

// 六仪: the head of the day's decade (旬仪) leads.
bool liuYi(const LessonFacts& f) { return f.t[0] == f.decadeHead; }
// 三奇: the decade's 奇 (丑 in 甲子 and 甲戌, 子 in 甲申 and 甲午, 亥 in 甲辰 and 甲寅) leads.
bool sanQi(const LessonFacts& f) {
    const int decade = cal::decadeNumber({f.s, f.z});  // 甲子 甲戌 甲申 甲午 甲辰 甲寅
    static constexpr std::array<int, 6> qi{Chou, Chou, Zi, Zi, Hai, Hai};
    return f.t[0] == qi[decade];
}
// 闭口: the decade's last branch (旬尾) stands over the decade head and leads or tops a lesson.
bool biKou(const LessonFacts& f) {
    const int tail = mod(f.decadeHead + 9, 12);
    if (f.under(tail) != f.decadeHead) return false;
    return f.t[0] == tail || std::find(f.upper.begin(), f.upper.end(), tail) != f.upper.end();
}
// 孤辰 and 寡宿 of the day branch's season: 寅卯辰 巳 / 丑, 巳午未 申 / 辰, 申酉戌 亥 / 未, 亥子丑 寅 / 戌.
int season(int z) { return mod(z + 1, 12) / 3; }  // 0 亥子丑, 1 寅卯辰, 2 巳午未, 3 申酉戌
int guChen(int z) { return mod(3 * season(z) + 2, 12); }
int guaSu(int z) { return mod(3 * season(z) + 10, 12); }
// 孤辰: the lonely branch of the day branch's season leads.
bool guChenRule(const LessonFacts& f) { return f.t[0] == guChen(f.z); }
// 寡宿: the widowed branch of the day branch's season leads.
bool guaSuRule(const LessonFacts& f) { return f.t[0] == guaSu(f.z); }

// ---------------------------------------------------------------------------------------------------------
// The four lessons.

std::set<std::pair<int, int>> distinctLessons(const LessonFacts& f) {
    std::set<std::pair<int, int>> l;
    for (int i = 0; i < 4; ++i) l.insert({f.seat[i], f.upper[i]});
    return l;
}
// 不备: two of the four lessons are one, so only three stand.
bool buBei(const LessonFacts& f) { return distinctLessons(f).size() == 3; }
int count(const std::array<bool, 4>& a) { return static_cast<int>(std::count(a.begin(), a.end(), true)); }
// 度厄: three lessons or more hold the same overcoming, the elders or the young in distress.
bool duE(const LessonFacts& f) { return (count(f.zei) >= 3 || count(f.ke) >= 3) && !(count(f.zei) == 4 || count(f.ke) == 4); }
// 无禄: all four uppers overcome their lowers.
bool wuLu(const LessonFacts& f) { return count(f.ke) == 4; }
// 绝嗣: all four lowers rob their uppers.
bool jueSi(const LessonFacts& f) { return count(f.zei) == 4; }
// 乱首: the day branch climbs over the day stem and overcomes it, or the stem sits on the branch that
// overcomes it.
bool luanShou(const LessonFacts& f) {
    const bool branchBeatsStem = overcomes(branchElement(f.z), stemElement(f.s));
    return branchBeatsStem && (f.upper[0] == f.z || f.upper[2] == f.lodge);
}
// 赘婿: the day stem goes over to the day branch and overcomes it, or the branch comes to the stem and is
// overcome there.
bool zhuiXu(const LessonFacts& f) {
    const bool stemBeatsBranch = overcomes(stemElement(f.s), branchElement(f.z));
    return stemBeatsBranch && (f.upper[2] == f.lodge || f.upper[0] == f.z);
}
// 九丑: the days 乙 戊 己 辛 壬 on 子 午 卯 酉, with 丑 over the day branch.
bool jiuChou(const LessonFacts& f) {
    const bool stem = f.s == 1 || f.s == 4 || f.s == 5 || f.s == 7 || f.s == 8;
    return stem && isZhong(f.z) && f.upper[2] == Chou;
}

// ---------------------------------------------------------------------------------------------------------
// The plate and the generals.

// 斩关: 魁罡 (辰 or 戌) stands over the day stem or the day branch.
bool zhanGuan(const LessonFacts& f) {
    auto kuiGang = [](int b) { return b == Chen || b == Xu; };
    return kuiGang(f.upper[0]) || kuiGang(f.upper[2]);
}
// 励德: the noble (by day or by night) stands over 卯 or 酉, the gates of the sun and the moon.
bool liDe(const LessonFacts& f) {
    for (int n : f.noble)
        if (f.under(n) == Mao || f.under(n) == You) return true;
    return false;
}
// 三交: a 仲 day branch with a 仲 over it, and the three transmissions all 仲.
bool sanJiao(const LessonFacts& f) {
    return isZhong(f.z) && isZhong(f.upper[2]) && isZhong(f.t[0]) && isZhong(f.t[1]) && isZhong(f.t[2]);
}
// 龙战: on a 卯 or 酉 day, 卯 or 酉 leads.
bool longZhan(const LessonFacts& f) {
    return (f.z == Mao || f.z == You) && (f.t[0] == Mao || f.t[0] == You);
}
// 泆女: 天后 rides the initial and 六合 the final (by day or by night).
bool yiNv(const LessonFacts& f) {
    return anyNoble(f, [](const std::array<std::string, 3>& g) { return g[0] == "后" && g[2] == "合"; });
}
// 狡童: 六合 rides the initial and 天后 the final.
bool jiaoTong(const LessonFacts& f) {
    return anyNoble(f, [](const std::array<std::string, 3>& g) { return g[0] == "合" && g[2] == "后"; });
}
// 帷簿: a 八专 day (the stem lodged on its own branch) where 天后 or 六合 rides a transmission.
bool weiBu(const LessonFacts& f) {
    if (f.lodge != f.z || !baZhuan(f)) return false;
    return anyNoble(f, [](const std::array<std::string, 3>& g) {
        return std::any_of(g.begin(), g.end(), [](const std::string& x) { return x == "后" || x == "合"; });
    });
}

}  // namespace

const std::vector<PatternRule>& patternRules() {
    static const std::vector<PatternRule> rules{
        {"伏吟", fuYin, "every branch over itself"},
        {"自任", ziRen, "伏吟 led by the branch over the day stem"},
        {"自信", ziXin, "伏吟 of a yin day led by the branch over the day branch"},
        {"杜传", duChuan, "伏吟 whose initial punishes itself"},
        {"反吟", fanYin, "every branch over its opposite"},
        {"无依", wuYi, "反吟 picked among several overcoming lessons"},
        {"无亲", wuQin, "反吟 with no overcoming"},
        {"井栏射", jingLanShe, "反吟 with no overcoming"},
        {"重审", chongShen, "one 下贼上"},
        {"元首", yuanShou, "one 上克下"},
        {"知一", zhiYi, "several 下贼上, one alike in yin/yang"},
        {"比用", biYong, "several 上克下, one alike in yin/yang"},
        {"涉害", sheHai, "decided by 涉害"},
        {"见机", jianJi, "涉害 level, 孟 seat"},
        {"察微", chaWei, "涉害 level, 仲 seat"},
        {"缀瑕", zhuiXia, "涉害 level after the seats"},
        {"八专", baZhuan, "stem lodged on its branch, no overcoming"},
        {"独足", duZu, "three transmissions one branch"},
        {"遥克", yaoKe, "overcoming from afar"},
        {"蒿矢", haoShi, "an upper overcomes the day stem from afar"},
        {"弹射", danShe, "the day stem overcomes an upper from afar"},
        {"别责", bieZe, "three lessons, no overcoming"},
        {"昴星", maoXing, "four lessons, no overcoming"},
        {"虎视", huShi, "昴星 of a yang day"},
        {"掩目", yanMu, "昴星 of a yin day"},
        {"元胎", yuanTai, "three 孟 transmissions"},
        {"进茹", jinRu, "transmissions forward one by one"},
        {"退茹", tuiRu, "transmissions backward one by one"},
        {"间传", jianChuan, "transmissions skipping one"},
        {"纯阴", chunYin, "yin day, no overcoming, all yin, 间传"},
        {"向三阳", xiangSanYang, "子寅辰"},
        {"出三阳", chuSanYang, "寅辰午"},
        {"登三天", dengSanTian, "辰午申"},
        {"变盈", bianYing, "巳未酉"},
        {"涉三渊", sheSanYuan, "申戌子"},
        {"出户", chuHu, "戌子寅"},
        {"迎阳", yingYang, "丑卯巳"},
        {"丽明", liMing, "卯巳未"},
        {"凝阴", ningYin, "未酉亥"},
        {"入冥", ruMing, "酉亥丑"},
        {"溟蒙", mingMeng, "亥丑卯, 辰寅子"},
        {"顾祖", guZu, "午辰寅"},
        {"悖戾", beiLi, "戌申午"},
        {"回明", huiMing, "申午辰"},
        {"极阴", jiYin, "丑亥酉"},
        {"重阴", chongYin, "亥酉未"},
        {"出阴", chuYin, "寅子戌, 卯丑亥"},
        {"向阳", xiangYang, "酉未巳, 未巳卯, 巳卯丑"},
        {"稼穑", jiaSe, "three earth branches"},
        {"曲直", quZhi, "亥卯未"},
        {"炎上", yanShang, "寅午戌"},
        {"润下", runXia, "申子辰"},
        {"从革", congGe, "巳酉丑"},
        {"铸印", zhuYin, "巳戌卯"},
        {"斫轮", zhuoLun, "卯 leads from 申 or 酉"},
        {"高盖", gaoGai, "子卯午"},
        {"六仪", liuYi, "the decade head leads"},
        {"三奇", sanQi, "the decade's 奇 leads"},
        {"闭口", biKou, "旬尾 over 旬首, leading or in the lessons"},
        {"乱首", luanShou, "the branch overcomes the stem it meets"},
        {"赘婿", zhuiXu, "the stem overcomes the branch it meets"},
        {"泆女", yiNv, "天后 initial, 六合 final"},
        {"狡童", jiaoTong, "六合 initial, 天后 final"},
        {"斩关", zhanGuan, "辰 or 戌 over the day stem or branch"},
        {"励德", liDe, "the noble over 卯 or 酉"},
        {"三交", sanJiao, "仲 over a 仲 day branch, three 仲 transmissions"},
        {"龙战", longZhan, "卯 or 酉 leads on a 卯 or 酉 day"},
        {"九丑", jiuChou, "乙戊己辛壬 on 仲 days, 丑 over the branch"},
        {"帷簿", weiBu, "八专 with 天后 or 六合 riding"},
        {"孤辰", guChenRule, "the season's lonely branch"},
        {"寡宿", guaSuRule, "the season's widowed branch"},
        {"不备", buBei, "three lessons"},
        {"度厄", duE, "three lessons alike in overcoming"},
        {"无禄", wuLu, "four 上克下"},
        {"绝嗣", jueSi, "four 下贼上"},
    };
    return rules;
}

std::vector<std::string> derivedNames(const LessonFacts& f) {
    std::vector<std::string> names;
    for (const auto& r : patternRules())
        if (r.holds(f)) names.emplace_back(r.name);
    // A value holds at most eight names and 25 characters; the names late in the list give way first.
    auto characters = [&] {
        size_t n = names.size();  // separators and the closing "。"
        for (const auto& name : names) n += name.size() / 3;
        return n;
    };
    while (names.size() > 8 || (names.size() > 1 && characters() > 25)) names.pop_back();
    return names;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += "，";
        out += names[i];
    }
    return out + "。";
}

const std::map<std::string, std::string>& keptValues() {
    static const std::map<std::string, std::string> kept{
        {"甲子寅", "伏吟，元胎。"},
        {"甲子申", "反吟，元胎，涉害。"},
        {"丁丑未", "自信，稼穑，游子，三奇。"},
        {"丙辰巳", "伏吟，斩关，元胎，励德。"},
        {"丙辰辰", "伏吟，退茹，斩关，不备。"},
        {"丙寅亥", "无依，元胎，比用，察微。"},
        {"戊寅亥", "无依，元胎，度厄。"},
        {"癸酉未", "无依，三交，龙战，励德。"},
        {"壬寅未", "重审、炎上、斩关、励德。"},
        {"癸卯子", "重审、退茹、三奇。"},
        {"丁亥丑", "反吟。"},
        {"庚午酉", "昴星。"},
        {"壬寅丑", "重审，斩关，间传，登三天，泆女，寡宿，天网。"},
        {"庚午戌", "涉害，间传，乱首，斩关，魄化，芜淫，涉三渊，飞魄。"},
        {"戊子申", "蒿失，三交。"},
        {"戊申午", "昂星，转蓬。"},
        {"丁丑丑", "反吟，无亲，并栏射。"},
        {"癸卯戌", "元首、稼穑、斩关。"},
        {"壬辰丑", "重审、六仪、涉三渊。"},
        {"己卯寅", "重审，斩关。"},
        {"辛丑酉", "重审，退茹，励德。"},
        {"甲子子", "比用，悖戾，斩关，励德。"},
    };
    return kept;
}

std::string patternValue(const liuren::LessonKey& key) {
    const auto text = key.text();
    if (auto it = keptValues().find(text); it != keptValues().end()) return it->second;
    return joinNames(derivedNames(factsOf(key)));
}

std::vector<liuren::LessonKey> keysInLessonOrder() {
    std::vector<liuren::LessonKey> keys;
    for (int p = 0; p < 60; ++p) {
        const auto day = cal::pillarAt(p);
        for (int n = 0; n < 12; ++n) keys.push_back({day.stem, day.branch, mod(lodging(day.stem) - n, 12)});
    }
    return keys;
}

std::string patternFile() {
    std::string out;
    for (const auto& k : keysInLessonOrder()) out += k.text() + "\t" + patternValue(k) + "\n";
    return out;
}

}  // namespace norvak::ketigen
