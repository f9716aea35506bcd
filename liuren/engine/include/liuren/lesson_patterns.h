#pragma once
// 课体: the pattern names of each of the 720 lessons ("遥克，弹射，间传，纯阴，溟蒙。"), as the chart page shows
// and copies them. The values are data (liuren/data/lesson_patterns.txt, written by tools/ketigen) compiled
// into the program; the table is built on its first lookup and only read afterwards.
#include <optional>
#include <string_view>

#include "liuren/lesson.h"

namespace norvak::liuren {

class LessonPatternTable {
public:
    // The 课体 text of a lesson, closing "。" included. Every LessonKey has one.
    static std::optional<std::string_view> lookup(const LessonKey& key);
    // By the three-character key text ("甲子寅"); a text that is not one of the 720 keys (opposite parity
    // of stem and branch, wrong length, empty) finds nothing.
    static std::optional<std::string_view> lookup(std::string_view keyText);
};

}  // namespace norvak::liuren
