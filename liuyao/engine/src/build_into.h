#pragma once
// The builder writing straight into a chart the caller owns, so that the cast step moves no rows around.
#include "liuyao/chart_builder.h"

namespace norvak::liuyao::detail {

Status buildChartInto(LiuYaoChart& chart, std::span<const int> zhuGuaArr, std::span<const int> bianYaoArr,
                      int dayStem);

}  // namespace norvak::liuyao::detail
