// The hexagram views shared by the Liu Yao and Mei Hua screens, and the coin shaker: glyph geometry, the
// colours that carry meaning, the columns a chart block shows, the line toggle rows and six throws with an
// injected generator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "liuyao/chart_builder.h"
#include "liuyao_ui/CoinShaker.h"
#include "liuyao_ui/HexagramViews.h"
#include "liuyao_ui/LiuYaoPageState.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"

using namespace norvak;
using namespace norvak::liuyaoui;

namespace {

struct ViewFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
};

liuyao::LiuYaoChart chartOf(std::vector<int> lines, std::vector<int> moving) {
    auto c = liuyao::buildLiuYaoChartForDayStem(lines, moving, 0);
    EXPECT_TRUE(c.ok()) << c.error();
    return *c;
}

}  // namespace

TEST(YaoLineGlyph, YangIsOneBarOf23PartsAndYinTwoOf9AroundAGapOf5) {
    const QRectF cell(10, 0, 290, 40);
    const auto yang = yaoLineShape(true, cell, 13, 110);
    const auto yin = yaoLineShape(false, cell, 13, 110);
    // The strip takes 110 of the 290 and stands centred; a part is 110 / 29.
    EXPECT_DOUBLE_EQ(yang.strip.width(), 110);
    EXPECT_DOUBLE_EQ(yang.strip.center().x(), cell.center().x());
    const double part = 110.0 / 29;
    ASSERT_EQ(yang.bars.size(), 1u);
    EXPECT_NEAR(yang.bars[0].width(), 23 * part, 1e-9);
    EXPECT_NEAR(yang.bars[0].left() - yang.strip.left(), 3 * part, 1e-9);
    ASSERT_EQ(yin.bars.size(), 2u);
    EXPECT_NEAR(yin.bars[0].width(), 9 * part, 1e-9);
    EXPECT_NEAR(yin.bars[1].left() - yin.bars[0].right(), 5 * part, 1e-9);
    EXPECT_NEAR(yin.bars[1].width(), 9 * part, 1e-9);
    // Both lines span the same length, and the mark cell keeps its 3 parts with or without a mark.
    EXPECT_NEAR(yin.bars[1].right(), yang.bars[0].right(), 1e-9);
    EXPECT_NEAR(yang.markCell.width(), 3 * part, 1e-9);
    EXPECT_NEAR(yang.markCell.right(), yang.strip.right(), 1e-9);
    EXPECT_DOUBLE_EQ(yang.bars[0].height(), 13);
    // A narrower cell takes the cell's width.
    EXPECT_DOUBLE_EQ(yaoLineShape(true, QRectF(0, 0, 58, 20), 8, 110).strip.width(), 58);
}

TEST(YaoLineGlyph, PaintsItsBarsInTheLineColourAndTheMarkInRed) {
    ViewFixture f;
    YaoLineGlyph g(f.ctx, true, true, QColor(0x12, 0x34, 0x56), 13);
    g.resize(g.sizeHint());
    const QImage img = g.grab().toImage();
    const auto shape = g.shape();
    EXPECT_EQ(img.pixelColor(shape.bars[0].center().toPoint()), QColor(0x12, 0x34, 0x56));
    bool red = false;
    for (int x = int(shape.markCell.left()) - 4; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 0 && c.red() > c.green() + 60 && c.red() > c.blue() + 60) red = true;
        }
    EXPECT_TRUE(red);
}

TEST(HexagramChartBlock, ShowsTheColumnsOfTheMainHexagram) {
    ViewFixture f;
    LiuYaoPageState s;
    initLiuYaoPage(s, {}, {2024, 3, 5, 9, 0, 0}, false);
    toggleLineYang(s, 5);      // 天风姤 …
    toggleLineMoving(s, 2);    // … with its fourth line moving
    ASSERT_FALSE(castFromLiuYaoPage(s, false));
    ASSERT_EQ(s.chart.mainRow.guaMing, "天风姤");
    std::array<int, 6> moving{};
    for (int i = 0; i < 6; ++i) moving[std::size_t(i)] = s.chart.bianYaoArr[std::size_t(i)];
    HexagramChartBlock block(f.ctx, s.chart.mainRow, s.chart.changedRow,
                             {themeTextColour(lightTheme()), s.chart.isBianGua, QColor(Qt::blue), moving});
    EXPECT_EQ(block.mainName(), QStringLiteral("天风姤"));
    EXPECT_EQ(block.mainPalaceLine(), QStringLiteral("乾宫(一世)"));
    EXPECT_EQ(block.changedName(), QStringLiteral("巽为风"));
    EXPECT_EQ(block.changedPalaceLine(), QStringLiteral("巽宫(本宫)六冲"));
    // The six spirits of the moment's day stem, always in the accent colour.
    EXPECT_EQ(block.sixSpirits()->colour(), kAccentColour);
    EXPECT_EQ(block.sixSpirits()->cellText(0), QString::fromStdString((*s.chart.mainRow.liuShen)[0]));
    // The hidden spirit of 天风姤 lies under its second line: 妻财甲寅 (March: the first half year's stems).
    EXPECT_EQ(block.hiddenKin()->colour(), kHiddenColour);
    EXPECT_EQ(block.hiddenKin()->cellText(4), QStringLiteral("妻财"));
    EXPECT_EQ(block.hiddenKin()->cellText(3), QStringLiteral("\u3000"));
    EXPECT_EQ(block.hiddenSpirits()->cellText(4), QStringLiteral("甲寅木"));
    EXPECT_EQ(block.hiddenSpirits()->colour(), kHiddenColour);
    // The moving line is drawn in the accent colour in both hexagrams; only the main one shows its mark.
    for (auto* rows : {block.mainLines(), block.changedLines()}) {
        EXPECT_EQ(rows->glyphColour(2), kAccentColour);
        EXPECT_EQ(rows->glyphColour(3), themeTextColour(lightTheme()));
    }
    EXPECT_EQ(block.mainLines()->markText(2), QStringLiteral("○"));
    EXPECT_EQ(block.mainLines()->markText(3), QStringLiteral(" "));
    EXPECT_EQ(block.changedLines()->markText(2), QString());
    EXPECT_GT(block.mainLines()->markCellWidth(), 0);

    // On the dark theme the accent keeps its red hue and is lightened until it reads on the panel.
    f.ctx.setDarkTheme(true);
    HexagramChartBlock dark(f.ctx, s.chart.mainRow, s.chart.changedRow,
                            {themeTextColour(darkTheme()), s.chart.isBianGua, QColor(Qt::blue), moving});
    for (const QColor& shown : {dark.sixSpirits()->colour(), dark.mainLines()->glyphColour(2)}) {
        EXPECT_GE(contrastRatio(shown, darkTheme().scheme.primaryContainer), kMinTextContrast);
        EXPECT_NEAR(shown.hslHueF(), kAccentColour.hslHueF(), 0.01);
    }
    EXPECT_EQ(block.changedLines()->markCellWidth(), 0);
    EXPECT_EQ(block.mainLines()->rowText(5), QStringLiteral("父母辛丑土世"));
    EXPECT_FALSE(block.mainLines()->glyphYang(5));
    EXPECT_EQ(block.mainLines()->rowText(0).right(1), QStringLiteral("\u3000"));
    // The palace line of a 六冲 hexagram ends with its class; the block hides a changed hexagram that is
    // not there.
    block.setRows(s.chart.mainRow, s.chart.changedRow,
                  {themeTextColour(lightTheme()), false, QColor(Qt::blue), std::array<int, 6>{}});
    EXPECT_EQ(block.changedName(), QString());
    EXPECT_FALSE(block.changedLines()->isVisibleTo(&block));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(block.mainLines()->glyphColour(i), themeTextColour(lightTheme()));
}

TEST(HexagramChartBlock, AMeiHuaStyleBlockShowsTheBuildersRowsUnchanged) {
    ViewFixture f;
    const auto chart = chartOf({1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0});
    HexagramChartBlock block(f.ctx, chart.zhuGuaArrText, chart.bianYaoArrText,
                             {themeTextColour(darkTheme()), true, QColor(Qt::green), std::array<int, 6>{}});
    EXPECT_EQ(block.mainPalaceLine(), QStringLiteral("乾宫(本宫)六冲"));
    EXPECT_EQ(block.changedName(), QStringLiteral("乾为天"));
    EXPECT_EQ(themeTextColour(darkTheme()), QColor(0xE6, 0xE1, 0xE5));
    EXPECT_EQ(themeTextColour(lightTheme()), QColor(0x21, 0x21, 0x21));
    // Without the page's masking the builder's hidden columns show the table's values.
    EXPECT_NE(block.hiddenKin()->cellText(0), QStringLiteral("\u3000"));
}

TEST(LineToggleRow, SharesItsWidthAndReportsTaps) {
    ViewFixture f;
    int lineTaps = 0, movingTaps = 0;
    LineToggleRow::Options o;
    o.label = QStringLiteral("初爻");
    o.isYang = false;
    o.lineColour = Qt::black;
    o.highlightColour = Qt::red;
    o.onLineTap = [&] { ++lineTaps; };
    o.onMovingTap = [&] { ++movingTaps; };
    LineToggleRow row(f.ctx, o);
    row.show();
    const double part = row.width() / 33.0;
    EXPECT_NEAR(row.lineCell().left(), 8 * part, 1e-6);
    EXPECT_NEAR(row.lineCell().width(), 17 * part, 1e-6);
    auto bars = row.barRects();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR(bars[0].width(), 8 * part, 1e-6);
    EXPECT_NEAR(bars[1].left() - bars[0].right(), part, 1e-6);
    EXPECT_EQ(row.movingBoxColour(), kIdleMovingBoxColour);
    // The gap between the yin halves takes the line tap too.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPointF(bars[0].right() + part / 2, bars[0].center().y()).toPoint());
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.movingBox().center().toPoint());
    EXPECT_EQ(lineTaps, 1);
    EXPECT_EQ(movingTaps, 1);
    row.setLine(true, true);
    ASSERT_EQ(row.barRects().size(), 1u);
    EXPECT_EQ(row.movingBoxColour(), QColor(Qt::red));

    // The coin tab's form: 39 parts, a label with the line's kind, no bars until thrown.
    o.isThrown = false;
    o.isYang = true;
    LineToggleRow coinRow(f.ctx, o);
    EXPECT_EQ(coinRow.shownLabel(), QStringLiteral("初爻(少阳)"));
    EXPECT_TRUE(coinRow.barRects().empty());
    EXPECT_NEAR(coinRow.lineCell().left(), 11 * coinRow.width() / 39.0, 1e-6);
    coinRow.setThrown(true);
    coinRow.setLine(false, true);
    EXPECT_EQ(coinRow.shownLabel(), QStringLiteral("初爻(老阴)"));
    EXPECT_EQ(coinRow.barRects().size(), 2u);
}

TEST(CoinShaker, SixThrowsWithAnInjectedGeneratorGiveTheirLines) {
    CoinThrows throws;
    CoinShaker shaker(throws);
    shaker.setManualTicks(true);
    // Throw n ends on faces[n - 1]; the ticks before show other faces.
    const std::array<CoinFaces, 6> ends{CoinFaces{true, false, false}, {false, false, false}, {true, true, true},
                                        {true, true, false}, {true, false, false}, {false, true, false}};
    int tick = 0, throwIndex = 0;
    shaker.setRoll([&] {
        ++tick;
        return tick % 20 == 0 ? ends[std::size_t(throwIndex)] : CoinFaces{tick % 3 == 0, true, tick % 2 == 0};
    });
    std::vector<int> ended;
    QObject::connect(&shaker, &CoinShaker::thrown, [&](int n) {
        ended.push_back(n);
        ++throwIndex;
    });
    for (int n = 0; n < 6; ++n) {
        ASSERT_EQ(shaker.tap(), CoinTap::Started);
        EXPECT_FALSE(shaker.timerActive());
        EXPECT_EQ(shaker.tap(), CoinTap::Ignored);
        for (int t = 0; t < 20; ++t) shaker.tick();
    }
    EXPECT_EQ(ended, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // 少阳 老阴 老阳 少阴 少阳 少阳 from the bottom up.
    EXPECT_EQ(throws.coinYaoArr, (SixFlags{true, true, false, true, false, true}));
    EXPECT_EQ(throws.coinDyTagArr, (SixFlags{false, false, false, true, true, false}));
    EXPECT_EQ(shaker.tap(), CoinTap::Complete);
}

TEST(CoinShaker, TheTimerRunsTwentyTicksAndDiesWithTheShaker) {
    CoinThrows throws;
    int ticks = 0;
    {
        CoinShaker shaker(throws);
        QObject::connect(&shaker, &CoinShaker::ticked, [&] { ++ticks; });
        ASSERT_EQ(shaker.tap(), CoinTap::Started);
        EXPECT_TRUE(shaker.timerActive());
        // Twenty 60 ms ticks; a busy machine may deliver them late.
        EXPECT_TRUE(norvak::testing::waitFor([&] { return !shaker.timerActive(); }));
        EXPECT_EQ(ticks, 20);
        EXPECT_EQ(throws.count(), 1);
        ASSERT_EQ(shaker.tap(), CoinTap::Started);
        QTest::qWait(200);
    }
    // The form closed in the middle of its second throw: nothing more is recorded.
    const int before = ticks;
    QTest::qWait(1300);
    EXPECT_EQ(ticks, before);
    EXPECT_EQ(throws.count(), 1);
}
