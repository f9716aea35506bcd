#include "qimen/tables.h"

#include <cstdlib>

namespace norvak::qimen {

using cal::mod;

const std::array<QiMenJuLabel, 19> qiMenJuLabels{{
    {0, "默认"},
    {1, "阳遁1局"}, {2, "阳遁2局"}, {3, "阳遁3局"}, {4, "阳遁4局"}, {5, "阳遁5局"},
    {6, "阳遁6局"}, {7, "阳遁7局"}, {8, "阳遁8局"}, {9, "阳遁9局"},
    {-1, "阴遁1局"}, {-2, "阴遁2局"}, {-3, "阴遁3局"}, {-4, "阴遁4局"}, {-5, "阴遁5局"},
    {-6, "阴遁6局"}, {-7, "阴遁7局"}, {-8, "阴遁8局"}, {-9, "阴遁9局"},
}};

int qiMenAttachGroupLookup(const QiMenGroup* groups, std::size_t count, int value) {
    for (std::size_t g = 0; g < count; ++g) {
        std::string_view key = groups[g].first;
        while (!key.empty()) {
            auto comma = key.find(',');
            std::string_view item = key.substr(0, comma);
            int n = 0;
            bool digits = !item.empty();
            for (char c : item) {
                if (c < '0' || c > '9') { digits = false; break; }
                n = n * 10 + (c - '0');
            }
            if (digits && n == value) return groups[g].second;
            if (comma == std::string_view::npos) break;
            key.remove_prefix(comma + 1);
        }
    }
    return 2;
}

int qiMenXunHeadIndex(Pillar gz) {
    int head = mod(gz.branch - gz.stem, 12);
    for (int i = 0; i < 6; ++i)
        if (qiMenXunHeadBranches[i] == head) return i;
    return 0;  // unreachable for a real pillar (stem and branch of equal parity)
}

std::string_view qiMenXunYi(Pillar gz) { return qiMenLiuYiOrder[qiMenXunHeadIndex(gz)]; }

std::string_view qiMenJiaYi(Pillar gz) {
    return gz.stem == 0 ? qiMenXunYi(gz) : cal::heavenlyStems()[mod(gz.stem, 10)];
}

std::string qiMenJuText(int ju) {
    std::string text = ju > 0 ? "阳遁" : "阴遁";
    text += qiMenNumerals[mod(std::abs(ju), 10)];
    text += "局";
    return text;
}

int qiMenHeadPalace(int ju, Pillar gz) {
    int x = qiMenXunHeadIndex(gz);
    int p = ju >= 1 ? mod(ju + x, 9) : mod(std::abs(ju) - x + 9, 9);
    return p == 0 ? 9 : p;
}

int qiMenAttachPalace(int attachType, int termIndex) {
    if (attachType == 0) return 2;
    if (attachType == 1) return termIndex >= 12 ? 2 : 8;
    if (attachType == 2) return qiMenAttachGroupLookup(qiMenAttachFourCorners, termIndex);
    return qiMenAttachGroupLookup(qiMenAttachEightNodes, termIndex);
}

std::string_view qiMenEarthStem(int ju, int palace) {
    // 戊 lies in palace |ju|; the others follow in Lo Shu order, forward in 阳遁, backward in 阴遁.
    if (ju > 0) return qiMenLiuYiOrder[mod(palace - ju + 9, 9)];
    return qiMenLiuYiOrder[std::abs(palace + ju - 9) % 9];
}

std::string_view qiMenCenterStem(int ju) { return qiMenEarthStem(ju, 5); }

int qiMenBranchRingPosition(int branch) {
    int b = mod(branch, 12);
    return (b / 3) * 2 + (b % 3 != 0 ? 1 : 0);
}

int qiMenHorseBranch(int branch) { return mod(14 - 3 * mod(branch, 4), 12); }

std::array<int, 2> qiMenVoidRingPositions(Pillar gz) {
    int xb = qiMenXunHeadBranches[qiMenXunHeadIndex(gz)];
    return {qiMenBranchRingPosition(mod(xb + 10, 12)), qiMenBranchRingPosition(mod(xb + 11, 12))};
}

int qiMenZhiShiRingPosition(int ju, int attach, Pillar gz) {
    int head = qiMenHeadPalace(ju, gz);
    int hours = mod(gz.branch - qiMenXunHeadBranches[qiMenXunHeadIndex(gz)] + 12, 12);
    int m = ju < 0 ? mod(head - hours + 9, 9) : mod(head + hours, 9);
    if (m == 0) m = 9;
    if (m == 5) m = attach;
    return qiMenPalaceStarDoorTable[m].index;
}

int qiMenLiuYiPosition(std::string_view stem) {
    for (int i = 0; i < 9; ++i)
        if (qiMenLiuYiOrder[i] == stem) return i;
    return -1;
}

int qiMenFlyingHourStemIndex(int ju, int head, int xun, Pillar gz) {
    int k = gz.stem == 0 ? xun : qiMenLiuYiPosition(cal::heavenlyStems()[mod(gz.stem, 10)]);
    int g = mod(k - xun + 9, 9);
    return ju <= 0 ? mod(head - g + 8, 9) : mod(head + g - 1, 9);
}

int qiMenFlyingZhiShiIndex(int ju, int head, Pillar gz) {
    int hours = mod(gz.branch - qiMenXunHeadBranches[qiMenXunHeadIndex(gz)], 12);
    return ju >= 0 ? mod(head + hours - 1, 9) : mod(head - hours + 8, 9);
}

int qiMenOuterPosition(int palace) {
    switch (palace) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        case 6: return 4;
        case 7: return 5;
        case 8: return 6;
        case 9: return 7;
        default: return -1;
    }
}

int qiMenFlyingDoorOffset(int doorPalace, std::string_view door) {
    int e = 0;
    for (int i = 0; i < 8; ++i)
        if (qiMenOuterDoors[i] == door) e = i;
    int q = qiMenOuterPosition(doorPalace);
    return q < 0 ? e : mod(e - q, 8);
}

int qiMenHorseSourceBranch(int horseType, Pillar day, Pillar hour) {
    if (horseType == 0) return hour.branch;
    if (horseType == 1) return day.branch;
    return 0;
}

}  // namespace norvak::qimen
