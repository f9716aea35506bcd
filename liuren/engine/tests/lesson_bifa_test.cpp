// The 毕法 lines of the readings: a practitioner who knows the verse distrusts every reading once one line
// is quoted against its condition, so each quoted line is held to the condition of its lesson, and the
// conditions themselves are tried on lessons that meet and lessons that narrowly miss them.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "liuren/bifa.h"
#include "liuren/lesson.h"
#include "liuren/lesson_texts.h"
#include "utf8_support.h"

using namespace norvak::liuren;

namespace {

LessonKey key(const char* text) { return *LessonKey::parse(text); }

// The one record whose 毕法 text is handed down whole with its wording of the lines (虎乘遁鬼 and 宾主不投
// read more loosely than anywhere else); it is kept as it stands.
const std::set<std::string> kHandedDown{"甲子寅"};

}  // namespace

TEST(LessonBifa, EveryQuotedLineMeetsItsCondition) {
    std::size_t quoted = 0;
    for (int i = 0; i < 720; ++i) {
        const LessonKey k = LessonKey::fromIndex(i);
        const LessonReading* r = LessonTextTable::find(k);
        if (!r || kHandedDown.contains(k.text())) continue;
        for (const auto& line : openingBifaLines(r->bifayun)) {
            ++quoted;
            const auto holds = bifaLineHolds(line, k);
            if (!holds) ADD_FAILURE() << k.text() << " quotes " << line << ", which has no condition";
            else EXPECT_TRUE(*holds) << k.text() << " quotes " << line << " against its condition";
        }
    }
    EXPECT_GT(quoted, 720u);
}

// 递生 is one figure with one rule: wherever a reading names it, the transmissions produce one another on to
// the day stem; wherever a reading denies it ("不合递生", "非递生"), they do not.
TEST(LessonBifa, ProducingChainIsJudgedAlikeInEveryRecord) {
    const std::string chainLine = "三传递生人举荐";
    const std::wregex denial(L"(不合|非|不成|无)[^，。；|]{0,3}$");
    for (int i = 0; i < 720; ++i) {
        const LessonKey k = LessonKey::fromIndex(i);
        const LessonReading* r = LessonTextTable::find(k);
        if (!r) continue;
        const bool holds = *bifaLineHolds(chainLine, k);
        for (auto field : {"keyi", "jiepan", "duanyu", "fenleizhan", "bifayun"}) {
            const std::u32string u = texttest::decodeUtf8(*r->field(field));
            const std::wstring text(u.begin(), u.end());
            for (std::size_t at = 0; (at = text.find(L"递生", at)) != std::wstring::npos; at += 2) {
                const std::wstring before = text.substr(at >= 5 ? at - 5 : 0, at >= 5 ? 5 : at);
                const bool denied = std::regex_search(before, denial);
                EXPECT_NE(denied, holds) << k.text() << " " << field << (denied ? " denies" : " names")
                                         << " 递生 at character " << at;
            }
        }
    }
}

// Each condition on lessons that meet it and on lessons that come close without meeting it.
TEST(BifaConditions, LessonsThatMeetAndMiss) {
    struct Case {
        const char* line;
        std::vector<const char*> meet, miss;
    };
    const Case cases[] = {
        // 戌申午 and 戌酉申 run backward from a void; 子亥戌 runs backward into the void, 申戌子 forward from it.
        {"踏脚空亡进用宜", {"甲子子", "壬申戌"}, {"甲子丑", "乙亥午"}},
        {"进茹空亡宜退步", {"乙亥午", "癸巳寅"}, {"甲子子", "壬申戌"}},
        // 申亥寅 reaches 丙 but stops at 寅 on 甲 days; 巳丑酉 produces back to 癸; 子卯午 stops at 丁's own fire.
        {"三传递生人举荐", {"丙戌申", "丙辰申", "癸未巳"}, {"甲戌巳", "甲寅巳", "丁酉戌", "丁酉辰", "庚辰卯"}},
        // 白虎 on the 官鬼 leading or over the stem, against 白虎 on the 官鬼 only at the end.
        {"催官使者赴官期", {"甲戌亥", "壬申戌"}, {"甲子辰", "甲寅寅"}},
        {"虎临干鬼凶速速", {"甲子辰", "甲子子"}, {"甲子申"}},
        // 六合 and 天后 over the stem and the branch, against the two riding the initial and the final.
        {"后合占婚岂用媒", {"丁卯寅", "癸巳寅"}, {"丙寅丑", "甲戌午"}},
        // The void with 天空 leading, against it in the middle or on the second lesson.
        {"空上乘空事莫追", {"辛巳丑", "壬午寅"}, {"壬申卯", "乙酉巳"}},
        // The branch's 华盖 over the stem and leading; over the stem without leading; a tomb that is no 华盖.
        {"华盖覆日人昏晦", {"甲子辰", "癸酉丑"}, {"丙寅戌", "庚午丑"}},
        // Three 官鬼 with a 子孙 beside them; without one; two 官鬼 only; the 子孙 itself in the ghosts' frame.
        {"众鬼虽彰全不畏", {"癸酉辰", "丙子丑"}, {"癸酉丑", "庚午未", "丁卯午"}},
        {"传财化鬼财休觅", {"甲子辰", "己未亥"}, {"丙寅辰"}},
        {"传财太旺反财亏", {"乙丑辰", "丁丑亥"}, {"甲子子"}},
        // The uppers punish each other; an upper punishing only the stem's own lodging does not count.
        {"宾主不投刑在上", {"乙丑巳", "丙寅丑"}, {"甲子申", "乙丑辰"}},
        {"彼此猜忌害相随", {"乙丑巳", "丁巳寅", "己巳寅"}, {"甲子酉"}},
        // 白虎 metal over 寅 wood; 卯 wood over its 太常 earth is the branch at war, not the general.
        {"将逢内战所谋危", {"甲子申"}, {"丁卯丑"}},
        {"水日逢丁财动之", {"壬申卯", "壬寅酉"}, {"壬申寅"}},
        {"金日逢丁凶祸动", {"辛未午", "辛丑酉"}, {"辛未未"}},
        {"初遭夹克不由己", {"甲子申"}, {"甲子寅"}},
        {"来去俱空岂动宜", {"甲戌申"}, {"甲子寅"}},
        {"闭口卦体两般推", {"甲戌亥", "丁酉辰"}, {"甲子寅"}},
        {"魁度天门关隔定", {"甲子丑"}, {"甲子寅"}},
        {"罡塞鬼户任谋为", {"癸巳卯"}, {"甲子寅"}},
        {"干支乘墓各昏迷", {"丙寅戌"}, {"丙寅亥"}},
        // 卯 is 戊's bath only where earth follows fire; here it follows water, bathing at 酉.
        {"干支皆败势倾颓", {"乙丑子"}, {"戊申卯"}},
        {"传墓入墓分憎爱", {"丙子戌", "庚戌戌"}, {"甲子寅"}},
        {"六阴相继尽昏迷", {"丁卯丑"}, {"戊戌卯"}},
        {"脱上逢脱防虚诈", {"乙亥午", "庚子子"}, {"乙丑巳"}},
        {"昼夜贵加求两贵", {"辛未寅", "甲申丑"}, {"甲子寅"}},
        {"任信丁马须言动", {"乙亥辰"}, {"甲子申"}},
        {"避难逃生须弃旧", {"甲子子"}, {"甲子丑"}},
    };
    for (const auto& c : cases) {
        for (const char* k : c.meet) EXPECT_EQ(bifaLineHolds(c.line, key(k)), true) << c.line << " " << k;
        for (const char* k : c.miss) EXPECT_EQ(bifaLineHolds(c.line, key(k)), false) << c.line << " " << k;
    }
}

// A condition that held everywhere or nowhere would say nothing about its lesson.
TEST(BifaConditions, EveryLineSeparatesTheLessons) {
    for (const auto& line : bifaLines()) {
        int meeting = 0;
        for (int i = 0; i < 720; ++i) meeting += *bifaLineHolds(line.text, LessonKey::fromIndex(i)) ? 1 : 0;
        EXPECT_GT(meeting, 0) << line.text;
        EXPECT_LT(meeting, 720) << line.text;
    }
    EXPECT_EQ(bifaLineHolds("不在毕法之中", key("甲子寅")), std::nullopt);
}

TEST(BifaConditions, OpeningLinesLeaveNotesOut) {
    EXPECT_EQ(openingBifaLines("避难逃生须弃旧(初传旬空，中传日鬼)，踏脚空亡进用宜；虎临干鬼凶速速(申加戌)。按：云云。"),
              (std::vector<std::string>{"避难逃生须弃旧", "踏脚空亡进用宜", "虎临干鬼凶速速"}));
    EXPECT_EQ(openingBifaLines("旺禄临身徒妄作。"), (std::vector<std::string>{"旺禄临身徒妄作"}));
}
