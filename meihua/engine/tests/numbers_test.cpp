#include <gtest/gtest.h>

#include <vector>

#include "meihua/numbers.h"

using namespace norvak::meihua;
using norvak::cal::DateTime;

namespace {

TEST(MeiHuaReductions, TrigramAndMovingLine) {
    struct Case {
        std::int64_t n;
        int r8, r6;
    };
    const Case cases[] = {
        {0, 8, 6},   {1, 1, 1},   {6, 6, 6},   {7, 7, 1},   {8, 8, 2},    {9, 1, 3},
        {12, 4, 6},  {16, 8, 4},  {-1, 7, 5},  {-8, 8, 4},  {-13, 3, 5},  {9999999999LL, 7, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reduceToTrigram(c.n), c.r8) << c.n;
        EXPECT_EQ(reduceToMovingLine(c.n), c.r6) << c.n;
    }
}

TEST(MeiHuaReductions, HourNumber) {
    const std::pair<int, int> cases[] = {{23, 1}, {0, 1}, {1, 2}, {2, 2}, {12, 7}, {13, 8}, {14, 8}, {21, 12}, {22, 12}};
    for (auto [hour, number] : cases) EXPECT_EQ(hourNumber(hour), number) << hour;
}

TEST(MeiHuaTimeNumbers, Table) {
    struct Case {
        DateTime t;
        int sg, xg, dy;
        const char* why;
    };
    const Case cases[] = {
        // 卯 4 + 腊月 12 + 廿五 25 = 41; 申 9.
        {{2024, 2, 4, 16, 27, 7}, 1, 2, 2, "one second before 立春: still the 卯 year"},
        // 辰 5 + 12 + 25 = 42; 申 9.
        {{2024, 2, 4, 16, 27, 8}, 2, 3, 3, "立春 instant: the 辰 year before the lunar new year"},
        // 寅 3 + 正月 1 + 初九 9 = 13; 巳 6.
        {{2023, 1, 30, 10, 0, 0}, 5, 3, 1, "lunar new year passed, 立春 not yet: still the 寅 year"},
        // 卯 4 + 闰二月 2 + 十一 11 = 17; 午 7.
        {{2023, 4, 1, 12, 0, 0}, 1, 8, 6, "a leap month counts as its number"},
        // 辰 5 + 五月 5 + 初五 5 = 15; 子 1.
        {{2024, 6, 10, 23, 30, 0}, 7, 8, 4, "23:30 is 子 but keeps the calendar date's lunar day"},
        {{2024, 6, 10, 0, 30, 0}, 7, 8, 4, "the early 子 hour of the same date"},
        {{2024, 6, 11, 0, 30, 0}, 8, 1, 5, "the next date"},
    };
    for (const Case& c : cases) {
        auto n = meiHuaTimeNumbers(c.t);
        ASSERT_TRUE(n.ok()) << c.why;
        EXPECT_EQ(n->sg, c.sg) << c.why;
        EXPECT_EQ(n->xg, c.xg) << c.why;
        EXPECT_EQ(n->dy, c.dy) << c.why;
        EXPECT_EQ(n->time, norvak::cal::toEpochMs(c.t)) << c.why;
    }
}

TEST(MeiHuaTimeNumbers, RefusesMomentsOutsideTheCalendar) {
    EXPECT_FALSE(meiHuaTimeNumbers({1599, 12, 31, 23, 0, 0}).ok());
    EXPECT_FALSE(meiHuaTimeNumbers({2023, 2, 29, 12, 0, 0}).ok());
    EXPECT_FALSE(meiHuaTimeNumbers({2023, 2, 29, 12, 0, 0}).error().empty());
}

TEST(MeiHuaHourMinuteNumbers, Table) {
    struct Case {
        int hour, minute, method, sg, xg, dy;
    };
    const Case cases[] = {
        {0, 0, 0, 8, 8, 6},     // 方法一 at midnight: 0 counts as 8 and 6
        {10, 30, 1, 1, 3, 2},   // 方法二: 1 + 8 = 9, 3 + 8 = 11, 20
        {9, 5, 1, 1, 5, 2},     // 方法二: 9, 5, 14
        {0, 0, 1, 8, 8, 4},     // 方法二: units 0 → 8 for both
        {23, 59, 0, 7, 3, 4},   // 方法一: 23, 59, 82
        {23, 59, 7, 7, 3, 4},   // any method value but 1 is 方法一
    };
    for (const Case& c : cases) {
        const DateTime t{2024, 6, 1, c.hour, c.minute, 0};
        const MeiHuaNumbers n = hourMinuteNumbers(t, c.method);
        EXPECT_EQ((std::array{n.sg, n.xg, n.dy}), (std::array{c.sg, c.xg, c.dy}))
            << c.hour << ":" << c.minute << " method " << c.method;
        EXPECT_EQ(n.time, norvak::cal::toEpochMs(t));
    }
}

TEST(MeiHuaTrigramsOfLines, AllEightAndRefusals) {
    EXPECT_EQ(trigramNumbersOfLines(std::vector{1, 1, 1, 1, 1, 1}), (std::array{1, 1}));
    EXPECT_EQ(trigramNumbersOfLines(std::vector{1, 1, 0, 0, 1, 0}), (std::array{5, 6}));  // 巽 over 坎
    const int codes[8][3] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, 1}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    for (int n = 1; n <= 8; ++n) {
        const auto& c = codes[n - 1];
        EXPECT_EQ(trigramNumbersOfLines(std::vector{c[0], c[1], c[2], 0, 0, 0}), (std::array{n, 8}));
    }
    EXPECT_FALSE(trigramNumbersOfLines(std::vector{1, 1, 1, 1, 1}));
    EXPECT_FALSE(trigramNumbersOfLines(std::vector{1, 1, 1, 1, 1, 2}));
    EXPECT_FALSE(trigramNumbersOfLines(std::vector{1, 1, 1, 1, 1, 1, 1}));
}

TEST(MeiHuaReportedNumber, Parse) {
    EXPECT_EQ(parseReportedNumber(""), 0);
    EXPECT_EQ(parseReportedNumber("000"), 0);
    EXPECT_EQ(parseReportedNumber("0042"), 42);
    EXPECT_EQ(parseReportedNumber("9999999999"), 9999999999LL);
    EXPECT_FALSE(parseReportedNumber("-3"));
    EXPECT_FALSE(parseReportedNumber("3 "));
    EXPECT_FALSE(parseReportedNumber("1e3"));
    EXPECT_FALSE(parseReportedNumber("1234567890123456789"));
}

// --- the request builder

const DateTime kClock{2024, 6, 1, 14, 0, 0};  // 未时: hour number 8
const DateTime kTrue{2024, 6, 1, 13, 40, 12};
const DateTime kNow{2024, 6, 2, 9, 15, 0};

MeiHuaPanelInput panelWith(std::string a, std::string b, std::string c = "", bool addHour = false, int method = 0) {
    MeiHuaPanelInput p;
    p.clockDate = kClock;
    p.trueSolarDate = kTrue;
    p.number1 = std::move(a);
    p.number2 = std::move(b);
    p.number3 = std::move(c);
    p.addHour = addHour;
    p.threeNumberMethod = method;
    return p;
}

UniformDraw fixedDraw(std::vector<int> values, std::vector<std::pair<int, int>>* ranges = nullptr) {
    auto next = std::make_shared<std::size_t>(0);
    return [values, next, ranges](int lo, int hi) {
        if (ranges) ranges->push_back({lo, hi});
        return values[(*next)++ % values.size()];
    };
}

TEST(MeiHuaCastRequestBuilder, NumberModes) {
    struct Case {
        MeiHuaPanelInput panel;
        int mode, type, sg, xg, b;
        std::int64_t n1, n2, n3;
        const char* why;
    };
    const Case cases[] = {
        {panelWith("7", "8"), kModeTwoNumbers, 3, 7, 8, 3, 7, 8, 0, "7 and 8: R6(15)"},
        {panelWith("7", "8", "", true), kModeTwoNumbers, 5, 7, 8, 5, 7, 8, 0, "with the hour at 14:00: R6(23)"},
        {panelWith("8", "16"), kModeTwoNumbers, 3, 8, 8, 6, 8, 16, 0, "R8(16) = 8, R6(24) = 6"},
        {panelWith("7", "8", "99"), kModeTwoNumbers, 3, 7, 8, 3, 7, 8, 0, "the third field is not read"},
        {panelWith("1", "2", "3"), kModeThreeNumbers, 7, 1, 2, 3, 1, 2, 3, "方法一"},
        {panelWith("1", "2", "3", false, 1), kModeThreeNumbers, 7, 1, 5, 6, 1, 2, 3, "方法二"},
        {panelWith("1", "2", "3", true), kModeThreeNumbers, 9, 1, 2, 5, 1, 2, 3, "方法一 with the hour: R6(11)"},
        {panelWith("1", "2", "3", true, 1), kModeThreeNumbers, 9, 1, 5, 2, 1, 2, 3, "方法二 with the hour: R6(14)"},
        {panelWith("9999999999", "9999999998"), kModeTwoNumbers, 3, 7, 6, 5, 9999999999LL, 9999999998LL, 0,
         "ten digits do not overflow"},
    };
    for (const Case& c : cases) {
        auto r = buildMeiHuaCastRequest(c.panel, c.mode, kNow, {});
        ASSERT_TRUE(r.ok()) << c.why << ": " << r.error();
        EXPECT_EQ(r->type, c.type) << c.why;
        EXPECT_EQ(r->dateTime, kClock) << c.why;
        EXPECT_EQ((std::array{r->sgVal, r->xgVal, r->bVal}), (std::array{c.sg, c.xg, c.b})) << c.why;
        EXPECT_TRUE(r->dlVal.empty()) << c.why;
        EXPECT_EQ((std::array{r->n1, r->n2, r->n3}), (std::array{c.n1, c.n2, c.n3})) << c.why;
        EXPECT_EQ(r->sc, 8) << c.why << ": the hour number goes along even when not added";
    }
}

TEST(MeiHuaCastRequestBuilder, MissingOrZeroNumbersAreRefused) {
    const MeiHuaPanelInput panels[] = {
        panelWith("", "8"), panelWith("7", ""), panelWith("0", "8"), panelWith("7", "000"), panelWith("7", "-8"),
    };
    for (const auto& p : panels) {
        auto r = buildMeiHuaCastRequest(p, kModeTwoNumbers, kNow, {});
        ASSERT_FALSE(r.ok()) << p.number1 << "," << p.number2;
        EXPECT_EQ(r.error(), "请输入大于0的整数");
    }
    for (const auto& p : {panelWith("1", "2", ""), panelWith("1", "0", "3"), panelWith("", "2", "3")}) {
        auto r = buildMeiHuaCastRequest(p, kModeThreeNumbers, kNow, {});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "请输入大于0的整数");
    }
}

TEST(MeiHuaCastRequestBuilder, TimeModeTakesTheChosenDateAndPlaceholders) {
    MeiHuaPanelInput p = panelWith("5", "6", "7", true);
    auto clock = buildMeiHuaCastRequest(p, kModeTime, kNow, {});
    ASSERT_TRUE(clock.ok());
    MeiHuaCastRequest expected;
    expected.type = 1;
    expected.dateTime = kClock;
    EXPECT_EQ(*clock, expected);  // 1, 1, 1, no flags, all numbers 0

    p.timeChoice = 1;
    expected.dateTime = kTrue;
    EXPECT_EQ(*buildMeiHuaCastRequest(p, kModeTime, kNow, {}), expected);
}

TEST(MeiHuaCastRequestBuilder, HourMinuteMode) {
    MeiHuaPanelInput p = panelWith("", "");
    p.clockDate = {2024, 6, 1, 10, 30, 0};
    p.hourMinuteMethod = 1;
    auto r = buildMeiHuaCastRequest(p, kModeHourMinute, kNow, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->type, 8);
    EXPECT_EQ(r->dateTime, p.clockDate);
    EXPECT_EQ((std::array{r->sgVal, r->xgVal, r->bVal}), (std::array{1, 3, 2}));
    EXPECT_EQ((std::array<std::int64_t, 4>{r->n1, r->n2, r->n3, r->sc}), (std::array<std::int64_t, 4>{0, 0, 0, 0}));
}

TEST(MeiHuaCastRequestBuilder, SelfSelect) {
    MeiHuaPanelInput p = panelWith("", "");
    auto allYang = buildMeiHuaCastRequest(p, kModeSelfSelect, kNow, {});
    ASSERT_TRUE(allYang.ok());
    EXPECT_EQ(allYang->type, 4);
    EXPECT_EQ((std::array{allYang->sgVal, allYang->xgVal, allYang->bVal}), (std::array{1, 1, 0}));
    EXPECT_EQ(allYang->dlVal, (std::vector{0, 0, 0, 0, 0, 0}));

    p.lines = {1, 1, 0, 0, 1, 0};
    p.movingFlags = {1, 0, 0, 0, 0, 1};
    auto r = buildMeiHuaCastRequest(p, kModeSelfSelect, kNow, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((std::array{r->sgVal, r->xgVal}), (std::array{5, 6}));
    EXPECT_EQ(r->dlVal, (std::vector{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(r->dateTime, kClock);

    p.lines[2] = 3;
    EXPECT_FALSE(buildMeiHuaCastRequest(p, kModeSelfSelect, kNow, {}).ok());
}

TEST(MeiHuaCastRequestBuilder, RandomDrawsInOrderAtTheMomentOfThePress) {
    std::vector<std::pair<int, int>> ranges;
    auto r = buildMeiHuaCastRequest(panelWith("", ""), kModeRandom, kNow, fixedDraw({6, 2, 4}, &ranges));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->type, 2);
    EXPECT_EQ(r->dateTime, kNow);
    EXPECT_EQ((std::array{r->sgVal, r->xgVal, r->bVal}), (std::array{6, 2, 4}));
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{1, 8}, {1, 8}, {1, 6}}));
    EXPECT_EQ(r->sc, 0);

    const UniformDraw system = systemUniformDraw();
    for (int i = 0; i < 300; ++i) {
        auto s = buildMeiHuaCastRequest(panelWith("", ""), kModeRandom, kNow, system);
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s->sgVal >= 1 && s->sgVal <= 8 && s->xgVal >= 1 && s->xgVal <= 8 && s->bVal >= 1 && s->bVal <= 6);
    }
    EXPECT_FALSE(buildMeiHuaCastRequest(panelWith("", ""), kModeRandom, kNow, {}).ok());
    EXPECT_FALSE(buildMeiHuaCastRequest(panelWith("", ""), kModeRandom, kNow, fixedDraw({9, 1, 1})).ok());
}

TEST(MeiHuaCastRequestBuilder, UnknownModeIsRefused) {
    EXPECT_FALSE(buildMeiHuaCastRequest(panelWith("1", "2"), 6, kNow, {}).ok());
    EXPECT_FALSE(buildMeiHuaCastRequest(panelWith("1", "2"), -1, kNow, {}).ok());
}

TEST(MeiHuaModeNames, ByType) {
    const std::pair<int, const char*> cases[] = {{1, "时间排盘"}, {2, "随机排盘"}, {3, "报数排盘"}, {4, "自选排盘"},
                                                 {5, "报数排盘"}, {7, "报数排盘"}, {8, "时分排盘"}, {9, "报数排盘"},
                                                 {0, ""},         {6, ""},         {10, ""}};
    for (auto [type, name] : cases) {
        EXPECT_EQ(meiHuaModeName(type), name) << type;
        EXPECT_EQ(isMeiHuaCastType(type), *name != '\0') << type;
    }
}

}  // namespace
