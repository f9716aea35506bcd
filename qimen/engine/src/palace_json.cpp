#include "qimen/palace_json.h"

namespace norvak::qimen {

nlohmann::ordered_json qiMenPalaceJson(const QiMenPalace& p, QiMenPlateKind kind, bool decorated) {
    nlohmann::ordered_json j;
    j["luoshu"] = p.luoshu;
    j["earthGan"] = p.earthGan;
    if (kind == QiMenPlateKind::Rotating) {
        const bool outer = p.luoshu != 5;
        j["earthStar"] = p.earthStar;
        j["earthDoor"] = p.earthDoor;
        if (outer) {
            j["attachEarthGan"] = p.attachEarthGan;
            j["attachEarthStar"] = p.attachEarthStar;
            j["roofStar"] = p.roofStar;
            j["roofGan"] = p.roofGan;
            j["roofDoor"] = p.roofDoor;
            j["roofDeity"] = p.roofDeity;
        }
        j["attachRoofStar"] = p.attachRoofStar;
        if (outer) j["attachRoofGan"] = p.attachRoofGan;
        j["darkDry"] = p.darkDry;
        j["attachDarkDry"] = p.attachDarkDry;
        if (p.isHorse) j["isHorse"] = true;
        if (p.isEmpty) j["isEmpty"] = true;
    } else {
        j["darkGz"] = p.darkGz;
        j["earthDeity"] = p.earthDeity;
        j["roofDoor"] = p.roofDoor;
        j["roofStar"] = p.roofStar;
        j["roofGan"] = p.roofGan;
        j["roofDeity"] = p.roofDeity;
        j["attachRoofStar"] = p.attachRoofStar;
        if (p.isHorse) j["isHorse"] = true;
        if (p.isDayEmpty) j["isDayEmpty"] = true;
        if (p.isEmpty) j["isEmpty"] = true;
    }
    if (decorated) {
        j["roofGanZs"] = p.roofGanZs;
        j["earthGanZs"] = p.earthGanZs;
        j["attachRoofGanZs"] = p.attachRoofGanZs;
        j["roofStarWangTag"] = p.roofStarWangTag;
        j["roofStarYueWangTag"] = p.roofStarYueWangTag;
        j["roofDoorWangTag"] = p.roofDoorWangTag;
        j["roofDoorYueWangTag"] = p.roofDoorYueWangTag;
        j["jx"] = p.jx;
        j["jx2"] = p.jx2;
        j["mp"] = p.mp;
    }
    return j;
}

}  // namespace norvak::qimen
