#pragma once
// The state of the Da Liu Ren chart page and the operations on it, kept apart from the widgets so that
// casting, resetting, the panel's confirmations, the copy text and the reopen of a stored case are tested
// (and benchmarked) without a window. Every operation is deterministic: "now" and the two settings it
// reads are parameters.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include "calendar/calendar.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/PageArgs.h"
#include "liuren/chart.h"
#include "records/case_list.h"
#include "records/case_records.h"

namespace norvak::liurenui {

// The page's start-up arguments ({"isNavigated", "id", "index", "result"}); a cast request of the
// module's input panel is {"dateTime" (epoch ms or "yyyy-MM-dd HH:mm:ss"), "canShu": {"sc", "dry",
// "monthWillIdx", "helpmanMode", "helpmanType", "shehai", "guazhu1", "guazhu2", "selected…Index"}, "flag",
// "type" (1 时间, 2 干支, 3 报数)}.
using LiuRenPageArgs = chartkit::ChartPageArgs;

// The stored-case fields (isNavigated, caseId, caseListIndex, openedCase) come from `CaseFields`, which
// the page's save and reopen flow reads and writes.
struct LiuRenPageState : chartkit::CaseFields {
    bool resultShown = false;
    cal::DateTime castDate;        // also chart.castMoment at every cast
    // The clock moment the user chose (or the page opened at); a place confirmation derives castDate from
    // it afresh, so corrections never pile up.
    cal::DateTime clockDate;
    std::string pickerTimeText;
    int pickerMode = 0;
    std::array<int, 5> shownPillars{0, 0, 0, 0, 0};  // the 干支 row: year br, month br, day stem, day br, hour br
    std::string givenPillarText = "子年 子月 甲子日 子时";
    std::string liveHourText;      // digits only, at most five
    std::string question;
    std::string judgement;
    int genderIndex1 = 0, benMingIndex1 = 0, genderIndex2 = 0, benMingIndex2 = 0;
    liuren::LiuRenChartState chart;  // castType, label, sc, shehai, dry, month general, 年命, lesson, record
    std::optional<liuren::LiuRenLesson> displayCopy;  // the lesson as the copy text and 直指 sheet read it
    std::string lessonPatternText;
    std::string reopenProblem;     // why a stored case could not be shown, "" when none
    // The page's own casts choose the noble by the hour with "甲戊庚牛羊"; a cast request of the input
    // panel carries the user's choice of both.
    int helpmanMode = 3;
    int helpmanType = 1;
};

// The 课体 text of a lesson key, "" while the pattern table has no entry for it.
std::string lessonPatternFor(const liuren::LessonKey& key);

// "子年 丑月 甲子日 子时".
std::string givenPillarTextOf(const std::array<int, 5>& indexes);

// Start-up: arguments, the start chart (computed, not shown), the 干支 row and the month general, all of
// the clock moment `now`, whatever time source the forms use: a place confirmation is what corrects it.
void initLiuRenPage(LiuRenPageState& s, const LiuRenPageArgs& args, const cal::DateTime& now, bool isZiShi,
                    bool isDunGan);
// "立即起课". Returns the toast to show on failure ("请输入活时" or the engine's reason); nothing changes then.
std::optional<std::string> castLiuRenFromPage(LiuRenPageState& s, bool isZiShi, bool isDunGan);
// "重置" (the place is reset by the page through its place store): as at the start, the present clock
// moment with the month general and the 干支 row of it.
void resetLiuRenPage(LiuRenPageState& s, const cal::DateTime& now, bool isZiShi);
// The month general by the last 中气 before the moment.
void setLiuRenPageMonthGeneral(LiuRenPageState& s, const cal::DateTime& moment, bool isZiShi);

// Panel controls.
void tapCastDate(LiuRenPageState& s);
void confirmCastDate(LiuRenPageState& s, const cal::DateTime& m, int mode, bool isZiShi);
void tapGivenPillars(LiuRenPageState& s);
void confirmGivenPillars(LiuRenPageState& s, const std::array<int, 5>& picked);
void focusLiveHour(LiuRenPageState& s);
void setLiveHourText(LiuRenPageState& s, const std::string& text);  // keeps digits, at most five
void selectSheHai(LiuRenPageState& s, int value);
void confirmMonthGeneral(LiuRenPageState& s, int branch);
void confirmQuerent(LiuRenPageState& s, int which, int gender, int benMing);
// The moment after a place correction (the page computes it from the clock moment it keeps). Only the
// moment moves: the cast type, the month general and the 干支 row stay as the user left them.
void shiftCastDate(LiuRenPageState& s, const cal::DateTime& corrected);

// Applies a cast request of the input panel and casts it; the reason when it cannot be cast.
std::optional<std::string> castFromRequest(LiuRenPageState& s, const records::Json& request, bool isZiShi,
                                           bool isDunGan);

// The reopen of a fetched case: fields filled, then the stored inputs recast. A case whose record is
// missing or fails the check keeps the chart shown and sets reopenProblem (also returned).
std::optional<std::string> applyReopenedCase(LiuRenPageState& s, const records::CaseRecord& c, bool isZiShi,
                                             bool isDunGan);

// The plain text that "复制" puts on the clipboard.
std::string liuRenCopyText(const LiuRenPageState& s);

// The lesson key of the chart shown ("甲子寅"); nullopt before a cast.
std::optional<std::string> shownLessonKey(const LiuRenPageState& s);

}  // namespace norvak::liurenui
