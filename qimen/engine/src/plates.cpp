#include "qimen/plates.h"

#include <cstdlib>

namespace norvak::qimen {

using cal::mod;

namespace {

std::string_view stemText(int stem) { return cal::heavenlyStems()[mod(stem, 10)]; }
std::string_view branchText(int branch) { return cal::earthlyBranches()[mod(branch, 12)]; }

void fillHeader(QiMenPlate& plate, const QiMenPlateInput& in, int xun) {
    plate.dayGan = std::string(qiMenJiaYi(in.day));
    plate.hourGan = std::string(qiMenJiaYi(in.hour));
    plate.juText = qiMenJuText(in.ju);
    plate.xunText = cal::decadeHeadText(in.hour) + std::string(qiMenLiuYiOrder[xun]);
}

// The 值符 star and 值使 door of a head palace; the centre lends 天禽 and the attach palace's door.
void fillZhiFuZhiShi(QiMenPlate& plate, int head, int attach) {
    const auto& e = qiMenPalaceStarDoorTable[head];
    plate.zhiFuText = std::string(e.star);
    plate.zhiShiText = std::string(head == 5 ? qiMenPalaceStarDoorTable[attach].door : e.door);
}

// Marks on a list of nine palaces in palace order 1…9.
void markHorseAndVoids(std::array<QiMenPalace, 9>& byPalace, const QiMenPlateInput& in, bool dayVoidsApart) {
    int horse = qiMenHorseBranch(qiMenHorseSourceBranch(in.horseType, in.day, in.hour));
    byPalace[qiMenPalaceRing[qiMenBranchRingPosition(horse)] - 1].isHorse = true;
    for (int r : qiMenVoidRingPositions(in.day)) {
        auto& p = byPalace[qiMenPalaceRing[r] - 1];
        (dayVoidsApart ? p.isDayEmpty : p.isEmpty) = true;
    }
    for (int r : qiMenVoidRingPositions(in.hour)) byPalace[qiMenPalaceRing[r] - 1].isEmpty = true;
}

void toGrid(QiMenPlate& plate, std::array<QiMenPalace, 9>& byPalace) {
    for (int i = 0; i < 9; ++i) plate.palaces[i] = std::move(byPalace[qiMenGridPalaces[i] - 1]);
}

}  // namespace

std::array<QiMenPalace, 8> qiMenEarthPlate(int ju, int attach) {
    std::array<QiMenPalace, 8> earth;
    for (int i = 0; i < 8; ++i) {
        auto& e = earth[i];
        e.luoshu = qiMenPalaceRing[i];
        e.earthGan = std::string(qiMenEarthStem(ju, e.luoshu));
        e.earthStar = std::string(qiMenRingStars[i]);
        e.earthDoor = std::string(qiMenRingDoors[i]);
        if (e.luoshu == attach) {
            e.attachEarthGan = std::string(qiMenCenterStem(ju));
            e.attachEarthStar = "天禽";
        }
    }
    return earth;
}

std::map<int, std::string_view> qiMenPlaceStems(int start, std::string_view stem, bool ascending) {
    static constexpr std::array<std::string_view, 9> order{"丁", "丙", "乙", "戊", "己", "庚", "辛", "壬", "癸"};
    std::map<int, std::string_view> out;
    int s = -1;
    for (int i = 0; i < 9; ++i)
        if (order[i] == stem) s = i;
    if (start < 1 || start > 9 || s < 0) return out;
    for (int n = 0; n < 9; ++n) {
        int palace = ascending ? mod(start - 1 + n, 9) + 1 : mod(start - 1 - n, 9) + 1;
        out[palace] = order[(s + n) % 9];
    }
    return out;
}

QiMenPlate qiMenRotatingPlate(const QiMenPlateInput& in) {
    QiMenPlate plate;
    plate.kind = QiMenPlateKind::Rotating;
    const int j = in.ju;
    const int attach = qiMenAttachPalace(in.attachType, in.termIndex);
    const Pillar gz = in.hour;
    const int x = qiMenXunHeadIndex(gz);
    const std::string_view yi = qiMenLiuYiOrder[x];
    fillHeader(plate, in, x);

    auto earth = qiMenEarthPlate(j, attach);
    auto ringOf = [&](std::string_view stem) {
        for (int i = 0; i < 8; ++i)
            if (earth[i].earthGan == stem || earth[i].attachEarthGan == stem) return i;
        return 0;  // every stem lies once on the earth plate
    };
    const int Z = ringOf(yi);
    const int head = qiMenHeadPalace(j, gz);
    fillZhiFuZhiShi(plate, head, attach);
    const int S = ringOf(gz.stem == 0 ? yi : stemText(gz.stem));
    const int W = qiMenZhiShiRingPosition(j, attach, gz);

    std::array<QiMenPalace, 8> ring = earth;
    for (int i = 0; i < 8; ++i) {
        auto& p = ring[i];
        const auto& src = earth[mod(Z + i - S, 8)];
        p.roofStar = src.earthStar;
        p.roofGan = src.earthGan;
        p.attachRoofStar = src.attachEarthStar;
        p.attachRoofGan = src.attachEarthGan;
        p.roofDeity = std::string(qiMenEightDeities[j > 0 ? mod(i - S, 8) : mod(S - i, 8)]);
        p.roofDoor = earth[mod(Z + i - W, 8)].earthDoor;
        if (in.juType == 4) {
            const auto& dark = earth[mod(i + S - W, 8)];
            p.darkDry = dark.earthGan;
            p.attachDarkDry = dark.attachEarthGan;
        }
    }

    std::array<QiMenPalace, 9> byPalace;
    for (auto& p : ring) byPalace[p.luoshu - 1] = std::move(p);
    auto& centre = byPalace[4];
    centre.luoshu = 5;
    centre.earthGan = std::string(qiMenCenterStem(j));
    centre.earthStar = "天禽";
    markHorseAndVoids(byPalace, in, false);

    // Dark stems (暗干).
    const std::string_view M = qiMenJiaYi(gz);
    const bool ascending = j > 0;
    auto placeAll = [&](int start) {
        auto stems = qiMenPlaceStems(start, M, ascending);
        for (auto& p : byPalace) {
            auto it = stems.find(p.luoshu);
            p.darkDry = it == stems.end() ? std::string() : std::string(it->second);
            p.attachDarkDry.clear();
        }
    };
    if (in.juType == 4) {
        const auto& kan = byPalace[0];
        if (kan.roofStar == "天蓬" && kan.roofDoor == "休门" && kan.roofGan == kan.earthGan) {
            placeAll(5);
            for (auto& p : byPalace) {
                if (p.attachRoofStar.empty()) continue;
                for (const auto& q : byPalace)
                    if (q.earthStar == p.attachRoofStar) { p.attachDarkDry = q.darkDry; break; }
            }
        }
    } else {
        const int L = qiMenRingToPalace[W];
        placeAll(byPalace[L - 1].earthGan == M ? 5 : L);
    }
    toGrid(plate, byPalace);
    return plate;
}

QiMenPlate qiMenFlyingPlate(const QiMenPlateInput& in) {
    QiMenPlate plate;
    plate.kind = QiMenPlateKind::Flying;
    const int j = in.ju;
    const bool asc = j > 0;
    const int attach = qiMenAttachPalace(in.attachType, in.termIndex);
    const Pillar gz = in.hour;
    const int x = qiMenXunHeadIndex(gz);
    const int xb = qiMenXunHeadBranches[x];
    fillHeader(plate, in, x);

    const int h = qiMenHeadPalace(j, gz);
    fillZhiFuZhiShi(plate, h, attach);
    const int s = qiMenFlyingHourStemIndex(j, h, x, gz) + 1;
    const int w = qiMenFlyingZhiShiIndex(j, h, gz);
    const int G = qiMenRingToPalace[qiMenZhiShiRingPosition(j, attach, gz)];
    const int t = w == 4 ? (asc ? qiMenDarkShiftYang[h] : qiMenDarkShiftYin[h]) : h;
    const int doorOffset = qiMenFlyingDoorOffset(G, plate.zhiShiText);

    std::array<QiMenPalace, 9> byPalace;
    for (int p = 1; p <= 9; ++p) {
        auto& m = byPalace[p - 1];
        m.luoshu = p;
        m.earthGan = std::string(qiMenEarthStem(j, p));
        const int k = asc ? mod(p - t - 1, 9) : mod(t - p - 1, 9);
        m.darkGz = std::string(stemText(k + 1)) + std::string(branchText(xb + k + 1));
        m.earthDeity = std::string(asc ? qiMenNineDeitiesYang[mod(p - h, 9)] : qiMenNineDeitiesYin[mod(h - p, 9)]);
        m.roofDeity = std::string(asc ? qiMenNineDeitiesYang[mod(p - s, 9)] : qiMenNineDeitiesYin[mod(s - p, 9)]);
        const int star = mod(p - s + h - 1, 9);
        m.roofStar = std::string(qiMenHomeStars9[star]);
        m.roofGan = std::string(qiMenEarthStem(j, star + 1));  // a stem travels with its star
        m.roofDoor = p == 5 ? std::string("　")
                            : std::string(qiMenOuterDoors[mod(qiMenOuterPosition(p) + doorOffset, 8)]);
    }
    markHorseAndVoids(byPalace, in, true);
    toGrid(plate, byPalace);
    return plate;
}

const std::array<QiMenGroup, 9> qiMenJianZongMonthPalace{{
    {"0", 1}, {"8", 2}, {"3", 3}, {"5", 4}, {"1,4,7,10", 5}, {"11", 6}, {"9", 7}, {"2", 8}, {"6", 9}}};
const std::array<QiMenGroup, 2> qiMenJianZongHalfDay{{{"9,10,11,0,1,2", 0}, {"3,4,5,6,7,8", 1}}};
const std::array<QiMenGroup, 8> qiMenJianZongHourPalace{{
    {"0", 1}, {"1,2", 8}, {"3", 3}, {"4,5", 4}, {"6", 9}, {"7,8", 2}, {"9", 7}, {"10,11", 6}}};

int qiMenJianZongJuNumber(int monthBranch, int hourBranch) {
    int e = qiMenAttachGroupLookup(qiMenJianZongMonthPalace, mod(monthBranch, 12));
    int h = qiMenAttachGroupLookup(qiMenJianZongHalfDay, mod(hourBranch, 12));
    return h == 1 ? e : -e;
}

std::vector<std::string_view> qiMenJianZongDoorTable(int variant, std::string_view door, int hourPalaceIndex) {
    // The rows are generated from the placement rule rather than stored: the key door on the hour
    // palace, the other seven following 休 生 伤 杜 景 死 惊 开 around the ring, clockwise in 阳遁,
    // counter-clockwise in 阴遁.
    static constexpr std::array<std::string_view, 8> sequence{"休", "生", "伤", "杜", "景", "死", "惊", "开"};
    static constexpr std::array<std::string_view, 8> keys{"休门", "生门", "伤门", "杜门",
                                                          "景门", "死门", "惊门", "开门"};
    std::vector<std::string_view> row;
    if (variant != 0 && variant != 1) return row;
    if (hourPalaceIndex < 0 || hourPalaceIndex > 8 || hourPalaceIndex == 4) return row;
    int k = -1;
    for (int i = 0; i < 8; ++i)
        if (keys[i] == door) k = i;
    if (k < 0) return row;
    int h = -1;
    for (int i = 0; i < 8; ++i)
        if (qiMenPalaceRing[i] == hourPalaceIndex + 1) h = i;
    row.assign(9, std::string_view());
    row[4] = " ";
    for (int n = 0; n < 8; ++n) {
        int ringPos = variant == 1 ? mod(h + n, 8) : mod(h - n, 8);
        row[qiMenPalaceRing[ringPos] - 1] = sequence[(k + n) % 8];
    }
    return row;
}

QiMenPlate qiMenJianZongPlate(const QiMenPlateInput& in) {
    QiMenPlate plate;
    plate.kind = QiMenPlateKind::JianZong;
    const int J = in.ju;
    const bool yang = J > 0;
    const int attach = qiMenAttachPalace(in.attachType, in.termIndex);
    const Pillar hg = in.hour;
    const int x = qiMenXunHeadIndex(hg);
    const int xb = qiMenXunHeadBranches[x];
    fillHeader(plate, in, x);

    const int b = qiMenHeadPalace(J, hg);
    const int o = qiMenFlyingZhiShiIndex(J, b, hg);
    const int G = qiMenFlyingHourStemIndex(J, b, x, hg) + 1;
    if (in.isZhongMen == 0) {
        fillZhiFuZhiShi(plate, b, attach);
    } else {
        plate.zhiFuText = std::string(qiMenHomeStars9[b - 1]);
        plate.zhiShiText = std::string(qiMenHomeDoors9[b - 1]);
    }

    int m = b;
    if (in.isZhongMen == 0 && o == 4) m = yang ? qiMenDarkShiftYang[b] : qiMenDarkShiftYin[b];
    const int H = qiMenAttachGroupLookup(qiMenJianZongHourPalace, hg.branch);
    const auto doors = qiMenJianZongDoorTable(yang ? 1 : 0, plate.zhiShiText, H - 1);

    auto earthGan = [&](int p) {
        return yang ? qiMenLiuYiOrder[mod(p - J, 9)] : qiMenLiuYiOrder[mod(std::abs(J) - p, 9)];
    };
    std::array<QiMenPalace, 9> byPalace;
    for (int p = 1; p <= 9; ++p) {
        auto& pm = byPalace[p - 1];
        pm.luoshu = p;
        pm.earthGan = std::string(earthGan(p));
        const int k = yang ? mod(p - m - 1, 9) : mod(m - p - 1, 9);
        pm.darkGz = std::string(stemText(k + 1)) + std::string(branchText(xb + k + 1));
        pm.earthDeity = std::string(yang ? qiMenNineDeitiesYang[mod(p - b, 9)] : qiMenNineDeitiesYin[mod(b - p, 9)]);
        pm.roofDeity = std::string(yang ? qiMenNineDeitiesYang[mod(p - G, 9)] : qiMenNineDeitiesYin[mod(G - p, 9)]);
        const int q = mod(p + b - G - 1, 9) + 1;
        pm.roofGan = std::string(earthGan(q));
        pm.roofStar = std::string(yang ? qiMenHomeStars9[q - 1] : qiMenHomeStars9[mod(G + b - p - 1, 9)]);
        if (p == 5)
            pm.roofDoor = "　";
        else if (!doors.empty())
            pm.roofDoor = std::string(doors[p - 1]) + "门";
    }
    markHorseAndVoids(byPalace, in, true);
    toGrid(plate, byPalace);
    return plate;
}

}  // namespace norvak::qimen
