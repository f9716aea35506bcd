#pragma once
// The Jin Kou Jue chart: one cast (a moment, the method settings, the reset flag and the cast type) turned
// into the complete chart state that the chart page draws — pillars, the Da Liu Ren lesson it shares, the
// 年命 rows, the case record, the twelve palaces, the selected palace with its 神煞 and movements.
//
// The page's state is JinKouJueState: the inputs the page holds (restored from a cast request or a saved
// case) and the chart computed from them. Every function here works on that state and nothing else; none
// reads a clock or a setting (the caller passes them).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar.h"
#include "jinkoujue/case_record.h"
#include "jinkoujue/palace.h"
#include "jinkoujue/shensha.h"
#include "liuren/lesson.h"

namespace norvak::jkj {

using cal::DateTime;
using liuren::LiuRenCastParams;
using liuren::LiuRenLesson;
using liuren::PillarList;

// Cast types.
inline constexpr int kCastByTime = 1;    // 时间
inline constexpr int kCastByGanZhi = 2;  // 干支
inline constexpr int kCastByNumber = 3;  // 报数

// The 20-text 干支 pillar lists fill what was not given with these.
inline constexpr std::string_view kPlaceholder1 = "某";
inline constexpr std::string_view kPlaceholder2 = "某某";
inline constexpr std::string_view kPlaceholder3 = "某某某";

// What the page holds as its casting inputs. A cast request and a reopened case write them; the chart
// computation reads them (and, in an eight-index 干支 cast, writes the eight selection indexes).
struct JinKouJueInputs {
    DateTime requestedCastDate;   // the moment asked for; 恢复 returns to it
    int sc = 0;                   // 报数 branch index
    std::vector<int> dry;         // 干支: 8 [yS, yB, mS, mB, dS, dB, hS, hB] or 5 [yB, mB, dS, dB, hB]
    int monthWillIdx = 0;
    int helpmanMode = 3;          // 3 automatic, 1 昼贵, 2 夜贵
    int helpmanType = 1;          // 1 "甲戊庚牛羊", 2 "甲羊戊庚牛"
    int shehai = 1;
    std::vector<int> guazhu1;     // [gender, birthBranch] or [gender, birthStem, birthBranch]
    std::vector<int> guazhu2;
    bool isSelectedNm1 = false;
    bool isSelectedNm2 = false;
    int dfIndex = 0;              // 地分 branch index
    int selectedYearTianGanIndex = 0, selectedYearDiZhiIndex = 0;
    int selectedMonthTianGanIndex = 0, selectedMonthDiZhiIndex = 0;
    int selectedDayTianGanIndex = 0, selectedDayDiZhiIndex = 0;
    int selectedTimeTianGanIndex = 0, selectedTimeDiZhiIndex = 0;
    // The 天后 rule of a reopened case (the record's "tianhou"), which its recasts keep whatever the
    // setting says now; unset for a new cast and for a case saved before the rule was kept: the setting.
    std::optional<int> tianhou;

    // The parameter map a recast of these inputs passes (time shifts, 恢复, reopen).
    LiuRenCastParams castParams() const;
};

// The chart now shown. Each computation replaces every field (never editing an earlier list in place).
// The lesson's slots are read as lesson.sanChuanLiuQin … lesson.timeGanList.
struct JinKouJueChart {
    DateTime castDate;                    // moment of the chart
    int castType = kCastByTime;
    std::string castTypeLabel;            // "时间起课", "干支起课", "报数起课"
    PillarList baziList;                  // 34 texts (时间, 报数) or 20 (干支)
    LiuRenLesson lesson;
    std::vector<std::string> nianMingRow1{"", "", ""};  // [gender, stem or "某", birth branch, 行年]
    std::vector<std::string> nianMingRow2{"", "", ""};
    JinKouJueCaseRecord caseRecord = defaultJinKouJueCaseRecord();
    std::string fourGreatVoidPhase;       // "水", "金" or "无"
    std::array<JinKouJuePalace, 12> palaces;  // by ground branch, 子 0 … 亥 11
    int selectedCell = 14;                // 0..15 of the 4×4 grid
    JinKouJuePalace selectedPalace;
    std::vector<std::string> renSha, guiSha, jiangSha, diSha;
    std::vector<std::string> sanDong, wuDong;
};

struct JinKouJueState {
    JinKouJueInputs inputs;
    JinKouJueChart chart;
};

// The settings a computation depends on, read by the caller from the preferences.
struct JinKouJueSettings {
    bool isZiShi = false;  // "isZiShi": the day changes at midnight rather than at 23:00
    int isJkjthValue = 0;  // "isJkjthValue": 0 (or absent) the general home table with 玄武 子, else 玄武 亥
};

// The 天后 rule a computation uses, in the numbers the record stores (0 天后 亥, 1 天后 子): the one the
// inputs carry, else the setting's (any stored number but 0 reads as 子, as the table choice always did).
int tianHouRuleOf(const JinKouJueInputs& inputs, const JinKouJueSettings& settings);

// Success, or the Chinese reason a call was refused (in which case nothing of the state changed).
struct Status {
    std::string error;
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    static Status failure(std::string reason) { return Status{std::move(reason)}; }
};

// ---------------------------------------------------------------------------------------------------------
// Pillar lists

// The 20-text list of a 干支 cast: from eight indexes every text is real (void pairs, na-yin and decade
// heads by the decade rule); from five, the year, month and hour stems and what depends on them are the
// placeholders "某", "某某", "某某某". Fails for another length, an index out of range or a pair that is not
// one of the sixty.
Result<PillarList> ganZhiPillarList(const std::vector<int>& dry);
// The pillar record of a moment, with the hour branch replaced by the branch of `sc` for 报数.
Result<PillarList> timePillarList(const DateTime& moment, bool isZiShi);
Result<PillarList> numberPillarList(const DateTime& moment, int sc, bool isZiShi);

// [gender text, stem (or "某" for a two-entry list), birth branch, 行年 at the year branch]; four empty texts
// for a list of another length. Fails for an index outside its table.
Result<std::vector<std::string>> nianMingRow(const std::vector<int>& querent, int yearBranch);

// ---------------------------------------------------------------------------------------------------------
// Computation

// Computes a whole chart into state.chart. castMoment must lie inside the calendar's range (it is the
// record's "time" for every cast type); params carries monthWillIdx, helpmanMode, helpmanType, shehai, sc
// (报数) and the two querent lists; the 干支 pillars come from state.inputs.dry. With resetUnchosen, a
// querent whose flag (isSelectedNm1/2) is off is cleared, in the inputs too. The record stores "dry" for
// a 干支 cast of eight or of five indexes, so that a reopen recasts the same chart.
// All or nothing: on failure the reason is returned and the state is left exactly as it was.
Status computeJinKouJueChart(JinKouJueState& state, const DateTime& castMoment, const LiuRenCastParams& params,
                             bool resetUnchosen, int castType, const JinKouJueSettings& settings);

// castType := the record's type; castTypeLabel by it ("" for a type other than 1..3).
void setJinKouJueCastLabel(JinKouJueChart& chart, const JinKouJueCaseRecord& record);
std::string_view castTypeLabelOf(int castType);

// Selects the palace of inputs.dfIndex (cell 0, the 巳 palace, for an index outside 0..11).
void selectDefaultPalace(JinKouJueState& state);
// Selects the palace of a grid cell and recomputes its 神煞 and movements; a centre cell or a number
// outside 0..15 is refused.
Status selectPalaceByCell(JinKouJueState& state, int cell);
// Recomputes the six 神煞 and movement lists for the selected palace.
Status computeJinKouJueShenSha(JinKouJueState& state);

// ---------------------------------------------------------------------------------------------------------
// Page flows over the same computation

// The in-memory request an input panel hands over: its "canShu" holds the cast parameters and the panel's
// selections.
struct JinKouJueCastRequest {
    DateTime dateTime;
    LiuRenCastParams canShu;
    bool isSelectedNm1 = false, isSelectedNm2 = false;
    std::array<int, 8> selectedIndexes{};  // year stem, year branch, … hour branch
    int dfIndex = 0;
    int flag = 1;  // reset flag; the panel always sends 1
    int type = kCastByTime;
};
// Copies the request into the inputs (restoreJinKouJueSelections) and casts it.
Status castJinKouJueRequest(JinKouJueState& state, const JinKouJueCastRequest& request,
                            const JinKouJueSettings& settings);

// Reopens a saved case: the record (already checked by fromJson) becomes the inputs and is recast at its
// moment, without resetting the querents, on the 天后 rule it was cast with (the setting's for a record
// that does not say). Refused whole when the recast fails.
Status reopenJinKouJueRecord(JinKouJueState& state, const JinKouJueCaseRecord& record,
                             const JinKouJueSettings& settings);

// Time shifts of the chart shown: ± seconds from castDate, or back to requestedCastDate. The month
// general, 地分, 贵人 settings and querents stay as cast.
Status shiftJinKouJueTime(JinKouJueState& state, std::int64_t seconds, const JinKouJueSettings& settings);
Status restoreJinKouJueTime(JinKouJueState& state, const JinKouJueSettings& settings);

}  // namespace norvak::jkj
