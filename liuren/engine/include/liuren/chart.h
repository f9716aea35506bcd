#pragma once
// The Da Liu Ren chart computation: pillars for each way of casting, the lesson, the case record, the cast
// label and the two 年命 rows, worked on the state of the chart page (a plain struct, so that it is tested
// without widgets). The page runs its unpack step after a successful cast.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "liuren/lesson.h"
#include "records/case_records.h"

namespace norvak::liuren {

using records::LiuRenCaseRecord;

// Ways of casting (the page's castType and the record's "type").
inline constexpr int kCastByTime = 1;        // 正时起课
inline constexpr int kCastByPillars = 2;     // 指定干支
inline constexpr int kCastByLiveHour = 3;    // 活时起课
inline constexpr int kCastBySolarDate = 4;   // 指定阳历

// A 年命 row: gender ("男"/"女"), 本命 branch, 行年 branch; three empty texts for no querent.
using NianMingRow = std::array<std::string, 3>;

// The record of a page that has not cast yet.
LiuRenCaseRecord defaultLiuRenCaseRecord();

// The fields of the Da Liu Ren chart page that the chart computation reads and writes.
struct LiuRenChartState {
    int castType = kCastByTime;
    std::string castTypeLabel;
    cal::DateTime castMoment;
    int sc = 0;                                // live-hour branch index of the last 活时 cast
    int shehai = 1;                            // the page's 涉害 choice
    std::vector<int> pillarIndexes{0, 0, 0, 0, 0};  // year branch, month branch, day stem, day branch, hour branch
    int monthGeneralIndex = 0;
    std::vector<int> nianMing1{0, 0, 0};       // [gender 0/1/2, 本命 0 none, 1 子 … 12 亥]
    std::vector<int> nianMing2{0, 0, 0};
    NianMingRow nianMingRow1;
    NianMingRow nianMingRow2;
    PillarList pillarList;                     // the chart's pillar list
    std::optional<LiuRenLesson> lesson;        // empty until the first cast
    LiuRenCaseRecord caseRecord = defaultLiuRenCaseRecord();
};

// The label of a way of casting: "正时起课", "指定干支", "活时起课 " + branch of sc + "时", "指定阳历", or
// the empty text for any other type (and for a live hour outside 0..11).
std::string liuRenCastLabelText(int type, int sc);

// Sets castType to the record's type and castTypeLabel to its label.
void liuRenCastTypeLabel(LiuRenChartState& page, const LiuRenCaseRecord& record);

// The twenty-item pillar list of a cast by given stems and branches, from [year branch, month branch, day
// stem, day branch, hour branch]. Fails for an index outside its list or a day stem and branch of different
// parity.
Result<PillarList> givenPillarList(const std::vector<int>& pillarIndexes);

// A 年命 row from its input: nullopt when the input is empty (the row keeps its previous texts). Fails for
// a 本命 outside 0..12 or a single entry that is not 0. yearBranch is the chart's year branch index.
Result<std::optional<NianMingRow>> nianMingRowOf(const std::vector<int>& input, int yearBranch);

// Casts the chart into the page: pillar list, lesson, case record, label and 年命 rows. `moment` is the
// moment of a 正时 cast and of the fallbacks (a 指定干支 cast without five indexes, an unknown way of
// casting); 活时 and 指定阳历 read the page's castMoment. isZiShi is the "isZiShi" preference.
// All or nothing: on failure the page is left exactly as it was and the reason is returned.
[[nodiscard]] std::optional<std::string> computeLiuRenChart(LiuRenChartState& page, const cal::DateTime& moment,
                                                            const LiuRenCastParams& params, int castType,
                                                            bool isZiShi);

// Checks a stored case before anything of the page changes: sc and yj 0..11, shehai 1 or 2, a time the
// calendar covers, dry empty or five indexes in range forming a day pillar, 年命 lists of at most three
// entries with gender 0..2 and 本命 0..12 (a single entry must be 0). Returns the reason it fails.
std::optional<std::string> checkLiuRenCaseRecord(const LiuRenCaseRecord& record);

// The cast parameters of a stored case: its sc, dry, time, yj and shehai with the noble by the hour under
// "甲戊庚牛羊" (the stored guirenfun and guiren are not used) and its two 年命 lists.
LiuRenCastParams liuRenCastParamsOf(const LiuRenCaseRecord& record);

// Reopens a stored case: checks it, copies its inputs into the page (castType, pillarIndexes, castMoment,
// monthGeneralIndex, sc, shehai, nianMing1/2), casts and sets the label from the stored record. A record
// that fails the check, or a cast that fails, changes nothing of the page; the reason is returned.
[[nodiscard]] std::optional<std::string> reopenLiuRenCase(LiuRenChartState& page, const LiuRenCaseRecord& record,
                                                          bool isZiShi);

// The one check of a stored case ("caseInfo"), for the 六壬 page that reopens it and for the export that
// writes it: the record, when it reads, passes `checkLiuRenCaseRecord` and casts (on a fresh chart, under
// the 子 rule `isZiShi`); else why not, in the words of the page's inputs (时间, 月将, 活时 …).
cal::Result<LiuRenCaseRecord> readLiuRenCase(const records::Json& caseInfo, bool isZiShi);

}  // namespace norvak::liuren
