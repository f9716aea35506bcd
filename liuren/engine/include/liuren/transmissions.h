#pragma once
// The three transmissions (三传) of the 720 lessons under both 涉害 methods.
//
// The tables are derived once from the classical rules (伏吟, 贼克 with 比用 and 涉害, 反吟, 八专, 遥克,
// 别责, 昴星) and then only read. A cell is addressed by the day pillar and the branch that stands over
// the day stem's lodging (干上神, the upper of the first lesson).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/ganzhi.h"

namespace norvak::liuren {

// Values of the `shehai` setting.
inline constexpr int kSheHaiDepth = 1;     // "涉害深度法" (涉害法)
inline constexpr int kSheHaiSeatClass = 2; // "直取孟仲季" (孟仲法)

// Which rule chose the initial transmission; the numbers follow the order in which the rules are tried.
enum class TransmissionRule { FuYin = 1, ZeiKe = 2, FanYin = 3, BaZhuan = 4, YaoKe = 5, BieZe = 6, MaoXing = 7 };

// How the 贼克 rule settled on its initial.
enum class ZeiKeChoice { None, OneZei, OneKe, BiYong, SheHai };
// How 涉害 settled among level candidates.
enum class SheHaiChoice { None, ByCount, ByMengSeat, ByZhongSeat, ByFirstLesson };
// 遥克: which kind of distant overcoming, and whether yin/yang had to pick among several branches.
enum class YaoKeChoice { None, HaoShi, DanShe };

struct TransmissionDerivation {
    std::array<int, 3> branches{};  // initial, middle, final as branch indexes
    TransmissionRule rule = TransmissionRule::FuYin;
    ZeiKeChoice zeiKe = ZeiKeChoice::None;
    SheHaiChoice sheHai = SheHaiChoice::None;
    YaoKeChoice yaoKe = YaoKeChoice::None;
    bool yaoKeByYinYang = false;
};

// Works one lesson out from the rules. `day` must be a valid pillar, `upper` 0..11, `method` 1 or 2
// (any other method is treated as 2; only 涉害 lessons depend on it).
TransmissionDerivation deriveThreeTransmissions(cal::Pillar day, int upper, int method);

// The cell from the tables built once: nullptr when the pillar is not one of the sixty, the upper index is
// outside 0..11 or the method is not 1 or 2.
const std::array<int, 3>* threeTransmissions(cal::Pillar day, int upper, int method);

// The lookup by text. For a method other than 1 or 2 the empty text, whatever the other arguments; for a
// day pillar that is not one of the sixty or an upper index outside 0..11, no text at all.
std::optional<std::string> threeTransmissionLookup(std::string_view dayPillar, int upperIndex, int method);

}  // namespace norvak::liuren
