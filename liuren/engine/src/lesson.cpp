#include "liuren/lesson.h"

#include "liuren/classics.h"
#include "liuren/transmissions.h"

namespace norvak::liuren {

using cal::mod;
using namespace classics;

namespace {

constexpr std::array<std::string_view, 5> kRelations{"兄", "孙", "财", "官", "父"};

// Noble branch by day stem: [rule - 1][night][stem].
constexpr int kNoble[2][2][10] = {
    {{1, 0, 11, 11, 1, 0, 1, 6, 5, 5}, {7, 8, 9, 9, 7, 8, 7, 2, 3, 3}},   // 甲戊庚牛羊
    {{7, 8, 9, 11, 1, 0, 1, 6, 3, 5}, {1, 0, 11, 9, 7, 8, 7, 2, 5, 3}},   // 甲羊戊庚牛
};

const std::string_view& stemText(int s) { return cal::heavenlyStems()[s]; }
const std::string_view& branchText(int b) { return cal::earthlyBranches()[b]; }

// Generals laid on the earth plate: backward from a noble on 巳 … 酉, forward from any other; without a
// noble, backward with 贵 on 亥.
std::array<int, 12> earthGenerals(int noble) {
    std::array<int, 12> g{};
    const bool backward = noble < 0 || (noble >= 5 && noble <= 9);
    const int start = noble < 0 ? 11 : noble;
    for (int k = 0; k < 12; ++k) g[mod(start + (backward ? -k : k), 12)] = k;
    return g;
}

}  // namespace

std::optional<LessonKey> LessonKey::make(int stem, int branch, int upper) {
    if (!cal::isValidPillar({stem, branch}) || upper < 0 || upper > 11) return std::nullopt;
    return LessonKey{stem, branch, upper};
}

std::optional<LessonKey> LessonKey::parse(std::string_view text) {
    // Three characters of three UTF-8 bytes each.
    if (text.size() != 9) return std::nullopt;
    auto s = cal::stemIndex(text.substr(0, 3));
    auto b = cal::branchIndex(text.substr(3, 3));
    auto u = cal::branchIndex(text.substr(6, 3));
    if (!s || !b || !u) return std::nullopt;
    return make(*s, *b, *u);
}

LessonKey LessonKey::fromIndex(int index) {
    const auto p = cal::pillarAt(mod(index, 720) / 12);
    return {p.stem, p.branch, mod(index, 12)};
}

std::string LessonKey::text() const {
    std::string t;
    t.reserve(9);
    t += stemText(stem);
    t += branchText(branch);
    t += branchText(upper);
    return t;
}

std::vector<std::string> LiuRenLesson::slot(int position) const {
    auto list = [](const auto& a) { return std::vector<std::string>(a.begin(), a.end()); };
    switch (position) {
        case 0: return list(sanChuanLiuQin);
        case 1: return list(sanChuanTianGan);
        case 2: return list(sanChuan);
        case 3: return list(sanChuanTianJiang);
        case 4: return list(sanChuanKongTag);
        case 5: return list(siKeTianJiang);
        case 6: return list(siKe);
        case 7: return list(tianPan);
        case 8: return list(tianGan);
        case 9: return list(tianJiang);
        case 10: return list(diJiang);
        case 11: return list(timeGanList);
        case 12: return baziList;
        case 13: return list(siKeTianGan);
        default: return {};
    }
}

const std::array<std::string_view, 12>& generalNames() {
    static const std::array<std::string_view, 12> g{"贵", "蛇", "雀", "合", "勾", "龙",
                                                    "空", "虎", "常", "玄", "阴", "后"};
    return g;
}

std::optional<XunInfo> xunOf(int stemIndex, int branchIndex) {
    const int d = mod(branchIndex - stemIndex, 12);
    if (d % 2 != 0) return std::nullopt;
    XunInfo x;
    x.head = std::string(stemText(0)) + std::string(branchText(d));
    x.voidPair = std::string(branchText(mod(d + 10, 12))) + std::string(branchText(mod(d + 11, 12)));
    x.dingBranch = mod(d + 3, 12);
    return x;
}

std::string hourStemsOf(std::string_view dayStem) {
    const int first = cal::hourPillarOf(cal::stemIndex(dayStem).value_or(0), 0).stem;
    std::string t;
    for (int i = 0; i < 12; ++i) t += stemText(mod(first + i, 10));
    return t;
}

std::string generalsSequence(std::string_view noble) {
    const auto g = earthGenerals(cal::branchIndex(noble).value_or(-1));
    std::string t;
    for (int k : g) t += generalNames()[k];
    return t;
}

Result<LiuRenLesson> computeLiuRenLesson(const LiuRenCastParams& params, PillarList pillars) {
    using R = Result<LiuRenLesson>;
    if (pillars.size() < 8) return R::failure("四柱资料不全");
    const auto stem = cal::stemIndex(pillars[4]);
    const auto branch = cal::branchIndex(pillars[5]);
    const auto hour = cal::branchIndex(pillars[7]);
    if (!stem || !branch || !hour) return R::failure("日干、日支或时支无效");
    const int s = *stem, b = *branch, h = *hour;
    if (!cal::isValidPillar({s, b})) return R::failure("日干与日支阴阳不合，不成干支");
    const int m = params.monthWillIdx;
    if (m < 0 || m > 11) return R::failure("月将无效");
    if (params.shehai != kSheHaiDepth && params.shehai != kSheHaiSeatClass) return R::failure("涉害取法无效");

    // Heaven plate: the month general over the hour branch.
    const int shift = mod(m - h, 12);
    std::array<int, 12> plate{};
    for (int e = 0; e < 12; ++e) plate[e] = mod(shift + e, 12);
    auto positionOf = [shift](int heavenBranch) { return mod(heavenBranch - shift, 12); };

    // Day or night: by the setting, or by the hour (卯 … 申 day).
    bool night;
    if (params.helpmanMode == 1)
        night = false;
    else if (params.helpmanMode == 2)
        night = true;
    else
        night = !(h >= 3 && h <= 8);
    const int noble = (params.helpmanType == 1 || params.helpmanType == 2)
                          ? kNoble[params.helpmanType - 1][night ? 1 : 0][s]
                          : -1;

    // Heaven-plate generals: forward when the noble stands over 亥 … 辰, backward over 巳 … 戌.
    std::array<int, 12> heavenGeneral{};
    {
        const int p = noble < 0 ? 0 : positionOf(noble);
        const bool backward = p >= 5 && p <= 10;
        for (int k = 0; k < 12; ++k) heavenGeneral[mod(p + (backward ? -k : k), 12)] = k;
    }
    const std::array<int, 12> earthGeneral = earthGenerals(noble);

    // The decade: its head's branch x gets 甲 and the following heaven branches 乙 … 癸; the last two are
    // void. hiddenStem[e] is the stem index over earth position e, or -1 there where the branch is void.
    const int x = mod(b - s, 12);
    std::array<int, 12> hiddenStem{};
    {
        const int c = positionOf(x);
        for (int k = 0; k < 12; ++k) hiddenStem[mod(c + k, 12)] = k < 10 ? k : -1;
    }
    const int overVoid1 = plate[mod(x + 10, 12)];
    const int overVoid2 = plate[mod(x + 11, 12)];

    // Four lessons.
    const int lodge = lodging(s);
    const int u1 = plate[lodge], u2 = plate[u1], u3 = plate[b], u4 = plate[u3];

    const auto* cell = threeTransmissions({s, b}, u1, params.shehai);
    if (!cell) return R::failure("三传查表失败");

    LiuRenLesson l;
    const auto& G = generalNames();
    auto hiddenText = [&](int e, std::string_view voidText) {
        return std::string(hiddenStem[e] < 0 ? voidText : stemText(hiddenStem[e]));
    };
    for (int i = 0; i < 3; ++i) {
        const int t = (*cell)[i];
        const int e = positionOf(t);
        l.sanChuan[i] = branchText(t);
        l.sanChuanLiuQin[i] = kRelations[elementSteps(stemElement(s), branchElement(t))];
        l.sanChuanTianGan[i] = hiddenText(e, kBlank);
        l.sanChuanTianJiang[i] = G[heavenGeneral[e]];
        if (t == overVoid1 || t == overVoid2)
            l.sanChuanKongTag[i] = kOverVoidMark;
        else
            l.sanChuanKongTag[i] = hiddenStem[e] < 0 ? kVoidMark : kBlank;
    }
    const std::array<int, 4> uppers{u1, u2, u3, u4};
    for (int i = 0; i < 4; ++i) {
        const int e = positionOf(uppers[i]);
        l.siKeTianJiang[i] = G[heavenGeneral[e]];
        l.siKeTianGan[i] = hiddenText(e, kVoidMark);
    }
    l.siKe = {std::string(stemText(s)), std::string(branchText(u1)), std::string(branchText(u1)),
              std::string(branchText(u2)), std::string(branchText(b)), std::string(branchText(u3)),
              std::string(branchText(u3)), std::string(branchText(u4))};
    const int firstHourStem = cal::hourPillarOf(s, 0).stem;
    for (int e = 0; e < 12; ++e) {
        l.tianPan[e] = branchText(plate[e]);
        l.tianGan[e] = hiddenText(e, kVoidMark);
        l.tianJiang[e] = G[heavenGeneral[e]];
        l.diJiang[e] = G[earthGeneral[e]];
        l.timeGanList[e] = stemText(mod(firstHourStem + e, 10));
    }
    l.baziList = std::move(pillars);
    l.key = LessonKey{s, b, u1};
    return l;
}

}  // namespace norvak::liuren

namespace norvak::liuren {

Result<LiuRenLesson> lessonOfKey(const LessonKey& key, int helpmanMode) {
    constexpr int hour = 0;
    LiuRenCastParams p;
    p.monthWillIdx = cal::mod(key.upper - classics::lodging(key.stem) + hour, 12);
    p.helpmanMode = helpmanMode;
    p.helpmanType = 1;
    p.shehai = kSheHaiDepth;
    // Only the day stem, the day branch and the hour are read; the other places are never shown.
    PillarList pillars(20, "某");
    pillars[4] = std::string(cal::heavenlyStems()[cal::mod(key.stem, 10)]);
    pillars[5] = std::string(cal::earthlyBranches()[cal::mod(key.branch, 12)]);
    pillars[7] = std::string(cal::earthlyBranches()[hour]);
    return computeLiuRenLesson(p, std::move(pillars));
}

}  // namespace norvak::liuren
