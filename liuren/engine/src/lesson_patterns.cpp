#include "liuren/lesson_patterns.h"

#include <array>

#include "lesson_patterns_data.h"  // the embedded data file

namespace norvak::liuren {

namespace {

// Indexed by LessonKey::index(); the views point into the embedded file, which lives for the whole run.
struct Table {
    std::array<std::string_view, 720> values{};
    std::array<bool, 720> present{};
};

const Table& table() {
    static const Table built = [] {
        Table t;
        std::string_view data = norvak::data::lesson_patterns_data();
        while (!data.empty()) {
            const size_t end = data.find('\n');
            std::string_view line = data.substr(0, end);
            data = end == std::string_view::npos ? std::string_view{} : data.substr(end + 1);
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            const auto key = LessonKey::parse(line.substr(0, tab));
            const auto value = line.substr(tab + 1);
            if (!key || value.empty()) continue;
            t.values[key->index()] = value;
            t.present[key->index()] = true;
        }
        return t;
    }();
    return built;
}

}  // namespace

std::optional<std::string_view> LessonPatternTable::lookup(const LessonKey& key) {
    if (!LessonKey::make(key.stem, key.branch, key.upper)) return std::nullopt;
    const auto& t = table();
    const int i = key.index();
    if (!t.present[i]) return std::nullopt;
    return t.values[i];
}

std::optional<std::string_view> LessonPatternTable::lookup(std::string_view keyText) {
    const auto key = LessonKey::parse(keyText);
    if (!key) return std::nullopt;
    return lookup(*key);
}

}  // namespace norvak::liuren
