/*
 * Checks the solar-term lookups from names and indexes, through exact instants and one-second
 * boundaries, to every year of the supported range. Indexes start at 立春 (0) and end at 大寒 (23), so
 * a Gregorian year opens with 小寒, index 22, rather than with index 0. Single-term lookups signal
 * failure with an empty result, and the year list with an empty list.
 */
#include <gtest/gtest.h>

#include "calendar/calendar.h"

using namespace norvak::cal;

TEST(SolarTerms, NamesAndOrder) {
    const auto& n = solarTermNames();
    EXPECT_EQ(n[0], "立春");
    EXPECT_EQ(n[21], "冬至");
    EXPECT_EQ(n[23], "大寒");
    // The two kinds alternate from index 0, so 节 have even indexes and 中气 odd ones: 惊蛰 is 2, 春分 is
    // 3.
    for (auto jie : {"小寒", "立春", "惊蛰", "清明", "立夏", "芒种", "小暑", "立秋", "白露", "寒露", "立冬", "大雪"})
        EXPECT_TRUE(isJieIndex(*solarTermIndex(jie))) << jie;
    for (auto qi : {"冬至", "大寒", "雨水", "春分", "谷雨", "小满", "夏至", "大暑", "处暑", "秋分", "霜降", "小雪"})
        EXPECT_FALSE(isJieIndex(*solarTermIndex(qi))) << qi;
    EXPECT_FALSE(solarTermIndex("立"));
}

// Published instants, China Standard Time.
TEST(SolarTerms, AgreeWithPublishedTimes) {
    struct Row { int year; const char* name; const char* time; };
    const Row rows[] = {
        {2024, "立春", "2024-02-04 16:27:08"},
        {2024, "冬至", "2024-12-21 17:20:34"},
    };
    for (const auto& r : rows) {
        auto t = termOfYear(r.year, *solarTermIndex(r.name));
        // ASSERT leaves the test here on an empty result; EXPECT would carry on and dereference
        // it.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->name, r.name);
        EXPECT_EQ(termTimeText(t->time), r.time);
    }
}

TEST(SolarTerms, SearchAtTheTermSecond) {
    // The search before a moment includes a term at that very second, while the search after it is
    // strict, so no term is returned on both sides.
    const DateTime lichun{2024, 2, 4, 16, 27, 8};
    EXPECT_EQ(termAtOrBefore(lichun)->name, "立春");
    EXPECT_EQ(termAfter(lichun)->name, "雨水");
    const DateTime before = addSeconds(lichun, -1);
    EXPECT_EQ(termAtOrBefore(before)->name, "大寒");
    EXPECT_EQ(termAfter(before)->name, "立春");
    // With a filter, terms of the other kind are passed over: 立春 is a 节, so the nearest 中气 behind
    // it is 大寒.
    EXPECT_EQ(termAtOrBefore(lichun, TermKind::Qi)->name, "大寒");
    EXPECT_EQ(termAfter(lichun, TermKind::Qi)->name, "雨水");
    EXPECT_EQ(termAtOrBefore(lichun, TermKind::Jie)->name, "立春");
    EXPECT_EQ(termAfter(lichun, TermKind::Jie)->name, "惊蛰");
    EXPECT_EQ(termAtOrBefore(before, TermKind::Jie)->name, "小寒");
    EXPECT_EQ(termAfter(before, TermKind::Jie)->name, "立春");
}

TEST(SolarTerms, YearListAndDays) {
    auto terms = termsOfYear(2024);
    // The list overlaps the neighbouring years: 2 terms from December before, the year's own 24,
    // and 5 from 小寒 to 惊蛰 after, 31 in all.
    ASSERT_EQ(terms.size(), 31u);
    EXPECT_EQ(terms.front().name, "大雪");
    EXPECT_EQ(terms.front().time.year, 2023);
    EXPECT_EQ(terms.back().name, "惊蛰");
    EXPECT_EQ(terms.back().time.year, 2025);
    for (size_t i = 1; i < terms.size(); ++i) EXPECT_LT(terms[i - 1].epochSeconds, terms[i].epochSeconds);
    EXPECT_EQ(termsOfYear(1600).size(), 31u);
    EXPECT_EQ(termsOfYear(2200).size(), 31u);
    EXPECT_TRUE(termsOfYear(1599).empty());

    EXPECT_EQ(termOnDay(2024, 12, 21)->name, "冬至");
    EXPECT_FALSE(termOnDay(2024, 12, 22));
    EXPECT_EQ(termOnDay(2024, 2, 4)->name, "立春");
    EXPECT_FALSE(termOnDay(2024, 2, 30));
    EXPECT_FALSE(termOfYear(2024, 24));
    EXPECT_EQ(termOfYear(2024, 22)->time.month, 1);  // 小寒 of January 2024
}

// Every moment of the range finds a term on both sides, with and without a filter, and the table is a
// clean alternation of the 24 terms about 15.2 days apart.
TEST(SolarTerms, CoverTheWholeRange) {
    for (auto kind : {TermKind::Any, TermKind::Jie, TermKind::Qi}) {
        // At the very first and last seconds, one of the neighbouring terms lies outside the
        // range, in 1599 or 2201, and must still be found.
        for (const DateTime t : {DateTime{1600, 1, 1}, DateTime{2200, 12, 31, 23, 59, 59}}) {
            auto a = termAtOrBefore(t, kind);
            auto b = termAfter(t, kind);
            ASSERT_TRUE(a && b);
            if (kind != TermKind::Any) {
                EXPECT_EQ(isJieIndex(a->index), kind == TermKind::Jie);
                EXPECT_EQ(isJieIndex(b->index), kind == TermKind::Jie);
            }
        }
    }
    for (int y = kMinYear; y <= kMaxYear; ++y) {
        auto terms = termsOfYear(y);
        ASSERT_EQ(terms.size(), 31u) << y;
        for (size_t i = 1; i < terms.size(); ++i) {
            // The modulo covers the step from 大寒 (23) to 立春 (0).
            EXPECT_EQ(terms[i].index, (terms[i - 1].index + 1) % 24);
            const int64_t gap = terms[i].epochSeconds - terms[i - 1].epochSeconds;
            // Terms mark equal steps of the sun's longitude, not of time, so gaps are shorter
            // around January, when the earth moves fastest, and longer around July; hence bounds
            // rather than one value.
            EXPECT_GT(gap, 14 * 86400 + 6 * 3600);
            EXPECT_LT(gap, 16 * 86400);
        }
        for (int k = 0; k < 24; ++k) ASSERT_TRUE(termOfYear(y, k)) << y << " " << k;
    }
}
