/*
 * Computes the four positions of a palace (人元, 贵神, 将神, 地分) from a lesson's plates, with their
 * phases, signs, prosperity and void marks. The public entry points check the arguments, turn the
 * decade texts and plates into indexes, and pass these to buildPalace, which does no checking of
 * its own. Phases travel as numbers 1 to 5 and become text only when a palace is filled. The
 * prosperity lists are expanded once into lookup tables that later calls only read.
 */
#include "jinkoujue/palace.h"

#include <algorithm>

#include "calendar/ganzhi.h"
#include "palace_internal.h"

namespace norvak::jkj {

namespace {

using cal::mod;

// Phase number minus one is the index. The order is the generating cycle, each phase producing the
// next and 金 producing 水, so a difference of two numbers modulo 5 tells how the phases relate.
constexpr std::array<std::string_view, 5> kPhases{"水", "木", "火", "土", "金"};
constexpr std::array<int, 12> kBranchPhase{1, 4, 2, 2, 4, 3, 3, 4, 5, 5, 4, 1};
// Each name is two characters of three UTF-8 bytes, which firstChar and secondChar depend on when
// buildPalace splits it.
constexpr std::array<std::string_view, 12> kGeneralFullNames{"贵人", "螣蛇", "朱雀", "六合", "勾陈", "青龙",
                                                             "天空", "白虎", "太常", "玄武", "太阴", "天后"};
// Home branches in variant 2; variant 1 swaps 玄武 and 天后.
constexpr std::array<int, 12> kGeneralHome{1, 5, 6, 3, 4, 2, 10, 8, 7, 0, 9, 11};
constexpr int kXuanWu = 9, kTianHou = 11;

// The prosperity tables as written in the classical lists: the key's phase digits ascending, and for
// each distinct digit, in ascending order, its prosperity.
struct ProsperityRow {
    std::string_view key;
    std::string_view words;  // one character per distinct digit
};
// Covers four distinct digits, two pairs, three alike plus one, and four alike. A key with exactly
// three distinct digits, such as 1123, has no row here; prosperityOf takes it from the three-phase
// rows.
constexpr std::array<ProsperityRow, 40> kFourPhaseRows{{
    {"1234", "休旺相死"}, {"1235", "旺相死休"}, {"1245", "相死休旺"}, {"1345", "死休旺相"},
    {"2345", "休旺相死"}, {"1122", "休旺"},     {"1133", "旺死"},     {"1144", "死旺"},
    {"1155", "旺休"},     {"2233", "休旺"},     {"2244", "旺死"},     {"2255", "死旺"},
    {"3344", "休旺"},     {"3355", "旺死"},     {"4455", "休旺"},     {"1111", "旺"},
    {"2222", "旺"},       {"3333", "旺"},       {"4444", "旺"},       {"5555", "旺"},
    {"1112", "旺相"},     {"1113", "旺死"},     {"1114", "旺囚"},     {"1115", "旺休"},
    {"1222", "休旺"},     {"2223", "旺相"},     {"2224", "旺死"},     {"2225", "旺囚"},
    {"1333", "囚旺"},     {"2333", "休旺"},     {"3334", "旺相"},     {"3335", "旺死"},
    {"1444", "死旺"},     {"2444", "囚旺"},     {"3444", "休旺"},     {"4445", "旺相"},
    {"1555", "相旺"},     {"2555", "死旺"},     {"3555", "囚旺"},     {"4555", "休旺"},
}};
constexpr std::array<ProsperityRow, 10> kThreePhaseRows{{
    {"123", "旺相死"}, {"124", "休旺死"}, {"125", "相死旺"}, {"134", "死休旺"}, {"135", "旺死休"},
    {"145", "死旺相"}, {"234", "旺相死"}, {"235", "休旺死"}, {"245", "死休旺"}, {"345", "旺相死"},
}};

// Phase digits 1..5 written as one number in base 6, so that a key of three or four digits is an index.
int keyCode(std::string_view key) {
    // For example, 1234 becomes ((1*6+2)*6+3)*6+4 = 310, and the largest key, 5555, gives 1295,
    // the last slot of the four-digit table. Any character outside 1 to 5 gives -1, which the
    // lookups by key test before indexing.
    int code = 0;
    for (char c : key) {
        if (c < '1' || c > '5') return -1;
        code = code * 6 + (c - '0');
    }
    return code;
}

// Direct-index form of the two row lists, with one slot for each possible code. A slot without a
// row stays empty, which is how a lookup tells that a combination is not listed.
struct ProsperityTables {
    std::array<std::optional<Prosperity>, 6 * 6 * 6 * 6> four{};
    std::array<std::optional<Prosperity>, 6 * 6 * 6> three{};

    template <std::size_t N>
    static void fill(auto& target, const std::array<ProsperityRow, N>& rows) {
        for (const auto& row : rows) {
            std::string digits(row.key);
            // std::unique drops only neighbouring repeats, so this relies on the key's digits
            // being in ascending order. Key 1222 shrinks to 12, and its words 休旺 then give 休 to
            // phase 1 and 旺 to phase 2.
            digits.erase(std::unique(digits.begin(), digits.end()), digits.end());
            Prosperity p{};
            for (std::size_t i = 0; i < digits.size(); ++i) p[digits[i] - '1'] = row.words.substr(i * 3, 3);
            target[keyCode(row.key)] = p;
        }
    }
    ProsperityTables() {
        fill(four, kFourPhaseRows);
        fill(three, kThreePhaseRows);
    }
};

const ProsperityTables& prosperityTables() {
    // Built on the first call and kept until the program ends, so pointers into the tables stay
    // valid.
    static const ProsperityTables t;
    return t;
}

bool isPhaseNumber(int n) { return n >= 1 && n <= 5; }

bool contains(const std::vector<int>& list, int n) { return std::find(list.begin(), list.end(), n) != list.end(); }

// Both helpers cut by bytes, three to a character. secondChar throws on text shorter than three
// bytes, so text that comes from a caller is first checked to be six bytes long.
std::string_view firstChar(std::string_view twoChars) { return twoChars.substr(0, 3); }
std::string_view secondChar(std::string_view twoChars) { return twoChars.substr(3, 3); }

std::string_view stemText(int s) { return cal::heavenlyStems()[s]; }
std::string_view branchText(int b) { return cal::earthlyBranches()[b]; }

// The position in generalNames is the general's number throughout this code: it indexes the full
// names and the home branches alike.
std::optional<int> generalIndex(std::string_view shortName) {
    const auto& g = liuren::generalNames();
    for (int i = 0; i < 12; ++i)
        if (g[i] == shortName) return i;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Palace keys

const std::array<std::string_view, 27>& JinKouJuePalace::keys() {
    // The order must match fieldsOf entry by entry, because find and entries pair a key with a
    // field by position alone.
    static const std::array<std::string_view, 27> k{
        "renYuan",          "renYuanBiaoJi",      "renYuanWuXing",      "renYuanWangShuai",
        "renYuanKongBiaoJi", "guiShenGan",        "guiShenZhi",         "guiShenXing",
        "guiShenMing",      "guiShenBiaoJi",      "guiShenWuXing",      "guiShenWangShuai",
        "guiShenKongBiaoJi", "jiangShenGan",      "jiangShenZhi",       "jiangShenXing",
        "jiangShenMing",    "jiangShenBiaoJi",    "jiangShenWuXing",    "jiangShenWangShuai",
        "jiangShenKongBiaoJi", "diFenZhi",        "diFenBiaoJi",        "diFenWuXing",
        "diFenWangShuai",   "diFenKongBiaoJi",    "yong"};
    return k;
}

namespace {
// The pointers lead into the given palace and are good only as long as it lives.
std::array<const std::string_view*, 27> fieldsOf(const JinKouJuePalace& p) {
    return {&p.renYuan,           &p.renYuanBiaoJi,    &p.renYuanWuXing,    &p.renYuanWangShuai,
            &p.renYuanKongBiaoJi, &p.guiShenGan,       &p.guiShenZhi,       &p.guiShenXing,
            &p.guiShenMing,       &p.guiShenBiaoJi,    &p.guiShenWuXing,    &p.guiShenWangShuai,
            &p.guiShenKongBiaoJi, &p.jiangShenGan,     &p.jiangShenZhi,     &p.jiangShenXing,
            &p.jiangShenMing,     &p.jiangShenBiaoJi,  &p.jiangShenWuXing,  &p.jiangShenWangShuai,
            &p.jiangShenKongBiaoJi, &p.diFenZhi,       &p.diFenBiaoJi,      &p.diFenWuXing,
            &p.diFenWangShuai,    &p.diFenKongBiaoJi,  &p.yong};
}
}  // namespace

// The returned view points at the palace's own text, so it must not outlive the palace or a change
// to that field.
std::optional<std::string_view> JinKouJuePalace::find(std::string_view key) const {
    const auto& k = keys();
    for (std::size_t i = 0; i < k.size(); ++i)
        if (k[i] == key) return *fieldsOf(*this)[i];
    return std::nullopt;
}

std::array<std::pair<std::string_view, std::string_view>, 27> JinKouJuePalace::entries() const {
    std::array<std::pair<std::string_view, std::string_view>, 27> out;
    const auto f = fieldsOf(*this);
    for (std::size_t i = 0; i < 27; ++i) out[i] = {keys()[i], *f[i]};
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Tables

std::optional<int> phaseNumber(std::string_view phase) {
    for (int i = 0; i < 5; ++i)
        if (kPhases[i] == phase) return i + 1;
    return std::nullopt;
}

std::string_view phaseOfNumber(int number) { return isPhaseNumber(number) ? kPhases[number - 1] : ""; }

std::string phaseDigitText(int number) { return std::to_string(number); }

// Stems go in pairs, and the pairs follow the phase cycle from 木. For stem 8 (壬), 8/2+1 is 5,
// which wraps to 0 and then gives 1, 水.
int stemPhaseNumber(int stem) {
    // 甲乙 木 2, 丙丁 火 3, 戊己 土 4, 庚辛 金 5, 壬癸 水 1.
    return mod(stem / 2 + 1, 5) + 1;
}

int branchPhaseNumber(int branch) { return kBranchPhase[mod(branch, 12)]; }

std::optional<PhaseSign> phaseSignOf(std::string_view stemOrBranch) {
    if (auto s = cal::stemIndex(stemOrBranch))
        return PhaseSign{phaseOfNumber(stemPhaseNumber(*s)), stemYang(*s) ? "+" : "-"};
    if (auto b = cal::branchIndex(stemOrBranch))
        return PhaseSign{phaseOfNumber(branchPhaseNumber(*b)), branchYang(*b) ? "+" : "-"};
    return std::nullopt;
}

const std::array<std::string_view, 12>& MonthGeneralNameTable() {
    static const std::array<std::string_view, 12> t{"神后", "大吉", "功曹", "太冲", "天罡", "太乙",
                                                    "胜光", "小吉", "传送", "从魁", "河魁", "登明"};
    return t;
}

std::optional<std::string_view> generalFullName(std::string_view shortName) {
    if (auto g = generalIndex(shortName)) return kGeneralFullNames[*g];
    return std::nullopt;
}

// In variant 1, general 9 (玄武) lives at branch 11 and general 11 (天后) at branch 0; in variant 2 it
// is the other way round. A general or variant out of range gives no value.
std::optional<int> generalHomeBranch(int generalIndex, int variant) {
    if (generalIndex < 0 || generalIndex > 11 || (variant != 1 && variant != 2)) return std::nullopt;
    if (variant == 1 && generalIndex == kXuanWu) return kGeneralHome[kTianHou];
    if (variant == 1 && generalIndex == kTianHou) return kGeneralHome[kXuanWu];
    return kGeneralHome[generalIndex];
}

// 甲戌 and 甲辰 decades return the text 无; an empty result means instead that the pillar could not be
// parsed.
std::optional<std::string_view> fourGreatVoidPhase(std::string_view pillar) {
    auto p = cal::parsePillar(pillar);
    if (!p) return std::nullopt;
    return detail::fourGreatVoidPhaseOfDecade(cal::decadeNumber(*p));
}

// The key must already be ascending: 2111 is refused, not sorted. A valid key with three distinct
// digits also gives nothing, as this looks only at the four-phase rows.
std::optional<Prosperity> prosperityByFourPhases(std::string_view key) {
    if (key.size() != 4 || !std::is_sorted(key.begin(), key.end())) return std::nullopt;
    const int code = keyCode(key);
    return code < 0 ? std::nullopt : prosperityTables().four[code];
}

std::optional<Prosperity> prosperityByThreePhases(std::string_view key) {
    if (key.size() != 3 || !std::is_sorted(key.begin(), key.end())) return std::nullopt;
    const int code = keyCode(key);
    return code < 0 ? std::nullopt : prosperityTables().three[code];
}

// Gives each position the prosperity of its phase within the group of four. For phases 4, 2, 1, 1
// the distinct digits are 124, whose row 休旺死 assigns 休 to 1, 旺 to 2 and 死 to 4, so the result is
// 死, 旺, 休, 休. One number outside 1 to 5 leaves all four results empty.
std::array<std::string_view, 4> prosperityOf(const std::array<int, 4>& phases) {
    std::array<std::string_view, 4> out{};
    // Digits ascending, and the distinct ones.
    int count[6] = {};
    for (int p : phases) {
        if (!isPhaseNumber(p)) return out;
        ++count[p];
    }
    int all = 0, distinct = 0, distinctCode = 0;
    for (int d = 1; d <= 5; ++d) {
        // Walking the digits upward builds the same code that keyCode gives for the sorted key,
        // without sorting.
        for (int k = 0; k < count[d]; ++k) all = all * 6 + d;
        if (count[d]) {
            ++distinct;
            distinctCode = distinctCode * 6 + d;
        }
    }
    const auto& t = prosperityTables();
    const Prosperity* map = nullptr;
    // The count must be tested before the table is indexed: the code of four distinct digits, such
    // as 310 for 1234, lies beyond the 216 slots of the three-phase table.
    if (distinct == 3 && t.three[distinctCode]) map = &*t.three[distinctCode];
    if (t.four[all]) map = &*t.four[all];
    if (!map) return out;
    for (int i = 0; i < 4; ++i) out[i] = (*map)[phases[i] - 1];
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Computation

std::string_view palaceKongMark(int kind, std::string_view stem, std::string_view branch,
                                const std::vector<int>& voidPhaseNumbers, std::string_view voidBranches) {
    const auto s = cal::stemIndex(stem);
    const auto b = cal::branchIndex(branch);
    auto branchIsVoid = [&] {
        // The length test keeps the two cuts within the text; a pair that is not six bytes long
        // simply matches no branch.
        return b && voidBranches.size() == 6 &&
               (firstChar(voidBranches) == branch || secondChar(voidBranches) == branch);
    };
    bool hit = false;
    switch (kind) {
        case 1: hit = s && contains(voidPhaseNumbers, stemPhaseNumber(*s)); break;
        case 2: hit = (b && contains(voidPhaseNumbers, branchPhaseNumber(*b))) || branchIsVoid(); break;
        case 3:
            hit = (s && contains(voidPhaseNumbers, stemPhaseNumber(*s))) ||
                  (b && contains(voidPhaseNumbers, branchPhaseNumber(*b))) || branchIsVoid();
            break;
        default: break;
    }
    return hit ? kKongMark : kNoKongMark;
}

// Each argument is 1 for yang and 0 for yin, so the sum counts the yang positions. The result is
// "3" for the 贵神 or "2" for the 将神. If a lone odd position is the 人元 or 地分, the 贵神 is chosen: 1,
// 0, 0, 0 gives "3". No yang or two yang gives "2".
std::string_view yongOf(int renYuanYang, int guiShenYang, int jiangShenYang, int diFenYang) {
    switch (renYuanYang + guiShenYang + jiangShenYang + diFenYang) {
        case 4: return "3";
        case 3: return jiangShenYang == 0 ? "2" : "3";  // the 将神 is the one yin position
        case 1: return jiangShenYang == 1 ? "2" : "3";  // the 将神 is the one yang position
        default: return "2";
    }
}

namespace detail {

std::string_view fourGreatVoidPhaseOfDecade(int decade) {
    // decadeNumber: 0 甲子, 1 甲戌, 2 甲申, 3 甲午, 4 甲辰, 5 甲寅.
    static constexpr std::array<std::string_view, 6> phase{"水", "无", "金", "水", "无", "金"};
    // 无 is not among kPhases, so decades 1 and 4 end up with no void phase in readDecade.
    return phase[mod(decade, 6)];
}

// One unreadable entry rejects the whole lesson. Plates that do come back hold valid indexes in
// all twelve places, which buildPalace needs for its unchecked array reads.
std::optional<LessonPlates> readLessonPlates(const liuren::LiuRenLesson& lesson) {
    LessonPlates p;
    for (int e = 0; e < 12; ++e) {
        const auto heaven = cal::branchIndex(lesson.tianPan[e]);
        const auto general = generalIndex(lesson.diJiang[e]);
        const auto stem = cal::stemIndex(lesson.timeGanList[e]);
        if (!heaven || !general || !stem) return std::nullopt;
        p.heaven[e] = *heaven;
        p.earthGeneral[e] = *general;
        p.hourStem[e] = *stem;
    }
    return p;
}

// Requires i from 0 to 11, variant 1 or 2, and plates from readLessonPlates; the home branch is
// dereferenced without a test.
JinKouJuePalace buildPalace(const LessonPlates& plates, int i, int variant, int voidPhase, int void1, int void2) {
    JinKouJuePalace p;
    const int general = plates.earthGeneral[i];
    const int home = *generalHomeBranch(general, variant);
    const int jiang = plates.heaven[i];
    const int ren = plates.hourStem[i];
    // The 贵神 takes its stem from the ground position of its home branch, not from position i. With
    // general 0, whose home is branch 1, the stem is hourStem[1]. The 将神 likewise reads the stem
    // at its own branch.
    const int guiGan = plates.hourStem[home];
    const int jiangGan = plates.hourStem[jiang];

    p.renYuan = stemText(ren);
    p.guiShenZhi = branchText(home);
    p.guiShenGan = stemText(guiGan);
    p.guiShenXing = firstChar(kGeneralFullNames[general]);
    p.guiShenMing = secondChar(kGeneralFullNames[general]);
    p.jiangShenZhi = branchText(jiang);
    p.jiangShenXing = firstChar(MonthGeneralNameTable()[jiang]);
    p.jiangShenMing = secondChar(MonthGeneralNameTable()[jiang]);
    p.jiangShenGan = stemText(jiangGan);
    p.diFenZhi = branchText(i);
    p.yong = yongOf(stemYang(ren), branchYang(home), branchYang(jiang), branchYang(i));

    // The order 人元, 贵神, 将神, 地分 is fixed: the prosperity results and the phase texts below are
    // picked by these positions.
    const std::array<int, 4> phases{stemPhaseNumber(ren), branchPhaseNumber(home), branchPhaseNumber(jiang),
                                    branchPhaseNumber(i)};
    const auto wangShuai = prosperityOf(phases);
    p.renYuanWangShuai = wangShuai[0];
    p.guiShenWangShuai = wangShuai[1];
    p.jiangShenWangShuai = wangShuai[2];
    p.diFenWangShuai = wangShuai[3];

    // The 贵神 and 将神 take the sign and phase of their branch, not of their stem.
    auto sign = [](int yang) { return yang ? "+" : "-"; };
    p.renYuanBiaoJi = sign(stemYang(ren));
    p.renYuanWuXing = kPhases[phases[0] - 1];
    p.guiShenBiaoJi = sign(branchYang(home));
    p.guiShenWuXing = kPhases[phases[1] - 1];
    p.jiangShenBiaoJi = sign(branchYang(jiang));
    p.jiangShenWuXing = kPhases[phases[2] - 1];
    p.diFenBiaoJi = sign(branchYang(i));
    p.diFenWuXing = kPhases[phases[3] - 1];

    auto voidPhaseHit = [voidPhase](int phase) { return voidPhase != 0 && phase == voidPhase; };
    auto voidBranchHit = [void1, void2](int b) { return b == void1 || b == void2; };
    auto mark = [](bool hit) { return hit ? kKongMark : kNoKongMark; };
    p.renYuanKongBiaoJi = mark(voidPhaseHit(phases[0]));
    // Three ways to be void: the phase of the stem, the phase of the branch, or the branch being
    // one of the void pair. The 人元 has only a stem and the 地分 only a branch, so their tests are
    // shorter.
    p.guiShenKongBiaoJi =
        mark(voidPhaseHit(stemPhaseNumber(guiGan)) || voidPhaseHit(phases[1]) || voidBranchHit(home));
    p.jiangShenKongBiaoJi =
        mark(voidPhaseHit(stemPhaseNumber(jiangGan)) || voidPhaseHit(phases[2]) || voidBranchHit(jiang));
    p.diFenKongBiaoJi = mark(voidPhaseHit(phases[3]) || voidBranchHit(i));
    return p;
}

}  // namespace detail

namespace {

// The defaults stand for nothing void: phase numbers start at 1 and branch indexes at 0, so 0 and
// -1 match neither.
struct DecadeInputs {
    int voidPhase = 0;
    int void1 = -1, void2 = -1;
};

std::optional<DecadeInputs> readDecade(std::string_view decadeHead, std::string_view voidPair) {
    const auto head = cal::parsePillar(decadeHead);
    // A decade head must have the stem 甲, index 0. The six-byte test protects the two cuts that
    // follow.
    if (!head || head->stem != 0 || voidPair.size() != 6) return std::nullopt;
    const auto v1 = cal::branchIndex(firstChar(voidPair));
    const auto v2 = cal::branchIndex(secondChar(voidPair));
    if (!v1 || !v2) return std::nullopt;
    DecadeInputs d;
    d.voidPhase = phaseNumber(detail::fourGreatVoidPhaseOfDecade(cal::decadeNumber(*head))).value_or(0);
    d.void1 = *v1;
    d.void2 = *v2;
    return d;
}

}  // namespace

// Arguments are checked in a fixed order, so the first bad one decides the error text; buildPalace
// runs only after every check has passed.
Result<JinKouJuePalace> computePalacePositions(const liuren::LiuRenLesson& lesson, int groundIndex, int variant,
                                               std::string_view decadeHead, std::string_view voidPair) {
    using R = Result<JinKouJuePalace>;
    if (groundIndex < 0 || groundIndex > 11) return R::failure("地分无效");
    if (variant != 1 && variant != 2) return R::failure("天将本家表无效");
    const auto decade = readDecade(decadeHead, voidPair);
    if (!decade) return R::failure("旬首或旬空无效");
    const auto plates = detail::readLessonPlates(lesson);
    if (!plates) return R::failure("课式资料无效");
    return detail::buildPalace(*plates, groundIndex, variant, decade->voidPhase, decade->void1, decade->void2);
}

Result<std::array<JinKouJuePalace, 12>> computePalaces(const liuren::LiuRenLesson& lesson, int variant,
                                                       std::string_view decadeHead, std::string_view voidPair) {
    using R = Result<std::array<JinKouJuePalace, 12>>;
    if (variant != 1 && variant != 2) return R::failure("天将本家表无效");
    // Decade and plates are the same for the whole lesson, so they are read once and shared by the
    // twelve palaces.
    const auto decade = readDecade(decadeHead, voidPair);
    if (!decade) return R::failure("旬首或旬空无效");
    const auto plates = detail::readLessonPlates(lesson);
    if (!plates) return R::failure("课式资料无效");
    std::array<JinKouJuePalace, 12> palaces;
    for (int i = 0; i < 12; ++i)
        palaces[i] = detail::buildPalace(*plates, i, variant, decade->voidPhase, decade->void1, decade->void2);
    return palaces;
}

// Cells number a 4 by 4 grid row by row, with the twelve branches on its outer ring. The inner
// cells 5, 6, 9 and 10 and any cell out of range give 0, the same value as cell 14, so a caller
// that must tell them apart has to check the cell first.
int palaceIndexOfCell(int cell) {
    static constexpr std::array<int, 16> index{5, 6, 7, 8, 4, 0, 0, 9, 3, 0, 0, 10, 2, 1, 0, 11};
    return cell >= 0 && cell < 16 ? index[cell] : 0;
}

// Inverse of palaceIndexOfCell on the ring: branch 5 is at cell 0 and branch 0 at cell 14. A
// branch out of range also gives cell 0.
int cellOfBranch(int branch) {
    static constexpr std::array<int, 12> cell{14, 13, 12, 8, 4, 0, 1, 2, 3, 7, 11, 15};
    return branch >= 0 && branch < 12 ? cell[branch] : 0;
}

}  // namespace norvak::jkj
