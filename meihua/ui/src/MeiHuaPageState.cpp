/*
 * Holds the logic of the chart page without any widgets: reading and writing cast requests,
 * casting, stepping through time, reopening cases, and deriving the columns and texts to show. The
 * functions work on a MeiHuaPageState passed in by the caller, and initMeiHuaPage has to run first
 * because it resets the chart and the switches. The engine does the casting; before each such call
 * the state's case id is copied into the chart. Operations that can fail return an optional
 * message, where an empty optional means success.
 */
#include "meihua_ui/MeiHuaPageState.h"

#include <liuyao/hexagram_codes.h>
#include <liuyao/hexagram_texts.h>

#include "records/case_records.h"

namespace norvak::meihuaui {

namespace {

using records::Json;

// The lines must be ones codeOfLines has a code for, because the result is dereferenced directly.
std::string codeOf(const Lines& lines) { return *liuyao::codeOfLines(lines); }

// Every cast carries the page's case id into its record.
std::optional<std::string> castOnPage(MeiHuaPageState& s, const meihua::MeiHuaCastRequest& r,
                                      const meihua::MeiHuaCastOptions& options) {
    s.chart.caseId = s.caseId;
    if (auto st = meihua::castMeiHuaChart(s.chart, r, options); !st) return st.error;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The request

Json meiHuaCastRequestJson(const meihua::MeiHuaCastRequest& r) {
    // The key names form a contract with readMeiHuaCastRequest, which looks up the same ones; a
    // renamed key has to change in both places.
    Json out = Json::object();
    out["type"] = r.type;
    out["dateTime"] = cal::formatDate(r.dateTime, "yyyy-MM-dd HH:mm:ss");
    out["sgVal"] = r.sgVal;
    out["xgVal"] = r.xgVal;
    out["bVal"] = r.bVal;
    Json flags = Json::array();
    for (int f : r.dlVal) flags.push_back(f);
    out["dlVal"] = std::move(flags);
    out["n1"] = r.n1;
    out["n2"] = r.n2;
    out["n3"] = r.n3;
    out["sc"] = r.sc;
    return out;
}

// Reads in two stages, so that an unusable type or moment is reported before any number out of
// range. The reader collects its failure in err and is asked for it after each stage; a refusal
// carries one prefix and the reason.
meihua::Result<meihua::MeiHuaCastRequest> readMeiHuaCastRequest(const Json& request) {
    using R = meihua::Result<meihua::MeiHuaCastRequest>;
    auto refuse = [](const std::string& why) { return R::failure("起卦参数无效：" + why); };
    if (!request.is_object()) return refuse("不是起卦请求");
    meihua::MeiHuaCastRequest out;
    records::ReadError err;
    records::JsonReader r(request, &err);
    r.requiredInt("type", out.type);
    const Json* moment = r.find("dateTime");
    // A missing moment and an unreadable one both end as an empty optional and share one message
    // below.
    const auto when = moment ? chartkit::requestMomentOf(*moment) : std::nullopt;
    if (!r.ok()) return refuse(err.reason);
    if (!when) return refuse("时间无效");
    out.dateTime = *when;
    // Ranges as the engine takes them; the engine says which trigram or line is wrong for the type.
    r.requiredInt("sgVal", out.sgVal, 1, 8);
    r.requiredInt("xgVal", out.xgVal, 1, 8);
    r.requiredInt("bVal", out.bVal, 0, 6);
    r.requiredIntList("dlVal", out.dlVal, {0, 6}, 0, 1);
    // Ten digits at most in the panel's fields; a larger number cannot have been entered there.
    constexpr std::int64_t kMaxReported = 9'999'999'999;
    r.requiredInt("n1", out.n1, 0, kMaxReported);
    r.requiredInt("n2", out.n2, 0, kMaxReported);
    r.requiredInt("n3", out.n3, 0, kMaxReported);
    r.requiredInt("sc", out.sc, 0, 12);
    // One test covers all the range reads above, so out must not be used before it.
    if (!r.ok()) return refuse(err.reason);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Opening, casting, steps, reopen

void initMeiHuaPage(MeiHuaPageState& s, const MeiHuaPageArgs& args, const cal::DateTime& now,
                    const MeiHuaPageSettings& settings, const meihua::MeiHuaCastOptions& options) {
    s.siZhiRC = settings.isSiZhiRC;
    s.isNavigated = args.isNavigated;
    s.caseId = args.caseId;
    s.caseListIndex = args.caseListIndex;
    // Has to come before the chart fields set below, which would otherwise be wiped again.
    s.chart = {};
    s.chart.castDate = now;
    s.chart.caseId = s.caseId;
    // Read before the cast: a cast whose two trigrams both move turns "参卦" off (and stores that).
    s.chart.showCanGua = settings.isCanGua;
    s.showColor = settings.isColor;
    s.showCuoZong = settings.isZhbcz;
    s.showPalace = settings.isGwView;
    s.showLiuYao = settings.isShowLiuYao;
    s.showCeGui = settings.isShowCeGui;
    s.problem.clear();
    // A non-zero id means a stored case, so nothing is cast here. The chart stays without a cast
    // until applyReopenedCase fills it from the record.
    if (s.caseId != 0) return;

    meihua::MeiHuaCastRequest byTime;
    byTime.dateTime = now;
    // A request that cannot be read or cast leaves its reason in s.problem and falls through to
    // the cast by time. The page then has both a chart and an explanation, since a successful
    // fallback does not clear the problem.
    if (args.castRequest) {
        auto request = readMeiHuaCastRequest(*args.castRequest);
        if (request) {
            // An empty optional means the cast worked, hence the negated test for leaving early.
            if (auto why = castMeiHuaFromRequest(s, *request, options); !why) return;
            else s.problem = *why;
        } else {
            s.problem = request.error();
        }
    }
    // No request (or none that can be shown): the chart of the moment the page opened.
    if (auto why = castMeiHuaFromRequest(s, byTime, options)) s.problem = *why;
}

// Records the request's moment as the one restoreMeiHuaTime returns to, but only after the cast
// succeeded, so a failed cast leaves the earlier restore point in place.
std::optional<std::string> castMeiHuaFromRequest(MeiHuaPageState& s, const meihua::MeiHuaCastRequest& request,
                                                 const meihua::MeiHuaCastOptions& options) {
    if (auto why = castOnPage(s, request, options)) return why;
    s.chart.firstCastDate = request.dateTime;
    return std::nullopt;
}

// Steps from the chart's current moment, forwards or backwards: 3600 turns 09:30 into 10:30, and
// -3600 turns it into 08:30. firstCastDate is not touched here, so the way back to the starting
// moment remains.
std::optional<std::string> shiftMeiHuaTime(MeiHuaPageState& s, std::int64_t seconds,
                                           const meihua::MeiHuaCastOptions& options) {
    s.chart.caseId = s.caseId;
    if (auto st = meihua::recastMeiHuaByTime(s.chart, cal::addSeconds(s.chart.castDate, seconds), options); !st)
        return st.error;
    return std::nullopt;
}

// Recasts at the first moment whatever steps were taken since. If none was recorded, the current
// cast moment is used again.
std::optional<std::string> restoreMeiHuaTime(MeiHuaPageState& s, const meihua::MeiHuaCastOptions& options) {
    s.chart.caseId = s.caseId;
    const cal::DateTime first = s.chart.firstCastDate.value_or(s.chart.castDate);
    if (auto st = meihua::recastMeiHuaByTime(s.chart, first, options); !st) return st.error;
    return std::nullopt;
}

// Needs s.caseId set beforehand, as initMeiHuaPage does. The question and judgement are taken over
// before the chart data is read, so they are present even when the record itself is refused.
std::optional<std::string> applyReopenedCase(MeiHuaPageState& s, const records::CaseRecord& c,
                                             const meihua::MeiHuaCastOptions& options) {
    s.question = c.wenShi;
    s.judgement = c.duanYu;
    records::ReadError err;
    const auto record = records::MeiHuaCaseRecord::fromJson(c.caseInfo, &err);
    // Collects the failure of either step, reading the record or reopening it. Empty text counts
    // as success below, so an error has to carry a message to be noticed.
    std::string why;
    if (!record) {
        // Named as the page names its inputs; the reader's reason names the raw field.
        static constexpr records::CaseFieldName kNames[] = {
            {"time", "时间"},  {"type", "起卦方式"}, {"sg", "上卦数"}, {"xg", "下卦数"}, {"dy", "动爻数"},
            {"dyl", "动爻"},   {"sc", "时辰"},       {"n1", "一数"},   {"n2", "二数"},   {"n3", "三数"},
        };
        why = "案例数据无效：" + records::caseReadRefusal(err, kNames, "起卦参数无效");
    } else {
        s.chart.caseId = s.caseId;
        if (auto st = meihua::reopenMeiHuaCase(s.chart, *record, options); !st) why = st.error;
    }
    if (why.empty()) {
        s.problem.clear();
        return std::nullopt;
    }
    s.problem = why;
    return why;
}

// ---------------------------------------------------------------------------------------------------------
// Switches and columns

namespace {
// Points the inline texts back at the main hexagram. Both switches call it in direct view, since
// the column whose texts were showing may be one the switch has just hidden.
void mainTextsInline(MeiHuaPageState& s) {
    s.chart.infoHexagramCode = codeOf(s.chart.mainLines);
    s.chart.infoMovingLines = s.chart.movingLines;
}
}  // namespace

// The 错/综 pair and the 参 pair exclude each other: switching this one on turns the other off, while
// switching it off does not bring the other back.
void toggleCuoZong(MeiHuaPageState& s, bool directView) {
    s.showCuoZong = !s.showCuoZong;
    if (s.showCuoZong) s.chart.showCanGua = false;
    if (directView) mainTextsInline(s);
}

// Flags 0 to 2 belong to the upper trigram and 3 to 5 to the lower. With flags 0,0,1,0,0,0 only
// the upper one moves and the switch works; with 0,0,1,1,0,0 both move, and the refusal is
// returned before any state changes. A chart without moving lines is let through.
std::optional<std::string> toggleCanGua(MeiHuaPageState& s, bool directView) {
    const auto& m = s.chart.movingLines;
    const bool upper = m[0] == 1 || m[1] == 1 || m[2] == 1;
    const bool lower = m[3] == 1 || m[4] == 1 || m[5] == 1;
    if (upper && lower) return std::string(kCanGuaRefused);
    s.chart.showCanGua = !s.chart.showCanGua;
    if (s.chart.showCanGua) s.showCuoZong = false;
    if (directView) mainTextsInline(s);
    return std::nullopt;
}

// Collects what one column shows. Only the main column carries moving flags; the others are given
// none, even when they derive from moving lines.
MeiHuaColumnView meiHuaColumnView(const MeiHuaPageState& s, MeiHuaColumn column) {
    const auto& c = s.chart;
    MeiHuaColumnView v;
    v.column = column;
    switch (column) {
        case MeiHuaColumn::Main: v = {column, "主", c.mainName, {}, c.mainLines, c.movingLines}; break;
        case MeiHuaColumn::Mutual: v = {column, "互", c.mutualName, {}, c.mutualLines, {}}; break;
        case MeiHuaColumn::Changed: v = {column, "变", c.changedName, {}, c.changedLines, {}}; break;
        case MeiHuaColumn::Inverse: v = {column, "错", c.inverseName, {}, c.inverseLines, {}}; break;
        case MeiHuaColumn::Reverse: v = {column, "综", c.reverseName, {}, c.reverseLines, {}}; break;
        case MeiHuaColumn::CanGua1: v = {column, "参Ⅰ", c.canGuaName1, {}, c.canGuaLines1, {}}; break;
        case MeiHuaColumn::CanGua2: v = {column, "参Ⅱ", c.canGuaName2, {}, c.canGuaLines2, {}}; break;
    }
    // Looked up by the hexagram's name after the switch has filled it in; a name without a palace
    // leaves the field empty.
    if (auto palace = meihua::guaPalace(v.name)) v.palace = std::string(*palace);
    return v;
}

// Keeps the order of kAllColumns. The main, mutual and changed columns depend on no switch, while
// the other two pairs appear or vanish together.
std::vector<MeiHuaColumnView> shownMeiHuaColumns(const MeiHuaPageState& s) {
    std::vector<MeiHuaColumnView> out;
    for (MeiHuaColumn c : kAllColumns) {
        if ((c == MeiHuaColumn::Inverse || c == MeiHuaColumn::Reverse) && !s.showCuoZong) continue;
        if ((c == MeiHuaColumn::CanGua1 || c == MeiHuaColumn::CanGua2) && !s.chart.showCanGua) continue;
        out.push_back(meiHuaColumnView(s, c));
    }
    return out;
}

// The code is returned in either view, but only direct view stores it in the chart for the inline
// texts. The moving flags stored are those of the main hexagram, whichever column was tapped.
std::string tapMeiHuaColumn(MeiHuaPageState& s, MeiHuaColumn column, bool directView) {
    const std::string code = codeOf(meiHuaColumnView(s, column).lines);
    if (directView) {
        s.chart.infoHexagramCode = code;
        s.chart.infoMovingLines = s.chart.movingLines;
    }
    return code;
}

// ---------------------------------------------------------------------------------------------------------
// Texts

std::string meiHuaModeCaption(const MeiHuaPageState& s) {
    return std::string(meihua::meiHuaModeName(s.chart.castType)) + s.chart.numbersCaption;
}

// An unknown code gives an empty optional, for which unknownHexagramMessage has the wording. The
// flags must run from the top line down.
std::optional<HexagramTexts> hexagramTextsOf(std::string_view code, const Lines& movingFlags) {
    const liuyao::HexagramTextRow* row = liuyao::findHexagramText(code);
    if (!row) return std::nullopt;
    HexagramTexts out;
    out.name = row->gua.m;
    out.judgement.paragraphs = {row->gua.y, row->gua.t, row->gua.x};
    // The table lists the lines from the bottom up; the cards run from the top line down, as the flags do.
    for (std::size_t k = 0; k < 6; ++k) {
        // For k = 0 this reads yao[5], the top line, and for k = 5 yao[0], the bottom one. Only
        // the table index is reversed; the flag keeps k.
        const auto& line = row->yao[5 - k];
        out.lines[k] = {{line.y, line.x}, movingFlags[k] == 1};
    }
    // This extra text is optional in the table. Without it the card stays absent, and where it
    // exists it is not marked as moving.
    if (row->gua.yong) out.yong = HexagramTextCard{{*row->gua.yong}, false};
    return out;
}

std::string unknownHexagramMessage(std::string_view code) {
    return "没有这一卦的卦辞（卦码“" + std::string(code) + "”应为六位0或1）";
}

// Builds the plain text for copying, one topic to a line. The date and pillar lines are left out
// if the calendar cannot supply them, and isZiShi affects only the pillars. The saved judgement is
// not included.
std::string meiHuaCopyText(const MeiHuaPageState& s, bool isZiShi) {
    static constexpr const char* kLineNames[6] = {"上爻", "五爻", "四爻", "三爻", "二爻", "初爻"};
    const auto& c = s.chart;
    std::string out = "Norvak 梅花排盘\n";
    if (auto line = cal::solarLunarDateLine(c.castDate)) out += "时间：" + *line + "\n";
    if (auto info = cal::buildChartDateInfo(c.castDate, isZiShi)) {
        // The eight entries are joined two by two into the four pillars.
        const auto& i = *info;
        out += "四柱：" + i[0] + i[1] + " " + i[2] + i[3] + " " + i[4] + i[5] + " " + i[6] + i[7] + "\n";
    }
    out += "起卦：" + meiHuaModeCaption(s) + "\n";
    auto named = [](const char* label, const std::string& name) { return std::string(label) + "：" + name; };
    out += named("主卦", c.mainName) + "  " + named("互卦", c.mutualName) + "  " + named("变卦", c.changedName) + "\n";
    out += named("错卦", c.inverseName) + "  " + named("综卦", c.reverseName) + "\n";
    // The 参 hexagrams exist only while exactly one trigram of the main hexagram moves.
    const bool upper = c.movingLines[0] || c.movingLines[1] || c.movingLines[2];
    const bool lower = c.movingLines[3] || c.movingLines[4] || c.movingLines[5];
    // The test is stricter than the one in toggleCanGua: a chart without moving lines is also left
    // out here, since both sides are then false.
    if (upper != lower) out += named("参卦", c.canGuaName1 + " " + c.canGuaName2) + "\n";
    // Lists the moving lines from the top down with single spaces between them: flags set at 2 and
    // 5 give "四爻 初爻".
    std::string moving;
    for (int i = 0; i < 6; ++i)
        if (c.movingLines[std::size_t(i)] == 1) moving += (moving.empty() ? "" : " ") + std::string(kLineNames[i]);
    out += "动爻：" + (moving.empty() ? std::string("无") : moving) + "\n";
    // Both numbers come from one optional entry, so they are either both shown or both replaced by
    // dashes.
    const std::string ce = c.ceGuiEntry ? std::to_string(c.ceGuiEntry->c) : "--";
    const std::string gui = c.ceGuiEntry ? std::to_string(c.ceGuiEntry->g) : "--";
    out += "策数：" + ce + "  轨数：" + gui + "\n";
    out += "所问：" + s.question + "\n";
    return out;
}

}  // namespace norvak::meihuaui
