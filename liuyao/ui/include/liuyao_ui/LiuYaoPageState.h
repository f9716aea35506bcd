#pragma once
// The state of the Liu Yao chart page and the operations on it, kept apart from the widgets so that the
// default cast, the line toggles, reset, cast, the coin throws, the pickers' confirmations, a request of
// the casting panel, the reopen of a stored case and the copy text are tested (and benchmarked) without a
// window. Every operation is deterministic: "now" and the 子-hour setting are parameters.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "calendar/calendar.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/PageArgs.h"
#include "liuyao/cast.h"
#include "liuyao_ui/CoinThrows.h"
#include "records/case_list.h"
#include "records/case_records.h"

namespace norvak::liuyaoui {

using Json = records::Json;

// The page's start-up arguments ({"isNavigated", "id", "index", "result"}). The casting panel's request
// is {"type" (1 coins, 2 chosen lines, 3 time, 4 random), "dateTime" (epoch ms or "yyyy-MM-dd HH:mm:ss"),
// "zgVal" (six line values, top line first), "dlVal" (six moving flags, or an empty list for none)}.
using LiuYaoPageArgs = chartkit::ChartPageArgs;

inline constexpr const char* kWideBlankText = "\u3000\u3000";

// The stored-case fields (isNavigated, caseId, caseListIndex, openedCase) come from `CaseFields`, which
// the page's save and reopen flow reads and writes.
struct LiuYaoPageState : chartkit::CaseFields {
    bool chartShown = false;  // a chart was cast here: the result region shows and the parameters lock

    // 指定起卦 lines (true = yang) and their moving flags.
    SixFlags yaoArr{true, true, true, true, true, true};
    SixFlags dyTagArr{false, false, false, false, false, false};
    bool coinMode = false;  // true: 模拟摇卦
    CoinThrows coins;
    std::array<std::string, 6> throwLabels{kWideBlankText, kWideBlankText, kWideBlankText,
                                           kWideBlankText, kWideBlankText, kWideBlankText};

    // The chart and what the cast reads: time mode, chosen stems and branches (dry), querents, moment.
    liuyao::LiuYaoChartState chart;

    // The 干支 row: year branch, month branch, day stem, day branch, hour branch; and its text.
    std::array<int, 5> pillarIndexes{0, 0, 0, 0, 0};
    std::string ganZhiText = "子年 子月 甲子日 子时";
    int querentOneGenderIndex = 0, querentOneBranchIndex = 0;  // 0 性别 / 1 男命 / 2 女命; 0 本命, 1..12 子岁..亥岁
    int querentTwoGenderIndex = 0, querentTwoBranchIndex = 0;

    // The moment as last picked (or opened or reset at): a place confirmation derives the chart moment
    // from it afresh, so corrections never pile up. The chart moment itself is chart.chartDateTime.
    cal::DateTime clockDateTime;
    cal::DateTime correctedDateTime;
    std::string timeText;  // the date picker's start: "yyyy-MM-dd HH:mm" at opening, "2024-5-3 9:7" after a pick
    int pickerMode = 0;

    std::string question;  // 所问之事 (at most 250 characters)
    std::string notes;     // 背景,断语,反馈 (at most 500 characters)
    // Why a cast request or a stored case could not be shown ("" when none); the page shows it.
    std::string problem;
    // Receives the cast's diagnostic line (the page prints it to the console); may be empty.
    std::function<void(const std::string&)> castLog;
};

inline constexpr int kQuestionMaxLength = 250;
inline constexpr int kNotesMaxLength = 500;

// "午年 寅月 丙寅日 申时".
std::string ganZhiTextOf(const std::array<int, 5>& indexes);
// "性别 本命", "男命 子岁" …
std::string querentLabel(int genderIndex, int branchIndex);

// Opening: arguments, the default cast (乾为天, 指定起卦) at `now`, the 干支 row of `now`; then the cast
// request when one was handed in (its failure is kept in `problem`).
void initLiuYaoPage(LiuYaoPageState& s, const LiuYaoPageArgs& args, const cal::DateTime& now, bool isZiShi);

void toggleLineYang(LiuYaoPageState& s, int line);    // line 0 上爻 … 5 初爻
void toggleLineMoving(LiuYaoPageState& s, int line);
// "重置" (the place and its corrections are reset by the page through the shared place store).
void resetLiuYaoPage(LiuYaoPageState& s, const cal::DateTime& now, bool isZiShi);
// "立即起卦": the toast to show when nothing was cast ("还需要摇4次" or the engine's reason).
std::optional<std::string> castFromLiuYaoPage(LiuYaoPageState& s, bool isZiShi);

// The parameter column's controls.
void selectCoinMode(LiuYaoPageState& s, bool coins);
void confirmQuerent(LiuYaoPageState& s, int which, int genderIndex, int branchIndex);
void tapGanZhiRow(LiuYaoPageState& s);  // 干支 mode at once, before the sheet is confirmed
void confirmGanZhi(LiuYaoPageState& s, const std::array<int, 5>& picked);
void tapDateRow(LiuYaoPageState& s);    // date mode at once
void confirmDate(LiuYaoPageState& s, const cal::DateTime& picked, int mode, bool isZiShi);
// The chart moment after a place confirmation (derived by the place store from clockDateTime).
void setCorrectedDateTime(LiuYaoPageState& s, const cal::DateTime& corrected);

// A coin throw that ended as throw n (1 … 6): its name goes to its slot.
void recordThrowName(LiuYaoPageState& s, int n);

// A request of the casting panel, checked whole and cast; the reason when it cannot be, and then the page
// is left as it was.
std::optional<std::string> castFromRequest(LiuYaoPageState& s, const Json& request, bool isZiShi);

// The reopen of a fetched case: the question, notes and case are taken, then the stored inputs are
// checked whole and recast. A case without a usable record keeps the chart shown and sets `problem`.
std::optional<std::string> applyReopenedCase(LiuYaoPageState& s, const records::CaseRecord& c, bool isZiShi);

// The plain text that "复制" puts on the clipboard.
std::string liuYaoCopyText(const LiuYaoPageState& s);

}  // namespace norvak::liuyaoui
