#pragma once
// The Qi Men chart of a moment and the chart page's settings: the pillar record, the ju, the plate
// (rotating, flying or 建宗), the pillars and 年命 texts and the case inputs to save.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "qimen/ju.h"
#include "qimen/plates.h"
#include "records/case_records.h"

namespace norvak::qimen {

// The case inputs a Qi Men case stores ("caseInfo" of method code 4).
using QiMenCaseRecord = records::QiMenCaseRecord;
using QiMenCaseExt = records::QiMenCaseExt;

struct QiMenComputeParams {
    bool isFp = false;
    cal::DateTime dateStr;   // the chart moment, China Standard Time
    int juType = 0;          // 0 茅山, 1 置润, 2 拆补, 3 chosen ju, 4 阴盘 (建宗 for the 建宗 plate)
    int selectJu = 0;        // 0 none, else ±1…9; replaces the computed ju
    int emptyType = 0;       // carried; no plate reads it
    int horseType = 0;       // 0 时马, 1 日马, other: the horse of 子
    int attachType = 0;      // 寄宫 rule 0…3
    std::vector<int> guazhu1{0, 0, 0}, guazhu2{0, 0, 0};
    int isZhongMen = 0;      // set by computeQiMenChart for the flying and 建宗 plates
    int isStarGateShun = 1;
    bool isZiShi = false;    // the stored "isZiShi" preference: the day changes at midnight when true
    QiMenLog log;            // receives the 置润 diagnostic line
};

struct QiMenChartHeader {
    std::string dayGan, hourGan;
    cal::ChartDateInfo baziList{};
    std::string juText, xunText, zhiFuText, zhiShiText;
    bool operator==(const QiMenChartHeader&) const = default;
};

struct QiMenChart {
    QiMenPlateKind kind = QiMenPlateKind::Rotating;
    QiMenJuResult ju;
    QiMenChartHeader header;               // key 0
    std::array<QiMenPalace, 9> palaces;    // key 1, grid order 4 9 2 / 3 5 7 / 8 1 6
};

// Checks a parameter set before anything is computed; the reason in Chinese, nullopt when usable.
std::optional<std::string> checkQiMenComputeParams(const QiMenComputeParams& params);

cal::Result<QiMenChart> buildRotatingPlateChart(const QiMenComputeParams& params);
cal::Result<QiMenChart> buildFlyingPlateChart(const QiMenComputeParams& params);
cal::Result<QiMenChart> buildJianZongChart(const QiMenComputeParams& params);

// The chart page's state as far as the computation reads and writes it.
struct QiMenChartState {
    // Set by the page.
    int juType = 0;          // 0 茅山, 1 置润, 2 拆补, 4 建宗
    bool isFp = false;
    std::vector<int> guazhu1{0, 0, 0}, guazhu2{0, 0, 0};
    // Written by computeQiMenChart.
    cal::ChartDateInfo dateInfo{};
    QiMenChart chart;
    std::string pillarsText;
    QiMenCaseRecord caseRecord;
    std::array<std::string, 3> nianMingText1, nianMingText2;
    // Written by decorateQiMenChart.
    QiMenChartHeader chartHeader;
    std::array<QiMenPalace, 9> palaces;
};

// The record a page holds before its first computation.
QiMenCaseRecord defaultQiMenCaseRecord();

// ["男"/"女", stem, branch] of a 年命 list, three empty texts unless it is three non-zero numbers in range.
std::array<std::string, 3> qiMenNianMingText(const std::vector<int>& guazhu);

// Computes the chart into the page and decorates its palaces. On failure the page is left untouched
// and the reason is returned.
std::optional<std::string> computeQiMenChart(QiMenChartState& page, const cal::DateTime& moment,
                                             QiMenComputeParams params);
// The redraw step: installs the chart's header and palaces into the page and adds the display marks.
void decorateQiMenChart(QiMenChartState& page);

// What reopening a saved case sets on the page, after checking the record.
struct QiMenReopenValues {
    bool isFp = false;
    int juType = 0;
    int panType = 1;
    int selectJu = 0;
    int attachType = 0;
    std::vector<int> guazhu1, guazhu2;
    cal::DateTime moment;
    QiMenComputeParams params() const;
};
// Refuses a record with a 定局 outside 0…4, a plate other than 1 or 2, a chosen ju outside −9…9, a
// 寄宫 rule outside 0…3, a 年命 list that is not empty, [0, 0, 0] (unchosen: no 年命) or [1…2, 1…10, 1…12],
// or a time outside the calendar.
cal::Result<QiMenReopenValues> qiMenReopenValues(const QiMenCaseRecord& record);

// The one check of a stored case ("caseInfo"), for the 奇门 page that reopens it and for the export that
// writes it: the record, when it reads, passes `qiMenReopenValues` and casts under the 子 rule `isZiShi`;
// else why not, in the words of the page's inputs (时间, 定局, 排布, 寄宫 …).
cal::Result<QiMenCaseRecord> readQiMenCase(const records::Json& caseInfo, bool isZiShi);

}  // namespace norvak::qimen
