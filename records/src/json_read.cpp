#include "records/json_read.h"

namespace norvak::records {

std::optional<std::int64_t> jsonInteger(const Json& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

bool jsonDepthWithin(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > maxDepth) return false;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}

Json parseJsonText(std::string_view text, std::size_t maxDepth) {
    if (!jsonDepthWithin(text, maxDepth)) return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

bool JsonReader::fail(std::string reason) {
    if (ok_ && err_) err_->reason = std::move(reason);
    ok_ = false;
    return false;
}

bool JsonReader::failOn(const char* key, std::string reason, bool missing) {
    if (ok_ && err_) {
        err_->key = key;
        err_->missing = missing;
    }
    return fail(std::move(reason));
}

const Json* JsonReader::find(const char* key) const {
    if (!obj_.is_object()) return nullptr;
    auto it = obj_.find(key);
    if (it == obj_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool JsonReader::has(const char* key) const { return find(key) != nullptr; }

bool JsonReader::requiredInt(const char* key, std::int64_t& out, std::int64_t lo, std::int64_t hi) {
    if (!ok_) return false;
    const Json* v = find(key);
    if (!v) return failOn(key, std::string("缺少字段 ") + key, true);
    auto n = jsonInteger(*v);
    if (!n) return failOn(key, std::string("字段类型错误：") + key + " 应为整数");
    if (*n < lo || *n > hi) return failOn(key, std::string("字段超出范围：") + key);
    out = *n;
    return true;
}

bool JsonReader::requiredInt(const char* key, int& out, int lo, int hi) {
    std::int64_t v = 0;
    if (!requiredInt(key, v, lo, hi)) return false;
    out = static_cast<int>(v);
    return true;
}

bool JsonReader::optionalInt(const char* key, std::int64_t& out, std::int64_t fallback, std::int64_t lo,
                             std::int64_t hi) {
    if (!ok_) return false;
    if (!find(key)) {
        out = fallback;
        return true;
    }
    return requiredInt(key, out, lo, hi);
}

bool JsonReader::optionalInt(const char* key, int& out, int fallback, int lo, int hi) {
    std::int64_t v = 0;
    if (!optionalInt(key, v, fallback, lo, hi)) return false;
    out = static_cast<int>(v);
    return true;
}

bool JsonReader::requiredString(const char* key, std::string& out) {
    if (!ok_) return false;
    const Json* v = find(key);
    if (!v) return failOn(key, std::string("缺少字段 ") + key, true);
    if (!v->is_string()) return failOn(key, std::string("字段类型错误：") + key + " 应为文本");
    out = v->get<std::string>();
    return true;
}

bool JsonReader::optionalString(const char* key, std::string& out, const std::string& fallback) {
    if (!ok_) return false;
    if (!find(key)) {
        out = fallback;
        return true;
    }
    return requiredString(key, out);
}

bool JsonReader::optionalDecimalText(const char* key, std::string& out, const std::string& fallback) {
    if (!ok_) return false;
    const Json* v = find(key);
    if (!v) {
        out = fallback;
        return true;
    }
    if (v->is_string()) {
        out = v->get<std::string>();
        return true;
    }
    if (auto n = jsonInteger(*v)) {
        out = std::to_string(*n);
        return true;
    }
    return failOn(key, std::string("字段类型错误：") + key + " 应为文本或整数");
}

bool JsonReader::optionalBool(const char* key, bool& out, bool fallback) {
    if (!ok_) return false;
    const Json* v = find(key);
    if (!v) {
        out = fallback;
        return true;
    }
    if (!v->is_boolean()) return failOn(key, std::string("字段类型错误：") + key + " 应为布尔值");
    out = v->get<bool>();
    return true;
}

bool JsonReader::readIntList(const char* key, const Json& v, std::vector<int>& out,
                             const std::vector<std::size_t>& sizes, int lo, int hi) {
    if (!v.is_array()) return failOn(key, std::string("字段类型错误：") + key + " 应为整数列表");
    if (!sizes.empty()) {
        bool sizeOk = false;
        for (auto s : sizes) sizeOk = sizeOk || v.size() == s;
        if (!sizeOk) return failOn(key, std::string("列表长度错误：") + key);
    }
    std::vector<int> items;
    items.reserve(v.size());
    for (const auto& e : v) {
        auto n = jsonInteger(e);
        if (!n) return failOn(key, std::string("字段类型错误：") + key + " 应为整数列表");
        if (*n < lo || *n > hi) return failOn(key, std::string("字段超出范围：") + key);
        items.push_back(static_cast<int>(*n));
    }
    out = std::move(items);
    return true;
}

bool JsonReader::requiredIntList(const char* key, std::vector<int>& out, std::vector<std::size_t> sizes, int lo,
                                 int hi) {
    if (!ok_) return false;
    const Json* v = find(key);
    if (!v) return failOn(key, std::string("缺少字段 ") + key, true);
    return readIntList(key, *v, out, sizes, lo, hi);
}

bool JsonReader::optionalIntList(const char* key, std::vector<int>& out, std::vector<std::size_t> sizes, int lo,
                                 int hi) {
    if (!ok_) return false;
    const Json* v = find(key);
    if (!v) {
        out.clear();
        return true;
    }
    return readIntList(key, *v, out, sizes, lo, hi);
}

void JsonReader::anyValue(const char* key, Json& out) {
    out = nullptr;
    if (!obj_.is_object()) return;
    auto it = obj_.find(key);
    if (it != obj_.end()) out = *it;
}

}  // namespace norvak::records
