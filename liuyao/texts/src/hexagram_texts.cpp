#include "liuyao/hexagram_texts.h"

#include <nlohmann/json.hpp>

#include "hexagramTextsJson.h"

namespace norvak::liuyao {

namespace {

using nlohmann::ordered_json;

constexpr std::size_t kHexagramCount = 64;

bool isHexagramCode(std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s)
        if (c != '0' && c != '1') return false;
    return true;
}

// A required, non-empty text member; false when it is missing or of another type.
bool readText(const ordered_json& obj, const char* key, std::string& out) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return !out.empty();
}

std::string rowLabel(std::size_t n) { return "第" + std::to_string(n + 1) + "卦"; }

}  // namespace

HexagramTextTableLoad parseHexagramTextTable(std::string_view json) {
    HexagramTextTableLoad result;
    const auto doc = ordered_json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        result.error = "卦爻辞数据不是有效的 JSON";
        return result;
    }
    if (!doc.is_array()) {
        result.error = "卦爻辞数据应为卦的列表";
        return result;
    }
    HexagramTextTable table;
    for (std::size_t n = 0; n < doc.size(); ++n) {
        const auto& item = doc[n];
        const std::string where = rowLabel(n);
        if (!item.is_object()) {
            result.error = where + "不是对象";
            return result;
        }
        std::string code;
        if (!readText(item, "code", code) || !isHexagramCode(code)) {
            result.error = where + "的卦码无效";
            return result;
        }
        if (table.rows_.find(code) != table.rows_.end()) {
            result.error = where + "的卦码 " + code + " 重复";
            return result;
        }
        HexagramTextRow row;
        auto gua = item.find("gua");
        if (gua == item.end() || !gua->is_object() || !readText(*gua, "m", row.gua.m) ||
            !readText(*gua, "y", row.gua.y) || !readText(*gua, "t", row.gua.t) ||
            !readText(*gua, "x", row.gua.x)) {
            result.error = where + "（" + code + "）的卦名或卦辞、彖、象缺失";
            return result;
        }
        if (gua->contains("yong")) {
            std::string yong;
            if (!readText(*gua, "yong", yong)) {
                result.error = where + "（" + code + "）的用辞无效";
                return result;
            }
            row.gua.yong = std::move(yong);
        }
        auto yao = item.find("yao");
        if (yao == item.end() || !yao->is_array() || yao->size() != row.yao.size()) {
            result.error = where + "（" + code + "）应有六爻";
            return result;
        }
        for (std::size_t i = 0; i < row.yao.size(); ++i) {
            const auto& line = (*yao)[i];
            auto& out = row.yao[i];
            bool ok = line.is_object() && line.contains("index") && line["index"].is_number_integer() &&
                      line["index"].get<long long>() == static_cast<long long>(i) && readText(line, "y", out.y) &&
                      readText(line, "x", out.x);
            if (!ok) {
                result.error = where + "（" + code + "）第" + std::to_string(i + 1) + "爻无效";
                return result;
            }
            out.index = static_cast<int>(i);
        }
        table.order_.push_back(code);
        table.rows_.emplace(std::move(code), std::move(row));
    }
    // Six yes/no lines give exactly 64 codes; with duplicates refused above, 64 rows means every one.
    if (table.order_.size() != kHexagramCount) {
        result.error = "卦爻辞数据应有 64 卦，实有 " + std::to_string(table.order_.size()) + " 卦";
        return result;
    }
    result.table = std::move(table);
    return result;
}

const HexagramTextRow* HexagramTextTable::find(std::string_view code) const {
    auto it = rows_.find(code);
    return it == rows_.end() ? nullptr : &it->second;
}

namespace {

struct Embedded {
    HexagramTextTable table;
    std::string error;
};

const Embedded& embedded() {
    static const Embedded e = [] {
        Embedded out;
        auto load = parseHexagramTextTable(norvak::data::hexagramTextsJson());
        if (load.table)
            out.table = std::move(*load.table);
        else
            out.error = std::move(load.error);
        return out;
    }();
    return e;
}

}  // namespace

const HexagramTextTable& hexagramTextTable() { return embedded().table; }
const std::string& hexagramTextTableError() { return embedded().error; }
const HexagramTextRow* findHexagramText(std::string_view code) { return hexagramTextTable().find(code); }

}  // namespace norvak::liuyao
