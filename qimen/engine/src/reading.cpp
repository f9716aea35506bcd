#include "qimen/reading.h"

#include <array>

#include "qimen_readings.h"

namespace norvak::qimen {

namespace {

// The first UTF-8 character of a text.
std::string_view firstChar(std::string_view s) {
    if (s.empty()) return s;
    auto c = static_cast<unsigned char>(s[0]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return s.substr(0, std::min(n, s.size()));
}

std::string entryName(std::string_view table, std::string_view key) {
    if (table == "patternMap" || table == "doorOverDoorMap" || table == "doorOverGanMap") {
        auto a = firstChar(key);
        return std::string(a) + "加" + std::string(key.substr(a.size()));
    }
    if (table == "starMap") return std::string(key) + "星";
    if (table == "doorMap" && (key == "中门" || key == "　")) return {};
    return std::string(key);
}

}  // namespace

const std::vector<std::string_view>& QiMenReadingDictionary::tableNames() {
    static const std::vector<std::string_view> names{"patternMap", "doorOverDoorMap", "doorOverGanMap", "ganMap",
                                                     "doorMap",    "starMap",         "deityMap"};
    return names;
}

QiMenReadingDictionary::QiMenReadingDictionary() {
    for (auto name : tableNames()) tables_.push_back({std::string(name), {}});
    // One entry a line: table|key|content. Lines starting with '#' and blank lines are skipped.
    std::string_view data = norvak::data::qimen_readings();
    int lineNo = 0;
    while (!data.empty()) {
        auto nl = data.find('\n');
        std::string_view line = data.substr(0, nl);
        data.remove_prefix(nl == std::string_view::npos ? data.size() : nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        auto a = line.find('|');
        auto b = a == std::string_view::npos ? a : line.find('|', a + 1);
        if (b == std::string_view::npos) {
            errors_.push_back("line " + std::to_string(lineNo) + ": not table|key|content");
            continue;
        }
        std::string_view tableName = line.substr(0, a), key = line.substr(a + 1, b - a - 1),
                         content = line.substr(b + 1);
        Table* t = nullptr;
        for (auto& [n, tab] : tables_)
            if (n == tableName) t = &tab;
        if (!t) {
            errors_.push_back("line " + std::to_string(lineNo) + ": unknown table");
            continue;
        }
        bool dup = false;
        for (auto& [k, e] : *t)
            if (k == key) dup = true;
        if (dup) {
            errors_.push_back("line " + std::to_string(lineNo) + ": duplicate key");
            continue;
        }
        t->push_back({std::string(key), {entryName(tableName, key), std::string(content)}});
    }
}

const QiMenReadingDictionary::Table* QiMenReadingDictionary::table(std::string_view name) const {
    for (const auto& [n, t] : tables_)
        if (n == name) return &t;
    return nullptr;
}

const QiMenReadingEntry* QiMenReadingDictionary::find(std::string_view tableName, std::string_view key) const {
    const Table* t = table(tableName);
    if (!t) return nullptr;
    for (const auto& [k, e] : *t)
        if (k == key) return &e;
    return nullptr;
}

std::string_view QiMenReadingDictionary::palaceName(int luoshu) {
    static constexpr std::array<std::string_view, 10> names{"",       "坎一宫", "坤二宫", "震三宫", "巽四宫",
                                                            "中五宫", "乾六宫", "兑七宫", "艮八宫", "离九宫"};
    return luoshu >= 1 && luoshu <= 9 ? names[luoshu] : std::string_view();
}

std::string_view QiMenReadingDictionary::homeDoor(int luoshu) {
    static constexpr std::array<std::string_view, 10> doors{"", "休", "死", "伤", "杜", "", "开", "惊", "生", "景"};
    return luoshu >= 1 && luoshu <= 9 ? doors[luoshu] : std::string_view();
}

const QiMenReadingDictionary& qiMenReadingDictionary() {
    static const QiMenReadingDictionary dictionary;
    return dictionary;
}

QiMenPalaceExplanation buildQiMenPalaceExplanation(bool isFp, const QiMenPalace& item) {
    const auto& dict = qiMenReadingDictionary();
    auto lookup = [&](std::string_view table, std::string_view key) {
        const QiMenReadingEntry* e = dict.find(table, key);
        return e ? *e : QiMenReadingEntry{};
    };
    QiMenPalaceExplanation out;
    out.isFp = isFp;
    out.palaceName = std::string(QiMenReadingDictionary::palaceName(item.luoshu));

    const std::string& d = item.roofDoor;
    const std::string c(firstChar(d));
    auto doorEntries = [&] {
        if (item.luoshu != 5) {
            out.homeDoor = std::string(QiMenReadingDictionary::homeDoor(item.luoshu));
            out.doorOverDoorEntry = lookup("doorOverDoorMap", c + out.homeDoor);
        }
        out.doorOverStemEntry = lookup("doorOverGanMap", c + item.roofGan);
        out.doorEntry = lookup("doorMap", d);
    };
    if (isFp) {
        if (d != "中门" && d != "　") doorEntries();
    } else {
        // The rotating plate's centre has no star or door of its own; the page never opens it.
        if (item.luoshu == 5) return out;
        doorEntries();
    }
    out.heavenStemEntry = lookup("ganMap", item.roofGan);
    out.earthStemEntry = lookup("ganMap", item.earthGan);
    out.patternEntry = lookup("patternMap", item.roofGan + item.earthGan);
    out.starEntry = lookup("starMap", item.roofStar);
    out.deityEntry = lookup("deityMap", item.roofDeity);
    return out;
}

}  // namespace norvak::qimen
