// The Mei Hua page state without a window: the request's JSON form, opening with a request, with none
// and with a case id, the switches, the column taps, the two-hour steps, the reopen of stored cases, the
// classic texts of one hexagram and the copy text.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "meihua_ui/MeiHuaPageState.h"
#include "records/case_records.h"

using namespace norvak;
using namespace norvak::meihuaui;
using records::Json;

namespace {

// The moment the page opens and the moment of the request differ, so a check can tell which of
// them a chart was cast from.
const cal::DateTime kOpened{2024, 7, 10, 8, 5, 0};
const cal::DateTime kAsked{2024, 3, 18, 9, 40, 0};

// Goes through the same builder as the form, so both numbers must be above zero for the result to
// be dereferenced. The two dates are equal, which keeps the choice of clock or solar time out of
// these tests. The draw source is empty, as this mode draws nothing.
meihua::MeiHuaCastRequest twoNumbers(int n1, int n2) {
    meihua::MeiHuaPanelInput panel;
    panel.clockDate = kAsked;
    panel.trueSolarDate = kAsked;
    panel.number1 = std::to_string(n1);
    panel.number2 = std::to_string(n2);
    return *meihua::buildMeiHuaCastRequest(panel, meihua::kModeTwoNumbers, kAsked, {});
}

// Lines and flags run from the top line down. The trigram numbers are derived from the lines, and
// bVal stays 0 because the moving lines are given by the flags.
meihua::MeiHuaCastRequest selfSelect(meihua::Lines lines, std::vector<int> flags) {
    meihua::MeiHuaCastRequest r;
    r.type = meihua::kCastSelfSelect;
    r.dateTime = kAsked;
    const auto t = *meihua::trigramNumbersOfLines(lines);
    r.sgVal = t[0];
    r.xgVal = t[1];
    r.bVal = 0;
    r.dlVal = std::move(flags);
    return r;
}

// The request is passed as JSON, as the page receives it, so opening a page in these tests
// includes reading the request back.
MeiHuaPageArgs argsOf(const meihua::MeiHuaCastRequest& r, bool navigated = true) {
    MeiHuaPageArgs a;
    a.isNavigated = navigated;
    a.castRequest = meiHuaCastRequestJson(r);
    return a;
}

// A page state opened in the constructor, together with each value the opening writes to the 参卦
// setting. An empty canGuaWrites means that the stored choice was left alone.
struct Opened {
    MeiHuaPageState s;
    std::vector<bool> canGuaWrites;
    meihua::MeiHuaCastOptions options() {
        meihua::MeiHuaCastOptions o;
        o.writeIsCanGua = [this](bool v) { canGuaWrites.push_back(v); };
        return o;
    }
    explicit Opened(const MeiHuaPageArgs& args, MeiHuaPageSettings settings = {}) {
        initMeiHuaPage(s, args, kOpened, settings, options());
    }
};

}  // namespace

TEST(MeiHuaCastRequestJson, KeepsItsTenKeysInOrderAndReadsBack) {
    const auto r = selfSelect({1, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0});
    const Json j = meiHuaCastRequestJson(r);
    std::vector<std::string> keys;
    // The comparison covers the order of the keys as well as their names.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "dateTime", "sgVal", "xgVal", "bVal", "dlVal", "n1", "n2",
                                              "n3", "sc"}));
    EXPECT_EQ(j["dateTime"], "2024-03-18 09:40:00");
    auto back = readMeiHuaCastRequest(j);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, r);
    // Epoch milliseconds are a moment too.
    Json ms = j;
    ms["dateTime"] = cal::toEpochMs(kAsked);
    EXPECT_EQ(readMeiHuaCastRequest(ms)->dateTime, kAsked);
}

TEST(MeiHuaCastRequestJson, RefusesARequestThatIsNotWhole) {
    const Json good = meiHuaCastRequestJson(twoNumbers(7, 8));
    struct Case {
        const char* key;
        Json value;
    };
    // Each case spoils one key of a good request, so a refusal can be put down to that key. The
    // numbers sit just outside their ranges: 9 and 0 for trigrams 1 to 8, 7 for a moving line up
    // to 6, 13 for an hour up to 12. The two large dateTime values are proper numbers but lie
    // beyond the calendar.
    const Case cases[] = {
        {"type", "3"},           {"dateTime", "2024-13-01 00:00:00"}, {"dateTime", 1e300},
        {"dateTime", Json(std::int64_t(9'000'000'000'000'000'000))}, {"sgVal", 9},
        {"xgVal", 0},            {"bVal", 7},                          {"dlVal", Json::array({1, 0})},
        {"dlVal", Json::array({2, 0, 0, 0, 0, 0})},                    {"n1", -1},
        {"sc", 13},              {"n3", nullptr},
    };
    for (const auto& c : cases) {
        Json bad = good;
        bad[c.key] = c.value;
        auto r = readMeiHuaCastRequest(bad);
        EXPECT_FALSE(r) << c.key << " " << c.value.dump();
        // EXPECT_FALSE lets the loop go on after a failure, so error() is read only when there is
        // one.
        if (!r) {
            // rfind with position 0 tests only the start of the text, so this asks for the prefix.
            EXPECT_EQ(r.error().rfind("起卦参数无效：", 0), 0u) << r.error();
        }
    }
    Json missing = good;
    // A key left out is refused just like a bad value; no default is filled in.
    missing.erase("sc");
    EXPECT_FALSE(readMeiHuaCastRequest(missing));
    EXPECT_FALSE(readMeiHuaCastRequest(Json::array()));
}

TEST(MeiHuaPageOpening, ShowsTheRequestItWasBuiltWith) {
    // 两数 3 and 8: 火地晋 moving on its fifth line.
    Opened o(argsOf(twoNumbers(3, 8)));
    const auto& c = o.s.chart;
    EXPECT_TRUE(o.s.isNavigated);
    EXPECT_TRUE(o.s.problem.empty());
    EXPECT_EQ(c.castDate, kAsked);
    EXPECT_EQ(c.firstCastDate, kAsked);
    EXPECT_EQ(c.mainName, "火地晋");
    EXPECT_EQ(meiHuaModeCaption(o.s), "报数排盘(3,8)");
    EXPECT_EQ(c.caseRecord.type, meihua::kCastTwoNumbers);

    // 时分: its mode name and no caption; any other code shows none.
    meihua::MeiHuaCastRequest hm;
    hm.type = meihua::kCastHourMinute;
    hm.dateTime = kAsked;
    hm.sgVal = 1;
    hm.xgVal = 8;
    hm.bVal = 2;
    EXPECT_EQ(meiHuaModeCaption(Opened(argsOf(hm)).s), "时分排盘");
    for (int type : {0, 6}) {
        hm.type = type;
        Opened other(argsOf(hm));
        EXPECT_EQ(meiHuaModeCaption(other.s), "") << type;
        // Trigrams 1 and 8 would give 天地否. The name shown is 乾为天, so for these codes the trigram
        // numbers are not used.
        EXPECT_EQ(other.s.chart.mainName, "乾为天");
    }
}

TEST(MeiHuaPageOpening, WithoutARequestCastsTheOpeningMomentByTime) {
    Opened none(MeiHuaPageArgs{});
    EXPECT_TRUE(none.s.problem.empty());
    EXPECT_EQ(none.s.chart.castType, meihua::kCastByTime);
    EXPECT_EQ(none.s.chart.castDate, kOpened);
    EXPECT_EQ(none.s.chart.firstCastDate, kOpened);
    // A full cast was made here, unlike the start state of a page that waits for its case.
    EXPECT_TRUE(none.s.chart.liuYaoChart.has_value());
    EXPECT_FALSE(none.s.isNavigated);

    // A request that cannot be read shows why over the chart of the moment.
    MeiHuaPageArgs bad;
    // With type alone the other nine keys are missing, so the request cannot be read. The page
    // reports that and still casts the opening moment.
    bad.castRequest = Json{{"type", 3}};
    Opened refused(bad);
    EXPECT_NE(refused.s.problem.find("起卦参数无效"), std::string::npos) << refused.s.problem;
    EXPECT_EQ(refused.s.chart.castType, meihua::kCastByTime);
    EXPECT_EQ(refused.s.chart.castDate, kOpened);
}

TEST(MeiHuaPageOpening, ACaseIdKeepsTheStartStateUntilTheCaseArrives) {
    MeiHuaPageArgs a;
    a.isNavigated = true;
    a.caseId = 42;
    a.caseListIndex = 3;
    // The six-line chart is switched on, yet none is built below: with a case id the opening casts
    // nothing and only fills in the start state.
    Opened o(a, {.isShowLiuYao = true});
    EXPECT_EQ(o.s.caseId, 42);
    EXPECT_EQ(o.s.caseListIndex, 3);
    EXPECT_EQ(o.s.chart.castDate, kOpened);
    EXPECT_EQ(meiHuaModeCaption(o.s), "时间排盘");
    // Before the case arrives, each shown column holds the same six yang lines.
    for (const auto& col : shownMeiHuaColumns(o.s)) EXPECT_EQ(col.name, "乾为天");
    EXPECT_FALSE(o.s.chart.liuYaoChart.has_value());
    EXPECT_FALSE(o.s.chart.ceGuiEntry.has_value());
    EXPECT_EQ(o.s.chart.infoHexagramCode, "111111");
}

TEST(MeiHuaPageOpening, ACastMovingInBothTrigramsTurnsTheCanGuaSwitchOff) {
    // Flags 0 and 5 lie in the upper and the lower trigram. The switch comes stored as on, so the
    // opening has to turn it off and write that back exactly once.
    Opened o(argsOf(selfSelect({1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 1})), {.isCanGua = true});
    EXPECT_FALSE(o.s.chart.showCanGua);
    EXPECT_EQ(o.canGuaWrites, std::vector<bool>{false});
    // One trigram moving keeps the stored choice.
    Opened kept(argsOf(twoNumbers(3, 8)), {.isCanGua = true});
    EXPECT_TRUE(kept.s.chart.showCanGua);
    EXPECT_TRUE(kept.canGuaWrites.empty());
}

TEST(MeiHuaSwitches, CuoZongAndCanGuaExcludeEachOtherAndCanGuaNeedsOneMovingTrigram) {
    Opened o(argsOf(twoNumbers(3, 8)), {.isZhbcz = true});
    ASSERT_TRUE(o.s.showCuoZong);
    // The toggle returns a refusal text, or nothing when it was carried out, so a false result
    // means success.
    EXPECT_FALSE(toggleCanGua(o.s, false));
    EXPECT_TRUE(o.s.chart.showCanGua);
    EXPECT_FALSE(o.s.showCuoZong);
    toggleCuoZong(o.s, false);
    EXPECT_TRUE(o.s.showCuoZong);
    EXPECT_FALSE(o.s.chart.showCanGua);
    // Switching 错综 off does not bring 参卦 back; both can be off, but never both on.
    toggleCuoZong(o.s, false);
    EXPECT_FALSE(o.s.showCuoZong);
    EXPECT_FALSE(o.s.chart.showCanGua);

    // Both trigrams moving: refused, and both switches stay as they were.
    Opened both(argsOf(selfSelect({1, 1, 1, 1, 1, 1}, {0, 1, 0, 0, 1, 0})), {.isZhbcz = true});
    // The refusal must come before any change, or 错综 would already be off when the text is
    // returned.
    EXPECT_EQ(toggleCanGua(both.s, false), std::string(kCanGuaRefused));
    EXPECT_TRUE(both.s.showCuoZong);
    EXPECT_FALSE(both.s.chart.showCanGua);
}

TEST(MeiHuaSwitches, ColumnsShownFollowTheSwitches) {
    auto labels = [](const MeiHuaPageState& s) {
        std::string out;
        for (const auto& c : shownMeiHuaColumns(s)) out += c.label + " ";
        return out;
    };
    Opened o(argsOf(twoNumbers(3, 8)));
    EXPECT_EQ(labels(o.s), "主 互 变 ");
    toggleCuoZong(o.s, false);
    EXPECT_EQ(labels(o.s), "主 互 变 错 综 ");
    ASSERT_FALSE(toggleCanGua(o.s, false));
    EXPECT_EQ(labels(o.s), "主 互 变 参Ⅰ 参Ⅱ ");
    // Only the main column carries the moving flags; every column has its palace.
    const auto cols = shownMeiHuaColumns(o.s);
    // The fifth line counted from the bottom is index 1 counted from the top.
    EXPECT_EQ(cols[0].movingFlags, (Lines{0, 1, 0, 0, 0, 0}));
    for (std::size_t i = 1; i < cols.size(); ++i) EXPECT_EQ(cols[i].movingFlags, Lines{}) << i;
    EXPECT_EQ(cols[0].palace, "乾");
    // 火天大有 is 101111 and 天火同人 is 111101: the same two trigrams with their places exchanged.
    EXPECT_EQ(cols[3].name, "火天大有");
    EXPECT_EQ(cols[4].name, "天火同人");
}

TEST(MeiHuaSwitches, AColumnTapShowsItsTextsInlineAndASwitchBringsTheMainOneBack) {
    Opened o(argsOf(twoNumbers(3, 8)));
    // Without direct view the tap only names the code; the inline texts stay.
    EXPECT_EQ(tapMeiHuaColumn(o.s, MeiHuaColumn::Mutual, false), "010100");
    EXPECT_EQ(o.s.chart.infoHexagramCode, "101000");
    EXPECT_EQ(tapMeiHuaColumn(o.s, MeiHuaColumn::Mutual, true), "010100");
    EXPECT_EQ(o.s.chart.infoHexagramCode, "010100");
    EXPECT_EQ(o.s.chart.infoMovingLines, (Lines{0, 1, 0, 0, 0, 0}));
    // Either switch can remove the column whose texts are shown, so in direct view a toggle goes
    // back to the main hexagram.
    toggleCuoZong(o.s, true);
    EXPECT_EQ(o.s.chart.infoHexagramCode, "101000");
    tapMeiHuaColumn(o.s, MeiHuaColumn::Changed, true);
    ASSERT_FALSE(toggleCanGua(o.s, true));
    EXPECT_EQ(o.s.chart.infoHexagramCode, "101000");
}

TEST(MeiHuaTimeSteps, TwoStepsForwardAreFourHoursAndRestoreReturnsToTheFirstCast) {
    meihua::MeiHuaCastRequest r;
    r.dateTime = kAsked;
    Opened o(argsOf(r));
    const auto first = o.s.chart;
    // Each step starts from the current cast date: 9:40 becomes 11:40 and then 13:40. The first
    // cast date stays put, which is what lets the restore below find its way back.
    ASSERT_FALSE(shiftMeiHuaTime(o.s, kTimeShiftSeconds, {}));
    ASSERT_FALSE(shiftMeiHuaTime(o.s, kTimeShiftSeconds, {}));
    EXPECT_EQ(o.s.chart.castDate, cal::addSeconds(kAsked, 4 * 3600));
    // The case record follows every step, with its time kept as epoch milliseconds in a string.
    EXPECT_EQ(o.s.chart.caseRecord.time, std::to_string(cal::toEpochMs(cal::addSeconds(kAsked, 4 * 3600))));
    EXPECT_EQ(o.s.chart.castType, meihua::kCastByTime);
    ASSERT_FALSE(shiftMeiHuaTime(o.s, -kTimeShiftSeconds, {}));
    EXPECT_EQ(o.s.chart.castDate, cal::addSeconds(kAsked, 2 * 3600));
    ASSERT_FALSE(restoreMeiHuaTime(o.s, {}));
    EXPECT_EQ(o.s.chart.castDate, kAsked);
    EXPECT_EQ(o.s.chart.mainName, first.mainName);
    EXPECT_EQ(o.s.chart.caseRecord, first.caseRecord);
    // A step beyond the calendar is refused and changes nothing.
    o.s.chart.castDate = {cal::kMaxYear, 12, 31, 23, 0, 0};
    const auto before = o.s.chart.caseRecord;
    EXPECT_TRUE(shiftMeiHuaTime(o.s, kTimeShiftSeconds, {}));
    EXPECT_EQ(o.s.chart.caseRecord, before);
}

TEST(MeiHuaReopen, RecastsTheStoredInputsAndShowsTheStoredNumbers) {
    Opened saved(argsOf(twoNumbers(3, 8)));
    saved.s.caseId = 9;
    records::CaseRecord c;
    c.wenShi = "问事";
    c.duanYu = "断语";
    // The stored case is the record of a chart cast above, so reopening is checked against what
    // the page itself writes.
    c.caseInfo = saved.s.chart.caseRecord.toJson();

    MeiHuaPageArgs a;
    a.caseId = 9;
    Opened o(a);
    ASSERT_FALSE(applyReopenedCase(o.s, c, {}));
    EXPECT_EQ(o.s.question, "问事");
    EXPECT_EQ(o.s.judgement, "断语");
    EXPECT_EQ(o.s.chart.mainName, "火地晋");
    EXPECT_EQ(meiHuaModeCaption(o.s), "报数排盘(3,8)");
    // The first cast date comes from the record and not from kOpened, so restoring the time on a
    // reopened case returns to the stored moment.
    EXPECT_EQ(o.s.chart.firstCastDate, kAsked);
    EXPECT_EQ(o.s.chart.caseRecord.id, 9);

    // A damaged record keeps the chart shown and says why.
    const auto shown = o.s.chart.caseRecord;
    struct Bad {
        const char* key;
        Json value;
    };
    // One field is damaged at a time: a trigram above 8, a time and a moving line that are no
    // numbers, and a type that has no recast.
    for (const Bad& b : {Bad{"sg", "9"}, Bad{"time", "abc"}, Bad{"type", 6}, Bad{"dy", "x"}}) {
        records::CaseRecord damaged = c;
        damaged.caseInfo[b.key] = b.value;
        const auto why = applyReopenedCase(o.s, damaged, {});
        ASSERT_TRUE(why) << b.key;
        EXPECT_EQ(o.s.problem, *why);
        // The record is compared after each refusal, so a reopen that changed part of the chart
        // before failing would show up here.
        EXPECT_EQ(o.s.chart.caseRecord, shown) << b.key;
    }
    records::CaseRecord noRecord = c;
    // A default Json is null, which stands for a case without chart data.
    noRecord.caseInfo = Json();
    EXPECT_TRUE(applyReopenedCase(o.s, noRecord, {}));
}

TEST(HexagramTexts, CardsRunFromTheTopLineDownWithTheMovingOnesHighlighted) {
    // Code, flags and cards share one order from the top down, so the flag at index 5 lights the
    // bottom line, 初九.
    const auto qian = hexagramTextsOf("111111", {0, 0, 0, 0, 0, 1});
    ASSERT_TRUE(qian);
    EXPECT_EQ(qian->name, "乾为天");
    EXPECT_EQ(qian->judgement.paragraphs.front(), "乾：元，亨，利，贞。");
    EXPECT_EQ(qian->lines[0].paragraphs.front(), "上九：亢龙有悔。");
    EXPECT_EQ(qian->lines[5].paragraphs.front(), "初九：潜龙勿用。");
    for (int k = 0; k < 6; ++k) EXPECT_EQ(qian->lines[std::size_t(k)].highlighted, k == 5) << k;
    // The extra 用 text exists for six yang or six yin lines only; 水火既济 below has none.
    ASSERT_TRUE(qian->yong);
    EXPECT_EQ(qian->yong->paragraphs.front().rfind("用九", 0), 0u);

    const auto kun = hexagramTextsOf("000000", {1, 0, 0, 0, 0, 0});
    ASSERT_TRUE(kun && kun->yong);
    EXPECT_EQ(kun->yong->paragraphs.front(), "用六：利永贞。｜《象》曰：用六永贞，以大终也。");
    EXPECT_TRUE(kun->lines[0].highlighted);
    EXPECT_EQ(kun->lines[0].paragraphs.front().rfind("上六", 0), 0u);

    const auto jiJi = hexagramTextsOf("010101", {});
    ASSERT_TRUE(jiJi);
    EXPECT_EQ(jiJi->name, "水火既济");
    EXPECT_FALSE(jiJi->yong);

    // A code must be exactly six characters with no separators; other forms give no texts instead
    // of a partial card set.
    for (const char* bad : {"", "11111", "1111112", "1,1,1,1,1,1"}) EXPECT_FALSE(hexagramTextsOf(bad, {})) << bad;
}

namespace {

// A file that cannot be opened reads as empty, so a lost golden file shows up as a mismatch.
// Without the Text flag the bytes are compared as stored, line ends included.
std::string readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace

TEST(MeiHuaCopyText, NamesTheMomentTheModeTheHexagramsAndTheQuestion) {
    Opened o(argsOf(twoNumbers(3, 8)));
    o.s.question = "问近日求财可得否";
    const std::string text = meiHuaCopyText(o.s, false);
    const QString path = QStringLiteral(MEIHUA_UI_GOLDEN_DIR "/copy_two_numbers.txt");
    // With the variable set the golden file is rewritten first, so the comparison below reads back
    // the same text and proves nothing; run again without it for a real check. The inner scope
    // closes the file, which flushes it before it is read.
    if (qEnvironmentVariableIsSet("NORVAK_UPDATE_GOLDEN")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(text));
    }
    EXPECT_EQ(text, readFile(path));
}
