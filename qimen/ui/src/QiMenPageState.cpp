/*
 * Keeps the state of the chart page, casts charts from it and turns the result into copy text and
 * cell contents. A cast starts from the page's own choices, from a JSON request or from a saved
 * case. Each of these writes its values into QiMenPageState and ends in compute(), which collects
 * the parameters from that state and has s.chart filled. The casting functions keep a copy of the
 * state and put it back on failure, so a refused cast leaves the earlier chart in place. 年命 stems
 * and branches count from 1 in the state, with 0 for not chosen, but from 0 in a request.
 */
#include "qimen_ui/QiMenPageState.h"

#include <algorithm>

#include "calendar/ganzhi.h"
#include "liuren/shensha.h"
#include "qimen/tables.h"

namespace norvak::qimenui {
namespace {

using qimen::QiMenChartHeader;
using qimen::QiMenComputeParams;
using qimen::QiMenPalace;

constexpr const char* kSpace = "　";  // U+3000

// The index is reduced modulo the table size, so 10 gives the same stem as 0.
std::string stemText(int i) { return std::string(cal::heavenlyStems()[std::size_t(cal::mod(i, 10))]); }
std::string branchText(int i) { return std::string(cal::earthlyBranches()[std::size_t(cal::mod(i, 12))]); }

// The n-th UTF-8 character of a text (counted from 0), "" past its end.
std::string utf8At(const std::string& s, std::size_t n) {
    // The lead byte gives the length of each character. In 天禽, which is six bytes, n = 1 skips
    // three bytes and returns the last three. The min() keeps a character cut off at the end of
    // the text within the string.
    std::size_t i = 0;
    for (std::size_t k = 0; i < s.size(); ++k) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (k == n) return s.substr(i, std::min(len, s.size() - i));
        i += len;
    }
    return {};
}
std::size_t utf8Length(const std::string& s) {
    // Continuation bytes have 10 as their top two bits, so counting the other bytes counts
    // characters: 天禽 gives 2.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

QiMenComputeParams paramsOf(const QiMenPageState& s) {
    QiMenComputeParams p;
    // Taken from the chart, not from panType: whoever changes panType must bring chart.isFp into
    // line before compute().
    p.isFp = s.chart.isFp;
    p.dateStr = s.chartMoment;
    p.juType = s.chart.juType;
    p.selectJu = s.selectJu;
    p.emptyType = 0;
    p.horseType = s.horseType;
    p.attachType = s.attachType;
    p.guazhu1 = s.chart.guazhu1;
    p.guazhu2 = s.chart.guazhu2;
    return p;
}

std::optional<std::string> compute(QiMenPageState& s, bool isZiShi, const qimen::QiMenLog& log) {
    // The inputs are copied out first, because s.chart is both a source of them and the object to
    // be filled. A returned text is the reason for a failure; nullopt means the chart was
    // computed.
    QiMenComputeParams p = paramsOf(s);
    p.isZiShi = isZiShi;
    p.log = log;
    return qimen::computeQiMenChart(s.chart, s.chartMoment, std::move(p));
}

void setJuIndex(QiMenPageState& s, int index) {
    // An index past either end becomes the nearest row. Index, ju and label are set together here
    // so that they describe the same row.
    index = std::clamp(index, 0, int(qimen::qiMenJuLabels.size()) - 1);
    s.selectJuIndex = index;
    s.selectJu = qimen::qiMenJuLabels[std::size_t(index)].ju;
    s.selectJuLabel = std::string(qimen::qiMenJuLabels[std::size_t(index)].label);
}
void setSelectJu(QiMenPageState& s, int ju) {
    // Finds the row by its ju so that index and label follow. A ju without a row leaves all three
    // as they were.
    for (std::size_t i = 0; i < qimen::qiMenJuLabels.size(); ++i)
        if (qimen::qiMenJuLabels[i].ju == ju) setJuIndex(s, int(i));
}

void setMoment(QiMenPageState& s, const cal::DateTime& m) {
    // All the moments start equal. setCorrectedChartMoment() may later move chartMoment and the
    // picker text away from the other two.
    s.chartMoment = m;
    s.clockMoment = m;
    s.pickerTimeText = cal::formatDate(m, "yyyy-MM-dd HH:mm");
    s.pickerMoment = m;
}

const records::Json* field(const records::Json& j, const char* key) {
    // Null covers both a value that is not an object and a missing key, so callers need one test.
    // The returned pointer refers into j and must not outlive it.
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}
std::optional<int> intField(const records::Json& j, const char* key) {
    const auto* v = field(j, key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    auto n = v->get<std::int64_t>();
    // Tested in 64 bits, so the cast to int cannot change the value. A number out of range reads
    // as missing, and a caller's value_or() then supplies its default.
    if (n < -1000000 || n > 1000000) return std::nullopt;
    return int(n);
}
std::optional<cal::DateTime> requestMoment(const records::Json* v) {
    // `v` must not be null. An integer is read as epoch milliseconds and a string as a date text;
    // other types leave m empty and give nullopt, as does a moment that fails the validity test.
    std::optional<cal::DateTime> m;
    if (v->is_number_integer()) {
        auto ms = v->get<std::int64_t>();
        // Far outside the calendar the conversion would overflow.
        if (ms > -10'000'000'000'000LL && ms < 10'000'000'000'000LL) m = cal::fromEpochMs(ms);
    } else if (v->is_string()) {
        m = cal::parseDateTime(v->get<std::string>());
    }
    if (m && cal::isValidDateTime(*m)) return m;
    return std::nullopt;
}
// A request's 年命: empty, or [gender 1/2, year stem 0-9, year branch 0-11] → the page's 1-based list.
std::optional<std::vector<int>> requestNianMing(const records::Json& canShu, const char* key) {
    const auto* v = field(canShu, key);
    // {0, 0, 0} means that no 年命 was given and is a valid answer, while nullopt means the entry is
    // malformed and the request must be refused.
    if (!v || v->is_null()) return std::vector<int>{0, 0, 0};
    if (!v->is_array()) return std::nullopt;
    if (v->empty()) return std::vector<int>{0, 0, 0};
    if (v->size() != 3) return std::nullopt;
    std::vector<int> out;
    for (const auto& e : *v) {
        if (!e.is_number_integer()) return std::nullopt;
        // Clamped before narrowing: a huge number becomes 100 and fails the range test below,
        // where a plain cast could have wrapped it into range.
        out.push_back(int(std::clamp<std::int64_t>(e.get<std::int64_t>(), -100, 100)));
    }
    if (out[0] < 1 || out[0] > 2 || out[1] < 0 || out[1] > 9 || out[2] < 0 || out[2] > 11) return std::nullopt;
    // Stem and branch move up by one because the page keeps 0 for not chosen: [1, 0, 11] becomes
    // {1, 1, 12}.
    return std::vector<int>{out[0], out[1] + 1, out[2] + 1};
}

void setQuerent(QiMenPageState& s, int which, const std::vector<int>& g) {
    // The list runs gender, stem, branch, but confirmNianMing() takes stem, branch, gender, hence
    // the order of the indexes. A list of zeros clears an earlier pick.
    if (g.size() == 3) confirmNianMing(s, which, g[1], g[2], g[0]);
}

}  // namespace

std::string qiMenMethodText(int juType, int panType) {
    std::string m;
    // 建宗 returns its full name at once, since it takes no plate suffix. The other three get one:
    // 置闰 with panType 2 gives 置闰飞盘. An unlisted type gives an empty text.
    switch (juType) {
        case kJuMaoShan: m = "茅山"; break;
        case kJuZhiRun: m = "置闰"; break;
        case kJuChaiBu: m = "拆补"; break;
        case kJuJianZong: return "建宗奇门";
        default: return {};
    }
    return m + (panType == 1 ? "转盘" : "飞盘");
}

std::string qiMenDeityLegend(int juType, int panType) {
    // Tested before panType, which therefore has no influence under 建宗.
    if (juType == kJuJianZong) return "■九神";
    if (panType == 1) return "■八神";
    if (panType == 2) return "■九神";
    return {};
}

void initQiMenPage(QiMenPageState& s, const QiMenPageArgs& args, const cal::DateTime& now, bool isZiShi,
                   const qimen::QiMenLog& log) {
    s.isNavigated = args.isNavigated;
    s.caseId = args.caseId;
    s.caseListIndex = args.caseListIndex;
    setMoment(s, now);
    // The start chart: 茅山 on the rotating plate with the 坤宫 rule; it exists before the first drawing.
    (void)compute(s, isZiShi, log);
    // The request is cast after the start chart, so a refused one falls back to that chart and
    // leaves only its reason in s.problem.
    if (args.castRequest) {
        if (auto why = castFromRequest(s, *args.castRequest, isZiShi, log)) s.problem = *why;
    }
}

std::optional<std::string> castQiMenFromPage(QiMenPageState& s, bool isZiShi, const qimen::QiMenLog& log) {
    // The copy is taken before isFp is derived from panType, so a failed cast also restores the
    // plate flag that belongs to the old chart.
    const QiMenPageState before = s;
    s.chart.isFp = s.panType != 1;
    if (auto why = compute(s, isZiShi, log)) {
        s = before;
        return why;
    }
    s.chartShown = true;
    return std::nullopt;
}

void resetQiMenPage(QiMenPageState& s, const cal::DateTime& now) {
    // Nothing is computed here: the page returns to its state before a cast, and the next cast
    // computes for the new chartMoment.
    s.chartShown = false;
    s.startNewCase();
    s.openedCase.reset();
    s.question.clear();
    s.judgement.clear();
    s.problem.clear();
    // The chart returns to the present; the date picker still opens where the user last left it.
    s.chartMoment = now;
    s.clockMoment = now;
    // A 年命 is held as list, text and pick. All three are cleared together, or the row and the next
    // chart would disagree.
    s.chart.guazhu1 = {0, 0, 0};
    s.chart.guazhu2 = {0, 0, 0};
    s.chart.nianMingText1 = {};
    s.chart.nianMingText2 = {};
    s.guazhuPick1 = {};
    s.guazhuPick2 = {};
}

void selectJuType(QiMenPageState& s, int value) {
    // Only these four methods can be chosen on the page; any other value leaves the method as it
    // was.
    if (value == kJuMaoShan || value == kJuZhiRun || value == kJuChaiBu || value == kJuJianZong) s.chart.juType = value;
}
void selectPanType(QiMenPageState& s, int value) {
    // Under 建宗 the plate cannot be changed. The earlier panType is kept and applies again once
    // another method is selected.
    if (s.chart.juType != kJuJianZong && (value == 1 || value == 2)) s.panType = value;
}
void selectAttachType(QiMenPageState& s, int value) {
    // The page offers only 0 and 1 here, whereas castFromRequest() accepts 0 to 3.
    if (s.chart.juType != kJuJianZong && (value == 0 || value == 1)) s.attachType = value;
}

void confirmChartMoment(QiMenPageState& s, const cal::DateTime& m, int mode) {
    setMoment(s, m);
    s.pickerMode = mode;
}

void setCorrectedChartMoment(QiMenPageState& s, const cal::DateTime& corrected) {
    // clockMoment and pickerMoment keep the time before the correction. Call this after
    // confirmChartMoment(), whose setMoment() would overwrite the corrected time.
    s.chartMoment = corrected;
    s.pickerTimeText = cal::formatDate(corrected, "yyyy-MM-dd HH:mm");
}

void confirmNianMing(QiMenPageState& s, int which, int stem, int branch, int gender) {
    // Zero is allowed in all three and means not chosen; otherwise the stem is 1-10, the branch
    // 1-12 and the gender 1 or 2. Any `which` other than 2 addresses the first person.
    QiMenPageState::Pick p{std::clamp(stem, 0, 10), std::clamp(branch, 0, 12), std::clamp(gender, 0, 2)};
    (which == 2 ? s.guazhuPick2 : s.guazhuPick1) = p;
    // The text is made from this list before the list is moved into the chart; the two steps
    // cannot be swapped.
    std::vector<int> list{p.gender, p.stem, p.branch};
    (which == 2 ? s.chart.nianMingText2 : s.chart.nianMingText1) = qimen::qiMenNianMingText(list);
    (which == 2 ? s.chart.guazhu2 : s.chart.guazhu1) = std::move(list);
}

void confirmChosenJu(QiMenPageState& s, int index) { setJuIndex(s, index); }

std::string querentRowText(const QiMenPageState::Pick& p) {
    static const char* genders[] = {"性别", "男命", "女命"};
    // Picks are 1-based and the tables 0-based, so 1 is subtracted, and 0 shows a placeholder.
    // Gender 1, stem 1 and branch 3 give 男命 甲寅.
    std::string stem = p.stem == 0 ? "干" : stemText(p.stem - 1);
    std::string branch = p.branch == 0 ? "支" : branchText(p.branch - 1);
    return std::string(genders[std::clamp(p.gender, 0, 2)]) + " " + stem + branch;
}

std::optional<std::string> castFromRequest(QiMenPageState& s, const records::Json& request, bool isZiShi,
                                           const qimen::QiMenLog& log) {
    const records::Json* canShu = field(request, "canShu");
    if (!canShu || !canShu->is_object()) return std::string("排盘参数无效");
    // Copied before the first write, so that refuse() can undo everything, including a moment that
    // was accepted before a later field failed.
    const QiMenPageState before = s;
    auto refuse = [&](std::string why) {
        s = before;
        return std::optional<std::string>(std::move(why));
    };
    // A request without dateTime keeps the page's present moment; one that is there but unreadable
    // refuses the cast.
    if (const auto* v = field(request, "dateTime")) {
        auto m = requestMoment(v);
        if (!m) return refuse("排盘参数无效：时间");
        setMoment(s, *m);
    }
    const auto* isFp = field(*canShu, "isFp");
    const auto juType = intField(*canShu, "juType");
    const auto selectJu = intField(*canShu, "selectJu").value_or(0);
    const auto attach = intField(*canShu, "attachType").value_or(0);
    const auto horse = intField(*canShu, "horseType").value_or(0);
    // isFp and juType are required. The three numbers read with value_or() count as 0 when they
    // are missing, which passes the test below.
    if (!isFp || !isFp->is_boolean() || !juType || *juType < 0 || *juType > 4) return refuse("排盘参数无效");
    if (attach < 0 || attach > 3 || horse < 0 || horse > 1 || selectJu < -9 || selectJu > 9)
        return refuse("排盘参数无效");
    auto g1 = requestNianMing(*canShu, "guazhu1");
    auto g2 = requestNianMing(*canShu, "guazhu2");
    if (!g1 || !g2) return refuse("排盘参数无效：年命");

    s.panType = isFp->get<bool>() ? 2 : 1;
    // Kept in step with panType because paramsOf() reads this flag.
    s.chart.isFp = s.panType == 2;
    s.attachType = attach;
    s.horseType = horse;
    // The panel repeats its last chosen ju with every method; only 选局 casts it.
    if (*juType == 3 && selectJu != 0) {
        s.chart.juType = kJuChosen;
        setSelectJu(s, selectJu);
    } else if (*juType == 4) {
        // 阴盘 has no method of its own on this page: its ju is cast as a chosen ju on the chosen plate,
        // so that the saved case reopens with the same palaces.
        auto info = cal::buildChartDateInfo(s.chartMoment, isZiShi);
        if (!info) return refuse(info.error());
        auto ju = qimen::qiMenJuYinPan(*info);
        if (!ju) return refuse(ju.error());
        s.chart.juType = kJuChosen;
        setSelectJu(s, ju->juNum);
    } else {
        // 选局 left at 默认 follows the page's default method.
        s.chart.juType = *juType == 3 ? kJuMaoShan : *juType;
        // Goes back to the first table row, so a ju chosen for an earlier cast does not linger
        // under another method.
        setJuIndex(s, 0);
    }
    setQuerent(s, 1, *g1);
    setQuerent(s, 2, *g2);
    if (auto why = compute(s, isZiShi, log)) return refuse(*why);
    s.chartShown = true;
    s.problem.clear();
    return std::nullopt;
}

std::optional<std::string> applyReopenedCase(QiMenPageState& s, const records::CaseRecord& c, bool isZiShi,
                                             const qimen::QiMenLog& log) {
    // The texts and the case are set before anything can fail, so a case that cannot be cast again
    // still shows its question and judgement beside the problem.
    s.question = c.wenShi;
    s.judgement = c.duanYu;
    s.openedCase = c;
    s.problem.clear();
    auto fail = [&](std::string why) {
        s.problem = "案例无法重新排盘：" + why;
        return std::optional<std::string>(s.problem);
    };
    const auto record = qimen::readQiMenCase(c.caseInfo, isZiShi);
    if (!record) return fail(record.error());
    auto values = qimen::qiMenReopenValues(*record);
    if (!values) return fail(values.error());
    // Taken only after the texts and openedCase are in place: restoring it brings back the earlier
    // chart but keeps them.
    const QiMenPageState before = s;
    s.chart.isFp = values->isFp;
    s.chart.juType = values->juType;
    s.panType = values->panType;
    setSelectJu(s, values->selectJu);
    s.attachType = values->attachType;
    s.horseType = 0;
    // Cleared first, because a case without a 年命 list of three skips confirmNianMing(), and the
    // previous chart's person would otherwise remain.
    s.guazhuPick1 = {};
    s.guazhuPick2 = {};
    s.chart.guazhu1 = {0, 0, 0};
    s.chart.guazhu2 = {0, 0, 0};
    s.chart.nianMingText1 = {};
    s.chart.nianMingText2 = {};
    if (values->guazhu1.size() == 3) confirmNianMing(s, 1, values->guazhu1[1], values->guazhu1[2], values->guazhu1[0]);
    if (values->guazhu2.size() == 3) confirmNianMing(s, 2, values->guazhu2[1], values->guazhu2[2], values->guazhu2[0]);
    setMoment(s, values->moment);
    if (auto why = compute(s, isZiShi, log)) {
        // The state is restored before fail() runs; the other way round, the copy would wipe the
        // problem text that fail() writes.
        s = before;
        return fail(*why);
    }
    return std::nullopt;
}

std::string qiMenShortStar(const std::string& name, const std::string& other) {
    // `other` is only tested for being present. 天芮 sharing its palace with 天禽 shrinks to 芮, while
    // 天芮 alone stays whole. A name of one character is returned unchanged.
    if (!name.empty() && !other.empty() && utf8Length(name) >= 2) return utf8At(name, 1);
    return name;
}

std::string qiMenCopyText(const QiMenPageState& s) {
    const auto& c = s.chart;
    const auto& h = c.chartHeader;
    const auto& p = c.palaces;
    const auto& d = c.dateInfo;
    const cal::DateTime& t = s.chartMoment;
    const std::string sp = kSpace, sp2 = sp + sp, sp3 = sp2 + sp, sp4 = sp2 + sp2, sp5 = sp4 + sp;
    // The attached star is passed as its own `other`, so it is shortened whenever it exists and
    // adds nothing when it is empty.
    auto S = [&](int i) {
        const auto& x = p[std::size_t(i)];
        return x.roofGan + qiMenShortStar(x.roofStar, x.attachRoofStar) + qiMenShortStar(x.attachRoofStar, x.attachRoofStar);
    };
    auto G = [&](int i) { return sp + p[std::size_t(i)].roofDoor; };
    auto E = [&](int i) { return p[std::size_t(i)].earthGan + p[std::size_t(i)].roofDeity; };

    std::string out = "Norvak 奇门排盘\n";
    out += cal::formatDate(t, "yyyy年MM月dd日 HH时mm分") + " " + qiMenMethodText(c.juType, s.panType) + "\n";
    out += s.chart.pillarsText + "\n旬仪:" + h.xunText + " 日空:" + d[10] + " 时空:" + d[11] + "\n";
    out += h.juText + " 值符:" + h.zhiFuText + " 值使:" + h.zhiShiText + "\n\n";
    liuren::PillarList pillars(d.begin(), d.end());
    if (auto summary = liuren::LiuRenShenShaSummary(pillars, 2)) out += *summary;
    out += "\n";
    bool wrote = false;
    // The loop runs over addresses, so the body can tell the first text from the second by
    // comparing pointers. An empty first part means that person has no 年命 and gets no line.
    for (const auto* n : {&c.nianMingText1, &c.nianMingText2}) {
        if ((*n)[0].empty()) continue;
        out += std::string(n == &c.nianMingText1 ? "年命一:" : "年命二:") + (*n)[0] + " " + (*n)[1] + (*n)[2] + "\n";
        wrote = true;
    }
    if (wrote) out += "\n";
    // The arguments are indexes into the palace array. Three palaces make one block of three
    // lines: stem and stars, then doors, then earth stem and deity.
    auto row = [&](int a, int b, int cc, bool last) {
        out += S(a) + sp2 + S(b) + sp2 + S(cc) + "\n";
        out += G(a) + sp2 + G(b) + sp2 + G(cc) + "\n";
        out += E(a) + sp2 + E(b) + sp2 + E(cc) + (last ? "\n" : "\n\n");
    };
    row(0, 1, 2, false);
    const bool rotating = c.chart.kind == qimen::QiMenPlateKind::Rotating;
    // The centre's door is never printed; on the rotating plate neither are its star group and deity,
    // and blanks of the same width keep the columns aligned.
    out += rotating ? S(3) + sp2 + sp5 + S(5) + "\n" : S(3) + sp2 + S(4) + sp2 + S(5) + "\n";
    out += G(3) + sp2 + sp3 + sp2 + sp + p[5].roofDoor + "\n";
    out += rotating ? E(3) + sp2 + p[4].earthGan + sp4 + E(5) + "\n\n" : E(3) + sp2 + E(4) + sp2 + E(5) + "\n\n";
    row(6, 7, 8, true);
    if (!s.question.empty()) out += "\n占问:" + s.question + "\n";
    return out;
}

std::vector<QiMenCellText> qiMenStarText(const QiMenChartHeader& header, const QiMenPalace& palace) {
    // A palace with 天禽 attached gives two entries of one character, but each is matched against 值符
    // by its full name. For 天芮 with 天禽 and 值符 天禽, 芮 is unflagged and 禽 is flagged.
    if (palace.attachRoofStar == "天禽") {
        return {{utf8At(palace.roofStar, 1), !palace.roofStar.empty() && palace.roofStar == header.zhiFuText},
                {utf8At(palace.attachRoofStar, 1), palace.attachRoofStar == header.zhiFuText}};
    }
    // An empty name becomes a space and is not flagged, even if the header's 值符 text is empty too.
    return {{palace.roofStar.empty() ? std::string(" ") : palace.roofStar,
             !palace.roofStar.empty() && palace.roofStar == header.zhiFuText}};
}

QiMenCellModel qiMenCellModel(const QiMenChartHeader& header, const QiMenPalace& palace) {
    QiMenCellModel m;
    m.luoshu = palace.luoshu;
    // The third character of the xun text is the stem to look for. If the text is shorter, yi is
    // empty and no stem is flagged, because stem() requires a non-empty gan. The centre, luoshu 5,
    // is not flagged either.
    const std::string yi = utf8At(header.xunText, 2);
    auto stem = [&](const std::string& gan) {
        return QiMenCellText{gan.empty() ? std::string(" ") : gan, !gan.empty() && gan == yi && palace.luoshu != 5};
    };
    m.heavenStem = stem(palace.roofGan);
    m.earthStem = stem(palace.earthGan);
    m.heavenFramed = palace.jx;
    m.earthFramed = palace.jx2;
    // The two voids are independent, so a palace can carry ⊙, ◎, both in that order, or an empty
    // text.
    m.voidMarks = std::string(palace.isEmpty ? "⊙" : "") + (palace.isDayEmpty ? "◎" : "");
    m.star = qiMenStarText(header, palace);
    // The door is flagged for either of two reasons: the palace's mp flag, or a door that equals
    // the header's 值使.
    m.door = {palace.roofDoor.empty() ? std::string(" ") : palace.roofDoor,
              palace.mp || (!palace.roofDoor.empty() && palace.roofDoor == header.zhiShiText)};
    m.deity = palace.roofDeity.empty() ? std::string(" ") : palace.roofDeity;
    return m;
}

// With isFp set every palace opens its sheet; otherwise the centre, luoshu 5, does not.
bool qiMenPalaceOpensSheet(bool isFp, const QiMenPalace& palace) { return isFp || palace.luoshu != 5; }

}  // namespace norvak::qimenui
