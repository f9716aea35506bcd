#pragma once
// Display marks added to the palaces of a computed chart: 六仪击刑, 门迫, the 旺相休囚废 tags of the
// heaven star and door, and the twelve-stage tags of the stems at the palace's branches.
#include <array>
#include <span>
#include <string_view>

#include "qimen/plates.h"

namespace norvak::qimen {

// Tag of a star or door against a palace (1…9) or a month (1 子 … 12 亥); empty for a name that is
// not a star or door (the centre of a rotating plate has neither).
std::string_view qiMenStarPalaceWang(int palace, std::string_view star);
std::string_view qiMenStarMonthWang(int monthNumber, std::string_view star);
std::string_view qiMenDoorPalaceWang(int palace, std::string_view door);
std::string_view qiMenDoorMonthWang(int monthNumber, std::string_view door);

// Twelve-stage tags (one character each) of a stem of qiMenLiuYiOrder at an outer palace's branches,
// in the order the stem passes through them; the second is empty for a one-branch palace. Two empty
// texts for palace 5 or a stem outside the nine.
std::array<std::string_view, 2> qiMenStemStages(int palace, std::string_view stem);

// 击刑: the stem stands in the palace that punishes its xun's branch.
bool qiMenIsJiXing(int palace, std::string_view stem);

void tagQiMenPalaceStates(std::span<QiMenPalace> palaces, int monthBranch);
void markQiMenJiXingMenPo(std::span<QiMenPalace> palaces);
// Both, in that order.
void decorateQiMenPalaces(std::span<QiMenPalace> palaces, int monthBranch);

}  // namespace norvak::qimen
