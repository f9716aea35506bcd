#pragma once
// A compact text of a whole chart, for golden files.
#include <string>

#include "bazi/chart.h"

namespace norvak::bazi::golden {
std::string dumpBaZiChart(const BaZiChart& c);
}
