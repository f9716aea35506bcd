/*
 * Splits and counts UTF-8 text by lead byte, without validating it.
 */
#include "bazi/utf8.h"

namespace norvak::bazi {

namespace {
std::size_t charWidth(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte counts as one character, so the loops still advance.
    return 1;
}
}  // namespace

std::vector<std::string_view> utf8Chars(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t w = charWidth(static_cast<unsigned char>(text[i]));
        // A character cut off by the end of the text is returned with the bytes it has.
        if (i + w > text.size()) w = text.size() - i;
        out.push_back(text.substr(i, w));
        i += w;
    }
    return out;
}

std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) i += charWidth(static_cast<unsigned char>(text[i]));
    return n;
}

}  // namespace norvak::bazi
