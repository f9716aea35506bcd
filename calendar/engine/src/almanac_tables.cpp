// Reads the almanac's data files into the masks dayYiJi evaluates. A fault in a file is recorded, with
// its file and line, in Tables::problems, and the row (or the word) is passed over; the tests require
// the list to be empty, so a fault never ships silently.
#include "almanac_tables.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "calendar/calendar.h"
#include "calendar_almanac_activities.h"
#include "calendar_almanac_gods.h"
#include "calendar_almanac_grades.h"
#include "calendar_almanac_uses.h"

namespace norvak::cal::almanac {

namespace {

// Empty fields are kept: "a\t\tb" split at tabs gives "a", "" and "b", and an empty text gives one
// empty field, so f[0] exists for any row. The pieces are views into the caller's text and live no
// longer than it does.
std::vector<std::string_view> fields(std::string_view line, char sep) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        const size_t p = line.find(sep, start);
        out.push_back(line.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) return out;
        start = p + 1;
    }
}

// Runs of spaces collapse because empty pieces are dropped. The callers rely on this when they
// look at front() of a word without testing for emptiness.
std::vector<std::string_view> spaced(std::string_view text) {
    std::vector<std::string_view> out;
    for (auto f : fields(text, ' '))
        if (!f.empty()) out.push_back(f);
    return out;
}

// Calls f(lineNumber, line) for every line that is neither blank nor a comment.
template <class F>
void forEachRow(std::string_view text, F&& f) {
    // Skipped lines are counted too, so the number given to f is the line's place in the data file
    // and can be quoted in a problem.
    int number = 0;
    for (auto line : fields(text, '\n')) {
        ++number;
        // The carriage return goes first, so that a blank line with a CRLF ending is empty when
        // tested and the last field of a row carries no stray byte.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        f(number, line);
    }
}

// One alternative of a condition value: a day stem, a day branch or a day pillar.
struct Match {
    enum Kind { Stem, Branch, Pillar60 } kind;
    // Read according to kind: a stem 0..9, a branch 0..11, or a sexagenary index 0..59.
    int value;
    bool holds(Pillar p) const {
        switch (kind) {
            case Stem: return p.stem == value;
            case Branch: return p.branch == value;
            case Pillar60: return sexagenaryIndex(p) == value;
        }
        return false;
    }
};
using Matches = std::vector<Match>;

// readGods tests a 吉 god's rank with <= Rank::Chang, so that check depends on the order of the
// enumerators as well as on these names.
const std::map<std::string_view, Rank>& rankNames() {
    static const std::map<std::string_view, Rank> names{{"德", Rank::De},    {"恩", Rank::En}, {"常", Rank::Chang},
                                                        {"凶", Rank::Xiong}, {"值", Rank::Zhi}, {"例", Rank::Rule}};
    return names;
}

// An empty list holds on no pillar, which is how a "-" in the data comes to mean that the god does
// not stand there.
bool anyHolds(const Matches& ms, Pillar p) {
    for (const auto& m : ms)
        if (m.holds(p)) return true;
    return false;
}

// How one god stands on a day, before it is spread over the month × pillar table.
struct Standing {
    // Other is for gods whose bits readGods writes straight into the term, lunar and moon masks;
    // spread() passes them by.
    enum Kind { Month, Day, Officer, EarthKingDays, Year, Other } kind = Other;
    // Indexed by branch number with 子 = 0, not by the column order of the file, which starts at 寅.
    std::array<Matches, 12> byMonthBranch;
    std::array<Matches, 10> byYearStem;
    // An empty optional means the monthly list applies in 土王用事 as well; a present but empty list
    // means the god is absent for that span.
    std::optional<Matches> earthKing;  // replaces byMonthBranch in 土王用事
    Matches everyDay;
    int officer = -1;
};

// Builds the Tables in one pass from the constructor. Names are turned into bit positions as they
// are read, so a row can refer only to words, gods and groups already loaded; the name indexes are
// needed only during loading and go with the Loader.
class Loader {
public:
    Tables t;

    Loader() {
        // Zero is a valid god index, so -1 marks an officer that no row has claimed yet.
        for (int& g : t.officerGod) g = -1;
        // The order matters: uses need the word and god indexes, grades need those and the officer
        // table, and spread() needs the standing_ entries that readGods leaves.
        readActivities(norvak::data::calendar_almanac_activities());
        readGods(norvak::data::calendar_almanac_gods());
        readUses(norvak::data::calendar_almanac_uses());
        readGrades(norvak::data::calendar_almanac_grades());
        spread();
    }

private:
    // Name to position in t.words and t.gods, the same numbers that serve as bit positions in the
    // masks. The transparent comparison lets a string_view be looked up without building a string.
    std::map<std::string, int, std::less<>> wordIndex_, godIndex_;
    // Holds finished masks, so a group is expanded where it is used and must be defined above that
    // row.
    std::map<std::string, Bits, std::less<>> groups_;
    // Runs parallel to t.gods: entry g describes how god g stands.
    std::vector<Standing> standing_;
    std::string_view file_;
    // Zero means the problem concerns the file as a whole; problem() then leaves the number out.
    // Each reader resets it before or after its closing checks for that reason.
    int line_ = 0;

    void problem(const std::string& what) {
        t.problems.push_back(std::string(file_) + (line_ ? ":" + std::to_string(line_) : std::string()) + ": " + what);
    }

    void readActivities(std::string_view text) {
        file_ = "almanac_activities.txt";
        forEachRow(text, [&](int n, std::string_view word) {
            line_ = n;
            // Returning from the lambda drops this row only; reading goes on with the next line.
            if (wordIndex_.count(word)) return problem("活动重复：" + std::string(word));
            // A word's index is its bit in Bits, so the table must stop at the capacity; the last
            // index accepted is kCapacity - 1.
            if (int(t.words.size()) == Bits::kCapacity) return problem("活动过多");
            wordIndex_.emplace(std::string(word), int(t.words.size()));
            t.words.emplace_back(word);
        });
        line_ = 0;
        for (std::string_view closing : {"余事勿取", "诸事不宜"})
            if (!wordIndex_.count(closing)) problem("缺少" + std::string(closing));
        // settle() pushes this word alone as the 忌 of a day graded AllJi, reaching it by index
        // since no row may name it.
        if (auto it = wordIndex_.find("诸事不宜"); it != wordIndex_.end()) t.allJiWord = it->second;
    }

    // Nullopt means a faulty value, already reported; an empty list is a good value that matches
    // nothing. Alternatives are tried as stem, branch, then pillar, and the first two accept one
    // character only, so they cannot clash with a pillar. "甲/乙丑" gives stem 0 and pillar 6·1 − 5·1
    // = 1.
    std::optional<Matches> parseValue(std::string_view value) {
        Matches out;
        if (value == "-") return out;
        for (auto alt : fields(value, '/')) {
            if (auto s = stemIndex(alt)) out.push_back({Match::Stem, *s});
            else if (auto b = branchIndex(alt)) out.push_back({Match::Branch, *b});
            else if (auto p = parsePillar(alt)) out.push_back({Match::Pillar60, sexagenaryIndex(*p)});
            else {
                problem("无法识别的干支：" + std::string(alt));
                return std::nullopt;
            }
        }
        return out;
    }

    // Packs month and day as m * 31 + d. Days run 1..30, below 31, so k / 31 and k % 31 give both
    // back: month 12, day 30 packs to 402, and 402 / 31 = 12 with remainder 30. Only the twelve
    // ordinary month names are matched.
    std::optional<int> lunarDayKey(std::string_view text) {
        const size_t p = text.find("月");
        if (p == std::string_view::npos) return std::nullopt;
        for (int m = 1; m <= 12; ++m)
            if (text.substr(0, p) == lunarMonthName(m))
                for (int d = 1; d <= 30; ++d)
                    if (text.substr(p + std::string_view("月").size()) == lunarDayName(d)) return m * 31 + d;
        return std::nullopt;
    }

    // Each row is checked in full before it touches the tables. Only then are its bits set and its
    // god appended, so a rejected row leaves neither a bit nor an index behind.
    void readGods(std::string_view text) {
        file_ = "almanac_gods.tsv";
        static const std::map<std::string_view, Side> sides{
            {"吉", Side::Ji}, {"凶", Side::Xiong}, {"值", Side::Officer}, {"例", Side::Rule}};
        const auto& ranks = rankNames();
        forEachRow(text, [&](int n, std::string_view line) {
            line_ = n;
            const auto f = fields(line, '\t');
            // Name, side, rank and kind are required; the values after them may be absent, since
            // kinds such as 晦 take none.
            if (f.size() < 4) return problem("字段不足");
            const auto side = sides.find(f[1]);
            const auto rank = ranks.find(f[2]);
            if (side == sides.end() || rank == ranks.end()) return problem("吉凶或等无效");
            // Side and rank must agree: 吉 goes with 德, 恩 or 常, while 凶, 值 and 例 each accept the
            // one rank of their own. A 凶 row ranked 常 is refused.
            const bool fits = side->second == Side::Ji        ? rank->second <= Rank::Chang
                              : side->second == Side::Xiong    ? rank->second == Rank::Xiong
                              : side->second == Side::Officer ? rank->second == Rank::Zhi
                                                               : rank->second == Rank::Rule;
            if (!fits) return problem("吉凶与等不符");
            const std::string_view kind = f[3];
            const std::vector<std::string_view> values(f.begin() + 4, f.end());

            // This must come before the duplicate check, because the name is expected to exist
            // already. The row adds no god; its side and rank are checked but not stored.
            if (kind == "土王") {  // a second condition for a god of the month table
                auto it = godIndex_.find(f[0]);
                if (it == godIndex_.end() || standing_[it->second].kind != Standing::Month)
                    return problem("土王行须在同名的月行之后");
                if (values.size() != 1) return problem("土王行只有一个值");
                if (auto ms = parseValue(values[0])) standing_[it->second].earthKing = *ms;
                return;
            }
            if (godIndex_.count(f[0])) return problem("神煞重复：" + std::string(f[0]));
            if (int(t.gods.size()) == Bits::kCapacity) return problem("神煞过多");
            Standing s;
            if (kind == "月") {
                if (values.size() != 12) return problem("月行须有十二个值");
                s.kind = Standing::Month;
                for (int c = 0; c < 12; ++c) {  // column 0 is 正月, month branch 寅
                    auto ms = parseValue(values[c]);
                    if (!ms) return;
                    // Column 0 lands on branch 2 (寅), column 9 on 11 (亥), and column 10 wraps to 0
                    // (子).
                    s.byMonthBranch[mod(c + 2, 12)] = *ms;
                }
            } else if (kind == "日") {
                s.kind = Standing::Day;
                for (auto v : values) {
                    auto ms = parseValue(v);
                    if (!ms) return;
                    // Separate columns and "/" within a column both mean "or", so all the
                    // alternatives go into one list.
                    s.everyDay.insert(s.everyDay.end(), ms->begin(), ms->end());
                }
            } else if (kind == "建除") {
                const auto& names = dayOfficerNames();
                // With any number of values but one, officer stays -1 and the row is refused just
                // below.
                for (int i = 0; i < 12; ++i)
                    if (values.size() == 1 && names[i] == values[0]) s.officer = i;
                if (s.officer < 0) return problem("建除值无效");
                if (side->second != Side::Officer) return problem("建除行须为值");
                s.kind = Standing::Officer;
            } else if (kind == "年") {
                if (values.size() != 10) return problem("年行须有十个值");
                s.kind = Standing::Year;
                for (int c = 0; c < 10; ++c) {  // column 0 is a 甲 year
                    auto ms = parseValue(values[c]);
                    if (!ms) return;
                    s.byYearStem[c] = *ms;
                }
            } else if (kind == "晦" || kind == "望" || kind == "弦") {
                if (!values.empty()) return problem(std::string(kind) + "不取值");
            } else if (kind == "朔支") {
                if (values.size() != 12) return problem("朔支行须有十二个值");
            } else if (kind == "土王内") {
                if (!values.empty()) return problem("土王内不取值");
                s.kind = Standing::EarthKingDays;
            } else if (kind != "节前" && kind != "节气日" && kind != "节气间" && kind != "节后" && kind != "农历" &&
                       kind != "每月" && kind != "朔支") {
                return problem("取法无效：" + std::string(kind));
            }

            // The index this god will get if the row passes. Nothing is appended to t.gods before
            // the end of the lambda, so it stays right throughout.
            const int g = int(t.gods.size());
            // The term and lunar tables take the god as soon as its values are known good.
            std::vector<int> terms, days;
            std::vector<std::pair<int, int>> afterTerms;  // term index, days after it
            // For other kinds the loop runs over an empty vector. Written in line like this, and
            // not in a helper, a bad value can leave the whole row with return.
            for (auto v : kind == "节后" ? values : std::vector<std::string_view>{}) {
                const size_t colon = v.find(':');
                const auto idx = solarTermIndex(v.substr(0, colon == std::string_view::npos ? v.size() : colon));
                // Stays -1 when there is no colon, and is 0 when nothing follows it; both fail the
                // n < 2 test.
                int n = -1;
                if (colon != std::string_view::npos) {
                    n = 0;
                    // "30" is read as 3, then 30. A character that is not a digit, or a fourth
                    // digit, turns the number to -1000: "1234" goes 1, 12, 123, -1000 and is
                    // refused.
                    for (char c : v.substr(colon + 1)) n = c >= '0' && c <= '9' && n < 100 ? n * 10 + (c - '0') : -1000;
                }
                // The upper bound keeps the stored offset n - 1 inside afterTerm. Day 1 would be
                // the term's own day, offset 0, which dayYiJi does not look up in this table; 节气日
                // covers it.
                if (!idx || n < 2 || n > int(t.afterTerm[0].size())) return problem("节后值无效：" + std::string(v));
                afterTerms.emplace_back(*idx, n - 1);  // the 节's own day is the first
            }
            for (auto v : kind == "每月" ? values : std::vector<std::string_view>{}) {
                int day = 0;
                for (int d = 1; d <= 30; ++d)
                    if (v == lunarDayName(d)) day = d;
                if (!day) return problem("农历日无效：" + std::string(v));
                // The day is entered once for each month, in the same packing as lunarDayKey: day
                // 15 gives 46, 77 and so on up to 387.
                for (int m = 1; m <= 12; ++m) days.push_back(m * 31 + day);
            }
            std::vector<std::pair<int, int>> byFirst;  // branch of the 朔, lunar day
            // Here column b is branch b itself, starting at 子, unlike a 月 row. The kind is tested
            // in the loop condition because only a 朔支 row is known to have twelve values to index.
            for (int b = 0; kind == "朔支" && b < 12; ++b) {
                int day = 0;
                for (int d = 1; d <= 30; ++d)
                    if (values[b] == lunarDayName(d)) day = d;
                // A "-" leaves that branch without a day; any other text that is not a lunar day
                // name is a fault.
                if (!day && values[b] != "-") return problem("农历日无效：" + std::string(values[b]));
                if (day) byFirst.emplace_back(b, day);
            }
            std::vector<int> termSpans;  // every term index a span covers
            for (auto v : kind == "节气间" ? values : std::vector<std::string_view>{}) {
                const size_t dash = v.find('-');
                const auto from = solarTermIndex(v.substr(0, dash == std::string_view::npos ? v.size() : dash));
                const auto to = dash == std::string_view::npos ? std::nullopt : solarTermIndex(v.substr(dash + 1));
                if (!from || !to || *from == *to) return problem("节气间无效：" + std::string(v));
                // The first term is included and the last is not, wrapping past the end of the
                // year: from 22 to 2 covers 22, 23, 0 and 1. Equal ends would cover nothing, so
                // they are refused above.
                for (int i = *from; i != *to; i = (i + 1) % 24) termSpans.push_back(i);
            }
            std::vector<int> termDays;
            for (auto v : kind == "节气日" ? values : std::vector<std::string_view>{}) {
                auto idx = solarTermIndex(v);
                if (!idx) return problem("节气无效：" + std::string(v));
                termDays.push_back(*idx);
            }
            for (auto v : kind == "节前" ? values : std::vector<std::string_view>{}) {
                auto idx = solarTermIndex(v);
                if (!idx) return problem("节气无效：" + std::string(v));
                terms.push_back(*idx);
            }
            for (auto v : kind == "农历" ? values : std::vector<std::string_view>{}) {
                auto key = lunarDayKey(v);
                if (!key) return problem("农历日期无效：" + std::string(v));
                days.push_back(*key);
            }
            // Every check has passed by here, so from this point the row is written without a way
            // to fail.
            for (int i : terms) t.beforeTerm[i].set(g);
            for (int i : termDays) t.onTerm[i].set(g);
            for (int i : termSpans) t.inTerm[i].set(g);
            for (auto [i, n] : afterTerms) {
                t.afterTerm[i][n].set(g);
                // dayYiJi uses this largest offset both to bound its index into afterTerm and to
                // decide whether the 节 before the current one can still reach today.
                t.latestAfterTerm = std::max(t.latestAfterTerm, n);
            }
            for (int k : days) t.lunar[k / 31][k % 31].set(g);
            // The flag lets dayYiJi skip working out the branch of the 朔 when no god asks for it.
            for (auto [b, d] : byFirst) t.byFirstDayBranch[b][d].set(g), t.anyByFirstDayBranch = true;
            if (kind == "晦") t.lastLunarDay.set(g);
            if (kind == "望") t.fullMoonDay.set(g);
            if (kind == "弦") t.quarterMoonDay.set(g);
            if (s.kind == Standing::Officer) t.officerGod[s.officer] = g;
            // The 宜 and 忌 words and the options are filled in later by readUses; only the identity
            // is known here.
            God god;
            god.name = std::string(f[0]);
            god.side = side->second;
            god.rank = rank->second;
            // t.gods, godIndex_ and standing_ must grow together, or g would name different gods
            // in different tables.
            t.gods.push_back(std::move(god));
            godIndex_.emplace(std::string(f[0]), g);
            standing_.push_back(std::move(s));
        });
        line_ = 0;
        for (int i = 0; i < 12; ++i)
            if (t.officerGod[i] < 0) problem("缺少建除：" + std::string(dayOfficerNames()[i]));
    }

    // An engaged empty mask is a valid "-", while nullopt means a fault was reported. One bad word
    // rejects the whole list. "@" names a group; the two closing words are refused unless
    // allowClosing is set, as they are not activities a god can favour or forbid.
    std::optional<Bits> parseWords(std::string_view text, bool allowClosing) {
        Bits out;
        if (text == "-") return out;
        for (auto w : spaced(text)) {
            if (w.front() == '@') {
                auto g = groups_.find(w.substr(1));
                if (g == groups_.end()) {
                    problem("未定义的组：" + std::string(w));
                    return std::nullopt;
                }
                out |= g->second;
                continue;
            }
            auto it = wordIndex_.find(w);
            if (it == wordIndex_.end() || (!allowClosing && (w == "余事勿取" || w == "诸事不宜"))) {
                problem("不是活动：" + std::string(w));
                return std::nullopt;
            }
            out.set(it->second);
        }
        return out;
    }

    void readUses(std::string_view text) {
        file_ = "almanac_uses.tsv";
        // Sized once all gods are known. It catches a god given twice, and at the end a god given
        // no accepted row.
        std::vector<bool> seen(t.gods.size(), false);
        forEachRow(text, [&](int n, std::string_view line) {
            line_ = n;
            const auto f = fields(line, '\t');
            // An empty name has to be caught here, before front() is called on it.
            if (f[0].empty()) return problem("名为空");
            if (f[0].front() == '@') {
                if (f.size() != 2) return problem("组须有两个字段");
                if (auto ws = parseWords(f[1], false)) groups_[std::string(f[0].substr(1))] = *ws;
                return;
            }
            if (f.size() < 3) return problem("须有名、宜、忌三个字段");
            auto it = godIndex_.find(f[0]);
            if (it == godIndex_.end()) return problem("神煞表中没有：" + std::string(f[0]));
            if (seen[it->second]) return problem("宜忌重复：" + std::string(f[0]));
            God& god = t.gods[it->second];
            auto yi = parseWords(f[1], false);
            auto ji = parseWords(f[2], false);
            // Both fields are parsed before this test, so faults in the 宜 and in the 忌 are
            // reported in the same run.
            if (!yi || !ji) return;
            god.yi = *yi;
            god.ji = *ji;
            bool kept = false;
            for (size_t i = 3; i < f.size(); ++i) {
                const std::string_view option = f[i];
                if (option == "犹忌") {
                    // One bit for each of the twelve branches. Bare 犹忌 makes the god's 忌 firm in
                    // every month; "犹忌:寅/申" sets bits 2 and 8 only, that is 260.
                    god.firmMonths = 0xFFF;
                    continue;
                }
                if (option == "诸事不忌") {
                    god.liftsAll = true;
                    continue;
                }
                const size_t colon = option.find(':');
                // Without a colon, npos + 1 wraps to 0 and value is the whole option, so this line
                // does not throw and the next one can report it.
                const std::string_view key = option.substr(0, colon), value = option.substr(colon + 1);
                if (colon == std::string_view::npos) return problem("选项无效：" + std::string(option));
                if (key == "犹忌" || key == "解于") {
                    auto months = monthList(value);
                    if (!months) return;
                    (key == "犹忌" ? god.firmMonths : god.liftMonths) = *months;
                    continue;
                }
                if (key == "解" || key == "不论" || key == "不解" || key == "死败") {
                    // These four feed settle(): 解 names the gods that lift this one's 忌, 不论 those
                    // it makes count for nothing, 不解 those whose 忌 it holds firm, and 死败 those it
                    // keeps out of the grading.
                    auto gods = godList(value);
                    if (!gods) return;
                    (key == "解" ? god.lifters : key == "不论" ? god.voids : key == "不解" ? god.holds : god.defeats) = *gods;
                    continue;
                }
                if (key == "须") {
                    // Officers are allowed here. settle() counts this god's 宜 if at least one of
                    // the named gods is acting.
                    auto gods = godOrOfficerList(value);
                    if (!gods) return;
                    god.needs = *gods;
                    continue;
                }
                // The remaining keys all take words, so the value is parsed before the key is told
                // apart; a row with both a bad word and an unknown key reports the word.
                auto ws = parseWords(value, false);
                if (!ws) return;
                if (key == "留") god.kept = *ws, kept = true;
                else if (key == "不宜") god.bars = *ws;
                else if (key == "不忌") god.notJi = *ws;
                else return problem("选项无效：" + std::string(option));
            }
            // settle() reads kept and liftMonths only where a lifter is acting, so without 解 these
            // options would have no effect.
            if ((kept || god.liftMonths != 0xFFF) && !god.lifters.any()) return problem("留与解于须与解同用");
            // settle() visits only the gods in this mask in its first pass, so any new option that
            // must act before the weighing has to be added to this test.
            if (god.voids.any() || god.holds.any() || god.defeats.any() || god.liftsAll) t.settlers.set(it->second);
            // Set last, so a row refused at any earlier step is also listed as missing below.
            seen[it->second] = true;
        });
        line_ = 0;
        for (size_t g = 0; g < t.gods.size(); ++g)
            if (!seen[g]) problem("缺少宜忌：" + t.gods[g].name);
    }

    // Month branches "寅/申" as a mask with a bit per branch.
    std::optional<uint16_t> monthList(std::string_view names) {
        // Splitting an empty text still yields one field, so an empty list is reported as a bad
        // month and does not become an empty mask.
        uint16_t months = 0;
        for (auto b : fields(names, '/')) {
            auto idx = branchIndex(b);
            if (!idx) {
                problem("月建无效：" + std::string(b));
                return std::nullopt;
            }
            months |= uint16_t(1u << *idx);
        }
        return months;
    }

    // Gods named "A/B/C" (吉神, 凶神 and rules; not the officers, which conditions name with 值:).
    std::optional<Bits> godList(std::string_view names) {
        Bits out;
        for (auto name : fields(names, '/')) {
            auto it = godIndex_.find(name);
            if (it == godIndex_.end() || t.gods[it->second].side == Side::Officer) {
                problem("不是神煞：" + std::string(name));
                return std::nullopt;
            }
            out.set(it->second);
        }
        return out;
    }

    // The officer names are tried first, since godList refuses gods of the 值 side. One unknown
    // name rejects the whole list.
    std::optional<Bits> godOrOfficerList(std::string_view names) {
        Bits out;
        for (auto name : fields(names, '/')) {
            const bool officer = std::find(dayOfficerNames().begin(), dayOfficerNames().end(), name) != dayOfficerNames().end();
            auto one = officer ? officerList(name) : godList(name);
            if (!one) return std::nullopt;
            out |= *one;
        }
        return out;
    }

    std::optional<Bits> officerList(std::string_view names) {
        Bits out;
        for (auto name : fields(names, '/')) {
            int found = -1;
            for (int i = 0; i < 12; ++i)
                if (dayOfficerNames()[i] == name) found = t.officerGod[i];
            // The search goes from officer name to officer number to god index, so the god's own
            // name need not equal the officer's. A negative result covers both an unknown name and
            // an officer no row has claimed.
            if (found < 0) {
                problem("不是建除：" + std::string(name));
                return std::nullopt;
            }
            out.set(found);
        }
        return out;
    }

    // Rules are appended in file order and settle() stops at the first that holds, so moving a row
    // can change a day's grade.
    void readGrades(std::string_view text) {
        file_ = "almanac_grades.tsv";
        using E = Effect;
        // The six grades of the book: what the day follows with its virtue and without it.
        static const std::map<std::string_view, std::pair<E, E>> grades{
            {"上", {E::FollowYi, E::FollowYi}}, {"上次", {E::FollowYi, E::Cancel}}, {"中", {E::FollowYi, E::FollowJi}},
            {"中次", {E::Cancel, E::FollowJi}},  {"下", {E::FollowJi, E::AllJi}},    {"下下", {E::AllJi, E::AllJi}}};
        forEachRow(text, [&](int n, std::string_view line) {
            line_ = n;
            const auto f = fields(line, '\t');
            if (f.size() != 4) return problem("须有四个字段");
            const auto grade = grades.find(f[0]);
            if (grade == grades.end()) return problem("等第无效：" + std::string(f[0]));
            GradeRule r;
            r.grade = std::string(f[0]);
            // The pair is the effect with virtue, then without: 上次 follows the 宜 when a virtue is
            // acting and cancels contested words when none is.
            std::tie(r.withVirtue, r.without) = grade->second;
            for (auto term : spaced(f[1])) {
                bool negate = false;
                if (term.front() == '!') {
                    negate = true;
                    term.remove_prefix(1);
                }
                const size_t colon = term.find(':');
                if (colon == std::string_view::npos) return problem("条件无效：" + std::string(term));
                const std::string_view kind = term.substr(0, colon), names = term.substr(colon + 1);
                if (kind == "月") {
                    auto months = monthList(names);
                    if (!months) return;
                    // Month terms narrow one another: two of them leave the months common to both.
                    // "!月:子" turns mask 1 into 0xFFE, and the & 0xFFF drops the bits above the
                    // twelve branches.
                    r.months &= negate ? uint16_t(~*months & 0xFFF) : *months;
                    continue;
                }
                auto gods = kind == "神" ? godList(names) : kind == "值" ? officerList(names) : std::nullopt;
                // The kind is tested before the result because an unknown kind also yields nullopt
                // and needs its own message; a bad name was already reported by the list reader.
                if (kind != "神" && kind != "值") return problem("条件无效：" + std::string(term));
                if (!gods) return;
                r.conditions.push_back({*gods, negate});
            }
            // With "-" the virtues stay empty, and settle() then takes the rule's with-virtue
            // effect on every day it holds.
            if (f[2] != "-") {
                auto virtues = godList(f[2]);
                if (!virtues) return;
                r.virtues = *virtues;
            }
            auto stay = parseWords(f[3], false);
            if (!stay) return;
            r.stay = *stay;
            t.grades.push_back(std::move(r));
        });
        line_ = 0;
    }

    // Spreads every god that depends only on the month, 土王用事 and the pillar, or on the year stem and the
    // pillar, over the lookup tables.
    void spread() {
        // Year gods get a table of their own because they do not vary with the month; dayYiJi
        // merges it with the month's mask afterwards.
        for (size_t g = 0; g < standing_.size(); ++g)
            if (standing_[g].kind == Standing::Year)
                for (int y = 0; y < 10; ++y)
                    for (int i = 0; i < 60; ++i)
                        if (anyHolds(standing_[g].byYearStem[y], pillarAt(i))) t.byYearStem[y][i].set(int(g));
        // 12 months, with and without 土王用事, and 60 pillars make 1440 masks, each tested against
        // every god. This is paid once, so that a day later needs a single lookup.
        for (int mb = 0; mb < 12; ++mb)
            for (int ek = 0; ek < 2; ++ek)
                for (int i = 0; i < 60; ++i) {
                    // Undoes sexagenaryIndex, which dayYiJi uses to find the cell: 13 gives stem 3
                    // and branch 1, and 6·3 − 5·1 is 13 again.
                    const Pillar p = pillarAt(i);
                    Bits& day = t.standing[mb][ek][i];
                    for (size_t g = 0; g < standing_.size(); ++g) {
                        const Standing& s = standing_[g];
                        bool on = false;
                        switch (s.kind) {
                            case Standing::Month:
                                on = anyHolds(ek && s.earthKing ? *s.earthKing : s.byMonthBranch[mb], p);
                                break;
                            case Standing::Day: on = anyHolds(s.everyDay, p); break;
                            // In a 寅 month (2) a 巳 day (5) has officer 3, 平, whatever its stem.
                            case Standing::Officer: on = dayOfficerIndex(mb, p.branch) == s.officer; break;
                            // The whole earthKing half is filled for every month, though dayYiJi
                            // asks for it only in 辰, 未, 戌 and 丑 months.
                            case Standing::EarthKingDays: on = ek; break;
                            case Standing::Year:
                            case Standing::Other: break;
                        }
                        if (on) day.set(int(g));
                    }
                }
    }
};

}  // namespace

// The files are parsed on the first call and the result is shared by all later ones. Initialising
// a local static is thread-safe, and the tables are const afterwards, so callers may keep the
// reference.
const Tables& tables() {
    static const Tables built = [] {
        Loader loader;
        return std::move(loader.t);
    }();
    return built;
}

}  // namespace norvak::cal::almanac
