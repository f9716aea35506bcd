/*
 * Parses the compiled-in text into a hash table on the first lookup and answers later lookups from
 * that same table. A name leads to a row of six entries, and a line index then picks one of them.
 * Loading is all or nothing: the first malformed line, a repeated name or a total other than 64
 * yields an empty table carrying only an error message, so lookups then find nothing instead of
 * partial data.
 */
#include "meihua/cegui.h"

#include <charconv>
#include <functional>
#include <unordered_map>
#include <vector>

#include "ceguishuData.h"

namespace norvak::meihua {

namespace {

// Together with std::equal_to<> in the map, is_transparent lets find take a string_view without
// building a std::string key.
struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Table {
    std::unordered_map<std::string, std::array<CeGuiEntry, 6>, Hash, std::equal_to<>> rows;
    std::string error;
};

// A run of spaces gives no empty fields; a tab is not a separator. The pieces are views into the
// given line and must not outlive its text.
std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// from_chars accepts a minus sign, so the > 0 test is what refuses "-5" as well as "0". Overflow
// and trailing characters fail the two tests before it.
bool parsePositive(std::string_view s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && out > 0;
}

// Data format: "#" comment lines; otherwise a name and six "策数/轨数" pairs, 初爻 first.
Table load(std::string_view text) {
    Table t;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto fields = splitSpaces(line);
        auto fail = [&](const char* what) {
            Table bad;
            bad.error = "策轨数数据第" + std::to_string(lineNo) + "行" + what;
            return bad;
        };
        if (fields.size() != 7) return fail("应有卦名和六组数");
        std::array<CeGuiEntry, 6> row{};
        for (int i = 0; i < 6; ++i) {
            // The split is at the first slash: "12/34" gives c 12 and g 34, while "12/34/5" is
            // refused because "34/5" is not consumed to its end.
            const std::string_view f = fields[i + 1];
            const std::size_t slash = f.find('/');
            if (slash == std::string_view::npos || !parsePositive(f.substr(0, slash), row[i].c) ||
                !parsePositive(f.substr(slash + 1), row[i].g))
                return fail("的数不合格式");
        }
        if (!t.rows.emplace(std::string(fields[0]), row).second) return fail("卦名重复");
    }
    if (t.rows.size() != 64) {
        Table bad;
        bad.error = "策轨数数据应有64卦，实有" + std::to_string(t.rows.size()) + "卦";
        return bad;
    }
    return t;
}

// Never modified after its one initialisation, so the row pointers and the error reference handed
// out stay valid while the program runs.
const Table& table() {
    static const Table t = load(norvak::data::ceguishuData());
    return t;
}

}  // namespace

const std::array<CeGuiEntry, 6>* ceGuiRow(std::string_view hexagramName) {
    const Table& t = table();
    auto it = t.rows.find(hexagramName);
    return it == t.rows.end() ? nullptr : &it->second;
}

std::optional<CeGuiEntry> ceGuiEntry(std::string_view hexagramName, int lineIndex) {
    if (lineIndex < 0 || lineIndex > 5) return std::nullopt;
    const auto* row = ceGuiRow(hexagramName);
    if (!row) return std::nullopt;
    return (*row)[lineIndex];
}

std::size_t ceGuiTableSize() { return table().rows.size(); }
const std::string& ceGuiTableError() { return table().error; }

}  // namespace norvak::meihua
