#include "liuren/lesson_patterns.h"
#include "liuren_ui/LiuRenPageState.h"

namespace norvak::liurenui {

std::string lessonPatternFor(const liuren::LessonKey& key) {
    auto text = liuren::LessonPatternTable::lookup(key);
    return text ? std::string(*text) : std::string();
}

}  // namespace norvak::liurenui
