#pragma once
// The ju number (局数) of a moment by 拆补, 置润, 茅山, a chosen ju, 阴盘 and 建宗. Its sign is the 遁:
// positive 阳遁 (the half-year from 冬至), negative 阴遁 (from 夏至).
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "calendar/calendar.h"

namespace norvak::qimen {

struct QiMenJuResult {
    int juNum = 0;      // ±1…9
    int termIndex = 0;  // governing term in qiMenSolarTermsFromDongZhi, 0 冬至 … 23 大雪
    int yuan = 0;       // 0 上元, 1 中元, 2 下元
    int yuanDay = 0;    // 1…5 within the yuan, counted from its 符头 day (0 for 茅山)
    bool operator==(const QiMenJuResult&) const = default;
};

struct QiMenFuTou {
    int yuan = 0;
    int yuanDay = 0;
};

// A 冬至 or 夏至 and its distance from the last 上元 符头: the solstice's day is diffDay − 1 days after it.
struct QiMenSolsticeHead {
    cal::DateTime termDate;
    int diffDay = 0;  // 1…15
};

struct QiMenSolsticeDay {
    cal::Pillar dayGz;
    cal::DateTime dayTime;
};

// Where the 置润 rule's diagnostic line goes (the console); may be empty.
using QiMenLog = std::function<void(std::string_view)>;

extern const std::array<std::string_view, 24> qiMenSolarTermsFromDongZhi;
extern const std::array<std::string_view, 3> qiMenJuDigitTable;

// Position of a term name in qiMenSolarTermsFromDongZhi, or −1.
int qiMenTermIndex(std::string_view termName);
// The ju of a term index and yuan by the digit table, with the sign of the half-year.
int qiMenJuDigit(int termIndex, int yuan);

QiMenFuTou qiMenFuTou(cal::Pillar day);

cal::Result<QiMenJuResult> qiMenJuChaiBu(const cal::ChartDateInfo& info);
cal::Result<QiMenJuResult> qiMenJuMaoShan(const cal::ChartDateInfo& info, const cal::DateTime& moment);
// isZiShi: the day changes at midnight (true) or at 23:00 (false), as for the pillar record.
cal::Result<QiMenJuResult> qiMenJuZhiRun(const cal::ChartDateInfo& info, const cal::DateTime& moment, bool isZiShi,
                                         const QiMenLog& log = {});
// Refuses a number outside ±1…9.
cal::Result<QiMenJuResult> qiMenJuChosen(const cal::ChartDateInfo& info, int juNum);
cal::Result<QiMenJuResult> qiMenJuYinPan(const cal::ChartDateInfo& info);
// 建宗: the palace of the month branch, 阳 for 卯…申 hours; a chosen ju (±1…9) replaces it, 0 = none.
cal::Result<QiMenJuResult> qiMenJuJianZong(const cal::ChartDateInfo& info, int selectJu);

// solsticeIndex 0 冬至, 12 夏至; nullopt for another index or a year outside the calendar.
std::optional<QiMenSolsticeDay> qiMenSolsticeDay(int year, int solsticeIndex, bool isZiShi);
std::optional<QiMenSolsticeHead> qiMenFuTouBeforeTerm(int year, int solsticeIndex, bool isZiShi);

}  // namespace norvak::qimen
