#include "liuyao/chart_builder.h"

#include <calendar/ganzhi.h>

#include "build_into.h"
#include "trigrams.h"

namespace norvak::liuyao {

namespace {

using namespace detail;

constexpr std::string_view kSpirits[6] = {"青龙", "朱雀", "勾陈", "腾蛇", "白虎", "玄武"};
constexpr std::string_view kSpiritsSimple[6] = {"龙", "雀", "勾", "蛇", "虎", "玄"};
// Spirit of the bottom line by day stem; the cycle then climbs one spirit per line.
constexpr int kFirstSpirit[10] = {0, 0, 1, 1, 2, 3, 4, 4, 5, 5};

std::optional<LineTexts> spirits(int dayStem, const std::string_view (&names)[6]) {
    if (dayStem < 0 || dayStem > 9) return std::nullopt;
    LineTexts t;
    for (int i = 0; i < 6; ++i) t[5 - i] = names[(kFirstSpirit[dayStem] + i) % 6];
    return t;
}

int elementOfBranchText(std::string_view b) {
    auto i = cal::branchIndex(b);
    return i ? kBranchElement[*i] : -1;
}

LineTexts allBlank() {
    LineTexts t;
    t.fill(std::string(kBlank));
    return t;
}

}  // namespace

std::optional<std::string_view> palaceElement(std::string_view palace) {
    for (const auto& t : kTrigrams)
        if (t.name == palace) return kElementNames[t.element];
    return std::nullopt;
}

std::optional<LineTexts> sixSpirits(int dayStem) { return spirits(dayStem, kSpirits); }
std::optional<LineTexts> sixSpiritsSimple(int dayStem) { return spirits(dayStem, kSpiritsSimple); }

ChangedLines changedLinesAndMarks(std::span<const int> lines, std::span<const int> movingFlags) {
    ChangedLines c{};
    for (int i = 0; i < 6; ++i) {
        const bool moving = movingFlags[i] == 1;
        c.lines[i] = moving ? 1 - lines[i] : lines[i];
        c.marks[i] = !moving ? " " : lines[i] == 1 ? "○" : "×";
    }
    return c;
}

std::optional<LineTexts> kinByPalaceElement(std::string_view palace, const LineTexts& branches) {
    int p = -1;
    for (const auto& t : kTrigrams)
        if (t.name == palace) p = t.element;
    if (p < 0) return std::nullopt;
    LineTexts kin;
    for (int i = 0; i < 6; ++i) {
        int b = elementOfBranchText(branches[i]);
        if (b < 0) return std::nullopt;
        kin[i] = kinOf(p, b);
    }
    return kin;
}

LineTexts expandKinNames(const LineTexts& kin) {
    LineTexts t;
    for (int i = 0; i < 6; ++i) {
        const auto& k = kin[i];
        t[i] = k == "父" ? "父母" : k == "兄" ? "兄弟" : k == "孙" ? "子孙" : k == "财" ? "妻财" : k == "官" ? "官鬼" : k;
    }
    return t;
}

LineTexts branchElements(const LineTexts& branches) {
    LineTexts t;
    for (int i = 0; i < 6; ++i) {
        int e = elementOfBranchText(branches[i]);
        t[i] = e < 0 ? kBlank : kElementNames[e];
    }
    return t;
}

LineTexts hiddenBranchElements(const LineInts& marks, const LineTexts& branches) {
    LineTexts t = branchElements(branches);
    for (int i = 0; i < 6; ++i)
        if (marks[i] == 0) t[i] = kBlank;
    return t;
}

namespace {

// Everything of a chart that depends on the hexagrams alone, built once: each cast then only copies two
// rows and adds its marks, its spirits and the changed hexagram's kin.
struct PreparedRows {
    std::array<HexagramRow, 64> main;     // main rows with the kin names and elements filled in
    std::array<int, 64> palaceElement{};
    std::array<HexagramRow, 64> changed;  // changed rows with their hidden columns blanked
    // Kin of each changed hexagram judged by each palace element: one-character, then two-character.
    std::array<std::array<std::pair<LineTexts, LineTexts>, 5>, 64> changedKin;
    std::array<LineTexts, 10> spirits, spiritsSimple;
};

const PreparedRows& prepared() {
    static const PreparedRows p = [] {
        PreparedRows p;
        for (int n = 0; n < 64; ++n) {
            HexagramRow m = *HexagramTable::byNumber(n);
            HexagramRow c = m;
            m.guaLiuQinSimple = m.guaLiuQin;
            m.fuLiuQinSimple = m.fuLiuQin;
            m.guaLiuQin = expandKinNames(*m.guaLiuQinSimple);
            m.fuLiuQin = expandKinNames(*m.fuLiuQinSimple);
            m.diZhiWuXing = branchElements(m.guaDiZhi);
            m.fuDiZhiWuXing = hiddenBranchElements(m.fuColors, m.fuDiZhi);
            for (int e = 0; e < 5; ++e) {
                LineTexts kin;
                for (int i = 0; i < 6; ++i) kin[i] = kinOf(e, kBranchElement[*cal::branchIndex(c.guaDiZhi[i])]);
                p.changedKin[n][e] = {kin, expandKinNames(kin)};
            }
            c.fuTianGan = allBlank();
            c.fuDiZhi = allBlank();
            c.fuLiuQin = allBlank();
            c.diZhiWuXing = branchElements(c.guaDiZhi);
            c.fuDiZhiWuXing = allBlank();
            p.palaceElement[n] = detail::trigram(*trigramNumberOfName(m.gongWei)).element;
            p.main[n] = std::move(m);
            p.changed[n] = std::move(c);
        }
        for (int s = 0; s < 10; ++s) {
            p.spirits[s] = *spirits(s, kSpirits);
            p.spiritsSimple[s] = *spirits(s, kSpiritsSimple);
        }
        return p;
    }();
    return p;
}

}  // namespace

namespace detail {

Status buildChartInto(LiuYaoChart& chart, std::span<const int> zhuGuaArr, std::span<const int> bianYaoArr,
                      int dayStem) {
    const auto mainNumber = HexagramTable::numberOf(zhuGuaArr);
    if (!mainNumber) return Status::failure("卦爻须为六个0或1");
    if (bianYaoArr.size() < 6) return Status::failure("动爻标记须有六个");
    const PreparedRows& p = prepared();

    chart.isBianGua = true;
    if (bianYaoArr.size() == 6) {
        chart.isBianGua = false;
        for (int f : bianYaoArr) chart.isBianGua = chart.isBianGua || f != 0;
    }

    ChangedLines changed = changedLinesAndMarks(zhuGuaArr, bianYaoArr);
    HexagramRow& m = chart.zhuGuaArrText;
    m = p.main[*mainNumber];
    m.bianGuaArrTag = std::move(changed.marks);
    if (dayStem >= 0 && dayStem <= 9) {
        m.liuShenSimple = p.spiritsSimple[dayStem];
        m.liuShen = p.spirits[dayStem];
    }

    // The changed hexagram's kin are judged by the main hexagram's palace, never by its own.
    const int changedNumber = *HexagramTable::numberOf(changed.lines);
    HexagramRow& c = chart.bianYaoArrText;
    c = p.changed[changedNumber];
    const auto& kin = p.changedKin[changedNumber][p.palaceElement[*mainNumber]];
    c.guaLiuQinSimple = kin.first;
    c.guaLiuQin = kin.second;
    return Status::success();
}

}  // namespace detail

Result<LiuYaoChart> buildLiuYaoChartForDayStem(std::span<const int> zhuGuaArr, std::span<const int> bianYaoArr,
                                               int dayStem) {
    LiuYaoChart chart;
    if (Status s = detail::buildChartInto(chart, zhuGuaArr, bianYaoArr, dayStem); !s)
        return Result<LiuYaoChart>::failure(s.error);
    return chart;
}

}  // namespace norvak::liuyao

namespace norvak::liuyao {

Result<LiuYaoChart> buildLiuYaoChart(const LiuYaoChartInput& input, bool isZiShi) {
    auto pillars = cal::fourPillars(input.dateStr, isZiShi ? 2 : 1);
    if (!pillars) return Result<LiuYaoChart>::failure(pillars.error());
    return buildLiuYaoChartForDayStem(input.zhuGuaArr, input.bianYaoArr, pillars->day.stem);
}

}  // namespace norvak::liuyao
