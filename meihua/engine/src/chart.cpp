/*
 * Turns a cast request into the full state of a chart page. The numbers become six line values,
 * from which the related hexagrams are derived by reordering or flipping, and names come from a
 * table built once and indexed by the lines read as binary. A cast computes and checks everything
 * in locals first and writes to the page only after the Liu Yao chart has been built. Time recasts
 * and reopened cases both go through that same cast; a reopened case is first validated and
 * converted into a request, and its caption is set again afterwards.
 */
#include "meihua/chart.h"

#include <charconv>
#include <unordered_map>
#include <vector>

#include <liuyao/hexagram_codes.h>
#include <liuyao/hexagram_table.h>
#include <liuyao/hexagram_texts.h>

namespace norvak::meihua {

namespace {

// Bit 5 is the top line, so a code read as binary is its index.
int bitsOfLines(const Lines& lines) {
    int bits = 0;
    for (int v : lines) bits = bits * 2 + v;
    return bits;
}

// Undoes bitsOfLines: the lowest bit goes to index 5, the bottom line, so 48 gives 1,1,0,0,0,0
// again.
Lines linesOfBits(int bits) {
    Lines l{};
    for (int i = 5; i >= 0; --i, bits >>= 1) l[i] = bits & 1;
    return l;
}

std::string codeOfBits(int bits) {
    std::string code(6, '0');
    for (int i = 5; i >= 0; --i, bits >>= 1) code[i] = static_cast<char>('0' + (bits & 1));
    return code;
}

bool validTrigram(int n) { return n >= 1 && n <= 8; }

// Three lines of a trigram number 1..8, top line first.
std::array<int, 3> trigramLines(int n) { return liuyao::trigramByNumber(n)->lines; }

// Both numbers must already be within 1..8, because trigramLines dereferences its lookup without a
// test. Callers check with validTrigram first.
Lines hexagramLines(int upper, int lower) {
    const auto u = trigramLines(upper), l = trigramLines(lower);
    return {u[0], u[1], u[2], l[0], l[1], l[2]};
}

// The outermost lines h[0] and h[5] play no part, and the two middle lines are used twice: 111000
// gives 110100. All yang and all yin give themselves.
Lines mutualLinesOf(const Lines& h) { return {h[1], h[2], h[3], h[2], h[3], h[4]}; }
Lines inverseLinesOf(const Lines& h) {
    Lines r{};
    for (int i = 0; i < 6; ++i) r[i] = 1 - h[i];
    return r;
}
Lines reverseLinesOf(const Lines& h) { return {h[5], h[4], h[3], h[2], h[1], h[0]}; }

std::string codeOfLines(const Lines& lines) { return codeOfBits(bitsOfLines(lines)); }

// The 64 names by code, taken from the hexagram text table once; should that table ever fail to load, the
// hexagram table's own spelling (the same names) keeps the chart readable.
struct Names {
    std::array<std::string, 64> byBits;
    std::unordered_map<std::string, std::string> palaceByName;
};

// Built on first use and constant from then on, which is why meiHuaHexagramName and guaPalace can
// return views into it.
const Names& names() {
    static const Names n = [] {
        Names n;
        for (int bits = 0; bits < 64; ++bits) {
            const Lines lines = linesOfBits(bits);
            if (const auto* text = liuyao::findHexagramText(codeOfBits(bits)))
                n.byBits[bits] = text->gua.m;
            else if (auto name = liuyao::HexagramTable::nameOf(lines))
                n.byBits[bits] = std::string(*name);
            // Keyed by the name chosen just above, so guaPalace finds a palace under the same
            // spelling that nameOfLines puts on the page.
            if (const auto* row = liuyao::HexagramTable::find(lines))
                n.palaceByName.emplace(n.byBits[bits], row->gongWei);
        }
        return n;
    }();
    return n;
}

const std::string& nameOfLines(const Lines& lines) { return names().byBits[bitsOfLines(lines)]; }

std::vector<int> toVector(const Lines& l) { return {l.begin(), l.end()}; }

bool sixFlags(const std::vector<int>& flags) {
    if (flags.size() != 6) return false;
    for (int f : flags)
        if (f != 0 && f != 1) return false;
    return true;
}

// A whole decimal number with an optional minus sign, nothing else.
template <class Int>
std::optional<Int> parseWhole(std::string_view text) {
    // from_chars stops at the first character that does not fit, so the end pointer has to be
    // compared too: "12a" would otherwise read as 12. Leading spaces, a plus sign and values too
    // large for Int are refused.
    Int v{};
    if (text.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

// The range check has to precede hexagramLines, which cannot handle other numbers.
std::optional<std::string> mutualHexagram(int upper, int lower) {
    if (!validTrigram(upper) || !validTrigram(lower)) return std::nullopt;
    return codeOfLines(mutualLinesOf(hexagramLines(upper, lower)));
}

std::optional<std::string> inverseHexagram(int upper, int lower) {
    if (!validTrigram(upper) || !validTrigram(lower)) return std::nullopt;
    return codeOfLines(inverseLinesOf(hexagramLines(upper, lower)));
}

std::optional<std::string> reverseHexagram(int upper, int lower) {
    if (!validTrigram(upper) || !validTrigram(lower)) return std::nullopt;
    return codeOfLines(reverseLinesOf(hexagramLines(upper, lower)));
}

std::optional<std::string_view> meiHuaHexagramName(std::string_view code) {
    // Text that linesOfCode cannot read ends here. An empty name, left when neither source knew
    // the hexagram, is also reported as nothing.
    const auto lines = liuyao::linesOfCode(code);
    if (!lines) return std::nullopt;
    const std::string& name = nameOfLines(*lines);
    if (name.empty()) return std::nullopt;
    return std::string_view(name);
}

std::optional<std::string_view> guaPalace(std::string_view hexagramName) {
    const auto& table = names().palaceByName;
    auto it = table.find(std::string(hexagramName));
    if (it == table.end()) return std::nullopt;
    return std::string_view(it->second);
}

// Flags run top first while the result counts from the bottom, hence 5 - i. Flags 0,1,0,0,1,0 give
// 1, the second line from the bottom.
std::optional<int> lowestMovingLineIndex(const Lines& movingFlags) {
    for (int i = 0; i < 6; ++i)
        if (movingFlags[5 - i] == 1) return i;
    return std::nullopt;
}

std::string meiHuaNumbersCaption(const records::MeiHuaCaseRecord& r) {
    static constexpr std::string_view kHourBranches[12] = {"子", "丑", "寅", "卯", "辰", "巳",
                                                           "午", "未", "申", "酉", "戌", "亥"};
    // Nothing for an hour number outside 1..12, which also guards the array index. The two hour
    // types then get an empty caption instead of one without its hour.
    auto hour = [&]() -> std::optional<std::string> {
        if (r.sc < 1 || r.sc > 12) return std::nullopt;
        return std::string(kHourBranches[r.sc - 1]) + "时";
    };
    const std::string n1 = std::to_string(r.n1), n2 = std::to_string(r.n2), n3 = std::to_string(r.n3);
    switch (r.type) {
        case kCastTwoNumbers: return "(" + n1 + "," + n2 + ")";
        case kCastThreeNumbers: return "(" + n1 + "," + n2 + "," + n3 + ")";
        case kCastTwoNumbersHour: {
            const auto h = hour();
            return h ? "(" + n1 + "," + n2 + "," + *h + ")" : std::string();
        }
        case kCastThreeNumbersHour: {
            const auto h = hour();
            return h ? "(" + n1 + "," + n2 + "," + n3 + "," + *h + ")" : std::string();
        }
        default: return {};
    }
}

// A reopened case passes here twice: once with the record the cast has just made, then with the
// stored one, whose caption remains.
void meiHuaNumbersText(MeiHuaChartState& page, const records::MeiHuaCaseRecord& record) {
    page.castType = record.type;
    page.numbersCaption = meiHuaNumbersCaption(record);
}

// Refusals all come before the first write to the page, so any new check belongs above the block
// that fills it. A type that isMeiHuaCastType rejects is not refused; it keeps the starting values
// 1, 1, 1.
Status castMeiHuaChart(MeiHuaChartState& page, const MeiHuaCastRequest& cast, const MeiHuaCastOptions& options) {
    if (auto reason = cal::checkDateTime(cast.dateTime)) return Status::failure(*reason);

    // 1. Upper, lower and moving by the type.
    int upper = 1, lower = 1, moving = 1;
    if (cast.type == kCastByTime) {
        auto n = meiHuaTimeNumbers(cast.dateTime);
        if (!n) return Status::failure(n.error());
        upper = n->sg;
        lower = n->xg;
        moving = n->dy;
    } else if (isMeiHuaCastType(cast.type)) {
        if (!validTrigram(cast.sgVal)) return Status::failure("上卦数须为1至8：" + std::to_string(cast.sgVal));
        if (!validTrigram(cast.xgVal)) return Status::failure("下卦数须为1至8：" + std::to_string(cast.xgVal));
        if (cast.bVal < 0 || cast.bVal > 6) return Status::failure("动爻数须为0至6：" + std::to_string(cast.bVal));
        upper = cast.sgVal;
        lower = cast.xgVal;
        moving = cast.bVal;
    }
    const std::int64_t timeMs = cal::toEpochMs(cast.dateTime);

    // 2. Moving flags: self-select brings its own; a single moving line replaces them; moving 0 on any
    // other type keeps those of the previous cast.
    Lines flags = page.movingLines;
    // The flag check guards the copy, which would overrun the six-item array if dlVal were longer.
    if (cast.type == kCastSelfSelect) {
        if (!sixFlags(cast.dlVal)) return Status::failure("自选动爻须为六个0或1");
        std::copy(cast.dlVal.begin(), cast.dlVal.end(), flags.begin());
    }
    if (moving > 0) {
        flags.fill(0);
        // The moving number counts from the bottom and the flags from the top: 1 sets flags[5], 6
        // sets flags[0].
        flags[6 - moving] = 1;
    }

    // 4-5. The five codes; with 乾坤 rule the mutual of 乾为天 and 坤为地 comes from the changed hexagram.
    const auto mainCode = liuyao::hexagramCode(upper, lower);
    const auto changedCode = liuyao::changedHexagramCode(upper, lower, moving, flags);
    const Lines main = *liuyao::linesOfCode(*mainCode);
    const Lines changed = *liuyao::linesOfCode(*changedCode);
    Lines mutual = mutualLinesOf(main);
    // The mutual of all yang or all yin is the same hexagram again, so this option takes it from
    // the changed one. With changed code 111101, the halves 111 and 101 are turned into trigram
    // numbers and back into lines, and the mutual becomes 111110.
    if (options.isQkhqb && ((upper == 1 && lower == 1) || (upper == 8 && lower == 8))) {
        const int cu = *liuyao::trigramNumberOfCode(std::string_view(*changedCode).substr(0, 3));
        const int cl = *liuyao::trigramNumberOfCode(std::string_view(*changedCode).substr(3, 3));
        mutual = mutualLinesOf(hexagramLines(cu, cl));
    }

    // 10 first: the one step that could still refuse, so that a refusal leaves the page untouched.
    auto chart = liuyao::buildLiuYaoChart({cast.dateTime, toVector(main), toVector(flags)}, options.isZiShi);
    if (!chart) return Status::failure(chart.error());

    // Nothing below can fail.
    page.castDate = cast.dateTime;
    page.movingLines = flags;

    // 3. The record, and the caption from it.
    records::MeiHuaCaseRecord record;
    record.dy = moving;
    record.id = page.caseId;
    record.n1 = cast.n1;
    record.n2 = cast.n2;
    record.n3 = cast.n3;
    record.sc = cast.sc;
    // Stored as decimal text, the form meiHuaRequestOfCase parses back. For a time cast these are
    // the derived numbers, not the request's placeholders.
    record.sg = std::to_string(upper);
    record.xg = std::to_string(lower);
    // The final flags, not cast.dlVal, so every type stores which lines moved. Reopening a
    // self-select case reads them from here.
    record.dyl = toVector(flags);
    record.shi = "";
    record.time = std::to_string(timeMs);
    record.type = cast.type;
    page.caseRecord = std::move(record);
    // Reads page.caseRecord because the local record has just been moved from.
    meiHuaNumbersText(page, page.caseRecord);

    // 6.
    page.mainLines = main;
    page.mutualLines = mutual;
    page.changedLines = changed;
    page.inverseLines = inverseLinesOf(main);
    page.reverseLines = reverseLinesOf(main);
    // Names are looked up from the lines just stored, so they must follow those assignments.
    page.mainName = nameOfLines(page.mainLines);
    page.mutualName = nameOfLines(page.mutualLines);
    page.changedName = nameOfLines(page.changedLines);
    page.inverseName = nameOfLines(page.inverseLines);
    page.reverseName = nameOfLines(page.reverseLines);

    // 7. 参: the moving trigram of the main hexagram over the same trigram of the changed one, and the
    // other way round. With both trigrams moving there is no single trigram to take, so 参 is switched off.
    const bool upperMoves = flags[0] == 1 || flags[1] == 1 || flags[2] == 1;
    const bool lowerMoves = flags[3] == 1 || flags[4] == 1 || flags[5] == 1;
    if (upperMoves && lowerMoves) {
        page.canGuaLines1 = kAllYang;
        page.canGuaLines2 = kAllYang;
        page.canGuaName1 = "乾为天";
        page.canGuaName2 = "乾为天";
        page.showCanGua = false;
        // The callback may be empty, and calling an empty std::function throws.
        if (options.writeIsCanGua) options.writeIsCanGua(false);
    } else {
        if (upperMoves || lowerMoves) {
            // k is where the moving trigram starts. With main 111000 and changed 011000 the upper
            // one moves, k is 0, and the results are 111011 and 011111.
            const int k = upperMoves ? 0 : 3;
            for (int i = 0; i < 3; ++i) {
                page.canGuaLines1[i] = main[k + i];
                page.canGuaLines1[3 + i] = changed[k + i];
                page.canGuaLines2[i] = changed[k + i];
                page.canGuaLines2[3 + i] = main[k + i];
            }
        }
        // Also runs when nothing moves; the lines are then those already on the page, and their
        // names are looked up again.
        page.canGuaName1 = nameOfLines(page.canGuaLines1);
        page.canGuaName2 = nameOfLines(page.canGuaLines2);
    }

    // 8.
    page.infoHexagramCode = *mainCode;
    page.infoMovingLines = flags;

    // 9. 策轨数 of the lowest moving line; kept from the previous cast when nothing moves.
    if (const auto index = lowestMovingLineIndex(flags))
        if (const auto entry = ceGuiEntry(page.mainName, *index)) page.ceGuiEntry = *entry;

    // 10.
    page.liuYaoChart = std::move(*chart);
    return Status::success();
}

// The trigram and moving fields can keep their defaults, since a time cast ignores them.
// firstCastDate is not touched, so the page keeps its original moment across recasts.
Status recastMeiHuaByTime(MeiHuaChartState& page, const cal::DateTime& moment, const MeiHuaCastOptions& options) {
    MeiHuaCastRequest cast;
    cast.type = kCastByTime;
    cast.dateTime = moment;
    return castMeiHuaChart(page, cast, options);
}

// Checks go from the type to the time and then to the numbers, and the first failure decides the
// message. n1, n2, n3 and sc are not copied from the record.
Result<MeiHuaCastRequest> meiHuaRequestOfCase(const records::MeiHuaCaseRecord& record) {
    using R = Result<MeiHuaCastRequest>;
    if (!isMeiHuaCastType(record.type)) return R::failure("案例的起卦方式无效：" + std::to_string(record.type));

    // Milliseconds are checked against the calendar's range before they become a date.
    static const std::int64_t kFirstMs = cal::toEpochMs({cal::kMinYear, 1, 1, 0, 0, 0});
    // The end of the range is built from whole seconds; the added 999 admits the remaining
    // milliseconds of that last second.
    static const std::int64_t kLastMs = cal::toEpochMs({cal::kMaxYear, 12, 31, 23, 59, 59}) + 999;
    const auto ms = parseWhole<std::int64_t>(record.time);
    if (!ms || *ms < kFirstMs || *ms > kLastMs) return R::failure("案例的起卦时间无效：" + record.time);

    MeiHuaCastRequest cast;
    cast.type = record.type;
    cast.dateTime = cal::fromEpochMs(*ms);
    // Returning here means that a time record's stored sg, xg and dy are not even looked at.
    if (record.type == kCastByTime) return cast;  // a time cast takes its numbers from the moment again

    const auto sg = parseWhole<int>(record.sg), xg = parseWhole<int>(record.xg);
    if (!sg || !validTrigram(*sg)) return R::failure("案例的上卦数无效：" + record.sg);
    if (!xg || !validTrigram(*xg)) return R::failure("案例的下卦数无效：" + record.xg);
    // Self-select may have 0 because its flags carry the moving lines. For other types 0 would
    // make the cast keep whatever flags the page had before, so a line number is required.
    const int minMoving = record.type == kCastSelfSelect ? 0 : 1;
    if (record.dy < minMoving || record.dy > 6) return R::failure("案例的动爻数无效：" + std::to_string(record.dy));
    if (record.type == kCastSelfSelect && !sixFlags(record.dyl)) return R::failure("案例的动爻标记无效");
    cast.sgVal = *sg;
    cast.xgVal = *xg;
    cast.bVal = record.dy;
    if (record.type == kCastSelfSelect) cast.dlVal = record.dyl;
    return cast;
}

// The first cast date is set only after the cast has succeeded, so a refused record leaves that
// field alone as well.
Status reopenMeiHuaCase(MeiHuaChartState& page, const records::MeiHuaCaseRecord& record,
                        const MeiHuaCastOptions& options) {
    auto cast = meiHuaRequestOfCase(record);
    if (!cast) return Status::failure(cast.error());
    if (Status s = castMeiHuaChart(page, *cast, options); !s) return s;
    page.firstCastDate = cast->dateTime;
    // The cast built its caption from a request whose reported numbers are 0. For a stored type 3
    // with 3 and 8 it produced "(0,0)", and this call replaces it with "(3,8)".
    meiHuaNumbersText(page, record);
    return Status::success();
}

}  // namespace norvak::meihua
