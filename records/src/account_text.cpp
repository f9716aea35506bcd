#include "records/account_text.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <vector>

namespace norvak::records {
namespace {

// The bytes of the UTF-8 sequence that starts at `i`, as its lead byte says; a stray byte, or a
// sequence cut short by the end, stands alone.
std::size_t sequenceLength(const std::string& s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    return i + n > s.size() ? 1 : n;
}

// Splits UTF-8 into code points, each kept as its byte sequence; stray bytes stand alone.
std::vector<std::string> codePoints(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequenceLength(s, i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string joinRange(const std::vector<std::string>& cps, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < cps.size(); ++i) out += cps[i];
    return out;
}

std::string maskFailed(const char* why) {
    std::printf("错误信息：%s\n", why);
    return "***";
}

}  // namespace

std::string maskAccount(const std::string& account) {
    if (account.find('@') == std::string::npos) {
        auto cps = codePoints(account);
        if (cps.size() < 11) return maskFailed("账号长度不足");
        return joinRange(cps, 0, 3) + std::string(cps.size() - 7, '*') + joinRange(cps, 7, 11);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto at = account.find('@', start);
        parts.push_back(account.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    auto local = codePoints(parts[0]);
    if (local.size() < 3) return maskFailed("邮箱名过短");
    if (parts.size() < 2 || parts[1].empty()) return maskFailed("邮箱缺少域名");
    return joinRange(local, 0, 3) + std::string(local.size() - 3, '*') + "@" + parts[1];
}

std::size_t utf16Length(const std::string& s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequenceLength(s, i);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

bool utf16LengthWithin(const std::string& text, std::size_t limit) {
    // No sequence takes more than three bytes per code unit, so the byte count alone settles the
    // lengths far past the limit, however long the text is.
    if (text.size() <= limit) return true;
    if ((text.size() + 2) / 3 > limit) return false;
    return utf16Length(text) <= limit;
}

std::string maskAccountForLog(const std::string& account) {
    const auto at = account.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= account.size()) return "***";
    auto local = codePoints(account.substr(0, at));
    const std::size_t shown = std::min<std::size_t>(3, local.size() - 1);
    return joinRange(local, 0, shown) + std::string(local.size() - shown, '*') + account.substr(at);
}

bool isValidEmail(const std::string& text) {
    if (!utf16LengthWithin(text, 100)) return false;
    static const std::regex pattern(R"(^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$)");
    return std::regex_match(text, pattern);
}

bool isValidPassword(const std::string& text) {
    bool digit = false, letter = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') return false;
        digit = digit || (c >= '0' && c <= '9');
        letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return digit && letter && utf16Length(text) >= 6;
}

}  // namespace norvak::records
