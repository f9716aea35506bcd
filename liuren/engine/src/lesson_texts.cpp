#include "liuren/lesson_texts.h"

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "calendar/ganzhi.h"
#include "lesson_readings_jsonl.h"
#include "liuren/classics.h"

namespace norvak::liuren {

const std::string* LessonReading::field(std::string_view name) const {
    const std::array<const std::string*, 8> texts{&key, &keming, &keti, &keyi, &jiepan, &duanyu, &fenleizhan,
                                                  &bifayun};
    for (int i = 0; i < 8; ++i)
        if (kLessonReadingFields[i] == name) return texts[i];
    return nullptr;
}

int lessonNumber(const LessonKey& key) { return cal::mod(classics::lodging(key.stem) - key.upper, 12) + 1; }

std::string lessonName(const LessonKey& key) {
    static constexpr std::array<std::string_view, 12> numerals{"一", "二", "三", "四",  "五",  "六",
                                                               "七", "八", "九", "十", "十一", "十二"};
    std::string name;
    name += cal::heavenlyStems()[key.stem];
    name += cal::earthlyBranches()[key.branch];
    name += "日第";
    name += numerals[lessonNumber(key) - 1];
    name += "局 干上";
    name += cal::earthlyBranches()[key.upper];
    return name;
}

namespace {

struct Table {
    std::unordered_map<LessonKey, LessonReading> records;
    std::vector<std::string> problems;
};

// A record line must be an object whose members are exactly the eight fields, in order, all non-empty
// texts, under a key that is one of the 720 and appears once.
Table build() {
    Table t;
    const std::string_view data = norvak::data::lesson_readings_jsonl();
    std::size_t pos = 0;
    int lineNo = 0;
    int lastIndex = -1;
    while (pos < data.size()) {
        std::size_t end = data.find('\n', pos);
        if (end == std::string_view::npos) end = data.size();
        const std::string_view line = data.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.empty()) continue;
        const std::string where = "第" + std::to_string(lineNo) + "行：";
        auto json = nlohmann::ordered_json::parse(line, nullptr, false);
        if (json.is_discarded() || !json.is_object() || json.size() != 8) {
            t.problems.push_back(where + "不是八个字段的记录");
            continue;
        }
        LessonReading r;
        std::array<std::string*, 8> texts{&r.key, &r.keming, &r.keti, &r.keyi, &r.jiepan, &r.duanyu,
                                          &r.fenleizhan, &r.bifayun};
        bool ok = true;
        int i = 0;
        for (auto it = json.begin(); it != json.end(); ++it, ++i) {
            if (it.key() != kLessonReadingFields[i] || !it.value().is_string() ||
                it.value().get_ref<const std::string&>().empty()) {
                t.problems.push_back(where + "字段“" + std::string(kLessonReadingFields[i]) + "”缺失、错位或为空");
                ok = false;
                break;
            }
            *texts[i] = it.value().get<std::string>();
        }
        if (!ok) continue;
        auto key = LessonKey::parse(r.key);
        if (!key) {
            t.problems.push_back(where + "“" + r.key + "”不是课键");
            continue;
        }
        // The records are kept in cycle order, lesson 1 to 12 within a day, so that a record filed under
        // the wrong day or lesson shows up here rather than as a gap somewhere else.
        const int index = cal::sexagenaryIndex({key->stem, key->branch}) * 12 + lessonNumber(*key) - 1;
        if (index <= lastIndex) t.problems.push_back(where + "“" + r.key + "”不在六十甲子与课序的次序上");
        lastIndex = std::max(lastIndex, index);
        if (!t.records.emplace(*key, std::move(r)).second) t.problems.push_back(where + "课键重复");
    }
    return t;
}

const Table& table() {
    static const Table t = build();
    return t;
}

}  // namespace

const LessonReading* LessonTextTable::find(const LessonKey& key) {
    const auto& records = table().records;
    auto it = records.find(key);
    return it == records.end() ? nullptr : &it->second;
}

const LessonReading* LessonTextTable::find(std::string_view key) {
    auto k = LessonKey::parse(key);
    return k ? find(*k) : nullptr;
}

std::size_t LessonTextTable::size() { return table().records.size(); }

const std::vector<std::string>& LessonTextTable::loadProblems() { return table().problems; }

}  // namespace norvak::liuren
