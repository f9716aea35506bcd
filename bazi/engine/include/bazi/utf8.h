#pragma once
#include <string_view>
#include <vector>

namespace norvak::bazi {

// The characters of a UTF-8 text, each as the view of its bytes. A malformed lead byte counts as one
// character, so outside text never makes the walk run past the end.
std::vector<std::string_view> utf8Chars(std::string_view text);
std::size_t utf8Length(std::string_view text);

}  // namespace norvak::bazi
