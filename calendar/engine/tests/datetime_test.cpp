/*
 * Checks the civil date-time helpers: conversion to and from epoch seconds and milliseconds,
 * validity checks, day arithmetic, and text formatting and parsing. Expected values are literals
 * or come from a round trip, so the tests share no state and can run in any order. Time fields
 * left out of a braced DateTime are zero, so {2024, 2, 4} stands for midnight.
 */
#include <gtest/gtest.h>

#include "calendar/calendar.h"

using namespace norvak::cal;

TEST(DateTime, EpochIsChinaStandardTime) {
    EXPECT_EQ(toEpochSeconds({1970, 1, 1, 8, 0, 0}), 0);
    // At UTC+8, 08:05 is 00:05 UTC, so the value is 19763 whole days of 86400 s plus 300 s, times
    // 1000.
    EXPECT_EQ(toEpochMs({2024, 2, 10, 8, 5, 0}), 1707523500000LL);
    EXPECT_EQ(fromEpochMs(1707523500000LL), (DateTime{2024, 2, 10, 8, 5, 0}));
    // Milliseconds floor toward the earlier second, also before 1970.
    EXPECT_EQ(fromEpochMs(-1), (DateTime{1970, 1, 1, 7, 59, 59}));
    EXPECT_EQ(fromEpochMs(1999), (DateTime{1970, 1, 1, 8, 0, 1}));
    for (const DateTime t : {DateTime{1600, 1, 1, 0, 0, 0}, DateTime{1900, 2, 28, 23, 59, 59},
                             DateTime{2000, 2, 29, 12, 0, 1}, DateTime{2200, 12, 31, 23, 59, 59}})
        EXPECT_EQ(fromEpochSeconds(toEpochSeconds(t)), t);
}

TEST(DateTime, ValidityAndRange) {
    EXPECT_FALSE(checkDateTime({2024, 2, 29, 23, 59, 59}));
    EXPECT_FALSE(checkDateTime({1600, 1, 1}));
    EXPECT_FALSE(checkDateTime({2200, 12, 31, 23, 59, 59}));
    struct Bad { DateTime t; const char* reason; };
    const Bad bad[] = {
        {{2023, 2, 29}, "日期不存在"}, {{2024, 13, 1}, "日期不存在"}, {{2024, 4, 31}, "日期不存在"},
        {{2024, 1, 1, 24, 0, 0}, "日期不存在"}, {{2024, 1, 1, 0, 60, 0}, "日期不存在"},
        {{2024, 1, 1, 0, 0, -1}, "日期不存在"}, {{1599, 12, 31, 23, 59, 59}, "超出范围"}, {{2201, 1, 1}, "超出范围"},
    };
    for (const auto& b : bad) {
        // An empty result means the date is valid; otherwise it holds the reason text, the reverse
        // of a usual success check.
        auto e = checkDateTime(b.t);
        ASSERT_TRUE(e) << b.t.year << "-" << b.t.month << "-" << b.t.day;
        EXPECT_NE(e->find(b.reason), std::string::npos) << *e;
    }
    // 1900 divides by 100 but not by 400, so it is a common year; 2000 divides by 400 and is a
    // leap year.
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(2024, 0), 0);
}

TEST(DateTime, CalendarArithmetic) {
    EXPECT_EQ(dayOfWeek({2024, 2, 10}), 6);  // Saturday
    EXPECT_EQ(dayOfWeek({2000, 1, 1}), 6);
    EXPECT_EQ(dayOfWeek({1600, 1, 1}), 6);
    EXPECT_EQ(dayOfWeek({1949, 10, 1}), 6);
    EXPECT_EQ(addDays({2024, 2, 28, 10, 30, 5}, 2), (DateTime{2024, 3, 1, 10, 30, 5}));
    EXPECT_EQ(addDays({2024, 1, 1}, -1), (DateTime{2023, 12, 31}));
    EXPECT_EQ(addSeconds({2024, 12, 31, 23, 59, 59}, 1), (DateTime{2025, 1, 1}));
    // Counts calendar dates, not elapsed time: only 29 days and 2 hours pass here, yet the dates
    // are 30 apart.
    EXPECT_EQ(daysBetween({2024, 2, 4, 23, 0, 0}, {2024, 3, 5, 1, 0, 0}), 30);
    // Months outside 1 to 12 carry into the year: month 14 of 2024 is February 2025, and month 0
    // is the December before.
    EXPECT_EQ(daysFromCivil(2024, 14, 1), daysFromCivil(2025, 2, 1));
    EXPECT_EQ(daysFromCivil(2024, 0, 1), daysFromCivil(2023, 12, 1));
    EXPECT_EQ(civilFromDays(daysFromCivil(1600, 3, 1)), (DateTime{1600, 3, 1}));
}

TEST(DateTime, FormatAndParse) {
    const DateTime t{2024, 3, 5, 9, 7, 3};
    struct Row { const char* pattern; const char* text; };
    const Row rows[] = {
        {"yyyy-MM-dd HH:mm", "2024-03-05 09:07"}, {"MM月dd日 HH:mm", "03月05日 09:07"}, {"HH:mm", "09:07"},
        {"MMdd", "0305"}, {"yyyy年M月", "2024年3月"}, {"yyyy-MM-dd_HH-mm-ss", "2024-03-05_09-07-03"},
        {"hh:mm", "09:07"}, {"yy/M/d H:m:s", "24/3/5 9:7:3"},
    };
    for (const auto& r : rows) EXPECT_EQ(formatDate(t, r.pattern), r.text) << r.pattern;
    // The h pattern uses the 12-hour clock, so hour 0 prints as 12 and hour 15 as 03.
    EXPECT_EQ(formatDate({2024, 3, 5, 0, 0, 0}, "h"), "12");
    EXPECT_EQ(formatDate({2024, 3, 5, 15, 0, 0}, "hh"), "03");
    EXPECT_EQ(formatDate({800, 1, 2}, "yyyy"), "0800");
    EXPECT_EQ(termTimeText({2024, 2, 4, 16, 27, 8}), "2024-02-04 16:27:08");

    EXPECT_EQ(parseDateTime("2024-02-04 16:27:08"), (DateTime{2024, 2, 4, 16, 27, 8}));
    EXPECT_EQ(parseDateTime("2024-02-04 16:27"), (DateTime{2024, 2, 4, 16, 27, 0}));
    EXPECT_EQ(parseDateTime("2024-02-04"), (DateTime{2024, 2, 4}));
    for (const char* bad : {"", "2024-2-4", "2023-02-29", "2024-02-04 24:00", "2024-02-04 16:27:08Z", "abcd-ef-gh",
                            "2024-02-04 16:27:60"})
        EXPECT_FALSE(parseDateTime(bad)) << bad;
}
