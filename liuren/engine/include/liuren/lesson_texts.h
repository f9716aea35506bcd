#pragma once
// The classical reading of each Da Liu Ren lesson (课名, 课体, 课义, 解曰, 断曰, readings by matter, 毕法),
// compiled in from liuren/data/lesson_readings/ (one file per day pillar) and built on the first lookup.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "liuren/lesson.h"

namespace norvak::liuren {

struct LessonReading {
    std::string key;
    std::string keming;
    std::string keti;
    std::string keyi;
    std::string jiepan;
    std::string duanyu;
    std::string fenleizhan;
    std::string bifayun;

    // The text of a field by its stored name ("key", "keming", … "bifayun"); nullptr for any other name.
    const std::string* field(std::string_view name) const;
};

// The eight field names in their stored order.
inline constexpr std::string_view kLessonReadingFields[8] = {"key",    "keming",     "keti",   "keyi",
                                                            "jiepan", "duanyu", "fenleizhan", "bifayun"};

// 1..12: lesson 1 has the lodging branch itself over the day stem, each further lesson one branch back.
int lessonNumber(const LessonKey& key);
// "甲子日第一局 干上寅".
std::string lessonName(const LessonKey& key);

class LessonTextTable {
public:
    // nullptr when the lesson has no record (yet); never throws.
    static const LessonReading* find(const LessonKey& key);
    // nullptr for a text that is not one of the 720 keys, or a key without a record.
    static const LessonReading* find(std::string_view key);
    // Records present.
    static std::size_t size();
    // Lines of the data file that could not be read as a record, each with its reason; such lines are
    // left out of the table.
    static const std::vector<std::string>& loadProblems();
};

}  // namespace norvak::liuren
