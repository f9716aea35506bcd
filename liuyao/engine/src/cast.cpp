#include "liuyao/cast.h"

#include <calendar/ganzhi.h>

#include "build_into.h"

namespace norvak::liuyao {

namespace {

constexpr std::string_view kFirstHalfTerms[12] = {"小寒", "大寒", "立春", "雨水", "惊蛰", "春分",
                                                  "清明", "谷雨", "立夏", "小满", "芒种", "夏至"};

std::string_view branchText(int i) { return cal::earthlyBranches()[i]; }
std::string_view stemText(int i) { return cal::heavenlyStems()[i]; }

bool allBinary(std::span<const int> v) {
    if (v.size() != 6) return false;
    for (int x : v)
        if (x != 0 && x != 1) return false;
    return true;
}

bool querentComplete(std::span<const int> q) { return q.size() >= 2 && q[0] != 0 && q[1] != 0; }

// A querent list is empty, or holds at least gender and birth branch; a complete pair of exactly two items
// is looked up, so its birth branch must be one of the twelve.
Status checkQuerent(std::span<const int> q, std::string_view which) {
    if (q.empty()) return Status::success();
    if (q.size() < 2) return Status::failure(std::string(which) + "记录不完整");
    if (querentComplete(q) && q.size() == 2 && (q[1] < 1 || q[1] > 12))
        return Status::failure(std::string(which) + "本命超出范围");
    return Status::success();
}

// 年命 of a querent: untouched (nullopt) for an empty list, three empty texts for an incomplete one.
std::optional<std::array<std::string, 3>> nianMing(std::span<const int> q, int yearBranch) {
    if (q.empty()) return std::nullopt;
    std::array<std::string, 3> texts;
    if (querentComplete(q) && q.size() == 2) {
        const bool male = q[0] == 1;
        const int birth = q[1] - 1;
        texts[0] = male ? "男" : "女";
        texts[1] = branchText(birth);
        const auto& table = male ? cal::menXingNian() : cal::womenXingNian();
        texts[2] = branchText(table[birth][yearBranch]);
    }
    return texts;
}

std::string joinTexts(const std::vector<std::string>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
    return s + "]";
}

Status checkDry(std::span<const int> dry) {
    if (dry.size() != 5) return Status::failure("干支记录须有年、月、日干、日支、时五项");
    auto d = stemBranchDateInfo(dry);
    return d ? Status::success() : Status::failure(d.error());
}

// Everything a cast writes, computed before the page is touched.
struct CastOutcome {
    std::vector<std::string> dateInfo;
    bool secondHalfYear = false;
    std::vector<int> bianYaoArr;
    LiuYaoCaseRecord record;
    std::string modeLabel;
    std::optional<std::array<std::string, 3>> nianMingOne, nianMingTwo;
    LiuYaoChart chart;
    std::string logLine;
};

struct CastInputs {
    int mode;
    cal::DateTime date;
    std::span<const int> lines, flags;
    int timeType;
    std::span<const int> dry, querentOne, querentTwo;
};

Status prepareCast(const CastInputs& in, const LiuYaoCastOptions& options, CastOutcome& out) {
    using R = Status;
    if (in.mode != 1 && in.mode != 2) return R::failure("起卦方式无效");
    if (!allBinary(in.lines)) return R::failure("卦爻须为六个0或1");
    if (!allBinary(in.flags)) return R::failure("动爻标记须为六个0或1");
    const bool ganZhi = in.timeType == 2;
    if (ganZhi)
        if (Status s = checkDry(in.dry); !s) return R::failure(s.error);
    if (Status s = checkQuerent(in.querentOne, "卦主一"); !s) return R::failure(s.error);
    if (Status s = checkQuerent(in.querentTwo, "卦主二"); !s) return R::failure(s.error);

    int yearBranch = 0;
    int dayStemOfMoment = 0;
    auto info = cal::buildChartDateInfo(in.date, options.isZiShi);
    if (!info) return R::failure(info.error());
    dayStemOfMoment = *cal::stemIndex((*info)[cal::kDayStem]);
    if (!ganZhi) {
        out.dateInfo.assign(info->begin(), info->end());
        const std::string& nextTerm = (*info)[cal::kNextTermName];
        out.secondHalfYear = isSecondHalfYearTerm(nextTerm);
        yearBranch = *cal::branchIndex((*info)[cal::kYearBranch]);
        if (options.log) out.logLine = "dateInfo " + joinTexts(out.dateInfo) + " nextTerm " + nextTerm;
    } else {
        out.dateInfo = *stemBranchDateInfo(in.dry);
        out.secondHalfYear = in.dry[1] >= 6;
        yearBranch = in.dry[0];
        if (options.log)
            out.logLine = "yearBranch " + std::to_string(yearBranch) + " " + std::string(branchText(yearBranch)) +
                          " dateInfo " + joinTexts(out.dateInfo);
    }

    out.bianYaoArr.assign(in.flags.begin(), in.flags.end());
    LiuYaoCaseRecord& r = out.record;
    r.id = 0;
    if (ganZhi) r.dry.assign(in.dry.begin(), in.dry.end());
    r.shi = "";
    r.time = cal::toEpochMs(in.date);
    r.type = in.mode;
    r.timet = in.timeType;
    r.yaoarr.assign(in.lines.begin(), in.lines.end());
    r.dyaoarr = out.bianYaoArr;
    if (querentComplete(in.querentOne)) r.guazhu1.assign(in.querentOne.begin(), in.querentOne.end());
    if (querentComplete(in.querentTwo)) r.guazhu2.assign(in.querentTwo.begin(), in.querentTwo.end());
    out.modeLabel = liuYaoModeLabel(in.mode);

    // The six spirits follow the moment's day stem in both time modes, even when other stems are chosen.
    if (Status s = detail::buildChartInto(out.chart, in.lines, in.flags, dayStemOfMoment); !s) return s;
    out.nianMingOne = nianMing(in.querentOne, yearBranch);
    out.nianMingTwo = nianMing(in.querentTwo, yearBranch);
    return Status::success();
}

}  // namespace

namespace detail {
void fillColumns(LiuYaoChartState& page, LiuYaoChart& chart);
}

namespace {

void applyCast(LiuYaoChartState& page, CastOutcome&& out, const LiuYaoCastOptions& options) {
    if (options.log) options.log(out.logLine);
    page.dateInfo = std::move(out.dateInfo);
    page.secondHalfYear = out.secondHalfYear;
    page.bianYaoArr = std::move(out.bianYaoArr);
    page.caseRecord = std::move(out.record);
    page.modeLabel = std::move(out.modeLabel);
    if (out.nianMingOne) page.nianMingOne = std::move(*out.nianMingOne);
    if (out.nianMingTwo) page.nianMingTwo = std::move(*out.nianMingTwo);
    detail::fillColumns(page, out.chart);
}

// The calendar's range in epoch milliseconds, so that a stored time far outside it is refused before it
// is turned into a date.
bool timeInRange(std::int64_t ms) {
    static const std::int64_t lo = cal::toEpochMs({cal::kMinYear, 1, 1, 0, 0, 0});
    static const std::int64_t hi = cal::toEpochMs({cal::kMaxYear, 12, 31, 23, 59, 59}) + 999;
    return ms >= lo && ms <= hi;
}

}  // namespace

Result<std::vector<std::string>> stemBranchDateInfo(std::span<const int> dry) {
    using R = Result<std::vector<std::string>>;
    if (dry.size() < 5) return R::failure("干支记录须有年、月、日干、日支、时五项");
    for (int i : {0, 1, 3, 4})
        if (dry[i] < 0 || dry[i] > 11) return R::failure("地支序号超出范围");
    if (dry[2] < 0 || dry[2] > 9) return R::failure("日干序号超出范围");
    const cal::Pillar day{dry[2], dry[3]};
    if (!cal::isValidPillar(day)) return R::failure("日干与日支不成六十甲子");
    std::vector<std::string> d(20);
    d[1] = branchText(dry[0]);
    d[3] = branchText(dry[1]);
    d[4] = stemText(dry[2]);
    d[5] = branchText(dry[3]);
    d[7] = branchText(dry[4]);
    d[cal::kDayVoid] = cal::voidPairText(day);
    d[cal::kDayNaYin] = cal::naYin(day);
    d[cal::kDayDecadeHead] = cal::decadeHeadText(day);
    return d;
}

bool isSecondHalfYearTerm(std::string_view nextTermName) {
    for (auto t : kFirstHalfTerms)
        if (t == nextTermName) return false;
    return true;
}

std::string liuYaoModeLabel(int mode) { return mode == 1 ? "模拟摇卦" : mode == 2 ? "指定起卦" : ""; }

LineTexts maskHiddenColumn(const LineInts& marks, const LineTexts& values, std::string_view blank) {
    LineTexts t;
    for (int i = 0; i < 6; ++i) t[i] = marks[i] != 0 ? values[i] : std::string(blank);
    return t;
}

void fillLiuYaoChartColumns(LiuYaoChartState& page, LiuYaoChart chart) { detail::fillColumns(page, chart); }

// Moves the rows out of the chart into the page.
void detail::fillColumns(LiuYaoChartState& page, LiuYaoChart& chart) {
    page.mainRowRaw = chart.zhuGuaArrText;
    page.changedRowRaw = chart.bianYaoArrText;
    page.isBianGua = chart.isBianGua;
    page.mainRow = std::move(chart.zhuGuaArrText);
    page.changedRow = std::move(chart.bianYaoArrText);

    const HexagramRow& raw = page.mainRowRaw;
    const LineInts& marks = raw.fuColors;
    HexagramRow& m = page.mainRow;
    m.fuLiuQin = maskHiddenColumn(marks, raw.fuLiuQin, kBlank);
    m.fuLiuQinV2 = maskHiddenColumn(marks, raw.fuLiuQin, kWideBlank);
    m.fuLiuQinSimple = maskHiddenColumn(marks, raw.fuLiuQinSimple.value_or(raw.fuLiuQin), kBlank);
    m.fuTianGan = maskHiddenColumn(marks, raw.fuTianGan, kBlank);
    m.fuDiZhi = maskHiddenColumn(marks, raw.fuDiZhi, kBlank);
    if (page.secondHalfYear) {
        m.fuTianGan = maskHiddenColumn(marks, raw.fuQianGan, kBlank);
        m.guaTianGan = raw.shiQianGan;
        page.changedRow.guaTianGan = page.changedRowRaw.shiQianGan;
    }
}

Status computeLiuYaoChart(LiuYaoChartState& page, int mode, const cal::DateTime& date, std::span<const int> lines,
                          std::span<const int> movingFlags, const LiuYaoCastOptions& options) {
    CastOutcome out;
    Status s = prepareCast({mode, date, lines, movingFlags, page.timeType, page.dry, page.querentOne,
                            page.querentTwo},
                           options, out);
    if (!s) return s;
    applyCast(page, std::move(out), options);
    return Status::success();
}

Status checkLiuYaoCaseRecord(const LiuYaoCaseRecord& record) {
    if (!timeInRange(record.time)) return Status::failure("案例时间超出范围");
    CastOutcome out;
    return prepareCast({record.type, cal::fromEpochMs(record.time), record.yaoarr, record.dyaoarr, record.timet,
                        record.dry, record.guazhu1, record.guazhu2},
                       {}, out);
}

Result<LiuYaoCaseRecord> readLiuYaoCase(const records::Json& caseInfo, bool isZiShi) {
    using R = Result<LiuYaoCaseRecord>;
    static constexpr records::CaseFieldName kNames[] = {
        {"time", "时间"},  {"timet", "时间"},  {"type", "起卦方式"}, {"dry", "干支"},
        {"yaoarr", "卦爻"}, {"dyaoarr", "动爻"}, {"guazhu1", "卦主一"}, {"guazhu2", "卦主二"},
    };
    if (!caseInfo.is_object()) return R::failure("缺少起卦参数");
    records::ReadError error;
    auto record = LiuYaoCaseRecord::fromJson(caseInfo, &error);
    if (!record) return R::failure(records::caseReadRefusal(error, kNames, "起卦参数无效"));
    if (!timeInRange(record->time)) return R::failure("案例时间超出范围");
    CastOutcome out;
    LiuYaoCastOptions options;
    options.isZiShi = isZiShi;
    if (Status s = prepareCast({record->type, cal::fromEpochMs(record->time), record->yaoarr, record->dyaoarr,
                                record->timet, record->dry, record->guazhu1, record->guazhu2},
                               options, out);
        !s)
        return R::failure(s.error);
    return std::move(*record);
}

Status recastLiuYaoCase(LiuYaoChartState& page, const LiuYaoCaseRecord& record, const LiuYaoCastOptions& options) {
    if (!timeInRange(record.time)) return Status::failure("案例时间超出范围");
    const cal::DateTime date = cal::fromEpochMs(record.time);
    CastOutcome out;
    Status s = prepareCast({record.type, date, record.yaoarr, record.dyaoarr, record.timet, record.dry,
                            record.guazhu1, record.guazhu2},
                           options, out);
    if (!s) return s;
    page.timeType = record.timet;
    page.dry = record.dry;
    page.querentOne = record.guazhu1;
    page.querentTwo = record.guazhu2;
    page.chartDateTime = date;
    // The stored moment stays exact to the millisecond, though the chart works to the second.
    out.record.time = record.time;
    applyCast(page, std::move(out), options);
    return Status::success();
}

}  // namespace norvak::liuyao
