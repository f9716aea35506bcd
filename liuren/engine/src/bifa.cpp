#include "liuren/bifa.h"

#include <algorithm>

#include "calendar/ganzhi.h"
#include "liuren/classics.h"
#include "liuren/transmissions.h"

namespace norvak::liuren {

using cal::mod;
using namespace classics;

namespace {

enum Relation { kSibling = 0, kChild = 1, kWealth = 2, kOfficial = 3, kParent = 4 };
enum General { kNoble = 0, kSnake, kBird, kUnion, kHook, kDragon, kHeavenVoid, kTiger, kConstant, kDark, kMoon, kQueen };
enum Branch { Zi, Chou, Yin, Mao, Chen, Si, Wu, Wei, Shen, You, Xu, Hai };
constexpr int kDing = 3;  // the stem 丁

int generalIndex(std::string_view shortName) {
    const auto& names = generalNames();
    for (int i = 0; i < 12; ++i)
        if (names[static_cast<std::size_t>(i)] == shortName) return i;
    return -1;
}

int be(int b) { return branchElement(b); }
int se(const BifaLesson& l) { return stemElement(l.stem); }
bool produces(int from, int to) { return elementSteps(from, to) == 1; }
// A branch's element produces the day stem's.
bool producesStem(const BifaLesson& l, int b) { return produces(be(b), se(l)); }

int stemTomb(const BifaLesson& l) { return branchAtStage(se(l), kTomb); }
int branchTomb(const BifaLesson& l) { return branchAtStage(be(l.branch), kTomb); }
int salary(int stem) {  // 禄: 甲寅 乙卯 丙戊巳 丁己午 庚申 辛酉 壬亥 癸子
    constexpr std::array<int, 10> lu{Yin, Mao, Si, Wu, Si, Wu, Shen, You, Hai, Zi};
    return lu[static_cast<std::size_t>(mod(stem, 10))];
}

bool forBothNobles(auto&& test) { return test(0) || test(1); }
int generalOn(const BifaLesson& l, int noble, int b) { return l.general[static_cast<std::size_t>(noble)][static_cast<std::size_t>(b)]; }

bool stepsBy(const BifaLesson& l, int k) {
    return mod(l.t[1] - l.t[0], 12) == mod(k, 12) && mod(l.t[2] - l.t[1], 12) == mod(k, 12);
}
// A run: the transmissions step the same way one or two branches at a time (连茹, 进茹/退茹, 间传).
bool runsForward(const BifaLesson& l) { return stepsBy(l, 1) || stepsBy(l, 2); }
bool runsBackward(const BifaLesson& l) { return stepsBy(l, -1) || stepsBy(l, -2); }
bool anyTransmission(const BifaLesson& l, auto&& test) { return std::any_of(l.t.begin(), l.t.end(), test); }
bool allTransmissions(const BifaLesson& l, auto&& test) { return std::all_of(l.t.begin(), l.t.end(), test); }
bool anyUpper(const BifaLesson& l, auto&& test) { return std::any_of(l.upper.begin(), l.upper.end(), test); }

// The element of the triad (三合) the three transmissions make, or -1: 申子辰 水, 亥卯未 木, 寅午戌 火,
// 巳酉丑 金. A triad's element is its 仲 branch's.
int triadElement(const BifaLesson& l) {
    const auto& t = l.t;
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return -1;
    if (mod(t[0], 4) != mod(t[1], 4) || mod(t[1], 4) != mod(t[2], 4)) return -1;
    for (int b : t)
        if (isZhong(b)) return be(b);
    return -1;
}
// The element of the season (三会) the three transmissions gather, or -1: 寅卯辰 木, 巳午未 火, 申酉戌 金,
// 亥子丑 水; again the 仲 branch's.
int seasonElement(const BifaLesson& l) {
    std::array<int, 3> t = l.t;
    std::sort(t.begin(), t.end());
    for (int start : {Yin, Si, Shen, Hai}) {
        std::array<int, 3> season{start, mod(start + 1, 12), mod(start + 2, 12)};
        std::sort(season.begin(), season.end());
        if (t == season) return be(mod(start + 1, 12));
    }
    return -1;
}
// All three transmissions are of one six relation, each by its own element or together as a triad (三合)
// or a season (三会).
bool transmissionsAre(const BifaLesson& l, int relation) {
    for (int gathered : {triadElement(l), seasonElement(l)})
        if (gathered >= 0 && elementSteps(se(l), gathered) == relation) return true;
    return allTransmissions(l, [&](int b) { return l.relation(b) == relation; });
}

bool punishes(int a, int b) { return punishment(a) == b; }

// ---------------------------------------------------------------------------------------------------------
// The conditions, one per line.

// 鬼临三四: the day's 官鬼 tops the third or fourth lesson (the branch's side).
bool ghostOnBranchLessons(const BifaLesson& l) {
    return l.relation(l.upper[2]) == kOfficial || l.relation(l.upper[3]) == kOfficial;
}
// 踏脚空亡: the transmissions run backward (退茹, or 间传 backward) and the foothold, the initial, is void:
// with nothing to stand on the retreat fails, and the advance is the way.
bool voidUnderfootBackward(const BifaLesson& l) { return runsBackward(l) && l.isVoid(l.t[0]); }
// 进茹空亡: the transmissions run forward (进茹, or 间传 forward) and meet a void on the way. The line names
// no place for the void, unlike 踏脚 (the foothold), so a void initial counts as well as a void ahead.
bool voidOnForwardRun(const BifaLesson& l) {
    return runsForward(l) && anyTransmission(l, [&](int b) { return l.isVoid(b); });
}
// 鬼乘天乙: the noble (of the day or of the night) rides the day's 官鬼, and that branch is in the lessons or
// the transmissions.
bool nobleOnGhost(const BifaLesson& l) {
    return forBothNobles([&](int n) {
        const int b = l.noble[static_cast<std::size_t>(n)];
        return l.relation(b) == kOfficial && l.inLessonsOrTransmissions(b);
    });
}
// 制鬼之位: a 官鬼 in the lessons or transmissions, and a 子孙 there to restrain it.
bool ghostRestrained(const BifaLesson& l) {
    auto present = [&](int relation) {
        return anyUpper(l, [&](int b) { return l.relation(b) == relation; }) ||
               anyTransmission(l, [&](int b) { return l.relation(b) == relation; });
    };
    return present(kOfficial) && present(kChild);
}
// 宾主不投刑在上: the branches over the day stem and over the day branch punish one another (or one
// branch that punishes itself stands over both).
bool uppersPunish(const BifaLesson& l) {
    return punishes(l.upper[0], l.upper[2]) || punishes(l.upper[2], l.upper[0]);
}
// 旺禄临身: the day stem's 禄 stands over it.
bool salaryOverStem(const BifaLesson& l) { return l.upper[0] == salary(l.stem); }
// 权摄不正禄临支: the day stem's 禄 stands over the day branch.
bool salaryOverBranch(const BifaLesson& l) { return l.upper[2] == salary(l.stem); }
// 后合占婚: 天后 and 六合 stand over the day stem and the day branch, one over each, under one noble.
bool queenAndUnionOverStemAndBranch(const BifaLesson& l) {
    return forBothNobles([&](int n) {
        const int a = generalOn(l, n, l.upper[0]), b = generalOn(l, n, l.upper[2]);
        return (a == kQueen && b == kUnion) || (a == kUnion && b == kQueen);
    });
}
// 末助初: the final produces the initial.
bool finalHelpsInitial(const BifaLesson& l) { return produces(be(l.t[2]), be(l.t[0])); }
// 人宅受脱: the day stem produces the branch over it and the day branch the branch over it: both drained.
bool bothDrained(const BifaLesson& l) {
    return produces(se(l), be(l.upper[0])) && produces(be(l.branch), be(l.upper[2]));
}
// 水日逢丁, 金日逢丁: on a water (metal) day a lesson's upper or a transmission carries 丁 as its hidden
// stem (丁 is water's wealth and metal's ghost).
bool dingInLessonsOrTransmissions(const BifaLesson& l) {
    auto ding = [&](int b) { return l.hiddenStem(b) == kDing; };
    return anyTransmission(l, ding) || anyUpper(l, ding);
}
bool waterDayMeetsDing(const BifaLesson& l) { return se(l) == kWater && dingInLessonsOrTransmissions(l); }
bool metalDayMeetsDing(const BifaLesson& l) { return se(l) == kMetal && dingInLessonsOrTransmissions(l); }
// 三传递生: the transmissions produce one another on to the day stem, initial → middle → final → stem or
// final → middle → initial → stem; both chains count.
bool chainProducesStem(const BifaLesson& l) {
    const int a = be(l.t[0]), b = be(l.t[1]), c = be(l.t[2]);
    return (produces(a, b) && produces(b, c) && producesStem(l, l.t[2])) ||
           (produces(c, b) && produces(b, a) && producesStem(l, l.t[0]));
}
// 传财化鬼: the initial is 妻财 and the transmissions turn it into 官鬼: the final is 官鬼, or the three
// combine (三合) into the 官鬼's element. 传鬼化财: the other way round.
bool initialTurnsInto(const BifaLesson& l, int from, int to) {
    if (l.relation(l.t[0]) != from) return false;
    const int triad = triadElement(l);
    return l.relation(l.t[2]) == to || (triad >= 0 && elementSteps(se(l), triad) == to);
}
bool wealthTurnsGhost(const BifaLesson& l) { return initialTurnsInto(l, kWealth, kOfficial); }
bool ghostTurnsWealth(const BifaLesson& l) { return initialTurnsInto(l, kOfficial, kWealth); }
// 彼此猜忌害相随: the branches over the day stem and over the day branch harm each other (六害), or they
// harm across, the one over the stem the day branch and the one over the branch the stem's lodging.
bool uppersHarm(const BifaLesson& l) {
    return harmPartner(l.upper[0]) == l.upper[2] ||
           (harmPartner(l.upper[0]) == l.branch && harmPartner(l.upper[2]) == l.lodge);
}
// 空上乘空: the initial or the branch over the day stem is void and carries 天空.
bool voidCarriesHeavenVoid(const BifaLesson& l) {
    return forBothNobles([&](int n) {
        for (int b : {l.t[0], l.upper[0]})
            if (l.isVoid(b) && generalOn(l, n, b) == kHeavenVoid) return true;
        return false;
    });
}
// 虎乘遁鬼: 白虎 rides the initial, the middle, the final or the branch over the day stem, and that branch
// carries a hidden stem that overcomes the day stem.
bool tigerOnHiddenGhost(const BifaLesson& l) {
    return forBothNobles([&](int n) {
        for (int b : {l.t[0], l.t[1], l.t[2], l.upper[0]}) {
            const int h = l.hiddenStem(b);
            if (generalOn(l, n, b) == kTiger && h >= 0 && overcomes(stemElement(h), se(l))) return true;
        }
        return false;
    });
}
// 初遭夹克: the initial is overcome both by the earth branch it stands on and by the general it carries.
bool initialPincered(const BifaLesson& l) {
    const int b = l.t[0];
    if (!overcomes(be(l.under(b)), be(b))) return false;
    return forBothNobles([&](int n) { return overcomes(generalElement(generalOn(l, n, b)), be(b)); });
}
// 催官使者: 白虎 rides the day's 官鬼 standing over the day stem or leading.
bool tigerGhostOverStemOrLeading(const BifaLesson& l) {
    return forBothNobles([&](int n) {
        for (int b : {l.upper[0], l.t[0]})
            if (l.relation(b) == kOfficial && generalOn(l, n, b) == kTiger) return true;
        return false;
    });
}
// 虎临干鬼: 白虎 rides the day's 官鬼 over the day stem or in the transmissions.
bool tigerOnGhost(const BifaLesson& l) {
    return forBothNobles([&](int n) {
        for (int b : {l.upper[0], l.t[0], l.t[1], l.t[2]})
            if (l.relation(b) == kOfficial && generalOn(l, n, b) == kTiger) return true;
        return false;
    });
}
// 交车相合: the branch over the stem combines (六合) with the day branch, and the branch over the day
// branch with the stem's lodging.
bool crossCombine(const BifaLesson& l) {
    return harmonyPartner(l.upper[0]) == l.branch && harmonyPartner(l.upper[2]) == l.lodge;
}
// 传财太旺: the three transmissions are all 妻财.
bool allWealth(const BifaLesson& l) { return transmissionsAre(l, kWealth); }
// 互生俱生: the branch over the stem produces the day branch and the one over the branch the stem (互生),
// or each produces its own lower (俱生).
bool mutualOrBothProduced(const BifaLesson& l) {
    const int u = be(l.upper[0]), v = be(l.upper[2]);
    return (produces(u, be(l.branch)) && produces(v, se(l))) || (produces(u, se(l)) && produces(v, be(l.branch)));
}
// 众鬼虽彰全不畏: the three transmissions are all 官鬼 (each, or gathered into the 官鬼's element), and a
// 子孙 that is none of them tops one of the four lessons to restrain them.
bool ghostsAllRestrained(const BifaLesson& l) {
    return transmissionsAre(l, kOfficial) &&
           anyUpper(l, [&](int b) { return l.relation(b) == kChild && !l.inTransmissions(b); });
}
// 彼此全伤: each side is overcome by an upper: the branch over the stem overcomes the stem and the one over
// the branch the branch, or each overcomes the other side.
bool bothSidesHurt(const BifaLesson& l) {
    const int u = be(l.upper[0]), v = be(l.upper[2]);
    return (overcomes(u, se(l)) && overcomes(v, be(l.branch))) || (overcomes(u, be(l.branch)) && overcomes(v, se(l)));
}
// 来去俱空: the initial (the coming) and the final (the going) are each void or stand on a void.
bool comingAndGoingVoid(const BifaLesson& l) { return l.voidOrOnVoid(l.t[0]) && l.voidOrOnVoid(l.t[2]); }
// 空空如也: all three transmissions are void or stand on a void.
bool allVoid(const BifaLesson& l) { return allTransmissions(l, [&](int b) { return l.voidOrOnVoid(b); }); }
// 华盖覆日: the 华盖 of the day branch (the tomb of its triad: 辰 戌 丑 未) stands over the day stem and
// leads.
bool canopyCoversDay(const BifaLesson& l) {
    constexpr std::array<int, 4> canopy{Chen, Chou, Xu, Wei};  // by branch mod 4: 申子辰 巳酉丑 寅午戌 亥卯未
    const int c = canopy[static_cast<std::size_t>(mod(l.branch, 4))];
    return l.upper[0] == c && l.t[0] == c;
}
// 闭口: the decade's last branch (旬尾, 癸) stands over its head (旬首, 甲) and leads or tops a lesson. The
// "two ways" are the two readings of the one figure: the sick cannot speak, the matter is to be kept silent.
bool closedMouth(const BifaLesson& l) {
    const int tail = mod(l.decadeHead + 9, 12);
    return l.under(tail) == l.decadeHead && (l.t[0] == tail || l.inUppers(tail));
}
// 将逢内战: the general riding the initial, or the branch over the day stem, overcomes that branch (将克神):
// the war breaks out where the matter starts or on the self.
bool generalAtWar(const BifaLesson& l) {
    return forBothNobles([&](int n) {
        for (int b : {l.t[0], l.upper[0]})
            if (overcomes(generalElement(generalOn(l, n, b)), be(b))) return true;
        return false;
    });
}
// 魁度天门: 戌 (天魁) stands over 亥 (天门), as 罡塞鬼户 a figure of the plate.
bool kuiCrossesHeavenGate(const BifaLesson& l) { return l.over(Hai) == Xu; }
// 昼夜贵加: both nobles come onto the day: one stands over the day stem, the other over that one (the
// stem's second lesson) or over the day branch.
bool bothNoblesOnDay(const BifaLesson& l) {
    for (int n : {0, 1}) {
        const int here = l.noble[static_cast<std::size_t>(n)], other = l.noble[static_cast<std::size_t>(1 - n)];
        if (here != other && l.upper[0] == here && (l.upper[1] == other || l.upper[2] == other)) return true;
    }
    return false;
}
// 传墓入墓: the transmissions carry the day stem's tomb (传墓), or end in the tomb of their initial (入墓).
bool tombInTransmissions(const BifaLesson& l) {
    return l.inTransmissions(stemTomb(l)) || l.t[2] == branchAtStage(be(l.t[0]), kTomb);
}
// 旬内空亡 and 喜惧空亡: a void tops a lesson or is in the transmissions (the first reads it by its kind,
// the second by whether it was hoped for or feared).
bool voidInLessonsOrTransmissions(const BifaLesson& l) {
    return l.inLessonsOrTransmissions(l.voids[0]) || l.inLessonsOrTransmissions(l.voids[1]);
}
// 罡塞鬼户: 辰 (天罡) stands over 寅 (鬼户).
bool gangBlocksGhostDoor(const BifaLesson& l) { return l.over(Yin) == Chen; }
// 六阴相继: the four uppers and the three transmissions are all yin branches.
bool allYin(const BifaLesson& l) {
    auto yin = [](int b) { return b % 2 == 1; };
    return std::all_of(l.upper.begin(), l.upper.end(), yin) && allTransmissions(l, yin);
}
// 合中犯杀: a combination carries a killer: a lesson's upper combines (六合) with its lower, or the branch
// over the stem with the one over the branch or with the day branch, or the one over the branch with the
// lodging, and one of the pair is the day's 官鬼 or the two punish each other; or the transmissions make a
// triad with a 官鬼 in it.
bool killerInCombination(const BifaLesson& l) {
    const std::array<std::pair<int, int>, 7> pairs{{{l.upper[0], l.lodge},
                                                    {l.upper[1], l.upper[0]},
                                                    {l.upper[2], l.branch},
                                                    {l.upper[3], l.upper[2]},
                                                    {l.upper[0], l.upper[2]},
                                                    {l.upper[0], l.branch},
                                                    {l.upper[2], l.lodge}}};
    for (auto [a, b] : pairs) {
        if (harmonyPartner(a) != b) continue;
        if (l.relation(a) == kOfficial || l.relation(b) == kOfficial || punishes(a, b) || punishes(b, a)) return true;
    }
    return triadElement(l) >= 0 && anyTransmission(l, [&](int b) { return l.relation(b) == kOfficial; });
}
// 尊崇传内遇三奇: the decade's 奇 (旬奇) is in the transmissions.
bool qiInTransmissions(const BifaLesson& l) { return l.inTransmissions(decadeQi({l.stem, l.branch})); }
// 干支乘墓: the branch over the day stem is the stem's tomb and the one over the day branch the branch's.
bool bothOnTombs(const BifaLesson& l) { return l.upper[0] == stemTomb(l) && l.upper[2] == branchTomb(l); }
// 脱上逢脱: the branch over the stem drains the stem and is drained again, by the general it carries or by
// the branch over it.
bool drainedTwice(const BifaLesson& l) {
    const int u = l.upper[0];
    if (!produces(se(l), be(u))) return false;
    if (produces(be(u), be(l.upper[1]))) return true;
    return forBothNobles([&](int n) { return produces(be(u), generalElement(generalOn(l, n, u))); });
}
// 干乘墓虎: the stem's tomb over the stem carries 白虎. 支乘墓虎: the branch's tomb over the branch.
bool stemTombTiger(const BifaLesson& l) {
    return l.upper[0] == stemTomb(l) && forBothNobles([&](int n) { return generalOn(l, n, l.upper[0]) == kTiger; });
}
bool branchTombTiger(const BifaLesson& l) {
    return l.upper[2] == branchTomb(l) && forBothNobles([&](int n) { return generalOn(l, n, l.upper[2]) == kTiger; });
}
// 任信丁马: a 伏吟 lesson (自任, 自信) whose transmissions hold the 丁 of the decade or the day branch's
// post horse.
bool stillLessonMoves(const BifaLesson& l) {
    return l.d == 0 && anyTransmission(l, [&](int b) { return l.hiddenStem(b) == kDing || b == postHorse(l.branch); });
}
// 罗网: 天罗 (the branch before the stem's lodging) or 地网 (its opposite) stands over the day stem, or the
// day branch's own 罗网 (the branch before it and its opposite) over the day branch.
bool netOverDay(const BifaLesson& l) {
    const int stemNet = mod(l.lodge + 1, 12), branchNet = mod(l.branch + 1, 12);
    return l.upper[0] == stemNet || l.upper[0] == mod(stemNet + 6, 12) || l.upper[2] == branchNet ||
           l.upper[2] == mod(branchNet + 6, 12);
}
// 三传互克: the transmissions overcome one another along the way, initial → middle → final or
// final → middle → initial.
bool chainOvercomes(const BifaLesson& l) {
    const int a = be(l.t[0]), b = be(l.t[1]), c = be(l.t[2]);
    return (overcomes(a, b) && overcomes(b, c)) || (overcomes(c, b) && overcomes(b, a));
}
// 干传支: the initial is the branch over the day stem and the final the one over the day branch; 支传干 the
// other way.
bool stemToBranch(const BifaLesson& l) { return l.t[0] == l.upper[0] && l.t[2] == l.upper[2] && l.upper[0] != l.upper[2]; }
bool branchToStem(const BifaLesson& l) { return l.t[0] == l.upper[2] && l.t[2] == l.upper[0] && l.upper[0] != l.upper[2]; }
// 六爻现卦: the three transmissions are all of one six relation (each, or as a triad).
bool oneRelation(const BifaLesson& l) {
    for (int r = 0; r < 5; ++r)
        if (transmissionsAre(l, r)) return true;
    return false;
}
// 帘幕贵人: the noble of the other half of the day (the night noble by day, the day noble by night) stands
// over the day stem or leads.
bool curtainNoble(const BifaLesson& l) {
    return std::any_of(l.noble.begin(), l.noble.end(), [&](int b) { return l.upper[0] == b || l.t[0] == b; });
}
// 三六合: the transmissions make a triad, and a 六合 joins the branch over the stem or over the branch
// with its lower, with the day's other side, or with a transmission.
bool triadAndCombination(const BifaLesson& l) {
    if (triadElement(l) < 0) return false;
    for (int u : {l.upper[0], l.upper[2]})
        for (int b : {l.lodge, l.branch, l.upper[0], l.upper[2], l.t[0], l.t[1], l.t[2]})
            if (harmonyPartner(u) == b) return true;
    return false;
}
// 干支值绝: the branch over the day stem is its 绝 and the one over the day branch the branch's 绝.
bool bothCutOff(const BifaLesson& l) {
    return l.upper[0] == branchAtStage(se(l), kCut) && l.upper[2] == branchAtStage(be(l.branch), kCut);
}
// 干支皆败: both uppers are the 败 (沐浴) of their lowers.
bool bothInBath(const BifaLesson& l) {
    return l.upper[0] == branchAtStage(se(l), kBath) && l.upper[2] == branchAtStage(be(l.branch), kBath);
}
// 互旺皆旺: the branch over the stem is the day branch's 帝旺 and the one over the branch the stem's (互旺),
// or each is its own lower's (皆旺).
bool bothInPrime(const BifaLesson& l) {
    const int stemPrime = branchAtStage(se(l), kPrime), branchPrime = branchAtStage(be(l.branch), kPrime);
    return (l.upper[0] == branchPrime && l.upper[2] == stemPrime) || (l.upper[0] == stemPrime && l.upper[2] == branchPrime);
}
// 有始无终: the initial is sound (neither void nor on a void) and the final void or on a void.
bool soundStartEmptyEnd(const BifaLesson& l) { return !l.voidOrOnVoid(l.t[0]) && l.voidOrOnVoid(l.t[2]); }
// 不行传者: the transmissions do not travel: 伏吟 or 反吟, or the final comes back to the initial.
bool transmissionsStay(const BifaLesson& l) { return l.d == 0 || l.d == 6 || l.t[0] == l.t[2]; }
// 课传俱贵: both nobles, of the day and of the night, are in the lessons or the transmissions.
bool bothNoblesPresent(const BifaLesson& l) {
    return l.noble[0] != l.noble[1] && l.inLessonsOrTransmissions(l.noble[0]) && l.inLessonsOrTransmissions(l.noble[1]);
}
// 二贵皆空: both nobles ride void branches, or stand on them.
bool bothNoblesVoid(const BifaLesson& l) { return l.voidOrOnVoid(l.noble[0]) && l.voidOrOnVoid(l.noble[1]); }
// 避难逃生须弃旧: nothing in the transmissions helps (each is void, 官鬼 or 子孙) while the branch over the
// stem, not void, produces it or is its own kind: leave the transmissions for what is over the self.
bool escapeToTheStem(const BifaLesson& l) {
    const bool noHelp = allTransmissions(l, [&](int b) {
        return l.isVoid(b) || l.relation(b) == kOfficial || l.relation(b) == kChild;
    });
    const int u = l.upper[0];
    return noHelp && !l.isVoid(u) && (l.relation(u) == kParent || l.relation(u) == kSibling);
}
// 富贵干支逢禄马: the stem's 禄 and the day branch's post horse stand over the day stem or the day branch.
bool salaryAndHorseOnDay(const BifaLesson& l) {
    auto onDay = [&](int b) { return l.upper[0] == b || l.upper[2] == b; };
    return onDay(salary(l.stem)) && onDay(postHorse(l.branch));
}
// 天网自裹: the net closes from the self and the lead: the branch over the day stem and the initial are both
// 官鬼 (a key holds no hour, whose overcoming the classical 天网 also names).
bool netOfGhosts(const BifaLesson& l) {
    return l.relation(l.upper[0]) == kOfficial && l.relation(l.t[0]) == kOfficial;
}
// 龙加生气: 青龙 rides the day stem's 长生 (生气; the month's 生气 is not in a key) over the stem or leading.
bool dragonOnBirth(const BifaLesson& l) {
    const int birth = branchAtStage(se(l), kBirth);
    return (l.upper[0] == birth || l.t[0] == birth) &&
           forBothNobles([&](int n) { return generalOn(l, n, birth) == kDragon; });
}

}  // namespace

int BifaLesson::over(int earth) const { return mod(earth + d, 12); }
int BifaLesson::under(int heaven) const { return mod(heaven - d, 12); }
bool BifaLesson::isVoid(int b) const { return b == voids[0] || b == voids[1]; }
int BifaLesson::relation(int b) const { return elementSteps(stemElement(stem), branchElement(b)); }
int BifaLesson::hiddenStem(int b) const { return classics::hiddenStem(decadeHead, b); }
bool BifaLesson::inTransmissions(int b) const { return t[0] == b || t[1] == b || t[2] == b; }
bool BifaLesson::inUppers(int b) const { return std::find(upper.begin(), upper.end(), b) != upper.end(); }

BifaLesson bifaLessonOf(const LessonKey& key, int method) {
    BifaLesson l;
    l.key = key;
    l.stem = key.stem;
    l.branch = key.branch;
    l.lodge = lodging(key.stem);
    l.d = mod(key.upper - l.lodge, 12);
    l.upper = {key.upper, l.over(key.upper), l.over(key.branch), l.over(l.over(key.branch))};
    l.t = deriveThreeTransmissions({key.stem, key.branch}, key.upper, method).branches;
    l.voids = cal::voidBranches({key.stem, key.branch});
    l.decadeHead = mod(key.branch - key.stem, 12);
    for (int n : {0, 1}) {
        auto lesson = lessonOfKey(key, n + 1);
        if (!lesson) continue;
        for (int e = 0; e < 12; ++e) {
            const int heaven = l.over(e);
            const int g = generalIndex(lesson.value().tianJiang[static_cast<std::size_t>(e)]);
            l.general[static_cast<std::size_t>(n)][static_cast<std::size_t>(heaven)] = g;
            if (g == kNoble) l.noble[static_cast<std::size_t>(n)] = heaven;
        }
    }
    return l;
}

const std::vector<BifaLine>& bifaLines() {
    static const std::vector<BifaLine> lines{
        {"帘幕贵人高甲第", "the other half-day's noble over the day stem or leading", curtainNoble},
        {"催官使者赴官期", "白虎 on a 官鬼 over the day stem or leading", tigerGhostOverStemOrLeading},
        {"六阴相继尽昏迷", "four uppers and three transmissions all yin", allYin},
        {"旺禄临身徒妄作", "the stem's 禄 over the stem", salaryOverStem},
        {"日乘旺禄休狂妄", "the stem's 禄 over the stem", salaryOverStem},
        {"权摄不正禄临支", "the stem's 禄 over the day branch", salaryOverBranch},
        {"避难逃生须弃旧", "no transmission helps; a sound 父母 or 比肩 over the stem", escapeToTheStem},
        {"众鬼虽彰全不畏", "three 官鬼 transmissions, a 子孙 outside them topping a lesson", ghostsAllRestrained},
        {"传财化鬼财休觅", "initial 妻财, final or triad 官鬼", wealthTurnsGhost},
        {"传鬼化财钱险危", "initial 官鬼, final or triad 妻财", ghostTurnsWealth},
        {"三传递生人举荐", "a chain of producing from the transmissions to the day stem, either way", chainProducesStem},
        {"三传互克众人欺", "a chain of overcoming through the transmissions, either way", chainOvercomes},
        {"有始无终难变易", "initial sound, final void or on a void", soundStartEmptyEnd},
        {"干支值绝凡谋决", "both uppers the 绝 of their lowers", bothCutOff},
        {"人宅受脱俱招盗", "both uppers drain their lowers", bothDrained},
        {"干支皆败势倾颓", "both uppers the 败 of their lowers", bothInBath},
        {"末助初兮三等论", "the final produces the initial", finalHelpsInitial},
        {"闭口卦体两般推", "旬尾 over 旬首, leading or topping a lesson", closedMouth},
        {"后合占婚岂用媒", "天后 and 六合 over the day stem and the day branch", queenAndUnionOverStemAndBranch},
        {"富贵干支逢禄马", "禄 and 驿马 over the day stem or branch", salaryAndHorseOnDay},
        {"尊崇传内遇三奇", "the decade's 奇 in the transmissions", qiInTransmissions},
        {"课传俱贵转无依", "both nobles in the lessons or transmissions", bothNoblesPresent},
        {"昼夜贵加求两贵", "one noble over the day stem, the other over it or over the day branch", bothNoblesOnDay},
        {"鬼乘天乙乃神祇", "a noble on a 官鬼 in the lessons or transmissions", nobleOnGhost},
        {"二贵皆空虚喜期", "both nobles void or on a void", bothNoblesVoid},
        {"魁度天门关隔定", "戌 over 亥", kuiCrossesHeavenGate},
        {"罡塞鬼户任谋为", "辰 over 寅", gangBlocksGhostDoor},
        {"彼此全伤防两损", "both sides overcome by an upper", bothSidesHurt},
        {"制鬼之位乃良医", "a 官鬼 and a 子孙 in the lessons or transmissions", ghostRestrained},
        {"虎乘遁鬼殃非浅", "白虎 on a branch whose hidden stem overcomes the day, in the transmissions or over the stem",
         tigerOnHiddenGhost},
        {"鬼临三四讼灾随", "a 官鬼 topping the third or fourth lesson", ghostOnBranchLessons},
        {"空空如也事休追", "all transmissions void or on a void", allVoid},
        {"宾主不投刑在上", "the uppers of stem and branch punish each other", uppersPunish},
        {"彼此猜忌害相随", "the uppers of stem and branch harm each other, or both harm across", uppersHarm},
        {"互生俱生凡事益", "the uppers produce across or each its own lower", mutualOrBothProduced},
        {"互旺皆旺坐谋宜", "the uppers are the 帝旺 across or each of its own lower", bothInPrime},
        {"干支乘墓各昏迷", "both uppers the tombs of their lowers", bothOnTombs},
        {"来去俱空岂动宜", "initial and final void or on a void", comingAndGoingVoid},
        {"虎临干鬼凶速速", "白虎 on a 官鬼 over the day stem or in the transmissions", tigerOnGhost},
        {"龙加生气吉迟迟", "青龙 on the stem's 长生 over the stem or leading", dragonOnBirth},
        {"喜惧空亡乃妙机", "a void in the lessons or transmissions", voidInLessonsOrTransmissions},
        {"六爻现卦防其克", "three transmissions of one six relation", oneRelation},
        {"旬内空亡逐类推", "a void in the lessons or transmissions", voidInLessonsOrTransmissions},
        {"所谋多拙逢罗网", "天罗 or 地网 over the day stem or branch", netOverDay},
        {"天网自裹己招非", "官鬼 over the stem and leading", netOfGhosts},
        {"华盖覆日人昏晦", "the branch's 华盖 over the day stem and leading", canopyCoversDay},
        {"干乘墓虎无占病", "the stem's tomb over it with 白虎", stemTombTiger},
        {"支乘墓虎有伏尸", "the branch's tomb over it with 白虎", branchTombTiger},
        {"彼求我事支传干", "initial over the branch, final over the stem", branchToStem},
        {"我求彼事干传支", "initial over the stem, final over the branch", stemToBranch},
        {"金日逢丁凶祸动", "metal day, 丁 in the lessons or transmissions", metalDayMeetsDing},
        {"水日逢丁财动之", "water day, 丁 in the lessons or transmissions", waterDayMeetsDing},
        {"传财太旺反财亏", "three 妻财 transmissions", allWealth},
        {"空上乘空事莫追", "a void initial or upper of the stem carrying 天空", voidCarriesHeavenVoid},
        {"进茹空亡宜退步", "a forward run meeting a void", voidOnForwardRun},
        {"踏脚空亡进用宜", "a backward run starting void", voidUnderfootBackward},
        {"交车相合交关利", "the uppers combine across", crossCombine},
        {"初遭夹克不由己", "the initial overcome by its seat and by its general", initialPincered},
        {"将逢内战所谋危", "the general of the initial or of the upper over the stem overcomes it", generalAtWar},
        {"传墓入墓分憎爱", "the stem's tomb in the transmissions, or the initial's as the final", tombInTransmissions},
        {"不行传者考初时", "伏吟, 反吟 or the final back at the initial", transmissionsStay},
        {"万事喜欣三六合", "a triad and a 六合 on the uppers", triadAndCombination},
        {"合中犯杀蜜中砒", "a combination holding a 官鬼 or a punishment", killerInCombination},
        {"任信丁马须言动", "伏吟 with 丁 or the post horse in the transmissions", stillLessonMoves},
        {"脱上逢脱防虚诈", "the upper drains the stem and is drained again", drainedTwice},
    };
    return lines;
}

const BifaLine* findBifaLine(std::string_view text) {
    for (const auto& line : bifaLines())
        if (line.text == text) return &line;
    return nullptr;
}

std::optional<bool> bifaLineHolds(std::string_view text, const LessonKey& key) {
    const BifaLine* line = findBifaLine(text);
    if (!line) return std::nullopt;
    return line->holds(bifaLessonOf(key, kSheHaiDepth)) || line->holds(bifaLessonOf(key, kSheHaiSeatClass));
}

std::vector<std::string> bifaLinesThatHold(const LessonKey& key) {
    const BifaLesson a = bifaLessonOf(key, kSheHaiDepth), b = bifaLessonOf(key, kSheHaiSeatClass);
    std::vector<std::string> out;
    for (const auto& line : bifaLines())
        if (line.holds(a) || line.holds(b)) out.emplace_back(line.text);
    return out;
}

std::vector<std::string> openingBifaLines(std::string_view bifayun) {
    const std::string_view stop = "。";
    const std::string_view head = bifayun.substr(0, bifayun.find(stop));
    std::vector<std::string> lines;
    std::string current;
    int depth = 0;
    for (std::size_t i = 0; i < head.size();) {
        const char c = head[i];
        if (c == '(') { ++depth; ++i; continue; }
        if (c == ')') { --depth; ++i; continue; }
        if (depth > 0) { ++i; continue; }
        if (head.substr(i, 3) == "，" || head.substr(i, 3) == "；") {
            lines.push_back(current);
            current.clear();
            i += 3;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    lines.push_back(current);
    return lines;
}

}  // namespace norvak::liuren
