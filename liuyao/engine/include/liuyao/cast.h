#pragma once
// The Liu Yao cast step: from a cast mode, a moment, six lines and six moving flags, together with what the
// chart page holds (time mode, chosen stems and branches, the two querents), it computes the date items,
// the second-half-year flag, the case record, the chart and the querents' 年命, and fills the chart columns.
// It works on a plain state struct so that it runs, and is tested, without any screen.
#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <calendar/calendar.h>

#include "liuyao/case_record.h"
#include "liuyao/chart_builder.h"
#include "liuyao/result.h"

namespace norvak::liuyao {

// The chart fields of the Liu Yao chart page, named as the page names them.
struct LiuYaoChartState {
    // --- inputs the page sets before a cast
    int timeType = 1;                     // 1 by date, 2 by chosen stems and branches (干支)
    std::vector<int> dry{0, 0, 0, 0, 0};  // [year branch, month branch, day stem, day branch, hour branch]
    std::vector<int> querentOne{0, 0, 0}; // [gender 1 男 / 2 女, birth branch 1 子 … 12 亥]; 0 = unset
    std::vector<int> querentTwo{0, 0, 0};
    cal::DateTime chartDateTime;          // set by the page; a reopened case sets it from the record

    // --- written by the cast
    std::vector<std::string> dateInfo;    // the ChartDateInfo (34 texts) or, in 干支 mode, 20 texts
    bool secondHalfYear = false;
    std::vector<int> bianYaoArr;
    LiuYaoCaseRecord caseRecord;
    std::string modeLabel;                // "模拟摇卦", "指定起卦" or ""
    std::array<std::string, 3> nianMingOne;  // [男/女, birth branch, 行年 branch] or three empty texts
    std::array<std::string, 3> nianMingTwo;

    // --- written by the column fill
    HexagramRow mainRow;        // main hexagram as shown (hidden spirits masked, stems exchanged)
    HexagramRow mainRowRaw;     // the builder's main row before the fill
    HexagramRow changedRowRaw;  // the builder's changed row
    HexagramRow changedRow;     // changed hexagram as shown
    bool isBianGua = true;
};

struct LiuYaoCastOptions {
    bool isZiShi = false;  // the "isZiShi" preference: true keeps the day pillar through the late 子 hour
    std::function<void(const std::string&)> log;  // receives the cast's diagnostic line; may be empty
};

// Casts on the page. mode 1 = coins ("模拟摇卦"), 2 = specified lines ("指定起卦"). Every input is checked
// first; a bad one is refused with a Chinese reason and the page is left exactly as it was.
Status computeLiuYaoChart(LiuYaoChartState& page, int mode, const cal::DateTime& date, std::span<const int> lines,
                          std::span<const int> movingFlags, const LiuYaoCastOptions& options = {});

// Reopens a stored case: checks the whole record, then takes its time mode, stems and branches, querents
// and moment into the page and casts with its type, lines and flags. A bad record is refused with a
// reason and changes nothing.
Status recastLiuYaoCase(LiuYaoChartState& page, const LiuYaoCaseRecord& record,
                        const LiuYaoCastOptions& options = {});

// The same checks without casting: nothing when the record can be recast, else the reason.
Status checkLiuYaoCaseRecord(const LiuYaoCaseRecord& record);

// The one check of a stored case ("caseInfo"), for the 六爻 page that reopens it and for the export that
// writes it: the record, when it reads and can be recast under the 子 rule `isZiShi`; else why not, in the
// words of the page's inputs (时间, 干支, 卦主一 …).
Result<LiuYaoCaseRecord> readLiuYaoCase(const records::Json& caseInfo, bool isZiShi);

// --- pieces of the cast, usable alone

// The 20 date texts of 干支 mode from five indexes (year branch, month branch, day stem, day branch, hour
// branch): branches and stem in the places of ChartDateInfo, the day's void pair at 10, na-yin at 14 and
// decade head at 18, "" elsewhere. Refused for indexes out of range or a day stem and branch that do not
// make one of the sixty pillars.
Result<std::vector<std::string>> stemBranchDateInfo(std::span<const int> dry);

// True from 夏至 up to 冬至: the first solar term after the moment is none of 小寒 … 夏至.
bool isSecondHalfYearTerm(std::string_view nextTermName);

// "模拟摇卦" for 1, "指定起卦" for 2, "" otherwise.
std::string liuYaoModeLabel(int mode);

// Item i is values[i] where marks[i] is not 0, otherwise the blank.
LineTexts maskHiddenColumn(const LineInts& marks, const LineTexts& values, std::string_view blank);

// Stores the builder's rows in the page and turns the hidden-spirit lists into display columns: unmarked
// lines blank, the wide-blank kin column fuLiuQinV2, and the second-half-year stems while that flag is set.
void fillLiuYaoChartColumns(LiuYaoChartState& page, LiuYaoChart chart);

}  // namespace norvak::liuyao
