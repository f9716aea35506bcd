#pragma once
// Small builders shared by the Jin Kou Jue engine tests.
#include <string>
#include <vector>

#include "jinkoujue/chart.h"

namespace norvak::jkj::test {

// A pillar list long enough for the lesson and the 神煞: year stem/branch, month branch, day stem/branch,
// hour branch; the day's void pair and decade head at 10 and 18. Other items are "某".
inline liuren::PillarList pillars(std::string yearStem, std::string yearBranch, std::string monthBranch,
                                  std::string dayStem, std::string dayBranch, std::string hourBranch) {
    liuren::PillarList p(20, "某");
    p[0] = yearStem;
    p[1] = yearBranch;
    p[3] = monthBranch;
    p[4] = dayStem;
    p[5] = dayBranch;
    p[7] = hourBranch;
    const cal::Pillar day = *cal::parsePillar(dayStem + dayBranch);
    p[10] = cal::voidPairText(day);
    p[18] = cal::decadeHeadText(day);
    return p;
}

inline LiuRenCastParams params(int monthWillIdx, int helpmanMode = 3, int helpmanType = 1, int shehai = 1) {
    LiuRenCastParams p;
    p.monthWillIdx = monthWillIdx;
    p.helpmanMode = helpmanMode;
    p.helpmanType = helpmanType;
    p.shehai = shehai;
    return p;
}

// "甲+木死　|壬申白虎+金旺空|乙亥登明-水相空|子+水相空|2": the palace in reading order.
inline std::string describe(const JinKouJuePalace& p) {
    std::string s;
    for (std::string_view part :
         {p.renYuan, p.renYuanBiaoJi, p.renYuanWuXing, p.renYuanWangShuai, p.renYuanKongBiaoJi, std::string_view("|"),
          p.guiShenGan, p.guiShenZhi, p.guiShenXing, p.guiShenMing, p.guiShenBiaoJi, p.guiShenWuXing,
          p.guiShenWangShuai, p.guiShenKongBiaoJi, std::string_view("|"), p.jiangShenGan, p.jiangShenZhi,
          p.jiangShenXing, p.jiangShenMing, p.jiangShenBiaoJi, p.jiangShenWuXing, p.jiangShenWangShuai,
          p.jiangShenKongBiaoJi, std::string_view("|"), p.diFenZhi, p.diFenBiaoJi, p.diFenWuXing, p.diFenWangShuai,
          p.diFenKongBiaoJi, std::string_view("|"), p.yong})
        s += part;
    return s;
}

inline std::string joined(const std::vector<std::string>& list) {
    std::string s;
    for (const auto& t : list) s += (s.empty() ? "" : ",") + t;
    return s;
}

}  // namespace norvak::jkj::test
