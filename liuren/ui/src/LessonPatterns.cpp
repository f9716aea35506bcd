#include "liuren_ui/LiuRenPageState.h"

namespace norvak::liurenui {

// The 课体 table is compiled into the engine by its own change; until then no lesson has a text and the
// page shows the 课体 line empty.
std::string lessonPatternFor(const liuren::LessonKey&) { return {}; }

}  // namespace norvak::liurenui
