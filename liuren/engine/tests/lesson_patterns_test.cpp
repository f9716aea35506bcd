// The 课体 table: the shipped data file checked as a whole (keys, forms, the classical values, the
// invariants of 伏吟, 反吟, 八专 and the names that only ever lead), and the lookup.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "calendar/ganzhi.h"
#include "lesson_patterns_data.h"
#include "liuren/classics.h"
#include "liuren/lesson_patterns.h"

namespace norvak::liuren {
namespace {

// Code points of a UTF-8 text.
std::vector<std::string> chars(std::string_view s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

struct Row {
    std::string key;
    std::string value;
    std::vector<std::string> names;
    std::string separator;  // "，", "、" or "" for one name
};

std::vector<Row> rows() {
    std::vector<Row> out;
    std::string_view data = norvak::data::lesson_patterns_data();
    while (!data.empty()) {
        const size_t end = data.find('\n');
        std::string_view line = data.substr(0, end);
        data = end == std::string_view::npos ? std::string_view{} : data.substr(end + 1);
        Row r;
        const size_t tab = line.find('\t');
        r.key = std::string(line.substr(0, tab));
        r.value = tab == std::string_view::npos ? "" : std::string(line.substr(tab + 1));
        std::string name;
        const auto cs = chars(r.value);
        for (size_t i = 0; i < cs.size(); ++i) {
            if (cs[i] == "，" || cs[i] == "、" || (cs[i] == "。" && i + 1 == cs.size())) {
                r.names.push_back(name);
                name.clear();
                if (cs[i] != "。") r.separator = r.separator.empty() || r.separator == cs[i] ? cs[i] : "mixed";
            } else {
                name += cs[i];
            }
        }
        if (!name.empty()) r.names.push_back(name);  // no closing "。": caught below
        out.push_back(std::move(r));
    }
    return out;
}

int stepsOf(const LessonKey& k) { return cal::mod(k.upper - classics::lodging(k.stem), 12); }

TEST(LessonPatternData, EveryKeyOnceInLessonOrder) {
    const auto all = rows();
    ASSERT_EQ(all.size(), 720u);
    std::set<std::string> seen;
    for (size_t i = 0; i < all.size(); ++i) {
        const auto key = LessonKey::parse(all[i].key);
        ASSERT_TRUE(key) << all[i].key;
        EXPECT_TRUE(seen.insert(all[i].key).second) << "twice: " << all[i].key;
        // Day pillars in cycle order, twelve lessons each, the upper stepping back from the lodging.
        EXPECT_EQ(cal::sexagenaryIndex({key->stem, key->branch}), static_cast<int>(i / 12)) << all[i].key;
        EXPECT_EQ(cal::mod(classics::lodging(key->stem) - key->upper, 12), static_cast<int>(i % 12)) << all[i].key;
    }
    EXPECT_EQ(all.front().key, "甲子寅");
    EXPECT_EQ(all[1].key, "甲子丑");
    EXPECT_EQ(all.back().key, "癸亥寅");
}

TEST(LessonPatternData, EveryValueHasTheForm) {
    const std::set<std::string> enumerated{"壬寅未", "癸卯戌", "壬辰丑", "癸卯子"};
    for (const auto& r : rows()) {
        SCOPED_TRACE(r.key + " " + r.value);
        const auto cs = chars(r.value);
        ASSERT_FALSE(cs.empty());
        EXPECT_EQ(cs.back(), "。");
        EXPECT_EQ(std::count(cs.begin(), cs.end(), "。"), 1);
        EXPECT_GE(cs.size(), 3u);
        EXPECT_LE(cs.size(), 25u);
        EXPECT_GE(r.names.size(), 1u);
        EXPECT_LE(r.names.size(), 8u);
        for (const auto& n : r.names) {
            const auto nc = chars(n);
            EXPECT_GE(nc.size(), 2u) << n;
            EXPECT_LE(nc.size(), 4u) << n;
            for (const auto& c : nc) EXPECT_EQ(c.size(), 3u) << "not a Chinese character in " << n;
        }
        if (enumerated.count(r.key))
            EXPECT_EQ(r.separator, "、");
        else
            EXPECT_TRUE(r.separator.empty() || r.separator == "，");
        std::set<std::string> distinct(r.names.begin(), r.names.end());
        EXPECT_EQ(distinct.size(), r.names.size()) << "a name twice";
    }
}

TEST(LessonPatternData, ClassicalValuesExactly) {
    const std::map<std::string, std::string> given{
        {"己卯酉", "遥克，弹射，间传，纯阴，溟蒙。"},
        {"甲子寅", "伏吟，元胎。"},
        {"甲子申", "反吟，元胎，涉害。"},
        {"丁丑未", "自信，稼穑，游子，三奇。"},
        {"丙辰巳", "伏吟，斩关，元胎，励德。"},
        {"丙辰辰", "伏吟，退茹，斩关，不备。"},
        {"丙寅亥", "无依，元胎，比用，察微。"},
        {"戊寅亥", "无依，元胎，度厄。"},
        {"癸酉未", "无依，三交，龙战，励德。"},
        {"壬寅未", "重审、炎上、斩关、励德。"},
        {"癸卯子", "重审、退茹、三奇。"},
        {"癸卯戌", "元首、稼穑、斩关。"},
        {"壬辰丑", "重审、六仪、涉三渊。"},
        {"丁亥丑", "反吟。"},
        {"庚申未", "八专。"},
        {"庚午酉", "昴星。"},
        {"癸丑午", "重审。"},
        {"壬寅丑", "重审，斩关，间传，登三天，泆女，寡宿，天网。"},
        {"庚午戌", "涉害，间传，乱首，斩关，魄化，芜淫，涉三渊，飞魄。"},
        {"戊子申", "蒿失，三交。"},
        {"戊申午", "昂星，转蓬。"},
        {"丁丑丑", "反吟，无亲，并栏射。"},
        {"甲申戌", "涉害，炎上，狡童，斩关。"},
        {"癸未酉", "涉害，从革，励德。"},
        {"己卯寅", "重审，斩关。"},
        {"辛丑酉", "重审，退茹，励德。"},
        {"甲子子", "比用，悖戾，斩关，励德。"},
    };
    for (const auto& [key, value] : given) EXPECT_EQ(LessonPatternTable::lookup(key), value) << key;
}

TEST(LessonPatternData, InvariantsOfTheFirstName) {
    const std::set<std::string> wuYi{"丙寅亥", "戊寅亥", "癸酉未"};
    const std::set<std::string> onlyFirst{"遥克", "昴星", "别责", "伏吟", "反吟"};
    const std::set<std::string> baZhuanDays{"甲寅", "丁未", "己未", "庚申"};
    for (const auto& r : rows()) {
        SCOPED_TRACE(r.key + " " + r.value);
        const auto key = LessonKey::parse(r.key);
        ASSERT_TRUE(key);
        ASSERT_FALSE(r.names.empty());
        const int steps = stepsOf(*key);
        const auto& first = r.names.front();
        if (steps == 0) {
            EXPECT_EQ(first, r.key == "丁丑未" ? "自信" : "伏吟");
        } else if (steps == 6) {
            EXPECT_EQ(first, wuYi.count(r.key) ? "无依" : "反吟");
        } else if (first == "伏吟") {
            EXPECT_EQ(r.key, "丙辰辰");
        }
        if (steps != 6) {
            EXPECT_EQ(std::count(r.names.begin(), r.names.end(), "反吟"), 0);
        }
        for (size_t i = 1; i < r.names.size(); ++i) EXPECT_EQ(onlyFirst.count(r.names[i]), 0u) << r.names[i];
        const bool baZhuanDay = baZhuanDays.count(r.key.substr(0, 6)) > 0;
        for (const char* n : {"八专", "帷簿"}) {
            if (std::count(r.names.begin(), r.names.end(), n)) {
                EXPECT_TRUE(baZhuanDay) << n;
            }
        }
    }
}

TEST(LessonPatternTable, EveryComputedLessonFindsItsValue) {
    for (int i = 0; i < 720; ++i) {
        const auto key = LessonKey::fromIndex(i);
        const auto byKey = LessonPatternTable::lookup(key);
        ASSERT_TRUE(byKey) << key.text();
        EXPECT_EQ(LessonPatternTable::lookup(key.text()), byKey);
    }
    // A lesson as the engine computes it: the page builds the key from siKe items 0, 4 and 1.
    LiuRenCastParams p;
    p.monthWillIdx = 11;
    PillarList pillars(20, "某");
    pillars[4] = "甲";
    pillars[5] = "子";
    pillars[7] = "子";
    const auto lesson = computeLiuRenLesson(p, pillars);
    ASSERT_TRUE(lesson);
    const auto text = lesson->siKe[0] + lesson->siKe[4] + lesson->siKe[1];
    EXPECT_EQ(text, "甲子丑");
    EXPECT_EQ(LessonPatternTable::lookup(text), LessonPatternTable::lookup(lesson->key));
}

TEST(LessonPatternTable, NonKeysFindNothing) {
    for (std::string_view t : {"甲丑寅", "", "甲子", "甲子寅卯", "子甲寅", "甲子甲", "abc", "甲子寅 "})
        EXPECT_FALSE(LessonPatternTable::lookup(t)) << t;
    EXPECT_FALSE(LessonPatternTable::lookup(LessonKey{0, 1, 2}));   // 甲 with 丑
    EXPECT_FALSE(LessonPatternTable::lookup(LessonKey{0, 0, 12}));  // no such branch
    EXPECT_TRUE(LessonPatternTable::lookup("甲子寅"));  // and the table is still there
}

}  // namespace
}  // namespace norvak::liuren
