#include "calendar/ganzhi.h"

namespace norvak::cal {

const std::array<std::string_view, 10>& heavenlyStems() {
    static const std::array<std::string_view, 10> s{"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    return s;
}

const std::array<std::string_view, 12>& earthlyBranches() {
    static const std::array<std::string_view, 12> b{"子", "丑", "寅", "卯", "辰", "巳",
                                                    "午", "未", "申", "酉", "戌", "亥"};
    return b;
}

std::optional<int> stemIndex(std::string_view text) {
    const auto& s = heavenlyStems();
    for (int i = 0; i < 10; ++i)
        if (s[i] == text) return i;
    return std::nullopt;
}

std::optional<int> branchIndex(std::string_view text) {
    const auto& b = earthlyBranches();
    for (int i = 0; i < 12; ++i)
        if (b[i] == text) return i;
    return std::nullopt;
}

std::string pillarText(Pillar p) {
    return std::string(heavenlyStems()[mod(p.stem, 10)]) + std::string(earthlyBranches()[mod(p.branch, 12)]);
}

std::optional<Pillar> parsePillar(std::string_view text) {
    // Each stem and branch character is three bytes of UTF-8.
    if (text.size() != 6) return std::nullopt;
    auto s = stemIndex(text.substr(0, 3));
    auto b = branchIndex(text.substr(3, 3));
    if (!s || !b) return std::nullopt;
    Pillar p{*s, *b};
    if (!isValidPillar(p)) return std::nullopt;
    return p;
}

std::string decadeHeadText(Pillar p) {
    // The decade's head is 甲 on the branch 2*decade positions before 子.
    return std::string(heavenlyStems()[0]) + std::string(earthlyBranches()[mod(-2 * decadeNumber(p), 12)]);
}

std::array<int, 2> voidBranches(Pillar p) {
    int first = mod(10 - 2 * decadeNumber(p), 12);
    return {first, first + 1};
}

std::string voidPairText(Pillar p) {
    auto v = voidBranches(p);
    return std::string(earthlyBranches()[v[0]]) + std::string(earthlyBranches()[v[1]]);
}

std::string_view naYin(Pillar p) {
    static const std::array<std::string_view, 30> names{
        "海中金", "炉中火", "大林木", "路旁土", "剑锋金", "山头火", "涧下水", "城头土", "白蜡金", "杨柳木",
        "泉中水", "屋上土", "霹雳火", "松柏木", "长流水", "沙中金", "山下火", "平地木", "壁上土", "金箔金",
        "覆灯火", "天河水", "大驿土", "钗钏金", "桑柘木", "大溪水", "沙中土", "天上火", "石榴木", "大海水"};
    return names[sexagenaryIndex(p) / 2];
}

}  // namespace norvak::cal
