#pragma once
// A palace as the keyed map that the chart's readers know, with exactly the keys its plate writes:
// the rotating plate's earth, attach and dark-stem keys (the centre without heaven keys), the flying
// and 建宗 plates' dark pillar and earth deity; marks only where set; display keys once decorated.
#include <nlohmann/json.hpp>

#include "qimen/plates.h"

namespace norvak::qimen {

nlohmann::ordered_json qiMenPalaceJson(const QiMenPalace& palace, QiMenPlateKind kind, bool decorated);

}  // namespace norvak::qimen
