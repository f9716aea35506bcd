#include "stored_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "records/json_read.h"

namespace caseserver {
namespace {

using norvak::records::Json;

// The length of the UTF-8 sequence at `p` (before `end`), or 0 when it is not one the JSON reader takes:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8Length(const unsigned char* p, const unsigned char* end) {
    const auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
    const std::size_t left = static_cast<std::size_t>(end - p);
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    if (in(c, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? 2 : 0;
    if (in(c, 0xE0, 0xEF)) {
        if (left < 3) return 0;
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return in(p[1], lo, hi) && in(p[2], 0x80, 0xBF) ? 3 : 0;
    }
    if (in(c, 0xF0, 0xF4)) {
        if (left < 4) return 0;
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return in(p[1], lo, hi) && in(p[2], 0x80, 0xBF) && in(p[3], 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// The escape the writer uses for a character below U+0020, which it writes no other way.
bool isShortEscape(char c) {
    return c == '"' || c == '\\' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
}

class WrittenJson {
public:
    explicit WrittenJson(std::string_view text)
        : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

    bool check() { return value(0) && p_ == end_; }

private:
    bool value(std::size_t depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return object(depth + 1);
            case '[': return array(depth + 1);
            case '"': return string(nullptr);
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: return number();
        }
    }

    bool word(const char* w) {
        const std::size_t n = std::strlen(w);
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, w, n) != 0) return false;
        p_ += n;
        return true;
    }

    bool take(unsigned char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    bool object(std::size_t depth) {
        if (depth > norvak::records::kMaxJsonDepth) return false;
        ++p_;
        if (take('}')) return true;
        // A repeated key reads as one, so the text would not come back as it is. Keys are compared as
        // written, which is one text for one key since every character has one way to be written.
        const std::size_t first = keys_.size();
        do {
            std::string_view key;
            if (p_ == end_ || *p_ != '"' || !string(&key) || !take(':') || !value(depth)) return false;
            keys_.push_back(key);  // after the value: the keys of the objects within are gone again
        } while (take(','));
        sorted_.assign(keys_.begin() + static_cast<std::ptrdiff_t>(first), keys_.end());
        keys_.resize(first);
        std::sort(sorted_.begin(), sorted_.end());
        return std::adjacent_find(sorted_.begin(), sorted_.end()) == sorted_.end() && take('}');
    }

    bool array(std::size_t depth) {
        if (depth > norvak::records::kMaxJsonDepth) return false;
        ++p_;
        if (take(']')) return true;
        do {
            if (!value(depth)) return false;
        } while (take(','));
        return take(']');
    }

    bool string(std::string_view* inside) {
        const unsigned char* from = ++p_;
        while (p_ < end_) {
            const unsigned char c = *p_;
            if (c == '"') {
                if (inside) *inside = std::string_view(reinterpret_cast<const char*>(from), p_ - from);
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (end_ - p_ < 2) return false;
                if (isShortEscape(static_cast<char>(p_[1]))) {
                    p_ += 2;
                    continue;
                }
                // Only a control character without a short form is written as \u00xx, in lower case.
                if (end_ - p_ < 6 || p_[1] != 'u' || p_[2] != '0' || p_[3] != '0' || (p_[4] != '0' && p_[4] != '1'))
                    return false;
                const unsigned char d = p_[5];
                const bool digit = (d >= '0' && d <= '9') || (d >= 'a' && d <= 'f');
                const int code = (p_[4] - '0') * 16 + (d <= '9' ? d - '0' : d - 'a' + 10);
                if (!digit || code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0C || code == 0x0D)
                    return false;
                p_ += 6;
                continue;
            }
            const std::size_t n = utf8Length(p_, end_);
            if (n == 0) return false;
            p_ += n;
        }
        return false;
    }

    bool number() {
        const unsigned char* from = p_;
        const bool negative = take('-');
        const unsigned char* digits = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        const std::size_t intDigits = static_cast<std::size_t>(p_ - digits);
        if (intDigits == 0 || (intDigits > 1 && *digits == '0')) return false;
        const bool fraction = p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E');
        if (!fraction) {
            // Integers come back as integers when they fit the reader's; minus zero comes back as 0.
            const std::string_view d(reinterpret_cast<const char*>(digits), intDigits);
            if (negative) return d != "0" && (d.size() < 19 || (d.size() == 19 && d <= "9223372036854775808"));
            return d.size() < 20 || (d.size() == 20 && d <= "18446744073709551615");
        }
        if (*p_ == '.') {
            ++p_;
            const unsigned char* f = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            if (p_ == f) return false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            const unsigned char* e = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            if (p_ == e) return false;
        }
        // A fraction is written as the shortest text that reads back as its value.
        const char* a = reinterpret_cast<const char*>(from);
        const char* b = reinterpret_cast<const char*>(p_);
        double v = 0;
        const auto read = std::from_chars(a, b, v);
        if (read.ec != std::errc() || read.ptr != b || !std::isfinite(v)) return false;
        char buf[64];
        const char* written = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
        return std::string_view(buf, written - buf) == std::string_view(a, b - a);
    }

    const unsigned char* p_;
    const unsigned char* end_;
    std::vector<std::string_view> keys_, sorted_;
};

}  // namespace

bool isWrittenJson(std::string_view text) { return WrittenJson(text).check(); }

void appendJsonString(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    const auto* run = p;  // bytes to copy as they are, up to p
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t n = utf8Length(p, end);
            if (n == 0) {
                // Broken text is rare and its replacement has rules of its own: the writer does it.
                out.resize(start);
                out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
                return;
            }
            p += n;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                static const char* hex = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(escape, sizeof escape);
            }
        }
        run = ++p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out += '"';
}

void appendStoredJson(std::string& out, std::string_view text) {
    if (isWrittenJson(text)) {
        out.append(text);
        return;
    }
    const Json value = norvak::records::parseJsonText(text);
    out += value.is_discarded() ? std::string("null") : value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace caseserver
