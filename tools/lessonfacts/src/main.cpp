// lessonfacts [--bifa] [day pillar | key ...]
// Prints the engine's facts for each lesson: with no argument all 720, with a day pillar ("甲子") its
// twelve lessons in lesson-number order, with a key ("甲子寅") that lesson alone. Each lesson ends with the
// 毕法 lines whose conditions it meets. With --bifa it prints instead, for each lesson whose reading quotes
// a line its lesson does not meet, the key, those lines and the lines that do hold.
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/ganzhi.h"
#include "liuren/bifa.h"
#include "liuren/classics.h"
#include "liuren/lesson.h"
#include "liuren/lesson_patterns.h"
#include "liuren/lesson_texts.h"
#include "liuren/transmissions.h"

using namespace norvak;
using namespace norvak::liuren;

namespace {

// The index is wrapped into 0 to 11 first, so a sum or difference that runs past either end still
// names a branch: 12 gives the same text as 0.
std::string br(int b) { return std::string(cal::earthlyBranches()[cal::mod(b, 12)]); }
std::string st(int s) { return std::string(cal::heavenlyStems()[cal::mod(s, 10)]); }
// Text that is not a branch becomes index 0, which a caller cannot tell from the first branch.
int bi(const std::string& t) { return cal::branchIndex(t).value_or(0); }

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : "，") + i;
    return out;
}

// Generating order, each element feeding the next and the last feeding the first.
const char* kElements[] = {"木", "火", "土", "金", "水"};
// Indexed by the steps from the day stem's element to the branch's along that cycle, so the order
// must stay tied to elementSteps. A wood stem and an earth branch are two steps apart, giving 财.
const char* kRelations[] = {"兄", "孙", "财", "官", "父"};

std::string relationOf(int stem, int branch) {
    return kRelations[classics::elementSteps(classics::stemElement(stem), classics::branchElement(branch))];
}

// Drops the error detail of a failed cast. Callers pass mode 1 for the day cast and 2 for the
// night cast.
std::optional<LiuRenLesson> castFor(const LessonKey& k, int mode) {
    auto r = lessonOfKey(k, mode);
    if (!r) return std::nullopt;
    return r.value();
}

// The yaoKe and zeiKe fields are read only under their own rule. The inner switch returns in its
// default too, so it cannot fall out to the "?" below.
const char* ruleName(const TransmissionDerivation& d) {
    switch (d.rule) {
    case TransmissionRule::FuYin: return "伏吟";
    case TransmissionRule::FanYin: return "反吟";
    case TransmissionRule::BaZhuan: return "八专";
    case TransmissionRule::BieZe: return "别责";
    case TransmissionRule::MaoXing: return "昴星";
    case TransmissionRule::YaoKe: return d.yaoKe == YaoKeChoice::HaoShi ? "遥克(蒿矢)" : "遥克(弹射)";
    case TransmissionRule::ZeiKe:
        switch (d.zeiKe) {
        case ZeiKeChoice::OneZei: return "贼克(一下贼上，重审)";
        case ZeiKeChoice::OneKe: return "贼克(一上克下，元首)";
        case ZeiKeChoice::BiYong: return "贼克(比用/知一)";
        case ZeiKeChoice::SheHai: return "贼克(涉害)";
        default: return "贼克";
        }
    }
    return "?";
}

// Casts the lesson twice. The day cast supplies the lesson's facts, and the night cast adds its
// own heavenly generals beside the day ones. If either cast fails, one line says so and nothing
// else is printed for the key.
void printLesson(const LessonKey& k) {
    auto day = castFor(k, 1);
    auto night = castFor(k, 2);
    if (!day || !night) {
        std::printf("%s 无法起课\n", k.text().c_str());
        return;
    }
    const LiuRenLesson& d = *day;
    const LiuRenLesson& n = *night;
    const int L = classics::lodging(k.stem);
    std::printf("== %s  %s\n", k.text().c_str(), lessonName(k).c_str());
    auto xun = xunOf(k.stem, k.branch);
    std::printf("旬首%s 旬空%s  干%s(%s) 支%s(%s) 寄%s\n", xun->head.c_str(), xun->voidPair.c_str(),
                st(k.stem).c_str(), kElements[classics::stemElement(k.stem)], br(k.branch).c_str(),
                kElements[classics::branchElement(k.branch)], br(L).c_str());
    // Both tables are indexed by day stem, 0 to 9. The first repeats after five stems, so stems 0
    // and 5 both give branch 2.
    const int deBranch[] = {2, 8, 5, 11, 5, 2, 8, 5, 11, 5};
    const int luBranch[] = {2, 3, 5, 6, 5, 6, 8, 9, 11, 0};
    // One character per stem, cut out by byte offset. Each takes three bytes in UTF-8, so stem 4
    // starts at byte 12 and reads 丑 by day and 未 by night.
    const std::string dayNoble = "丑子亥亥丑子丑午巳巳", nightNoble = "未申酉酉未申未寅卯卯";
    std::printf("日德%s 日禄%s 驿马%s 支刑%s 干刑%s  昼贵%s 夜贵%s\n", br(deBranch[k.stem]).c_str(),
                br(luBranch[k.stem]).c_str(), br(classics::postHorse(k.branch)).c_str(),
                br(classics::punishment(k.branch)).c_str(), br(classics::punishment(L)).c_str(),
                dayNoble.substr(3 * k.stem, 3).c_str(), nightNoble.substr(3 * k.stem, 3).c_str());
    std::printf("四课(上下 上神六亲 遁干 昼将 夜将):");
    for (int i = 0; i < 4; ++i) {
        // siKe holds lower and upper in pairs, lower first, so the fourth lesson is entries 6 and
        // 7. The upper one is printed first.
        int up = bi(d.siKe[2 * i + 1]);
        std::printf(" [%d]%s%s %s %s %s%s", i + 1, d.siKe[2 * i + 1].c_str(), d.siKe[2 * i].c_str(),
                    relationOf(k.stem, up).c_str(), d.siKeTianGan[i].c_str(), d.siKeTianJiang[i].c_str(),
                    n.siKeTianJiang[i].c_str());
    }
    std::printf("\n");
    auto der = deriveThreeTransmissions({k.stem, k.branch}, k.upper, kSheHaiDepth);
    // Derived again with the other depth method, only to compare. The second result is shown just
    // when its three branches differ from the first.
    auto der2 = deriveThreeTransmissions({k.stem, k.branch}, k.upper, kSheHaiSeatClass);
    std::printf("发用法:%s", ruleName(der));
    if (der2.branches != der.branches) std::printf("  (孟仲法另得%s%s%s)", br(der2.branches[0]).c_str(),
                                                    br(der2.branches[1]).c_str(), br(der2.branches[2]).c_str());
    std::printf("\n三传(支 六亲 遁干 空 昼将 夜将 所临地盘):");
    const char* names[] = {"初", "中", "末"};
    for (int i = 0; i < 3; ++i) {
        int t = bi(d.sanChuan[i]);
        int e = 0;
        // Finds the earth position under this transmission by searching the heaven plate for its
        // branch.
        for (int p = 0; p < 12; ++p)
            if (d.tianPan[p] == d.sanChuan[i]) e = p;
        std::printf(" %s%s %s %s %s %s %s 临%s", names[i], d.sanChuan[i].c_str(), d.sanChuanLiuQin[i].c_str(),
                    d.sanChuanTianGan[i].c_str(), d.sanChuanKongTag[i].c_str(), d.sanChuanTianJiang[i].c_str(),
                    n.sanChuanTianJiang[i].c_str(), br(e).c_str());
        (void)t;
    }
    std::printf("\n天盘(地→天):");
    for (int p = 0; p < 12; ++p) std::printf(" %s%s", br(p).c_str(), d.tianPan[p].c_str());
    std::printf("\n昼天将:");
    for (int p = 0; p < 12; ++p) std::printf(" %s%s", d.tianPan[p].c_str(), d.tianJiang[p].c_str());
    std::printf("\n夜天将:");
    for (int p = 0; p < 12; ++p) std::printf(" %s%s", n.tianPan[p].c_str(), n.tianJiang[p].c_str());
    std::printf("\n");
    if (auto keti = LessonPatternTable::lookup(k)) std::printf("课体:%s\n", std::string(*keti).c_str());
    std::printf("毕法可引:%s\n", joined(bifaLinesThatHold(k)).c_str());
}

// Lines the reading quotes that its lesson does not meet (or that have no condition); false when none.
bool printBifaMisfits(const LessonKey& k) {
    const LessonReading* r = LessonTextTable::find(k);
    if (!r) return false;
    std::vector<std::string> misfits;
    for (const auto& line : openingBifaLines(r->bifayun)) {
        // The result has three states: no condition known, condition not met, condition met.
        // Emptiness has to be tested before the value is read.
        const auto holds = bifaLineHolds(line, k);
        if (!holds) misfits.push_back(line + "(无条件)");
        else if (!*holds) misfits.push_back(line);
    }
    if (misfits.empty()) return false;
    std::printf("%s 不合:%s 可引:%s\n", k.text().c_str(), joined(misfits).c_str(), joined(bifaLinesThatHold(k)).c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<LessonKey> keys;
    bool bifaOnly = false;
    // Recognised only as the first argument. The shift leaves the flag in slot 0, which the loop
    // below skips, so "--bifa" alone still selects every lesson.
    if (argc > 1 && std::string(argv[1]) == "--bifa") {
        bifaOnly = true;
        --argc;
        ++argv;
    }
    auto addPillar = [&](int stem, int branch) {
        const int L = classics::lodging(stem);
        // The upper branch steps back one place per lesson from the stem's lodging. With lodging
        // 2, the first lesson has upper 2 and the fourth has 2 - 3 = -1, wrapped to 11.
        for (int n = 0; n < 12; ++n) keys.push_back(*LessonKey::make(stem, branch, cal::mod(L - n, 12)));
    };
    if (argc < 2) {
        // Stem and branch advance together and first realign after 60 steps, so each pillar comes
        // up once: i = 10 is stem 0 with branch 10. Twelve lessons each make the 720.
        for (int i = 0; i < 60; ++i) addPillar(i % 10, i % 12);
    }
    for (int a = 1; a < argc; ++a) {
        std::string arg = argv[a];
        if (auto k = LessonKey::parse(arg)) {
            keys.push_back(*k);
        } else if (arg.size() == 6) {
            // Six bytes are two Chinese characters, the stem and then the branch.
            int s = cal::stemIndex(arg.substr(0, 3)).value_or(-1), b = cal::branchIndex(arg.substr(3, 3)).value_or(-1);
            // A pillar pairs a stem and branch of equal parity. Stem 0 with branch 1 leaves
            // remainder -1, so the test is against zero, not one. A bad argument ends the run
            // before any lesson is printed.
            if (s < 0 || b < 0 || (s - b) % 2 != 0) {
                std::fprintf(stderr, "不是日柱：%s\n", arg.c_str());
                return 2;
            }
            addPillar(s, b);
        } else {
            std::fprintf(stderr, "不是日柱或课键：%s\n", arg.c_str());
            return 2;
        }
    }
    if (bifaOnly) {
        int misfits = 0;
        // The call prints the misfit line itself, and its result only feeds the total. Misfits do
        // not change the exit status.
        for (const auto& k : keys) misfits += printBifaMisfits(k) ? 1 : 0;
        std::printf("%d 课不合\n", misfits);
        return 0;
    }
    for (const auto& k : keys) printLesson(k);
    return 0;
}
