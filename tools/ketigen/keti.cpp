#include "keti.h"

#include <algorithm>
#include <cstdlib>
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

bool isVoid(const LessonFacts& f, int b) { return b == f.voids[0] || b == f.voids[1]; }
// The upper of which lessons (bit i for lesson i + 1) a branch is.
int lessonsTopped(const LessonFacts& f, int b) {
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        if (f.upper[i] == b) bits |= 1 << i;
    return bits;
}
// The initial comes in hidden, as a 阴神 of the day or of its branch (the upper of the second or fourth
// lesson) and not over the day or the branch itself.
bool leadsFromYinSpirit(const LessonFacts& f) {
    const int topped = lessonsTopped(f, f.t[0]);
    return (topped & 0b1010) != 0 && (topped & 0b0101) == 0;
}
bool overDayOrBranch(const LessonFacts& f, int b) { return f.upper[0] == b || f.upper[2] == b; }
// The lessons that stand, a lesson written twice counted once.
std::set<std::pair<int, int>> distinctLessons(const LessonFacts& f) {
    std::set<std::pair<int, int>> l;
    for (int i = 0; i < 4; ++i) l.insert({f.seat[i], f.upper[i]});
    return l;
}

}  // namespace

int LessonFacts::over(int earth) const { return mod(earth + d, 12); }
int LessonFacts::under(int heaven) const { return mod(heaven - d, 12); }
int LessonFacts::step() const { return d; }
bool LessonFacts::inTransmissions(int b) const { return t[0] == b || t[1] == b || t[2] == b; }
int LessonFacts::hiddenStem(int b) const {
    return liuren::classics::hiddenStem(decadeHead, b);
}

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

    // The generals come from the engine itself: the key's lesson under the day noble.
    if (auto lesson = liuren::lessonOfKey(key, 1)) {
        for (int e = 0; e < 12; ++e) {
            f.generalOn[f.over(e)] = lesson->tianJiang[e];
            if (lesson->tianJiang[e] == "贵") f.noble = f.over(e);
        }
        for (int i = 0; i < 3; ++i) f.generals[i] = f.generalOn[f.t[i]];
    }
    return f;
}

// ---------------------------------------------------------------------------------------------------------
// How the initial transmission was chosen.

namespace {

// 伏吟: every branch stands over itself.
bool fuYin(const LessonFacts& f) { return f.how.rule == TransmissionRule::FuYin; }
bool fuYinInitialPunishesItself(const LessonFacts& f) { return punishment(f.t[0]) == f.t[0]; }
// In 伏吟 only the lesson of the day can hold an overcoming (乙 robbing 辰, 丑 overcoming 癸): "有克以克为用".
bool fuYinByOvercoming(const LessonFacts& f) {
    return fuYin(f) && (std::count(f.zei.begin(), f.zei.end(), true) + std::count(f.ke.begin(), f.ke.end(), true)) > 0;
}
// Each 伏吟 lesson takes at most one kind. 自任: the overcoming chose the initial, the branch over the day
// stem, and the lesson goes on by its own strength.
bool ziRen(const LessonFacts& f) { return fuYinByOvercoming(f); }
// 杜传: without an overcoming, the initial punishes itself, so the middle has to be fetched from the other
// side: the road is blocked.
bool duChuan(const LessonFacts& f) { return fuYin(f) && !fuYinByOvercoming(f) && fuYinInitialPunishesItself(f); }
// 自信: without an overcoming, a yin day leans on the branch over its own branch, whose punishment leads
// on. A yang day without an overcoming simply takes the branch over the stem and is named 伏吟 alone
// (甲子寅, 丙辰巳 as handed down).
bool ziXin(const LessonFacts& f) {
    return fuYin(f) && !fuYinByOvercoming(f) && !fuYinInitialPunishesItself(f) && !f.yang &&
           f.t[0] == f.upper[2] && f.upper[0] != f.upper[2];
}

// 反吟: every branch stands over its opposite.
bool fanYin(const LessonFacts& f) { return f.d == 6; }
// 无亲: 反吟 with neither 贼 nor 克; the post horse of the day branch leads.
bool wuQin(const LessonFacts& f) { return f.how.rule == TransmissionRule::FanYin; }
// 井栏射: the same lessons, by the picture of the post horse shot between the opposites.
bool jingLanShe(const LessonFacts& f) { return wuQin(f); }
bool byLikeness(const LessonFacts& f) { return f.how.zeiKe == ZeiKeChoice::BiYong; }
// 无依: 反吟 whose initial had to be picked by likeness among several overcoming lessons; the transmission
// runs out to the opposite and straight back, with nothing to lean on. Where the depths had to decide
// (甲子申) the lesson is named 涉害 instead.
bool wuYi(const LessonFacts& f) { return fanYin(f) && byLikeness(f); }
// 比用 names the way the initial was taken where the lesson is already named 反吟: several overcoming
// lessons, the one alike in yin and yang to the day stem leads.
bool biYong(const LessonFacts& f) { return fanYin(f) && byLikeness(f); }

// 重审: one lesson (or one upper) in which the lower robs the upper. 反吟 names its own lessons.
bool chongShen(const LessonFacts& f) { return !fanYin(f) && f.how.zeiKe == ZeiKeChoice::OneZei; }
// 元首: no 贼, one upper overcoming its lower.
bool yuanShou(const LessonFacts& f) { return !fanYin(f) && f.how.zeiKe == ZeiKeChoice::OneKe; }
// 知一: several lessons overcome (下贼上, or failing that 上克下); the one alike in yin and yang to the day
// stem leads. The class takes both: "上下二相克，择比而用".
bool zhiYi(const LessonFacts& f) { return !fanYin(f) && byLikeness(f); }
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
// overcome by it (弹射). The class is written where the distant overcoming is between the day and its own
// 阴神 (the second lesson), as in 己卯酉; from the branch's lessons the kind alone is written (戊子申), and
// from the fourth lesson the kind with 蓦越.
bool yaoKeLesson(const LessonFacts& f) { return f.how.rule == TransmissionRule::YaoKe; }
bool yaoKe(const LessonFacts& f) { return yaoKeLesson(f) && (lessonsTopped(f, f.t[0]) & 0b0010) != 0; }
bool haoShi(const LessonFacts& f) { return yaoKeLesson(f) && f.how.yaoKe == YaoKeChoice::HaoShi; }
bool danShe(const LessonFacts& f) { return yaoKeLesson(f) && f.how.yaoKe == YaoKeChoice::DanShe; }
// 蓦越: the distant overcoming is taken from the fourth lesson, the branch's own 阴神, leaping over the
// day's second lesson and the branch's first.
bool moYue(const LessonFacts& f) { return yaoKeLesson(f) && lessonsTopped(f, f.t[0]) == 0b1000; }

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
bool runs(const LessonFacts& f) { return stepsBy(f, 1) || stepsBy(f, -1); }
// 连茹: the run of three is strung on from the day's own lessons: the initial is the branch over the day
// stem and the middle the one over that, so lessons and transmissions make one string.
bool lianRu(const LessonFacts& f) { return runs(f) && f.t[0] == f.upper[0] && f.t[1] == f.upper[1]; }
// 进茹: the transmissions run forward branch by branch.
bool jinRu(const LessonFacts& f) { return stepsBy(f, 1) && !lianRu(f); }
// 退茹: the transmissions run backward branch by branch.
bool tuiRu(const LessonFacts& f) { return stepsBy(f, -1) && !lianRu(f); }
// 间传: the transmissions skip one branch each time, forward or backward.
bool jianChuan(const LessonFacts& f) { return stepsBy(f, 2) || stepsBy(f, -2); }
bool chainFrom(const LessonFacts& f, int first, int k) { return f.t[0] == first && stepsBy(f, k); }
// The named 间传, each a fixed run of three branches. Runs whose names the classical table writes only once
// or twice (丑卯巳 迎阳, 酉亥丑 入冥, 寅子戌 and 卯丑亥 出阴, and 丽明 beside 出户 on 卯巳未) have no rule.
bool xiangSanYang(const LessonFacts& f) { return chainFrom(f, Zi, 2); }     // 子寅辰: towards the yang
bool chuSanYang(const LessonFacts& f) { return chainFrom(f, Yin, 2); }      // 寅辰午: out into the yang
bool dengSanTian(const LessonFacts& f) { return chainFrom(f, Chen, 2); }    // 辰午申: climbing the sky
bool bianYing(const LessonFacts& f) { return chainFrom(f, Si, 2); }         // 巳未酉: fire turning to metal
bool sheSanYuan(const LessonFacts& f) { return chainFrom(f, Shen, 2); }     // 申戌子: into the deep
bool chuHu(const LessonFacts& f) { return chainFrom(f, Mao, 2); }           // 卯巳未: out of the door (卯, 门户)
bool ningYin(const LessonFacts& f) { return chainFrom(f, Wei, 2); }         // 未酉亥: yin gathering
bool mingMeng(const LessonFacts& f) { return chainFrom(f, Hai, 2) || chainFrom(f, Chen, -2); }  // 亥丑卯, 辰寅子
bool guZu(const LessonFacts& f) { return chainFrom(f, Wu, -2); }            // 午辰寅: fire looking back to its wood
bool beiLi(const LessonFacts& f) { return chainFrom(f, Xu, -2); }           // 戌申午: against the grain
bool huiMing(const LessonFacts& f) { return chainFrom(f, Wei, -2); }        // 未巳卯: back to the dawn (卯)
bool jiYin(const LessonFacts& f) { return chainFrom(f, Chou, -2); }         // 丑亥酉: the depth of yin
bool chongYin(const LessonFacts& f) { return chainFrom(f, Hai, -2); }       // 亥酉未: yin upon yin
bool shiDun(const LessonFacts& f) { return chongYin(f); }                   // the same run: the hours running back
bool xiangYang(const LessonFacts& f) { return chainFrom(f, You, -2) || chainFrom(f, Si, -2); }  // 酉未巳, 巳卯丑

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
// 高盖: 子 (the canopy), 卯 (the carriage) and 午 (the horse) make the transmissions; where the horse
// comes onto the day in the classical order the lesson is 轩盖 instead.
bool xuanGai(const LessonFacts& f);
bool gaoGai(const LessonFacts& f) { return sameSet(f, {Zi, Mao, Wu}) && !xuanGai(f); }
// 轩盖: the same three in the classical order 午 卯 子, the horse (天马) come onto the day or its branch
// drawing the carriage under the canopy. The classical months of the horse (the first and the seventh)
// belong to the date.
bool xuanGai(const LessonFacts& f) {
    return f.t[0] == Wu && f.t[1] == Mao && f.t[2] == Zi && overDayOrBranch(f, Wu);
}
// 乘轩: the horse and the carriage (午 and 卯) in the transmissions without the canopy.
bool chengXuan(const LessonFacts& f) {
    return f.inTransmissions(Wu) && f.inTransmissions(Mao) && !f.inTransmissions(Zi);
}
// 回环: the final comes back to the initial (outside 反吟, whose going and returning is its own name).
bool huiHuan(const LessonFacts& f) { return !fanYin(f) && f.t[0] == f.t[2]; }
// 升阶: the transmissions climb forward branch by branch up to the day stem's office (临官, its 禄) or its
// prime (帝旺).
bool shengJie(const LessonFacts& f) {
    const int top = stageOf(stemElement(f.s), f.t[2]);
    return stepsBy(f, 1) && (top == kOffice || top == kPrime);
}
// 出产: the day stem's womb (胎) leads and its birth (长生) comes next: the child comes out.
bool chuChan(const LessonFacts& f) {
    const int e = stemElement(f.s);
    return stageOf(e, f.t[0]) == kWomb && stageOf(e, f.t[1]) == kBirth;
}
// 进退: the transmissions go forward into the void (middle and final void): the advance should turn back
// (进茹空亡宜退步).
bool jinTui(const LessonFacts& f) { return stepsBy(f, 1) && isVoid(f, f.t[1]) && isVoid(f, f.t[2]); }
// 纯阴: a yin day with no overcoming in its lessons, four full lessons (纯, nothing missing) whose uppers
// and three transmissions (skipping one branch each time) are all yin, and whose generals run the yin way
// (the noble over 巳 … 戌).
bool noblesRunBackward(const LessonFacts& f) { return f.under(f.noble) >= Si && f.under(f.noble) <= Xu; }
bool chunYin(const LessonFacts& f) {
    const bool noOvercoming = f.how.rule != TransmissionRule::FuYin && f.how.rule != TransmissionRule::ZeiKe;
    return !f.yang && noOvercoming && distinctLessons(f).size() == 4 &&
           std::none_of(f.upper.begin(), f.upper.end(), yangBranch) &&
           std::none_of(f.t.begin(), f.t.end(), yangBranch) && jianChuan(f) && noblesRunBackward(f);
}

// ---------------------------------------------------------------------------------------------------------
// The decade and its voids.

// 六仪: the head of the day's decade (旬仪) leads, coming in as a 阴神: 壬辰丑 has it with 申 from the
// fourth lesson, 己卯寅 not with 戌 from the third (over the day branch).
bool liuYi(const LessonFacts& f) { return f.t[0] == f.decadeHead && leadsFromYinSpirit(f); }
// 三奇: the decade's 奇 (丑 in 甲子 and 甲戌, 子 in 甲申 and 甲午, 亥 in 甲辰 and 甲寅) leads the same way:
// 辛丑酉 has none with 子 from the third lesson.
int decadeQi(const LessonFacts& f) { return liuren::classics::decadeQi({f.s, f.z}); }
bool sanQi(const LessonFacts& f) { return f.t[0] == decadeQi(f) && leadsFromYinSpirit(f); }
// 游子: the transmissions are all earth branches of the seasons' ends (季) and one carries the decade's 丁
// (旬丁), the wandering spirit. The 天马 that sends the wanderer further belongs to the date.
bool youZi(const LessonFacts& f) {
    return isJi(f.t[0]) && isJi(f.t[1]) && isJi(f.t[2]) &&
           std::any_of(f.t.begin(), f.t.end(), [&](int b) { return f.hiddenStem(b) == 3; });
}
// 闭口: the decade's last branch (旬尾) stands over the decade head and enters the transmissions: the
// decade's end closes over its beginning and the matter is carried shut.
bool biKou(const LessonFacts& f) {
    const int tail = mod(f.decadeHead + 9, 12);
    return f.under(tail) == f.decadeHead && f.inTransmissions(tail);
}
// 孤辰 and 寡宿 of the day branch's season: 寅卯辰 巳 / 丑, 巳午未 申 / 辰, 申酉戌 亥 / 未, 亥子丑 寅 / 戌.
// The classical 孤寡 is the season's lonely or widowed branch leading or come onto the day (临日辰), or a
// void one; the season is the month's, which a key does not hold, so the day branch's season stands in and
// both readings must meet: the lonely (widowed) branch is void, and leads or stands over the day or its
// branch.
int season(int z) { return mod(z + 1, 12) / 3; }  // 0 亥子丑, 1 寅卯辰, 2 巳午未, 3 申酉戌
int guChen(int z) { return mod(3 * season(z) + 2, 12); }
int guaSu(int z) { return mod(3 * season(z) + 10, 12); }
bool lonelyAtHand(const LessonFacts& f, int b) { return isVoid(f, b) && (f.t[0] == b || overDayOrBranch(f, b)); }
bool guChenRule(const LessonFacts& f) { return lonelyAtHand(f, guChen(f.z)); }
bool guaSuRule(const LessonFacts& f) { return lonelyAtHand(f, guaSu(f.z)); }
// 孤寡: the lonely branch and the widowed one open and close the transmissions.
bool guGua(const LessonFacts& f) {
    const int gu = guChen(f.z), gua = guaSu(f.z);
    return (f.t[0] == gu && f.t[2] == gua) || (f.t[0] == gua && f.t[2] == gu);
}

// ---------------------------------------------------------------------------------------------------------
// The four lessons.

// 不备: two of the four lessons are one, so only three stand. 别责 is itself the class of three lessons and
// 芜淫 the three lessons gone astray; neither repeats it (庚午戌, handed down with 芜淫, has no 不备).
bool wuYin(const LessonFacts& f);
bool buBei(const LessonFacts& f) { return distinctLessons(f).size() == 3 && !bieZe(f) && !wuYin(f); }
int count(const std::array<bool, 4>& a) { return static_cast<int>(std::count(a.begin(), a.end(), true)); }
// Overcoming lessons of one kind, a lesson that stands twice counted once.
int distinctCount(const LessonFacts& f, const std::array<bool, 4>& a) {
    std::set<std::pair<int, int>> l;
    for (int i = 0; i < 4; ++i)
        if (a[i]) l.insert({f.seat[i], f.upper[i]});
    return static_cast<int>(l.size());
}
// On a day whose stem lodges on its own branch (甲寅, 丁未, 己未, 庚申, 癸丑) the four lessons are two
// lessons written twice: "all four" says no more than "both", and the names of all four are not written.
bool stemLodgesOnBranch(const LessonFacts& f) { return f.lodge == f.z; }
// 无禄: all four uppers overcome their lowers (the lessons as they stand, a repeated one twice).
bool wuLu(const LessonFacts& f) { return count(f.ke) == 4 && !stemLodgesOnBranch(f); }
// 绝嗣: all four lowers rob their uppers.
bool jueSi(const LessonFacts& f) { return count(f.zei) == 4 && !stemLodgesOnBranch(f); }
// 度厄: three distinct lessons hold the same overcoming (the elders or the young in distress), short of
// 无禄 and 绝嗣.
bool duE(const LessonFacts& f) {
    return (distinctCount(f, f.zei) >= 3 || distinctCount(f, f.ke) >= 3) && !wuLu(f) && !jueSi(f);
}
// 乱首 and 赘婿: the day stem and its branch meet, one over the other (the branch over the stem, or the
// stem's lodging over the branch). 乱首 where the branch overcomes the stem: the branch climbing over its
// lord and overcoming it, or the stem gone over to the branch and overcome there (庚午戌: 申 over 午).
// 赘婿 where the stem overcomes the branch: the stem gone over to its branch, or the branch come to the
// stem and overcome.
// The meeting counts where the branch that came over enters the transmissions (庚午戌: 申 over 午 leads).
bool stemAndBranchMeet(const LessonFacts& f) {
    return (f.upper[0] == f.z && f.inTransmissions(f.z)) || (f.upper[2] == f.lodge && f.inTransmissions(f.lodge));
}
bool luanShou(const LessonFacts& f) {
    return stemAndBranchMeet(f) && overcomes(branchElement(f.z), stemElement(f.s));
}
bool zhuiXu(const LessonFacts& f) {
    return stemAndBranchMeet(f) && overcomes(stemElement(f.s), branchElement(f.z));
}
// 芜淫: lessons missing (fewer than four stand), and the day and its branch overcome each other across:
// the branch over the stem overcomes the day branch and the branch over the day branch overcomes the stem.
bool wuYin(const LessonFacts& f) {
    return distinctLessons(f).size() < 4 && overcomes(branchElement(f.upper[0]), branchElement(f.z)) &&
           overcomes(branchElement(f.upper[2]), stemElement(f.s));
}
// 九丑: the days 乙 戊 己 辛 壬 on 子 午 卯 酉, with 丑 over the day branch.
bool jiuChou(const LessonFacts& f) {
    const bool stem = f.s == 1 || f.s == 4 || f.s == 5 || f.s == 7 || f.s == 8;
    return stem && isZhong(f.z) && f.upper[2] == Chou;
}

// ---------------------------------------------------------------------------------------------------------
// The plate and the generals.

bool kuiGang(int b) { return b == Chen || b == Xu; }
// 斩关: 魁罡 (辰 or 戌, the gate spirits) stands over the day stem or the day branch and the gate is forced:
// 魁罡 enters the transmissions (魁罡加日辰而用起; as the middle in 庚午戌, the final in 壬寅未). Where nothing
// is forced the gate still stands open in three cases: on a 辰 or 戌 day, whose own branch is the gate (丙辰辰,
// 丙辰巳 as handed down, 辰 outside the transmissions), and in 伏吟 and 反吟, whose transmissions go by
// punishment and opposition rather than by what moves over the day.
bool zhanGuan(const LessonFacts& f) {
    if (!kuiGang(f.upper[0]) && !kuiGang(f.upper[2])) return false;
    return std::any_of(f.t.begin(), f.t.end(), kuiGang) || kuiGang(f.z) || fuYin(f) || fanYin(f);
}
// 天罡: 辰 itself stands over both the day stem and the day branch.
bool tianGang(const LessonFacts& f) { return f.upper[0] == Chen && f.upper[2] == Chen; }
// 励德: the noble stands over 卯 or 酉, the gates of the sun and the moon.
bool liDe(const LessonFacts& f) { return f.under(f.noble) == Mao || f.under(f.noble) == You; }
// 三交: a 仲 day branch with a 仲 over it, the three transmissions all 仲, and 太阴 or 六合 riding a lesson
// or a transmission.
bool sanJiao(const LessonFacts& f) {
    const bool zhong = isZhong(f.z) && isZhong(f.upper[2]) && isZhong(f.t[0]) && isZhong(f.t[1]) && isZhong(f.t[2]);
    auto secretive = [](const std::string& g) { return g == "阴" || g == "合"; };
    return zhong && (std::any_of(f.generals.begin(), f.generals.end(), secretive) ||
                     std::any_of(f.upper.begin(), f.upper.end(), [&](int b) { return secretive(f.generalOn[b]); }));
}
// 龙战: on a 卯 or 酉 day, 卯 or 酉 leads.
bool longZhan(const LessonFacts& f) {
    return (f.z == Mao || f.z == You) && (f.t[0] == Mao || f.t[0] == You);
}
bool laterRides(const LessonFacts& f, const char* g) { return f.generals[1] == g || f.generals[2] == g; }
bool ridesALesson(const LessonFacts& f, const char* g) {
    return std::any_of(f.upper.begin(), f.upper.end(), [&](int b) { return f.generalOn[b] == g; });
}
// 泆女: 天后 rides the initial (the woman moves first) and 六合 is in the lesson, over one of the four
// lessons or later in the transmissions (天后发用，六合入课传).
bool yiNv(const LessonFacts& f) { return f.generals[0] == "后" && (laterRides(f, "合") || ridesALesson(f, "合")); }
// 狡童: 六合 rides the initial and 天后 follows him in the transmissions.
bool jiaoTong(const LessonFacts& f) { return f.generals[0] == "合" && laterRides(f, "后"); }
// 帷簿: an 八专 lesson (the stem lodged on its own branch, both sides under one roof) where 天后, 六合 or
// 太阴, the generals of private matters, ride a lesson or a transmission: the curtain left unmended
// (帷簿不修).
bool privateGeneral(const std::string& g) { return g == "后" || g == "合" || g == "阴"; }
bool weiBu(const LessonFacts& f) {
    if (!baZhuan(f)) return false;
    return std::any_of(f.upper.begin(), f.upper.end(), [&](int b) { return privateGeneral(f.generalOn[b]); }) ||
           std::any_of(f.generals.begin(), f.generals.end(), privateGeneral);
}
// 天罗 is the branch one forward of the day stem's lodging, 地网 the one opposite it.
int tianLuo(const LessonFacts& f) { return mod(f.lodge + 1, 12); }
// 罗网: 天罗 over the day stem and 地网 over the day branch.
bool luoWang(const LessonFacts& f) { return f.upper[0] == tianLuo(f) && f.upper[2] == mod(tianLuo(f) + 6, 12); }
// 天罗: 天罗 stands over the day stem and leads.
bool tianLuoRule(const LessonFacts& f) { return f.upper[0] == tianLuo(f) && f.t[0] == tianLuo(f); }
// 龙德: the noble (天乙) comes onto the day stem and leads. The classical 龙德 also asks the year and the
// month general of the moment, which a key does not hold.
bool longDe(const LessonFacts& f) { return f.t[0] == f.noble && f.upper[0] == f.noble; }
// 四绝: the classical 四绝 is the eve of the four 立, the day on which old matters are cut off (结绝). A key
// holds no date; the lesson shows the same where the 绝 of the day stem stands over it and leads, or the 绝
// of the day branch over the branch and leads (干支值绝凡谋决). The four 绝 places are 寅 申 巳 亥.
bool siJue(const LessonFacts& f) {
    const int stemCut = branchAtStage(stemElement(f.s), kCut), branchCut = branchAtStage(branchElement(f.z), kCut);
    return (f.upper[0] == stemCut && f.t[0] == stemCut) || (f.upper[2] == branchCut && f.t[0] == branchCut);
}
// 天狱: the day stem and the day branch each lie under their own tomb (墓), and a tomb leads.
bool tianYu(const LessonFacts& f) {
    const int stemTomb = branchAtStage(stemElement(f.s), kTomb), branchTomb = branchAtStage(branchElement(f.z), kTomb);
    return f.upper[0] == stemTomb && f.upper[2] == branchTomb && (f.t[0] == stemTomb || f.t[0] == branchTomb);
}
bool whiteTigerLeads(const LessonFacts& f) { return f.generals[0] == "虎"; }
// 伏殃: 白虎 rides the initial, whose hidden stem (遁干) overcomes the day stem: the hidden ghost on the
// tiger (虎乘遁鬼殃非浅).
bool fuYang(const LessonFacts& f) {
    const int h = f.hiddenStem(f.t[0]);
    return whiteTigerLeads(f) && h >= 0 && overcomes(stemElement(h), stemElement(f.s));
}
// 魄化: 白虎 rides the initial and it is the day stem's death (死).
bool poHua(const LessonFacts& f) { return whiteTigerLeads(f) && stageOf(stemElement(f.s), f.t[0]) == kDeath; }
// 飞魂: 白虎 rides the initial, the day stem's cutting off (绝), standing over the day or its branch.
bool feiHun(const LessonFacts& f) {
    return whiteTigerLeads(f) && stageOf(stemElement(f.s), f.t[0]) == kCut && overDayOrBranch(f, f.t[0]);
}
// 二烦 and 天烦: on a 仲 day, 斗罡 (辰) bound over 丑 or 未, with the sun's and the moon's mansions over the
// 仲. The mansions belong to the date; the key holds the rest: 二烦 where the moon's general 太阴 stands
// over the day or its 仲 branch, 天烦 where 斗罡 itself enters the transmissions.
bool douGangBound(const LessonFacts& f) { return isZhong(f.z) && (f.under(Chen) == Chou || f.under(Chen) == Wei); }
bool erFan(const LessonFacts& f) {
    return douGangBound(f) && (f.generalOn[f.upper[0]] == "阴" || f.generalOn[f.upper[2]] == "阴");
}
bool tianFan(const LessonFacts& f) { return douGangBound(f) && f.inTransmissions(Chen); }
// 天网: the hour and the initial both overcome the day (时克日，用又克日), the net of heaven closing over
// it. A key holds no hour; the table reads the net as 天罡 辰 itself, 天罗 of the plate: 辰 stands over the
// day or its branch, leads and overcomes the day (壬寅丑 as handed down).
bool tianWang(const LessonFacts& f) {
    return f.t[0] == Chen && overDayOrBranch(f, Chen) && overcomes(branchElement(Chen), stemElement(f.s));
}

}  // namespace

const std::vector<PatternRule>& patternRules() {
    static const std::vector<PatternRule> rules{
        {"伏吟", fuYin, "every branch over itself"},
        {"自任", ziRen, "伏吟 whose initial an overcoming chose"},
        {"自信", ziXin, "伏吟 of a yin day without overcoming, led by the branch over its branch"},
        {"杜传", duChuan, "伏吟 without overcoming whose initial punishes itself"},
        {"反吟", fanYin, "every branch over its opposite"},
        {"无依", wuYi, "反吟 picked by likeness among several overcoming lessons"},
        {"比用", biYong, "反吟 led by likeness"},
        {"无亲", wuQin, "反吟 with no overcoming"},
        {"井栏射", jingLanShe, "反吟 with no overcoming"},
        {"重审", chongShen, "one 下贼上"},
        {"元首", yuanShou, "one 上克下"},
        {"知一", zhiYi, "several overcoming, one alike in yin/yang"},
        {"涉害", sheHai, "decided by 涉害"},
        {"见机", jianJi, "涉害 level, 孟 seat"},
        {"察微", chaWei, "涉害 level, 仲 seat"},
        {"缀瑕", zhuiXia, "涉害 level after the seats"},
        {"八专", baZhuan, "stem lodged on its branch, no overcoming"},
        {"独足", duZu, "three transmissions one branch"},
        {"遥克", yaoKe, "overcoming from afar, from the second lesson"},
        {"蒿矢", haoShi, "an upper overcomes the day stem from afar"},
        {"弹射", danShe, "the day stem overcomes an upper from afar"},
        {"蓦越", moYue, "the distant overcoming from the fourth lesson"},
        {"别责", bieZe, "three lessons, no overcoming"},
        {"昴星", maoXing, "four lessons, no overcoming"},
        {"虎视", huShi, "昴星 of a yang day"},
        {"掩目", yanMu, "昴星 of a yin day"},
        {"元胎", yuanTai, "three 孟 transmissions"},
        {"连茹", lianRu, "a run strung on from the day's lessons"},
        {"进茹", jinRu, "transmissions forward one by one"},
        {"退茹", tuiRu, "transmissions backward one by one"},
        {"间传", jianChuan, "transmissions skipping one"},
        {"纯阴", chunYin, "yin day, no overcoming, four full lessons all yin, 间传, generals backward"},
        {"向三阳", xiangSanYang, "子寅辰"},
        {"出三阳", chuSanYang, "寅辰午"},
        {"登三天", dengSanTian, "辰午申"},
        {"变盈", bianYing, "巳未酉"},
        {"涉三渊", sheSanYuan, "申戌子"},
        {"出户", chuHu, "卯巳未"},
        {"凝阴", ningYin, "未酉亥"},
        {"溟蒙", mingMeng, "亥丑卯, 辰寅子"},
        {"顾祖", guZu, "午辰寅"},
        {"悖戾", beiLi, "戌申午"},
        {"回明", huiMing, "未巳卯"},
        {"极阴", jiYin, "丑亥酉"},
        {"重阴", chongYin, "亥酉未"},
        {"时遁", shiDun, "亥酉未"},
        {"向阳", xiangYang, "酉未巳, 巳卯丑"},
        {"稼穑", jiaSe, "three earth branches"},
        {"曲直", quZhi, "亥卯未"},
        {"炎上", yanShang, "寅午戌"},
        {"润下", runXia, "申子辰"},
        {"从革", congGe, "巳酉丑"},
        {"铸印", zhuYin, "巳戌卯"},
        {"斫轮", zhuoLun, "卯 leads from 申 or 酉"},
        {"高盖", gaoGai, "子卯午"},
        {"轩盖", xuanGai, "午 卯 子 in order, 午 over the day or branch"},
        {"乘轩", chengXuan, "午 and 卯 without 子"},
        {"回环", huiHuan, "the final returns to the initial"},
        {"升阶", shengJie, "forward run up to the day's office or prime"},
        {"出产", chuChan, "the day's womb leads, its birth follows"},
        {"进退", jinTui, "forward run into the void"},
        {"六仪", liuYi, "the decade head leads as a 阴神"},
        {"三奇", sanQi, "the decade's 奇 leads as a 阴神"},
        {"游子", youZi, "three 季 transmissions, one carrying the decade's 丁"},
        {"闭口", biKou, "旬尾 over 旬首, in the transmissions"},
        {"乱首", luanShou, "stem and branch meet, entering the transmissions, the branch overcoming"},
        {"赘婿", zhuiXu, "stem and branch meet, entering the transmissions, the stem overcoming"},
        {"芜淫", wuYin, "lessons missing, stem and branch overcome each other across"},
        {"泆女", yiNv, "天后 initial, 六合 in a lesson or after"},
        {"狡童", jiaoTong, "六合 initial, 天后 after"},
        {"斩关", zhanGuan, "辰 or 戌 over the day stem or branch, entering the transmissions (or 辰/戌 day, 伏吟, 反吟)"},
        {"天罡", tianGang, "辰 over both the day stem and branch"},
        {"励德", liDe, "the noble over 卯 or 酉"},
        {"三交", sanJiao, "仲 over a 仲 day branch, three 仲 transmissions, 太阴 or 六合 riding"},
        {"龙战", longZhan, "卯 or 酉 leads on a 卯 or 酉 day"},
        {"九丑", jiuChou, "乙戊己辛壬 on 仲 days, 丑 over the branch"},
        {"帷簿", weiBu, "八专 with 天后, 六合 or 太阴 in the lessons or transmissions"},
        {"罗网", luoWang, "天罗 over the stem, 地网 over the branch"},
        {"天罗", tianLuoRule, "天罗 over the stem, leading"},
        {"龙德", longDe, "the noble over the stem, leading"},
        {"四绝", siJue, "the 绝 of the stem or branch over it, leading"},
        {"天狱", tianYu, "stem and branch under their tombs, a tomb leading"},
        {"伏殃", fuYang, "白虎 on an initial whose hidden stem overcomes the day"},
        {"魄化", poHua, "白虎 on the day's death, leading"},
        {"飞魂", feiHun, "白虎 on the day's 绝 over the day or branch, leading"},
        {"天烦", tianFan, "仲 day, 辰 over 丑 or 未 and in the transmissions"},
        {"二烦", erFan, "仲 day, 辰 over 丑 or 未, 太阴 over the day or branch"},
        {"孤辰", guChenRule, "the season's lonely branch, void, leads or stands over the day or branch"},
        {"寡宿", guaSuRule, "the season's widowed branch, void, leads or stands over the day or branch"},
        {"孤寡", guGua, "the lonely and the widowed branch open and close"},
        {"天网", tianWang, "辰 over the day or branch leads, overcoming the day"},
        {"不备", buBei, "three lessons (not 别责, not 芜淫)"},
        {"度厄", duE, "three distinct lessons alike in overcoming, short of four"},
        {"无禄", wuLu, "four 上克下, stem not lodged on its branch"},
        {"绝嗣", jueSi, "four 下贼上, stem not lodged on its branch"},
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

const std::vector<std::pair<std::string, int>>& classicalNameCounts() {
    static const std::vector<std::pair<std::string, int>> counts{
        {"重审", 216}, {"斩关", 165}, {"励德", 136}, {"元首", 117}, {"元胎", 114}, {"间传", 95}, {"不备", 85}, {"涉害", 72},
        {"知一", 71}, {"伏吟", 60}, {"反吟", 57}, {"退茹", 45}, {"进茹", 42}, {"蒿矢", 38}, {"稼穑", 37}, {"曲直", 37},
        {"寡宿", 35}, {"泆女", 34}, {"从革", 34}, {"四绝", 34}, {"三交", 32}, {"三奇", 32}, {"六仪", 31}, {"遥克", 30},
        {"铸印", 28}, {"龙战", 27}, {"弹射", 25}, {"狡童", 24}, {"润下", 23}, {"炎上", 21}, {"度厄", 20}, {"蓦越", 19},
        {"比用", 19}, {"极阴", 19}, {"八专", 19}, {"闭口", 18}, {"无依", 17}, {"斫轮", 16}, {"乱首", 15}, {"昴星", 15},
        {"自任", 15}, {"赘婿", 15}, {"游子", 14}, {"孤辰", 13}, {"芜淫", 13}, {"涉三渊", 13}, {"连茹", 11}, {"登三天", 11},
        {"顾祖", 11}, {"帷簿", 11}, {"杜传", 10}, {"别责", 9}, {"掩目", 8}, {"罗网", 8}, {"高盖", 8}, {"天网", 8}, {"九丑", 8},
        {"二烦", 8}, {"乘轩", 7}, {"龙德", 7}, {"自信", 7}, {"见机", 6}, {"时遁", 5}, {"察微", 5}, {"天罡", 4}, {"伏殃", 4},
        {"天狱", 4}, {"回环", 4}, {"升阶", 4}, {"无禄", 4}, {"虎视", 4}, {"孤寡", 4}, {"天罗", 4}, {"飞魂", 3}, {"天烦", 3},
        {"向阳", 3}, {"轩盖", 3}, {"进退", 3}, {"绝嗣", 3}, {"井栏射", 3}, {"无亲", 3}, {"重阴", 3}, {"悖戾", 3}, {"出产", 3},
        {"向三阳", 3}, {"魄化", 3}, {"出户", 2}, {"凝阴", 2}, {"奇化", 2}, {"循环", 2}, {"引从", 2}, {"地网", 2}, {"转蓬", 2},
        {"解离", 2}, {"死奇", 2}, {"迎阳", 2}, {"回明", 2}, {"空亡", 2}, {"纯阴", 1}, {"溟蒙", 1}, {"地结", 1}, {"官爵", 1},
        {"退间", 1}, {"登天", 1}, {"顺茹", 1}, {"淫泆", 1}, {"回还", 1}, {"出阴", 1}, {"朝支", 1}, {"独足", 1}, {"井栏关", 1},
        {"苛察", 1}, {"缀瑕", 1}, {"变盈", 1}, {"三光", 1}, {"龙潜", 1}, {"联芳", 1}, {"三阳", 1}, {"病胎", 1}, {"自在", 1},
        {"隔角", 1}, {"逆间", 1}, {"长幼度厄", 1}, {"逆茹", 1}, {"入冥", 1}, {"绝胎", 1}, {"蒿失", 1}, {"流金", 1}, {"幼度厄", 1},
        {"夜衰", 1}, {"乙奇", 1}, {"迍福", 1}, {"旬化", 1}, {"丧门", 1}, {"富贵", 1}, {"丘墓", 1}, {"阴不备", 1}, {"昂星", 1},
        {"四墓", 1}, {"复生", 1}, {"用墓", 1}, {"飞魄", 1}, {"淫佚", 1}, {"出三阳", 1}, {"丽明", 1}, {"六化", 1}, {"龃龉", 1},
        {"并栏射", 1}, {"传墓", 1}, {"地烦", 1}, {"三丘", 1}, {"五墓", 1}, {"关格", 1}, {"夹定格", 1}, {"盘珠", 1}, {"临官", 1},
        {"正和", 1},
    };
    return counts;
}

std::vector<std::string> splitValue(const std::string& value) {
    static const std::string comma = "，", enumeration = "、", stop = "。";
    std::string body = value;
    if (body.size() >= stop.size() && body.compare(body.size() - stop.size(), stop.size(), stop) == 0)
        body.resize(body.size() - stop.size());
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        const size_t cut = std::min(body.find(comma, start), body.find(enumeration, start));
        names.push_back(body.substr(start, cut - start));
        if (cut == std::string::npos) break;
        start = cut + comma.size();  // both separators are one three-byte character
    }
    return names;
}

VocabularyReport vocabularyOf(const std::vector<std::pair<std::string, std::string>>& rows) {
    VocabularyReport r;
    std::set<std::string> values;
    for (const auto& [key, value] : rows) {
        values.insert(value);
        const auto names = splitValue(value);
        ++r.valuesByNameCount[names.size()];
        ++r.firstNames[names.front()];
        r.uses += static_cast<int>(names.size());
        for (const auto& n : std::set<std::string>(names.begin(), names.end())) ++r.nameCounts[n];
    }
    r.distinctValues = static_cast<int>(values.size());
    for (const auto& [name, classical] : classicalNameCounts()) {
        const auto it = r.nameCounts.find(name);
        const int ours = it == r.nameCounts.end() ? 0 : it->second;
        r.distance += std::abs(ours - classical);
        if (classical >= 3 && ours == 0) r.missing.push_back(name);
    }
    return r;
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
