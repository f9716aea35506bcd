#include "liuren/transmissions.h"

#include <algorithm>
#include <vector>

#include "liuren/classics.h"

namespace norvak::liuren {

using cal::mod;
using namespace classics;

namespace {

struct Lesson {
    int lowerElement;
    int seat;
    int upper;
};

bool sameYinYang(int branch, int stem) { return branch % 2 == stem % 2; }

// 涉害 depth: walk the earth plate forward from the candidate's seat to its own branch, counting the
// branches and lodged stems that overcome it (贼) or that it overcomes (克).
int sheHaiDepth(int candidate, int seat, bool fromZei) {
    int count = 0;
    const int e = branchElement(candidate);
    auto counts = [&](int other) { return fromZei ? overcomes(other, e) : overcomes(e, other); };
    for (int b = seat;; b = mod(b + 1, 12)) {
        if (counts(branchElement(b))) ++count;
        for (int s = 0; s < 10; ++s)
            if (lodging(s) == b && counts(stemElement(s))) ++count;
        if (b == candidate) break;
    }
    return count;
}

struct Candidate {
    int branch;
    int seat;
};

// Keeps the candidates seated on a 孟 branch, or else those on a 仲 branch; reports which class decided.
std::vector<Candidate> bySeatClass(const std::vector<Candidate>& pool, SheHaiChoice& how) {
    std::vector<Candidate> meng, zhong;
    for (const auto& c : pool) {
        if (isMeng(c.seat)) meng.push_back(c);
        if (isZhong(c.seat)) zhong.push_back(c);
    }
    if (!meng.empty()) {
        how = SheHaiChoice::ByMengSeat;
        return meng;
    }
    if (!zhong.empty()) {
        how = SheHaiChoice::ByZhongSeat;
        return zhong;
    }
    return pool;
}

}  // namespace

TransmissionDerivation deriveThreeTransmissions(cal::Pillar day, int upper, int method) {
    const int s = day.stem, z = day.branch;
    const int lodge = lodging(s);
    const int d = mod(upper - lodge, 12);
    auto over = [d](int b) { return mod(b + d, 12); };
    const bool yang = s % 2 == 0;
    const int u1 = upper, u2 = over(u1), u3 = over(z), u4 = over(u3);

    TransmissionDerivation r;
    auto chain = [&](int initial) { r.branches = {initial, over(initial), over(over(initial))}; };

    const std::array<Lesson, 4> lessons{{
        {stemElement(s), lodge, u1},
        {branchElement(u1), u1, u2},
        {branchElement(z), z, u3},
        {branchElement(u3), u3, u4},
    }};
    auto zei = [](const Lesson& l) { return overcomes(l.lowerElement, branchElement(l.upper)); };
    auto ke = [](const Lesson& l) { return overcomes(branchElement(l.upper), l.lowerElement); };

    // 伏吟: every branch over itself.
    if (d == 0) {
        r.rule = TransmissionRule::FuYin;
        const bool firstHolds = zei(lessons[0]) || ke(lessons[0]);
        const int initial = (firstHolds || yang) ? u1 : u3;
        const int fallback = (firstHolds || yang) ? u3 : u1;
        const int middle = punishment(initial) == initial ? fallback : punishment(initial);
        const int last = (punishment(middle) == middle || punishment(middle) == initial) ? mod(middle + 6, 12)
                                                                                           : punishment(middle);
        r.branches = {initial, middle, last};
        return r;
    }

    // 贼克: the lower robbing the upper first, else the upper overcoming the lower.
    std::vector<Candidate> candidates;
    bool fromZei = true;
    for (const auto& l : lessons)
        if (zei(l)) candidates.push_back({l.upper, l.seat});
    if (candidates.empty()) {
        fromZei = false;
        for (const auto& l : lessons)
            if (ke(l)) candidates.push_back({l.upper, l.seat});
    }
    // Two lessons with the same upper stand on the same seat: keep each branch once.
    std::vector<Candidate> unique;
    for (const auto& c : candidates)
        if (std::none_of(unique.begin(), unique.end(), [&](const Candidate& u) { return u.branch == c.branch; }))
            unique.push_back(c);
    if (!unique.empty()) {
        r.rule = TransmissionRule::ZeiKe;
        if (unique.size() == 1) {
            r.zeiKe = fromZei ? ZeiKeChoice::OneZei : ZeiKeChoice::OneKe;
            chain(unique[0].branch);
            return r;
        }
        std::vector<Candidate> alike;
        for (const auto& c : unique)
            if (sameYinYang(c.branch, s)) alike.push_back(c);
        if (alike.size() == 1) {
            r.zeiKe = ZeiKeChoice::BiYong;
            chain(alike[0].branch);
            return r;
        }
        r.zeiKe = ZeiKeChoice::SheHai;
        std::vector<Candidate> pool = alike.empty() ? unique : alike;
        std::vector<Candidate> level;
        SheHaiChoice how = SheHaiChoice::ByCount;
        if (method == kSheHaiDepth) {
            int best = -1;
            for (const auto& c : pool) {
                const int n = sheHaiDepth(c.branch, c.seat, fromZei);
                if (n > best) {
                    best = n;
                    level.clear();
                }
                if (n == best) level.push_back(c);
            }
            if (level.size() > 1) level = bySeatClass(level, how);
        } else {
            level = bySeatClass(pool, how);
        }
        if (level.size() == 1) {
            r.sheHai = how;
            chain(level[0].branch);
        } else {
            r.sheHai = SheHaiChoice::ByFirstLesson;
            chain(u1);
        }
        return r;
    }

    // 反吟 with neither 贼 nor 克.
    if (d == 6) {
        r.rule = TransmissionRule::FanYin;
        r.branches = {postHorse(z), u3, u1};
        return r;
    }

    // 八专: the day stem lodges on the day branch.
    if (lodge == z) {
        r.rule = TransmissionRule::BaZhuan;
        r.branches = {yang ? mod(u1 + 2, 12) : mod(u4 - 2, 12), u1, u1};
        return r;
    }

    // 遥克: an upper of lessons 2 to 4 overcoming the day stem (蒿矢), else overcome by it (弹射).
    {
        std::vector<int> haoShi, danShe;
        for (int u : {u2, u3, u4}) {
            auto add = [u](std::vector<int>& v) {
                if (std::find(v.begin(), v.end(), u) == v.end()) v.push_back(u);
            };
            if (overcomes(branchElement(u), stemElement(s))) add(haoShi);
            if (overcomes(stemElement(s), branchElement(u))) add(danShe);
        }
        const bool isHaoShi = !haoShi.empty();
        const std::vector<int>& found = isHaoShi ? haoShi : danShe;
        if (!found.empty()) {
            r.rule = TransmissionRule::YaoKe;
            r.yaoKe = isHaoShi ? YaoKeChoice::HaoShi : YaoKeChoice::DanShe;
            int initial = found[0];
            if (found.size() > 1) {
                r.yaoKeByYinYang = true;
                for (int u : found)
                    if (sameYinYang(u, s)) {
                        initial = u;
                        break;
                    }
            }
            chain(initial);
            return r;
        }
    }

    // 别责: the four seats are not all different.
    {
        std::array<int, 4> seats{lodge, u1, z, u3};
        std::sort(seats.begin(), seats.end());
        if (std::adjacent_find(seats.begin(), seats.end()) != seats.end()) {
            r.rule = TransmissionRule::BieZe;
            const int initial = yang ? over(lodging(mod(s + 5, 10))) : mod(z + 4, 12);
            r.branches = {initial, u1, u1};
            return r;
        }
    }

    // 昴星: look to 酉.
    r.rule = TransmissionRule::MaoXing;
    if (yang)
        r.branches = {over(9), u3, u1};
    else
        r.branches = {mod(9 - d, 12), u1, u3};
    return r;
}

namespace {

using Cells = std::array<std::array<std::array<int, 3>, 12>, 60>;

Cells buildTable(int method) {
    Cells cells{};
    for (int i = 0; i < 60; ++i)
        for (int u = 0; u < 12; ++u) cells[i][u] = deriveThreeTransmissions(cal::pillarAt(i), u, method).branches;
    return cells;
}

}  // namespace

const std::array<int, 3>* threeTransmissions(cal::Pillar day, int upper, int method) {
    if (!cal::isValidPillar(day) || upper < 0 || upper > 11) return nullptr;
    // The result depends on its arguments alone, so both tables are built once and kept.
    static const Cells depth = buildTable(kSheHaiDepth);
    static const Cells seatClass = buildTable(kSheHaiSeatClass);
    const int i = cal::sexagenaryIndex(day);
    if (method == kSheHaiDepth) return &depth[i][upper];
    if (method == kSheHaiSeatClass) return &seatClass[i][upper];
    return nullptr;
}

std::optional<std::string> threeTransmissionLookup(std::string_view dayPillar, int upperIndex, int method) {
    if (method != kSheHaiDepth && method != kSheHaiSeatClass) return std::string();
    auto day = cal::parsePillar(dayPillar);
    if (!day) return std::nullopt;
    const auto* cell = threeTransmissions(*day, upperIndex, method);
    if (!cell) return std::nullopt;
    std::string text;
    for (int b : *cell) text += cal::earthlyBranches()[b];
    return text;
}

}  // namespace norvak::liuren
