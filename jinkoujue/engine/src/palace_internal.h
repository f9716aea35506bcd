#pragma once
// Index forms shared by the palace and chart computations, so a chart reads its lesson's plates once.
#include <array>
#include <optional>
#include <string_view>

#include "jinkoujue/palace.h"

namespace norvak::jkj::detail {

struct LessonPlates {
    std::array<int, 12> heaven{};        // tianPan as branch indexes
    std::array<int, 12> earthGeneral{};  // diJiang as general indexes (贵 0 … 后 11)
    std::array<int, 12> hourStem{};      // timeGanList as stem indexes
};

std::optional<LessonPlates> readLessonPlates(const liuren::LiuRenLesson& lesson);

// The 四大空亡 phase text of a decade numbered as cal::decadeNumber.
std::string_view fourGreatVoidPhaseOfDecade(int decade);

// voidPhase 0 for none; void1 and void2 the void branch indexes.
JinKouJuePalace buildPalace(const LessonPlates& plates, int groundIndex, int variant, int voidPhase, int void1,
                            int void2);

}  // namespace norvak::jkj::detail
