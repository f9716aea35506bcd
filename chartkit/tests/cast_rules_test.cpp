// The shared tables and rules of the casting forms, the date texts and the page arguments.
#include <gtest/gtest.h>

#include <limits>

#include "chartkit/CastRules.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageArgs.h"

using namespace norvak;
using namespace norvak::chartkit;

TEST(ChartKitRules, NianMingNumberAndCycleRules) {
    EXPECT_EQ(nianMingYearName(0), "辛丑");
    EXPECT_EQ(nianMingYearName(83), "甲子");
    EXPECT_EQ(nianMingYearName(89), "庚午");
    EXPECT_EQ(nianMingYearName(199), "庚申");
    EXPECT_EQ(nianMingGenderName(0), "男命");
    EXPECT_EQ(nianMingGenderName(1), "女命");
    EXPECT_EQ(nianMingOf(0, 89), (std::vector<int>{1, 6, 6}));
    EXPECT_EQ(nianMingOf(1, 90), (std::vector<int>{2, 7, 7}));
    EXPECT_EQ(nianMingOf(1, 89), (std::vector<int>{2, 6, 6}));  // 1990 女命
    const std::pair<int, int> numbers[] = {{1, 0}, {7, 6}, {11, 10}, {12, 11}, {0, 11}, {13, 0}, {99999, 2}};
    for (auto [n, branch] : numbers) EXPECT_EQ(numberToBranchIndex(n), branch) << n;
    // 甲己 丙寅 / 甲子, 乙庚 戊寅 / 丙子, 丙辛 庚寅 / 戊子, 丁壬 壬寅 / 庚子, 戊癸 甲寅 / 壬子.
    const int yin[10] = {2, 4, 6, 8, 0, 2, 4, 6, 8, 0};
    const int zi[10] = {0, 2, 4, 6, 8, 0, 2, 4, 6, 8};
    for (int s = 0; s < 10; ++s) {
        EXPECT_EQ(yinMonthStemOf(s), yin[s]);
        EXPECT_EQ(ziHourStemOf(s), zi[s]);
    }
}

TEST(ChartKitRules, PickerTextWithAndWithoutLeadingZeros) {
    EXPECT_EQ(readPickerText("2024-07-10 08:05"), (cal::DateTime{2024, 7, 10, 8, 5, 0}));
    EXPECT_EQ(readPickerText("2024-7-1 8:5"), (cal::DateTime{2024, 7, 1, 8, 5, 0}));
    for (const char* bad : {"", "2024-7-1", "2024-2-30 8:5", "2024-7-1 24:0", "2024/7/1 8:5", "2024-7-1 8:5:0"})
        EXPECT_FALSE(readPickerText(bad).has_value()) << bad;
    const cal::DateTime t{2024, 7, 1, 8, 5, 0};
    EXPECT_EQ(pickerTimeTextOf(t), "2024-7-1 8:5");
    EXPECT_EQ(readPickerText(pickerTimeTextOf(t)), t);
    EXPECT_EQ(formatChartDateTime(t), "2024年7月1日 08:05");
}

TEST(ChartKitRules, PageArgumentsAreCheckedLikeStoredData) {
    const ChartPageArgs fromList = chartPageArgsOf(DetailPageArgs::forSavedCase(42, 3).toJson());
    EXPECT_TRUE(fromList.isNavigated);
    EXPECT_EQ(fromList.caseId, 42);
    EXPECT_EQ(fromList.caseListIndex, 3);
    EXPECT_FALSE(fromList.castRequest.has_value());

    const ChartPageArgs cast = chartPageArgsOf(DetailPageArgs::forCastRequest({{"type", 1}}).toJson());
    EXPECT_TRUE(cast.isNavigated);
    EXPECT_EQ(cast.caseId, 0);
    ASSERT_TRUE(cast.castRequest.has_value());
    EXPECT_EQ(cast.castRequest->at("type"), 1);

    // Embedded (no arguments), wrong types and a request that is not an object read as absent.
    for (const char* text : {"{}", "null", R"({"isNavigated":"yes","id":"12","index":1.5,"result":[1]})",
                             R"({"result":"2024-01-01"})"}) {
        const ChartPageArgs a = chartPageArgsOf(RouteArgs::parse(text));
        EXPECT_FALSE(a.isNavigated) << text;
        EXPECT_EQ(a.caseId, 0) << text;
        EXPECT_FALSE(a.castRequest.has_value()) << text;
    }
}

TEST(ChartKitRules, RequestMomentsAreReadOrRefused) {
    using records::Json;
    EXPECT_EQ(requestMomentOf(Json("2024-07-10 08:05:00")), (cal::DateTime{2024, 7, 10, 8, 5, 0}));
    // Epoch milliseconds are read on the China Standard Time wall clock.
    EXPECT_EQ(requestMomentOf(Json(std::int64_t{1720569900000})), (cal::DateTime{2024, 7, 10, 8, 5, 0}));
    // Numbers whose conversion would overflow, texts that are no moment and other types are no moment.
    for (const Json& bad : {Json(std::numeric_limits<std::int64_t>::max()), Json(std::numeric_limits<std::int64_t>::min()),
                            Json("2024-02-30 08:00:00"), Json("soon"), Json(1.5), Json::array(), Json(nullptr)}) {
        EXPECT_FALSE(requestMomentOf(bad).has_value()) << bad.dump();
    }
}
