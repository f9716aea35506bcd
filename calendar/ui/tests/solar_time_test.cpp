/*
 * Checks the steps that turn clock time into solar time. A longitude gives one signed offset, the
 * day of the year gives a second from a stored table, and both are added to a moment. Offsets
 * travel as a sign plus "h:m:s" text, so the tests cover producing, parsing and applying that text
 * as well as the arithmetic. The last test covers the JSON form of the offsets and the validity of
 * stored places.
 */
#include <gtest/gtest.h>

#include "calendarui/SolarTime.h"

using namespace norvak::cal;

// One degree from 120 is worth 240 seconds, negative to the west: 116.4 is 3.6 degrees short, so
// 864 s or "-" with 0:14:24. Parts are not zero-padded, and a zero offset carries "+".
TEST(LongitudeCorrection, RoundsToWholeSecondsWithSign) {
    struct Case {
        const char* lng;
        const char* opt;
        const char* date;
    };
    const Case cases[] = {
        {"116.4484808", "-", "0:14:12"}, {"116.4", "-", "0:14:24"}, {"119.5", "-", "0:2:0"},
        {"126.6", "+", "0:26:24"},       {"120", "+", "0:0:0"},     {"121.5", "+", "0:6:0"},
        {"120.0020833", "+", "0:0:0"},   {"120.00208334", "+", "0:0:1"},  // 0.5000016 s rounds up
        {"73.5", "-", "3:6:0"},          {"135.08", "+", "1:0:19"},
    };
    for (const auto& c : cases) {
        auto r = longitudeCorrection(c.lng);
        ASSERT_TRUE(r) << c.lng;
        EXPECT_EQ(r->opt, c.opt) << c.lng;
        EXPECT_EQ(r->date, c.date) << c.lng;
    }
}

// Rounding has to happen on the total before it is split; rounding the seconds part alone would
// turn 59.6 into 60 without a carry. The sweep runs from 73 to about 135.3 degrees in steps worth
// roughly 0.07 s, so it passes close to many rounding points.
TEST(LongitudeCorrection, SecondsPartIsNeverSixty) {
    for (int i = 0; i < 200000; ++i) {
        double lng = 73.0 + i * 0.0003117;
        auto r = longitudeCorrection(std::to_string(lng));
        ASSERT_TRUE(r);
        auto last = r->date.substr(r->date.rfind(':') + 1);
        ASSERT_LT(std::stoi(last), 60) << lng;
        auto mid = r->date.substr(r->date.find(':') + 1);
        ASSERT_LT(std::stoi(mid.substr(0, mid.find(':'))), 60) << lng;
    }
}

// The whole text must be a number: a trailing "e", a comma or a leading space is refused, as are
// "nan" and "inf", which standard parsers accept.
TEST(LongitudeCorrection, RefusesTextThatIsNotALongitude) {
    for (const char* bad : {"", "abc", "116,4", "116.4e", "nan", "inf", "-1", "181", " 116"})
        EXPECT_FALSE(longitudeCorrection(bad)) << bad;
}

// Parts such as "09" must be read in base ten, because a parser that takes a leading zero for
// octal would fail on them. 1:2:3 is 3600 + 120 + 3 = 3723 seconds.
TEST(ApplyTimeOffset, ParsesDecimalPartsAndIgnoresUnknownSigns) {
    EXPECT_EQ(applyTimeOffset(1000, "+", "1:2:3"), 1000 + 3723);
    EXPECT_EQ(applyTimeOffset(1000, "-", "0:3:09"), 1000 - 189);
    EXPECT_EQ(applyTimeOffset(1000, "+", "0:09:09"), 1000 + 549);
    EXPECT_EQ(applyTimeOffset(1000, "*", "0:3:09"), 1000);
    EXPECT_EQ(applyTimeOffset(1000, "", "0:3:09"), 1000);
    // A malformed date changes nothing rather than moving by a guess.
    for (const char* bad : {"", "1:2", "a:b:c", "1:2:3:4", "-1:0:0", "0:0:"})
        EXPECT_EQ(applyTimeOffset(1000, "+", bad), 1000) << bad;
}

// Input is in milliseconds and the result in seconds. Noon loses 21:58, which equals 0:14:12 for
// longitude 116.4484808 plus 0:7:46 from the 0317 row.
TEST(ApplyTimeCorrections, DefaultPlaceTakesNoonTo113802) {
    DateTime noon{2024, 3, 17, 12, 0, 0};
    auto s = applyTimeCorrections(toEpochMs(noon), defaultTimeCorrections());
    EXPECT_EQ(fromEpochSeconds(s), (DateTime{2024, 3, 17, 11, 38, 2}));
    // The sub-second part is dropped toward zero, before and after the epoch.
    EXPECT_EQ(applyTimeCorrections(1999, {}), 1);
    EXPECT_EQ(applyTimeCorrections(-1999, {}), -1);
}

TEST(EquationOfTime, HasEveryDayAndTheStoredRows) {
    const auto& t = equationOfTimeTable();
    EXPECT_EQ(t.size(), 366u);
    struct Row {
        const char* key;
        const char* opt;
        const char* date;
    };
    const Row rows[] = {
        {"0101", "-", "0:3:09"},  {"0229", "-", "0:12:08"}, {"0409", "-", "0:1:01"},  {"0410", "+", "0:0:46"},
        {"0224", "-", "0:11:04"}, {"0501", "+", "0:1:10"},  {"1021", "+", "0:11:21"}, {"0907", "+", "0:3:03"},
        {"0908", "+", "0:3:03"},  {"0317", "-", "0:7:46"},  {"1231", "-", "0:3:03"},  {"0826", "+", "0:0:54"},
        {"0615", "-", "0:1:05"},  {"1104", "+", "0:16:24"},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(t.count(r.key)) << r.key;
        EXPECT_EQ(t.at(r.key), (TimeOffset{r.opt, r.date})) << r.key;
    }
    // Uses a leap year so that 0229 is included, giving the 366 keys counted above.
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= daysInMonth(2024, m); ++d)
            EXPECT_TRUE(t.count(formatDate(DateTime{2024, m, d}, "MMdd"))) << m << "-" << d;
    // Only month and day choose the row; the year and the late hour have no effect.
    EXPECT_EQ(equationOfTimeFor(DateTime{2023, 4, 10, 23, 59, 0}), (TimeOffset{"+", "0:0:46"}));
}

TEST(CorrectionsFor, UseThePlaceAndTheMomentsOwnDate) {
    auto c = correctionsFor("116.4484808", DateTime{2025, 2, 29 - 1, 12, 0, 0});  // 28 Feb
    ASSERT_TRUE(c);
    // The longitude offset comes first and the day's offset second. Together they are 26:33, which
    // takes noon to 11:33:27.
    EXPECT_EQ(*c, (TimeCorrections{{"-", "0:14:12"}, {"-", "0:12:21"}}));
    EXPECT_EQ(applyCorrections(DateTime{2025, 2, 28, 12, 0, 0}, *c), (DateTime{2025, 2, 28, 11, 33, 27}));
    EXPECT_FALSE(correctionsFor("x", DateTime{2025, 1, 1}));
}

TEST(StoredValues, CorrectionsAndPlacesAreChecked) {
    using J = nlohmann::ordered_json;
    auto ok = parseTimeCorrections(J::parse(R"([{"opt":"+","date":"0:6:0"},{"opt":"-","date":"0:3:09"}])"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (TimeCorrections{{"+", "0:6:0"}, {"-", "0:3:09"}}));
    // ordered_json keeps insertion order, so "opt" stays ahead of "date"; the default json type
    // would sort the keys and change the text.
    EXPECT_EQ(timeCorrectionsToJson(*ok).dump(), R"([{"opt":"+","date":"0:6:0"},{"opt":"-","date":"0:3:09"}])");
    // Parsing is stricter than applying: a sign that applyTimeOffset would ignore is refused here,
    // as are a missing entry or field, minutes of 99 and a date that is not a string.
    for (const char* bad : {R"([])", R"({})", R"([{"opt":"+","date":"0:6:0"}])",
                            R"([{"opt":"+","date":"0:6:0"},{"opt":"x","date":"0:3:09"}])",
                            R"([{"opt":"+","date":"0:6:0"},{"date":"0:3:09"}])",
                            R"([{"opt":"+","date":"0:6:0"},{"opt":"-","date":"0:99:09"}])",
                            R"([{"opt":"+","date":6},{"opt":"-","date":"0:3:09"}])"})
        EXPECT_FALSE(parseTimeCorrections(J::parse(bad))) << bad;
    EXPECT_TRUE(isValidPlaceRecord(defaultPlace()));
    // A place needs its coordinates as well as its names, numeric text for the longitude and a
    // non-empty province.
    EXPECT_FALSE(isValidPlaceRecord({"北京市", "北京城区", "东城区"}));
    EXPECT_FALSE(isValidPlaceRecord({"北京市", "北京城区", "东城区", "east", "39"}));
    EXPECT_FALSE(isValidPlaceRecord({"", "北京城区", "东城区", "116", "39"}));
}
