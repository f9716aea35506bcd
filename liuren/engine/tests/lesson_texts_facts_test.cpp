// The readings are prose written by hand, lesson by lesson; what they say of branches must still be what
// the engine computes for that lesson. This reads the plain claims a writer can slip on — which branch is
// a transmission, what stands over the day or the branch, what stands over what, which general a branch
// carries, which branches are void, where the nobles are, which six relation a branch is — and compares
// them with the lesson of the record's key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <regex>
#include <string>
#include <vector>

#include "calendar/ganzhi.h"
#include "liuren/classics.h"
#include "liuren/lesson.h"
#include "liuren/lesson_texts.h"
#include "liuren/transmissions.h"
#include "utf8_support.h"

using namespace norvak;
using namespace norvak::liuren;

namespace {

std::wstring wide(const std::string& s) {
    const std::u32string u = texttest::decodeUtf8(s);
    return std::wstring(u.begin(), u.end());
}

std::string narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w) {
        const auto cp = static_cast<unsigned>(c);
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        else
            out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
    }
    return out;
}

const std::wstring kBranches = L"子丑寅卯辰巳午未申酉戌亥";
int branchOf(wchar_t c) { return static_cast<int>(kBranches.find(c)); }

// The general a text names, in its short form; 元 is the older writing of 玄.
wchar_t generalOf(const std::wstring& name) {
    static const std::vector<std::pair<std::wstring, wchar_t>> names{
        {L"贵人", L'贵'}, {L"螣蛇", L'蛇'}, {L"腾蛇", L'蛇'}, {L"朱雀", L'雀'}, {L"六合", L'合'}, {L"勾陈", L'勾'},
        {L"青龙", L'龙'}, {L"天空", L'空'}, {L"白虎", L'虎'}, {L"太常", L'常'}, {L"玄武", L'玄'}, {L"太阴", L'阴'},
        {L"天后", L'后'}, {L"元", L'玄'}};
    for (const auto& [n, g] : names)
        if (n == name) return g;
    return name.size() == 1 ? name[0] : L'?';
}

struct Facts {
    std::array<int, 3> firstMethod{}, secondMethod{};
    std::array<int, 12> plate{};        // ground → heaven
    std::array<wchar_t, 12> dayGeneral{}, nightGeneral{};  // heaven branch → general
    int overDay = 0, overBranch = 0;
    int dayNoble = 0, nightNoble = 0;
    std::wstring voids;
    int stem = 0;
};

Facts factsOf(const LessonKey& key) {
    Facts f;
    auto day = lessonOfKey(key, 1);
    auto night = lessonOfKey(key, 2);
    EXPECT_TRUE(day && night) << key.text();
    const auto a = deriveThreeTransmissions({key.stem, key.branch}, key.upper, kSheHaiDepth);
    const auto b = deriveThreeTransmissions({key.stem, key.branch}, key.upper, kSheHaiSeatClass);
    for (int i = 0; i < 3; ++i) {
        f.firstMethod[i] = a.branches[i];
        f.secondMethod[i] = b.branches[i];
    }
    for (int p = 0; p < 12; ++p) {
        const int heaven = cal::branchIndex(day.value().tianPan[p]).value_or(-1);
        f.plate[p] = heaven;
        f.dayGeneral[heaven] = wide(day.value().tianJiang[p])[0];
        f.nightGeneral[heaven] = wide(night.value().tianJiang[p])[0];
        if (f.dayGeneral[heaven] == L'贵') f.dayNoble = heaven;
        if (f.nightGeneral[heaven] == L'贵') f.nightNoble = heaven;
    }
    f.overDay = key.upper;
    f.overBranch = cal::branchIndex(day.value().siKe[5]).value_or(-1);
    f.voids = wide(xunOf(key.stem, key.branch)->voidPair);
    f.stem = key.stem;
    return f;
}

// The six relation of a branch to the day stem: 兄 孙 财 官 父.
wchar_t relationOf(int stem, int branch) {
    return L"兄孙财官父"[classics::elementSteps(classics::stemElement(stem), classics::branchElement(branch))];
}

wchar_t relationWord(const std::wstring& w) {
    if (w.find(L'财') != std::wstring::npos) return L'财';
    if (w.find(L'官') != std::wstring::npos || w.find(L'鬼') != std::wstring::npos) return L'官';
    if (w.find(L'父') != std::wstring::npos || w == L"印绶") return L'父';
    if (w.find(L'孙') != std::wstring::npos) return L'孙';
    return L'兄';
}

const std::wstring B = L"[子丑寅卯辰巳午未申酉戌亥]";

std::vector<std::string> findingsOf(const std::string& field, const std::string& utf8, const Facts& f) {
    std::vector<std::string> out;
    // "子孙" is a word, not the branch 子.
    std::wstring t = wide(utf8);
    for (std::size_t p = 0; (p = t.find(L"子孙", p)) != std::wstring::npos;) t[p] = L'＃';
    auto each = [&](const std::wstring& pattern, auto&& check) {
        const std::wregex re(pattern);
        for (auto it = std::wsregex_iterator(t.begin(), t.end(), re); it != std::wsregex_iterator(); ++it) {
            if (auto why = check(*it); !why.empty()) out.push_back(field + " “" + narrow(it->str()) + "”: " + why);
        }
    };
    auto inEither = [&](int position, int branch) {
        return f.firstMethod[position] == branch || f.secondMethod[position] == branch;
    };
    each(L"([初中末])传(" + B + L")", [&](const std::wsmatch& m) -> std::string {
        const int position = static_cast<int>(std::wstring(L"初中末").find(m.str(1)[0]));
        return inEither(position, branchOf(m.str(2)[0])) ? "" : "not that transmission";
    });
    // A triad may be named in its own order (三传寅午戌 for 戌午寅).
    each(L"三传(" + B + B + B + L")", [&](const std::wsmatch& m) -> std::string {
        std::array<int, 3> named{branchOf(m.str(1)[0]), branchOf(m.str(1)[1]), branchOf(m.str(1)[2])};
        std::sort(named.begin(), named.end());
        auto a = f.firstMethod, b = f.secondMethod;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return named == a || named == b ? "" : "not the transmissions";
    });
    each(L"干上(" + B + L")", [&](const std::wsmatch& m) -> std::string {
        return branchOf(m.str(1)[0]) == f.overDay ? "" : "not over the day";
    });
    each(L"支上(" + B + L")", [&](const std::wsmatch& m) -> std::string {
        return branchOf(m.str(1)[0]) == f.overBranch ? "" : "not over the branch";
    });
    each(L"(" + B + L")[加临](" + B + L")", [&](const std::wsmatch& m) -> std::string {
        return f.plate[branchOf(m.str(2)[0])] == branchOf(m.str(1)[0]) ? "" : "not where the plate puts it";
    });
    each(L"(" + B +
             L")[^，。；|：]{0,2}?乘(贵人|螣蛇|腾蛇|朱雀|六合|勾陈|青龙|天空|白虎|太常|玄武|太阴|天后|[贵蛇雀合勾龙虎常玄元阴后])",
         [&](const std::wsmatch& m) -> std::string {
             const int b = branchOf(m.str(1)[0]);
             const wchar_t g = generalOf(m.str(2));
             const auto start = static_cast<std::size_t>(m.position(0));
             const std::size_t from = std::max(t.rfind(L'。', start) + 1, t.rfind(L'|', start) + 1);
             const std::wstring sentence = t.substr(from, start + m.length(0) - from);
             const bool day = sentence.find(L'昼') != std::wstring::npos && sentence.find(L'夜') == std::wstring::npos;
             const bool night = sentence.find(L'夜') != std::wstring::npos && sentence.find(L'昼') == std::wstring::npos;
             const bool ok = day ? g == f.dayGeneral[b] : night ? g == f.nightGeneral[b]
                                                              : g == f.dayGeneral[b] || g == f.nightGeneral[b];
             return ok ? "" : "that branch carries another general";
         });
    each(L"(" + B + L"+)(?:俱|皆|并|均)?(?:落空|落旬空|旬空|空亡)", [&](const std::wsmatch& m) -> std::string {
        for (wchar_t c : m.str(1))
            if (f.voids.find(c) == std::wstring::npos) return "not void in this decade";
        return "";
    });
    each(L"旬空(" + B + B + L")", [&](const std::wsmatch& m) -> std::string {
        const std::wstring named = m.str(1);
        return std::is_permutation(named.begin(), named.end(), f.voids.begin()) ? "" : "not the void pair";
    });
    each(L"([昼夜])贵(" + B + L")(?![加临])", [&](const std::wsmatch& m) -> std::string {
        const int noble = m.str(1) == L"昼" ? f.dayNoble : f.nightNoble;
        return branchOf(m.str(2)[0]) == noble ? "" : "not that noble's branch";
    });
    each(L"(" + B + L")[木火土金水]?(?:又|亦|乃|即)?为(?:日之|干之|日|[甲乙丙丁戊己庚辛壬癸]日?之)?"
                    L"(妻财|财爻|财星|财|官鬼|官星|鬼爻|官|鬼|父母|印绶|父|＃孙|孙|兄弟|比肩|兄)(?![户门神])",
         [&](const std::wsmatch& m) -> std::string {
             return relationWord(m.str(2)) == relationOf(f.stem, branchOf(m.str(1)[0])) ? "" : "another six relation";
         });
    return out;
}

}  // namespace

TEST(LessonTextFacts, EveryRecordNamesTheFactsOfItsLesson) {
    std::size_t checked = 0;
    for (int i = 0; i < 720; ++i) {
        const LessonKey key = LessonKey::fromIndex(i);
        const LessonReading* r = LessonTextTable::find(key);
        if (!r) continue;
        ++checked;
        const Facts f = factsOf(key);
        for (auto field : {"keyi", "jiepan", "duanyu", "fenleizhan", "bifayun"}) {
            for (const auto& finding : findingsOf(field, *r->field(field), f)) ADD_FAILURE() << key.text() << " " << finding;
        }
    }
    EXPECT_GT(checked, 0u);
}

// The reader catches each kind of slip on a small made-up text for 庚午寅 (反吟: 寅 and 申 over each other,
// transmissions 寅申寅, 寅 carries 后 by day and 虎 by night, voids 戌亥, nobles 丑 and 未, 午 is the
// official of 庚).
TEST(LessonTextFacts, CatchesEachKindOfSlip) {
    const Facts f = factsOf(*LessonKey::parse("庚午寅"));
    const std::pair<const char*, bool> cases[] = {
        {"初传寅，中传申，末传寅。", false},
        {"初传申。", true},
        {"三传寅申寅。", false},
        {"三传申子辰。", true},
        {"干上寅，申加寅，寅临申。", false},
        {"干上申。", true},
        {"申加午。", true},
        {"昼占寅乘天后。", false},
        {"夜占寅乘天后。", true},
        {"寅乘白虎。", false},
        {"寅乘青龙。", true},
        {"戌亥落空，亥空亡。", false},
        {"子落空。", true},
        {"旬空戌亥。", false},
        {"旬空申酉。", true},
        {"昼贵丑，夜贵未。", false},
        {"昼贵未。", true},
        {"午为官鬼，寅为财，子孙在子。", false},
        {"午为财。", true},
        {"子为子孙。", false},
        {"寅为子孙。", true},
        {"寅为鬼户。", false},
    };
    for (auto [text, slip] : cases) {
        EXPECT_EQ(!findingsOf("jiepan", text, f).empty(), slip) << text;
    }
}
