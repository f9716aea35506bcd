#pragma once
// The received texts of the 周易 for the 64 hexagrams, keyed by the six-digit hexagram code
// ("010001": top line first, 1 = yang). Built once from the compiled-in data file on first use.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace norvak::liuyao {

// One line's texts. Unlike every other six-line list of the application, the `yao` list of a row runs
// bottom line first, as the classic prints it: position 0 is 初爻, position 5 is 上爻.
struct HexagramLineText {
    int index = 0;   // equal to the record's position in `yao`
    std::string y;   // 爻辞 opening with the line's label, e.g. "初九：磐桓，利居贞。利建侯。"
    std::string x;   // 小象 opening "《象》曰："
};

struct HexagramGuaText {
    std::string m;                    // name, e.g. "水雷屯"
    std::string y;                    // 卦辞, e.g. "屯：元，亨，利，贞，勿用，有攸往，利建侯。"
    std::string t;                    // 彖, opening "《彖》曰："
    std::string x;                    // 大象, opening "《象》曰：" (乾's runs on through its lines and 用九)
    std::optional<std::string> yong;  // 用九 / 用六 with its 象 after "｜"; only 乾 and 坤 have one
};

struct HexagramTextRow {
    HexagramGuaText gua;
    std::array<HexagramLineText, 6> yao;  // bottom line first
};

class HexagramTextTable;

struct HexagramTextTableLoad;

// Reads a table in the data file's JSON form: a list of 64 rows {"code", "gua", "yao"}, one for every
// code. Never throws: a malformed or incomplete file yields no table and a Chinese reason in `error`.
HexagramTextTableLoad parseHexagramTextTable(std::string_view json);

class HexagramTextTable {
public:
    // The row of a six-digit code, or nullptr for anything that is not one of the keys (the comma form
    // "1,1,1,1,1,1" included).
    const HexagramTextRow* find(std::string_view code) const;
    std::size_t size() const { return order_.size(); }
    // Codes in the received order of the classic (乾 first, 未济 last).
    const std::vector<std::string>& codes() const { return order_; }

private:
    friend HexagramTextTableLoad parseHexagramTextTable(std::string_view json);
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> order_;
    std::unordered_map<std::string, HexagramTextRow, Hash, std::equal_to<>> rows_;
};

struct HexagramTextTableLoad {
    std::optional<HexagramTextTable> table;
    std::string error;  // empty when `table` holds a value
};

// The process-wide table from the compiled-in data, built on first use. Should the data ever fail to
// load, this is an empty table (every lookup finds nothing) and hexagramTextTableError() says why.
const HexagramTextTable& hexagramTextTable();
const std::string& hexagramTextTableError();

// The row of `code` in the process-wide table, or nullptr.
const HexagramTextRow* findHexagramText(std::string_view code);

}  // namespace norvak::liuyao
