/*
 * Checks the lunar calendar in both directions, first against tables of known leap months and
 * festival dates, then by rules that must hold over the whole range from 1600 to 2200. A leap
 * month is written as the negative of the month it follows, so -2 is 闰二月, and this convention runs
 * through conversion, month lists, stepping and names alike. The tables catch a month that is
 * wrongly placed, while the closing sweep catches gaps or overlaps in years that no table covers.
 */
#include <gtest/gtest.h>

#include <map>

#include "calendar/calendar.h"

using namespace norvak::cal;

// Leap months of the official calendar, 1900-2100 (every year not listed has none).
const std::map<int, int>& officialLeapMonths() {
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid. The key is the lunar year and the value is the number of the month that the
    // leap month repeats, stored without a minus sign.
    static const std::map<int, int> m{
        {1900, 8}, {1903, 5}, {1906, 4}, {1909, 2}, {1911, 6}, {1914, 5}, {1917, 2}, {1919, 7}, {1922, 5},
        {1925, 4}, {1928, 2}, {1930, 6}, {1933, 5}, {1936, 3}, {1938, 7}, {1941, 6}, {1944, 4}, {1947, 2},
        {1949, 7}, {1952, 5}, {1955, 3}, {1957, 8}, {1960, 6}, {1963, 4}, {1966, 3}, {1968, 7}, {1971, 5},
        {1974, 4}, {1976, 8}, {1979, 6}, {1982, 4}, {1984, 10}, {1987, 6}, {1990, 5}, {1993, 3}, {1995, 8},
        {1998, 5}, {2001, 4}, {2004, 2}, {2006, 7}, {2009, 5}, {2012, 4}, {2014, 9}, {2017, 6}, {2020, 4},
        {2023, 2}, {2025, 6}, {2028, 5}, {2031, 3}, {2033, 11}, {2036, 6}, {2039, 5}, {2042, 2}, {2044, 7},
        {2047, 5}, {2050, 3}, {2052, 8}, {2055, 6}, {2058, 4}, {2061, 3}, {2063, 7}, {2066, 5}, {2069, 4},
        {2071, 8}, {2074, 6}, {2077, 4}, {2080, 3}, {2082, 7}, {2085, 5}, {2088, 4}, {2090, 8}, {2093, 6},
        {2096, 4}, {2099, 2},
    };
    return m;
}

TEST(Lunar, LeapMonthsMatchTheOfficialCalendar) {
    const auto& official = officialLeapMonths();
    for (int y = 1900; y <= 2100; ++y) {
        auto it = official.find(y);
        // A year missing from the table is expected to give 0, so a leap month reported where none
        // belongs fails just like a wrong or absent one.
        EXPECT_EQ(leapMonthOfYear(y), it == official.end() ? 0 : it->second) << y;
    }
}

// 春节 (正月初一) of the official calendar.
TEST(Lunar, SpringFestivalDates) {
    const char* dates[] = {
        "1901-02-19", "1902-02-08", "1903-01-29", "1904-02-16", "1905-02-04", "1906-01-25", "1907-02-13",
        "1908-02-02", "1909-01-22", "1910-02-10", "1911-01-30", "1912-02-18", "1913-02-06", "1914-01-26",
        "1915-02-14", "1916-02-03", "1917-01-23", "1918-02-11", "1919-02-01", "1920-02-20", "1921-02-08",
        "1922-01-28", "1923-02-16", "1924-02-05", "1925-01-24", "1926-02-13", "1927-02-02", "1928-01-23",
        "1929-02-10", "1930-01-30", "1931-02-17", "1932-02-06", "1933-01-26", "1934-02-14", "1935-02-04",
        "1936-01-24", "1937-02-11", "1938-01-31", "1939-02-19", "1940-02-08", "1941-01-27", "1942-02-15",
        "1943-02-05", "1944-01-25", "1945-02-13", "1946-02-02", "1947-01-22", "1948-02-10", "1949-01-29",
        "1950-02-17", "1951-02-06", "1952-01-27", "1953-02-14", "1954-02-03", "1955-01-24", "1956-02-12",
        "1957-01-31", "1958-02-18", "1959-02-08", "1960-01-28", "1961-02-15", "1962-02-05", "1963-01-25",
        "1964-02-13", "1965-02-02", "1966-01-21", "1967-02-09", "1968-01-30", "1969-02-17", "1970-02-06",
        "1971-01-27", "1972-02-15", "1973-02-03", "1974-01-23", "1975-02-11", "1976-01-31", "1977-02-18",
        "1978-02-07", "1979-01-28", "1980-02-16", "1981-02-05", "1982-01-25", "1983-02-13", "1984-02-02",
        "1985-02-20", "1986-02-09", "1987-01-29", "1988-02-17", "1989-02-06", "1990-01-27", "1991-02-15",
        "1992-02-04", "1993-01-23", "1994-02-10", "1995-01-31", "1996-02-19", "1997-02-07", "1998-01-28",
        "1999-02-16", "2000-02-05", "2001-01-24", "2002-02-12", "2003-02-01", "2004-01-22", "2005-02-09",
        "2006-01-29", "2007-02-18", "2008-02-07", "2009-01-26", "2010-02-14", "2011-02-03", "2012-01-23",
        "2013-02-10", "2014-01-31", "2015-02-19", "2016-02-08", "2017-01-28", "2018-02-16", "2019-02-05",
        "2020-01-25", "2021-02-12", "2022-02-01", "2023-01-22", "2024-02-10", "2025-01-29", "2026-02-17",
        "2027-02-06", "2028-01-26", "2029-02-13", "2030-02-03", "2031-01-23", "2032-02-11", "2033-01-31",
        "2034-02-19", "2035-02-08", "2036-01-28", "2037-02-15", "2038-02-04", "2039-01-24", "2040-02-12",
        "2041-02-01", "2042-01-22", "2043-02-10", "2044-01-30", "2045-02-17", "2046-02-06", "2047-01-26",
        "2048-02-14", "2049-02-02", "2050-01-23", "2051-02-11", "2052-02-01", "2053-02-19", "2054-02-08",
        "2055-01-28", "2056-02-15", "2057-02-04", "2058-01-24", "2059-02-12", "2060-02-02", "2061-01-21",
        "2062-02-09", "2063-01-29", "2064-02-17", "2065-02-05", "2066-01-26", "2067-02-14", "2068-02-03",
        "2069-01-23", "2070-02-11", "2071-01-31", "2072-02-19", "2073-02-07", "2074-01-27", "2075-02-15",
        "2076-02-05", "2077-01-24", "2078-02-12", "2079-02-02", "2080-01-22", "2081-02-09", "2082-01-29",
        "2083-02-17", "2084-02-06", "2085-01-26", "2086-02-14", "2087-02-03", "2088-01-24", "2089-02-10",
        "2090-01-30", "2091-02-18", "2092-02-07", "2093-01-27", "2094-02-15", "2095-02-05", "2096-01-25",
        "2097-02-12", "2098-02-01", "2099-01-21", "2100-02-09",
    };
    for (const char* d : dates) {
        const DateTime t = *parseDateTime(d);
        auto lunar = solarToLunar(t);
        ASSERT_TRUE(lunar) << d;
        // 春节 always falls in January or February of the Gregorian year with the same number, so
        // t.year also serves as the lunar year.
        EXPECT_EQ(*lunar, (LunarDate{t.year, 1, 1})) << d << " gives " << lunar->year << "/" << lunar->month << "/"
                                                    << lunar->day;
        EXPECT_EQ(*lunarToSolar({t.year, 1, 1}), t) << d;
    }
}

TEST(Lunar, KnownMonths) {
    // 2033: 闰十一月, and 春节 2034 falls on 02-19.
    auto months2033 = monthsOfLunarYear(2033);
    // A leap year lists thirteen months in calendar order. The leap month takes its own slot after
    // the month it repeats, so month 11 is at index 10, -11 at index 11, and month 12 moves to
    // index 12.
    ASSERT_EQ(months2033.size(), 13u);
    EXPECT_EQ(months2033[11].month, -11);
    EXPECT_EQ(months2033[12].month, 12);
    EXPECT_EQ(*lunarToSolar({2034, 1, 1}), (DateTime{2034, 2, 19}));
    // 2023 闰二月 from 2023-03-22; 1987 闰六月.
    EXPECT_EQ(*lunarToSolar({2023, -2, 1}), (DateTime{2023, 3, 22}));
    // 闰二月 starts on 03-22, so 04-19 is 28 days later and is day 29. The next day opens month 3,
    // which shows that this leap month has 29 days.
    EXPECT_EQ(*solarToLunar(2023, 4, 19), (LunarDate{2023, -2, 29}));
    EXPECT_EQ(*solarToLunar(2023, 4, 20), (LunarDate{2023, 3, 1}));
    EXPECT_EQ(leapMonthOfYear(1987), 6);
    // 2024-02-09 is 除夕 on 腊月三十; the 中秋 of 2024 was 09-17.
    EXPECT_EQ(*solarToLunar(2024, 2, 9), (LunarDate{2023, 12, 30}));
    EXPECT_EQ(*solarToLunar(2024, 9, 17), (LunarDate{2024, 8, 15}));
    EXPECT_EQ(*solarToLunar(2008, 8, 8), (LunarDate{2008, 7, 8}));
    // 端午 (五月初五) and 中秋 (八月十五) of recent years.
    struct Row { const char* date; int month, day; };
    const Row festivals[] = {
        {"2020-06-25", 5, 5}, {"2021-06-14", 5, 5}, {"2022-06-03", 5, 5}, {"2023-06-22", 5, 5},
        {"2024-06-10", 5, 5}, {"2025-05-31", 5, 5}, {"2019-09-13", 8, 15}, {"2020-10-01", 8, 15},
        {"2021-09-21", 8, 15}, {"2022-09-10", 8, 15}, {"2023-09-29", 8, 15}, {"2024-09-17", 8, 15},
        {"2025-10-06", 8, 15},
    };
    for (const auto& f : festivals) {
        const DateTime t = *parseDateTime(f.date);
        // Months 5 and 8 fall well inside the Gregorian year, so the lunar year equals t.year;
        // that would not hold for dates before 春节.
        EXPECT_EQ(*solarToLunar(t), (LunarDate{t.year, f.month, f.day})) << f.date;
    }
}

TEST(Lunar, RefusesMissingMonthsAndDays) {
    // 2024 has no leap month at all, so the request must fail rather than fall back to the
    // ordinary month 3, and the message must name the month asked for.
    auto noLeap = lunarToSolar({2024, -3, 1});
    ASSERT_FALSE(noLeap);
    EXPECT_NE(noLeap.error().find("闰三"), std::string::npos) << noLeap.error();
    // 2024 腊月 … find a 29-day month and ask for its 30th.
    for (const auto& m : monthsOfLunarYear(2024)) {
        // Only a 29-day month can refuse day 30, so longer months are passed over, and one short
        // month is enough for the check.
        if (m.length != 29) continue;
        auto bad = lunarToSolar({2024, m.month, 30});
        ASSERT_FALSE(bad);
        EXPECT_NE(bad.error().find("29"), std::string::npos) << bad.error();
        break;
    }
    // Month 13 is refused even though some years have thirteen months, because the extra one is
    // named by its sign and not by a higher number.
    EXPECT_FALSE(lunarToSolar({2024, 13, 1}));
    EXPECT_FALSE(lunarToSolar({2024, 0, 1}));
    EXPECT_FALSE(lunarToSolar({2024, 1, 0}));
    EXPECT_FALSE(lunarToSolar({2300, 1, 1}));
    EXPECT_FALSE(lunarToSolar({1599, 1, 1}));  // before 1600-01-01
    EXPECT_FALSE(solarToLunar(1599, 12, 31));
    EXPECT_FALSE(solarToLunar(2024, 2, 30));
    EXPECT_FALSE(lunarMonthLength(2024, -5));
    // Outside the range these two return 0 and an empty list instead of an error, so a 0 alone
    // does not prove that the year is covered.
    EXPECT_EQ(leapMonthOfYear(3000), 0);
    EXPECT_TRUE(monthsOfLunarYear(3000).empty());
    // One step past the last month of 2200 would enter lunar year 2201, which is refused.
    EXPECT_FALSE(nextLunarMonth(2200, 12, 1));
}

TEST(Lunar, MonthStepping) {
    auto m = *nextLunarMonth(2023, 1, 1);
    EXPECT_EQ(m.month, 2);
    // Steps count entries in the month list, leap months included: from month 1 of 2023, two steps
    // reach -2 and three reach 3.
    m = *nextLunarMonth(2023, 1, 2);
    EXPECT_EQ(m.month, -2);
    m = *nextLunarMonth(2023, 1, 3);
    EXPECT_EQ(m.month, 3);
    m = *nextLunarMonth(2023, 12, 1);
    EXPECT_EQ(m.year, 2024);
    EXPECT_EQ(m.month, 1);
    // Negative steps go backwards and cross the year boundary into the last month of the year
    // before.
    m = *nextLunarMonth(2024, 1, -1);
    EXPECT_EQ(m.year, 2023);
    EXPECT_EQ(m.month, 12);
    EXPECT_EQ(*lunarMonthLength(2023, 12), 30);
    EXPECT_EQ(lunarMonthOf(2023, -2)->firstDay, (DateTime{2023, 3, 22}));
}

TEST(Lunar, Names) {
    EXPECT_EQ(lunarMonthName(1), "正");
    EXPECT_EQ(lunarMonthName(11), "冬");
    EXPECT_EQ(lunarMonthName(12), "腊");
    EXPECT_EQ(lunarMonthName(-4), "闰四");
    // A number that names no month gives an empty string, not an error; day names do the same for
    // 31.
    EXPECT_EQ(lunarMonthName(13), "");
    EXPECT_EQ(lunarDayName(1), "初一");
    EXPECT_EQ(lunarDayName(10), "初十");
    EXPECT_EQ(lunarDayName(20), "二十");
    EXPECT_EQ(lunarDayName(21), "廿一");
    EXPECT_EQ(lunarDayName(30), "三十");
    EXPECT_EQ(lunarDayName(31), "");
}

// Every day of the range converts both ways, and the month structure is sound everywhere.
TEST(Lunar, WholeRangeIsConsistent) {
    const int64_t lo = daysFromCivil(1600, 1, 1), hi = daysFromCivil(2200, 12, 31);
    LunarDate prev{};
    for (int64_t d = lo; d <= hi; ++d) {
        const DateTime t = civilFromDays(d);
        auto l = solarToLunar(t);
        ASSERT_TRUE(l) << termTimeText(t);
        ASSERT_EQ(*lunarToSolar(*l), t);
        // Day 1 opens a new month and has no predecessor to compare with. The first date is
        // skipped too, since prev is still blank there and 1600-01-01 lies in the middle of a
        // lunar month or at least has no known day before it.
        if (d > lo && l->day != 1) {
            ASSERT_EQ(l->day, prev.day + 1);
        }
        prev = *l;
    }
    for (int y = 1600; y <= 2200; ++y) {
        auto months = monthsOfLunarYear(y);
        const int leap = leapMonthOfYear(y);
        ASSERT_EQ(months.size(), leap ? 13u : 12u) << y;
        int days = 0;
        for (const auto& m : months) {
            ASSERT_TRUE(m.length == 29 || m.length == 30) << y;
            days += m.length;
        }
        // With months of 29 or 30 days, twelve months give 353 to 355 days when five to seven are
        // long (7 x 30 + 5 x 29 = 355). Thirteen months give 383 to 385 when six to eight are
        // long.
        EXPECT_GE(days, leap ? 383 : 353) << y;
        EXPECT_LE(days, leap ? 385 : 355) << y;
        // 春节 never falls before 01-20 or after 02-21.
        const DateTime newYear = months.front().firstDay;
        EXPECT_TRUE((newYear.month == 1 && newYear.day >= 20) || (newYear.month == 2 && newYear.day <= 21)) << y;
    }
}
